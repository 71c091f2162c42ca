#pragma once

#include "workbook_book.h"

struct EstimateState;
struct CostSettings;
struct CostStatement;

// The statement of costs as the last sheet of the estimate's workbook, in the columns and order of
// its printed pages (see EstimateWorkbookLayout): the statement, its insurances and notes, then
// the detail of every composed row with its 歩掛 and trade, each work kind's sums as formulas.
// Figures are numbers (worker-days to four places); the marks of the page are number formats, so
// the cells stay figures. `issuer` is the company name the other pages print.
void WriteCostStatementSheet(workbook::Book &book, lxw_worksheet *ws, const EstimateState &state, const CostStatement &statement,
                             const CostSettings &settings, const QString &issuer);
