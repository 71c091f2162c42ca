#pragma once

#include "shell/rows.h"

#include <QString>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

class QSqlQuery;
class Store;
class Transaction;

// Rows of the three class tables by their codes: what a change of the master touched, as one
// side of it saw them (a code missing from a side: no row there). Undo and redo of the master
// put one side back in place of the other.
struct ClassRows {
    using MiddleKey = std::pair<qint16, qint16>;
    using ItemKey = std::tuple<qint16, qint16, qint16>;
    std::map<qint16, MajorClass> majors;
    std::map<MiddleKey, MiddleClass> middles;
    std::map<ItemKey, MinorClass> items;

    bool empty() const { return majors.empty() && middles.empty() && items.empty(); }
    int size() const { return int(majors.size() + middles.size() + items.size()); }
    // Every code of `other` added (with its row where this has none).
    void addKeysOf(const ClassRows &other);
    // The same rows with the same contents; the 版 and the trade's current rate are not content.
    bool sameContent(const ClassRows &other) const;

    void add(const MajorClass &row) { majors[row.DCODE] = row; }
    void add(const MiddleClass &row) { middles[{row.DCODE, row.CCODE}] = row; }
    void add(const MinorClass &row) { items[{row.DCODE, row.CCODE, row.SCODE}] = row; }
};

// What one change did to the master: the rows it touched as they were, and as it left them.
struct ClassRowChange {
    ClassRows before, after;
};

// The rows with the codes of `keys` as they are stored now, read inside `t`.
ClassRows ReadClassRows(Transaction &t, const ClassRows &keys);
// A large class (no `ccode`) or a middle class with everything under it, read inside `t`.
ClassRows ClassRowsUnder(Transaction &t, qint16 dcode, std::optional<qint16> ccode);

// Puts the rows of `to` in place of those of `from`, in one transaction: every row touched must
// still be as `from` has it (its 版; or absent when `from` has no row), else RowChangedElsewhere
// and nothing is written. A row only in `to` comes back under its own codes, one only in `from`
// goes; a changed item's price and cost go into the price history as made `how`. Gives the rows
// as stored afterwards (their new 版). Throws StoreError.
ClassRows ReplaceClassRows(Store &store, const ClassRows &from, const ClassRows &to, const QString &operation,
                           const QString &how);

// A small class as a read of MinorClassSelect gives it.
MinorClass MinorClassFrom(const QSqlQuery &q);
// The select of every column of 分類小 that a MinorClass holds, with `condition` after WHERE.
QString MinorClassSelect(const QString &condition);
