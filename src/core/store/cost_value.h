#pragma once

#include "shell/currency.h"

#include <QVariant>
#include <optional>

// A cost price in and out of its column: NULL stands for a cost nobody entered, which is not a
// cost of zero. The null is typed, so that the server's driver binds it as a number.
inline QVariant CostValue(const std::optional<Currency> &cost)
{
    return cost ? QVariant(qlonglong(cost->raw())) : QVariant(QMetaType::fromType<qlonglong>());
}
inline std::optional<Currency> CostFrom(const QVariant &v)
{
    if (v.isNull()) return std::nullopt;
    return Currency::fromRaw(v.toLongLong());
}
