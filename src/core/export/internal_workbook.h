#pragma once

#include <QString>

class Messenger;
class Store;
struct EstimateState;

// The contractor's own workbook of an estimate: every breakdown row with its price, its cost
// price, cost, 粗利 and 粗利率, each line's and the estimate's figures below. Never for the
// customer, and named so: its sheet, title and suggested file name all say 社内用.

// Writes the workbook; the file appears whole or not at all. Throws PrintError when it cannot be
// written, CurrencyOverflow for an amount beyond the range.
void WriteInternalWorkbook(const EstimateState &state, const QString &fileName);
// Excel出力（社内用・原価付き）: asks for the file ("見積書_<番号>_社内用_原価付き.xlsx" in the home
// folder) and writes it; false when cancelled or failed (reported).
bool AskAndExportInternalWorkbook(const EstimateState &state, Messenger &messenger);
