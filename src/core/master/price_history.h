#pragma once

#include "shell/rows.h"
#include "store/transaction.h"

#include <QSqlQuery>
#include <QString>
#include <optional>
#include <vector>

class Store;
class Transaction;

// The history of every item's price and cost: each change is one row, written in the transaction
// that makes the change, with its date, the value before and after and how it was made. Rows are
// only ever added; a deleted item leaves a row saying so, and the history of an item shown is
// what came after the last deletion of its codes (a new item may take the code of a deleted one).

// How a change was made, as the history shows it.
namespace PriceChangeHow {
inline const QString Start = QStringLiteral("開始");           // the prices when the history began
inline const QString Editor = QStringLiteral("材料の編集");
inline const QString PickerCorrection = QStringLiteral("内訳の単価訂正");
inline const QString PriceList = QStringLiteral("単価表の読込み");
inline const QString Bulk = QStringLiteral("単価の一括変更");
inline const QString Deleted = QStringLiteral("削除");
inline const QString Undo = QStringLiteral("元に戻す");
inline const QString Redo = QStringLiteral("やり直し");
}
// Which value changed.
inline const QString HistoryPrice = QStringLiteral("単価");
inline const QString HistoryCost = QStringLiteral("原価単価");

struct PriceHistoryEntry {
    QString 日時;
    QString 項目;  // HistoryPrice or HistoryCost
    std::optional<Currency> 旧値, 新値;  // none: no value (a new item's before, an unknown cost)
    QString 方法;
    QString 名称;  // the item's name then
};

// Writes history rows inside a writing transaction that holds the class tables' lock, so the
// numbers it gives out stay free until the commit. One statement, prepared once.
class PriceHistoryWriter {
public:
    PriceHistoryWriter(Transaction &t, const QString &how);
    // The item's price and cost as they were (`before`, none for a new item) and are now; writes a
    // row for each value that differs.
    void recordChange(const std::optional<MinorClass> &before, const MinorClass &after);
    // The item goes: a row saying so, so that a later item with its codes starts a history of its own.
    void recordDeletion(const MinorClass &item);

private:
    void add(const MinorClass &item, const QString &what, const std::optional<Currency> &from,
             const std::optional<Currency> &to, const QString &how);

    QString mHow;
    QString mWhen;
    RepeatedStatement mInsert;
    qint64 mNext = 1;
};

// Every small class under the given codes (a middle class, or a large class when `ccode` is
// null), as it is, read inside `t` before the rows go.
std::vector<MinorClass> ItemsUnder(Transaction &t, qint16 dcode, std::optional<qint16> ccode,
                                   std::optional<qint16> scode = std::nullopt);

// The history of the item with these codes since it was last added, oldest first. Throws StoreError.
std::vector<PriceHistoryEntry> ReadPriceHistory(Store &store, qint16 dcode, qint16 ccode, qint16 scode);
