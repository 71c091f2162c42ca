#pragma once

#include "shell/rows.h"

#include <QString>

// The columns of a small class's composition as every read of 分類小 asks for them, the last one
// the trade's rate in the newest version of the company's table (none when the trade is not
// there). A row priced for an estimate takes the rate of the version in force at the estimate's
// date instead (EstimateSession::priceLabourAtEstimateDate).
inline QString MinorCompositionColumns()
{
    return QStringLiteral("分類小.構成, 分類小.材料単価, 分類小.歩掛, 分類小.職種, "
                          "(SELECT l.単価 FROM 会社労務単価 l WHERE l.職種 = 分類小.職種 ORDER BY l.適用日 DESC LIMIT 1)");
}

// A row priced from `item` takes what the price is made of with it.
inline void TakeComposition(InputLine &row, const MinorClass &item)
{
    row.構成 = item.構成;
    row.材料単価 = item.構成 ? item.材料単価 : Currency();
    row.歩掛 = item.構成 ? item.歩掛 : 0;
    row.職種 = item.構成 ? item.職種 : QString();
    row.労務単価 = item.構成 ? item.労務単価 : Currency();
}
