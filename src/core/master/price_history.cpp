/*
 * Writes and reads the price history table 単価履歴. PriceHistoryWriter takes the next 連番 once when it
 * is made and gives every row the same time, so the rows of one change share a timestamp and their
 * numbers rise in writing order. recordChange and recordDeletion both write through add.
 * ReadPriceHistory reads rows in 連番 order and keeps only those after the last deletion row.
 * ItemsUnder reads the current items under a code prefix.
 */
#include "price_history.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/transaction.h"

#include <QSqlError>
#include <QVariant>

namespace {
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

MinorClass itemFrom(const QSqlQuery &q)
{
    MinorClass m;
    m.DCODE = qint16(q.value(0).toInt());
    m.CCODE = qint16(q.value(1).toInt());
    m.SCODE = qint16(q.value(2).toInt());
    m.名称 = q.value(3).toString();
    m.単価 = Currency::fromRaw(q.value(4).toLongLong());
    m.原価単価 = CostFrom(q.value(5));
    return m;
}
}

PriceHistoryWriter::PriceHistoryWriter(Transaction &t, const QString &how)
    : mHow(how), mWhen(HistoryTimestamp()),
      mInsert(t, QStringLiteral("INSERT INTO 単価履歴 (連番, DCODE, CCODE, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT MAX(連番) FROM 単価履歴"));
    // MAX on an empty table gives NULL, so mNext stays 1; otherwise a MAX of 41 gives 42. The
    // number stays free only while the caller's transaction holds the lock.
    if (q.next() && !q.value(0).isNull()) mNext = q.value(0).toLongLong() + 1;
}

void PriceHistoryWriter::add(const MinorClass &item, const QString &what, const std::optional<Currency> &from,
                             const std::optional<Currency> &to, const QString &how)
{
    // Every row of one writer carries the 日時 taken when it was made, and a null name is written as
    // an empty text.
    mInsert.run({mNext, item.DCODE, item.CCODE, item.SCODE, nonNull(item.名称), mWhen, what, CostValue(from), CostValue(to), how});
    ++mNext;
}

void PriceHistoryWriter::recordChange(const std::optional<MinorClass> &before, const MinorClass &after)
{
    // A new item has no old price, and a nullopt never equals a value, so it always gets a price
    // row. It gets a cost row only when its cost is set.
    const std::optional<Currency> oldPrice = before ? std::optional<Currency>(before->単価) : std::nullopt;
    if (oldPrice != after.単価) add(after, HistoryPrice, oldPrice, after.単価, mHow);
    const std::optional<Currency> oldCost = before ? before->原価単価 : std::nullopt;
    if (oldCost != after.原価単価) add(after, HistoryCost, oldCost, after.原価単価, mHow);
}

void PriceHistoryWriter::recordDeletion(const MinorClass &item)
{
    // A deletion is marked by one price row, with the old price and no new value, under Deleted
    // whatever mHow is.
    add(item, HistoryPrice, item.単価, std::nullopt, PriceChangeHow::Deleted);
}

std::vector<MinorClass> ItemsUnder(Transaction &t, qint16 dcode, std::optional<qint16> ccode, std::optional<qint16> scode)
{
    // Each code given adds one bound condition, so a missing ccode reads the whole large class.
    QString sql = QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 単価, 原価単価 FROM 分類小 WHERE DCODE = ?");
    QVariantList values{dcode};
    if (ccode) {
        sql += QStringLiteral(" AND CCODE = ?");
        values << *ccode;
    }
    if (scode) {
        sql += QStringLiteral(" AND SCODE = ?");
        values << *scode;
    }
    QSqlQuery q = t.exec(sql + QStringLiteral(" ORDER BY DCODE, CCODE, SCODE"), values);
    std::vector<MinorClass> items;
    while (q.next()) items.push_back(itemFrom(q));
    return items;
}

std::vector<PriceHistoryEntry> ReadPriceHistory(Store &store, qint16 dcode, qint16 ccode, qint16 scode)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("単価履歴の読み込み"),
                         QStringLiteral("SELECT 日時, 項目, 旧値, 新値, 方法, 名称 FROM 単価履歴 "
                                        "WHERE DCODE = ? AND CCODE = ? AND SCODE = ? ORDER BY 連番"),
                         {dcode, ccode, scode});
    std::vector<PriceHistoryEntry> entries;
    while (q.next()) {
        PriceHistoryEntry e{q.value(0).toString(), q.value(1).toString(), CostFrom(q.value(2)), CostFrom(q.value(3)),
                            q.value(4).toString(), q.value(5).toString()};
        // A deletion row wipes the entries before it and is not shown itself, so an item added
        // again under deleted codes shows only its new history.
        if (e.方法 == PriceChangeHow::Deleted) {
            entries.clear();
            continue;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}
