#pragma once

#include "workbook_book.h"

struct AppState;
struct CostSettings;
struct CostStatement;

// The statement of costs as the last sheet of the estimate's workbook, in the columns and order of
// its printed page (see EstimateWorkbookLayout). Figures are numbers (worker-days to four places,
// shown to two); the marks of the page are number formats, so the cells stay figures.
void WriteCostStatementSheet(workbook::Book &book, lxw_worksheet *ws, const AppState &state, const CostStatement &statement,
                             const CostSettings &settings);
