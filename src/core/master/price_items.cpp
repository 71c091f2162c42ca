#include "price_items.h"

#include "composition_columns.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

std::vector<PricedItem> ReadPricedItems(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("単価マスタの読み込み"),
                         QStringLiteral("SELECT 種別, 形状寸法, 数量書式, 単価, ") + MinorCompositionColumns() +
                             QStringLiteral(", 分類小.原価単価 FROM 分類小 ORDER BY DCODE, CCODE, SCODE"));
    std::vector<PricedItem> items;
    while (q.next()) {
        PricedItem item{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        Currency::fromRaw(q.value(3).toLongLong()), {}};
        item.composition.構成 = q.value(4).toInt() != 0;
        item.composition.材料単価 = Currency::fromRaw(q.value(5).toLongLong());
        item.composition.歩掛 = q.value(6).toInt();
        item.composition.職種 = q.value(7).toString();
        item.composition.労務単価 = Currency::fromRaw(q.value(8).toLongLong());
        item.原価単価 = CostFrom(q.value(9));
        items.push_back(std::move(item));
    }
    return items;
}
