#pragma once

#include "shell/rows.h"

#include <QString>

// The columns of a small class's composition as every read of 分類小 asks for them, the last one
// the trade's rate from the company's table as it stands (none when the trade is not there).
inline QString MinorCompositionColumns()
{
    return QStringLiteral("分類小.構成, 分類小.材料単価, 分類小.歩掛, 分類小.職種, "
                          "(SELECT MAX(労務単価.単価) FROM 労務単価 WHERE 労務単価.職種 = 分類小.職種)");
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
