#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <array>

struct EstimateState;

// Sum, consumption tax and total of the estimate sheet, and the sum and tax of each rate.
struct SheetTotals {
    Currency sum, tax, total;
    Currency standardBase, standardTax;  // lines at the estimate's own rate
    Currency reducedBase, reducedTax;    // lines at the reduced rate (8 %)
    Currency exempt;                     // lines that carry no tax
    bool hasReduced = false, hasExempt = false;  // some line with an amount is of that category
    // The estimate is not all at its own rate: the page says what each rate comes to.
    bool mixed() const { return hasReduced || hasExempt; }
};

// Tax on a sum at a whole percentage, truncated toward zero to whole yen. Done in integers, so a
// sum like 12345 at 5 % gives exactly 617 with no floating-point edge at the yen boundary.
Currency ConsumptionTax(Currency sum, qint16 ratePercent);

// Sums 金額 of lines 1 to 23 whatever their kind, by each line's 税区分; the tax is computed once
// per rate on that rate's sum (never per line), then the total. Throws CurrencyOverflow.
SheetTotals ComputeSheetTotals(const std::array<EstimateLine, 24> &lines, qint16 ratePercent);

// Computes the totals from LineTable and the open estimate's own tax rate (HeaderRecord.消費税率)
// into SheetSum, SheetTax and SheetTotal.
// Throws CurrencyOverflow and then leaves the three as they were.
void ComputeTotals(EstimateState &state);
