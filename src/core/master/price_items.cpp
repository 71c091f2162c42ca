#include "price_items.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

std::vector<PricedItem> ReadPricedItems(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("単価マスタの読み込み"),
                         QStringLiteral("SELECT 種別, 形状寸法, 数量書式, 単価, 原価単価 FROM 分類小 ORDER BY DCODE, CCODE, SCODE"));
    std::vector<PricedItem> items;
    while (q.next())
        items.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         Currency::fromRaw(q.value(3).toLongLong()), CostFrom(q.value(4))});
    return items;
}
