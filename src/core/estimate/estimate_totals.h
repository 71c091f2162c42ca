#pragma once

#include "shell/sheet_totals.h"

struct EstimateState;

// Computes the totals from LineTable and the open estimate's own tax rate (HeaderRecord.消費税率)
// into SheetSum, SheetTax and SheetTotal.
// Throws CurrencyOverflow and then leaves the three as they were.
void ComputeTotals(EstimateState &state);
