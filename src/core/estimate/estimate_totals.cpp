#include "estimate_totals.h"
#include "shell/estimate_state.h"

void ComputeTotals(EstimateState &state)
{
    const SheetTotals t = ComputeSheetTotals(state.LineTable, state.HeaderRecord.消費税率);
    state.SheetSum = t.sum;
    state.SheetTax = t.tax;
    state.SheetTotal = t.total;
}
