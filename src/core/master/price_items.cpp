/*
 * Lists every small class with its price, composition and cost, together with when its price last
 * changed. The history is read first into a hash keyed by the codes as text ("D-C-S"), and then
 * each master row looks up its own key. An item with no history row keeps an empty time. Both
 * reads report errors under the same operation name.
 */
#include "price_items.h"

#include "composition_columns.h"
#include "price_history.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

#include <QHash>

namespace {
struct LastChange {
    QString when;
    bool start = false;
};

// Each item's newest row of its price in the history: the item's addition, a change, or the
// history's start. (A deletion's row is newer than anything of the item it ended; an item added
// later under its codes has a newer row again.)
QHash<QString, LastChange> lastPriceChanges(Store &store, const QString &operation)
{
    // The subquery takes each code triple's highest 連番 among price rows only, so cost rows never
    // set the time. A deletion row is the newest only for codes no longer in 分類小, which the item
    // loop never looks up.
    QSqlQuery q = Select(store.PriceMasterDb(), operation,
                         QStringLiteral("SELECT DCODE, CCODE, SCODE, 日時, 方法 FROM 単価履歴 WHERE 連番 IN "
                                        "(SELECT MAX(連番) FROM 単価履歴 WHERE 項目 = ? GROUP BY DCODE, CCODE, SCODE)"),
                         {HistoryPrice});
    QHash<QString, LastChange> last;
    while (q.next())
        last.insert(QStringLiteral("%1-%2-%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt()),
                    {q.value(3).toString(), q.value(4).toString() == PriceChangeHow::Start});
    return last;
}
}

std::vector<PricedItem> ReadPricedItems(Store &store)
{
    const QString operation = QStringLiteral("単価マスタの読み込み");
    const QHash<QString, LastChange> last = lastPriceChanges(store, operation);
    QSqlQuery q = Select(store.PriceMasterDb(), operation,
                         QStringLiteral("SELECT 種別, 形状寸法, 数量書式, 単価, ") + MinorCompositionColumns() +
                             QStringLiteral(", 分類小.原価単価, DCODE, CCODE, SCODE FROM 分類小 ORDER BY DCODE, CCODE, SCODE"));
    std::vector<PricedItem> items;
    while (q.next()) {
        PricedItem item{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        Currency::fromRaw(q.value(3).toLongLong()), {}};
        // These indexes assume MinorCompositionColumns gives 構成, 材料単価, 歩掛, 職種 and 労務単価 in this
        // order, with 原価単価 after them at index 9.
        item.composition.構成 = q.value(4).toInt() != 0;
        item.composition.材料単価 = Currency::fromRaw(q.value(5).toLongLong());
        item.composition.歩掛 = q.value(6).toInt();
        item.composition.職種 = q.value(7).toString();
        item.composition.労務単価 = Currency::fromRaw(q.value(8).toLongLong());
        item.原価単価 = CostFrom(q.value(9));
        // The key is built as in lastPriceChanges: codes 1, 2 and 30 give "1-2-30".
        const auto change = last.constFind(
            QStringLiteral("%1-%2-%3").arg(q.value(10).toInt()).arg(q.value(11).toInt()).arg(q.value(12).toInt()));
        if (change != last.constEnd()) {
            item.priceChangedAt = change->when;
            item.sinceHistoryStart = change->start;
        }
        items.push_back(std::move(item));
    }
    return items;
}
