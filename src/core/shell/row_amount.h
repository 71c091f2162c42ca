#pragma once

#include "currency.h"

// A breakdown row's amount: quantity times price truncated to the yen, the one rule of the sheet,
// both printed pages and the workbook (ROUNDDOWN there), so a breakdown's total and its line agree.
// Throws CurrencyOverflow when the product is beyond the range.
inline Currency RowAmount(Currency quantity, Currency unitPrice) { return (quantity * unitPrice).truncated(); }
