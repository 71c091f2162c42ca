#include "estimate_totals.h"
#include "shell/app_state.h"

void ComputeTotals(AppState &state)
{
    const SheetTotals t = ComputeSheetTotals(state.LineTable, state.HeaderRecord.消費税率);
    state.SheetSum = t.sum;
    state.SheetTax = t.tax;
    state.SheetTotal = t.total;
}
