#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <array>

struct AppState;

// Sum, consumption tax and total of the estimate sheet.
struct SheetTotals {
    Currency sum, tax, total;
};

// Tax on a sum at a whole percentage, truncated toward zero to whole yen. Done in integers, so a
// sum like 12345 at 5 % gives exactly 617 with no floating-point edge at the yen boundary.
Currency ConsumptionTax(Currency sum, qint16 ratePercent);

// Sums 金額 of lines 1 to 23 whatever their kind, then tax and total. Throws CurrencyOverflow.
SheetTotals ComputeSheetTotals(const std::array<EstimateLine, 24> &lines, qint16 ratePercent);

// Computes the totals from LineTable and the open estimate's own tax rate (HeaderRecord.消費税率)
// into SheetSum, SheetTax and SheetTotal.
// Throws CurrencyOverflow and then leaves the three as they were.
void ComputeTotals(AppState &state);
