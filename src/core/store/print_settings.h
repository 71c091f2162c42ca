#pragma once

struct EstimateState;
struct ProgramSettings;
struct InvoiceSettings;
class Store;

// Company particulars (緒言) and the editable page texts (印刷表紙, 印刷内訳書) in memory.
void LoadPrintSettings(Store &store, ProgramSettings &settings);  // PrintSettings, TaxRate, ThickLineWidth
// Slots 0 to 10, one transaction; each row only when it is still as it was read (its 版), or
// RowChangedElsewhere and nothing is written. The slots' 版 follow what was written.
void SavePrintSettings(Store &store, ProgramSettings &settings);
// 会社名の設定 Ok: slots 0 to 10 as above and, when given, the invoices' settings in one
// transaction, so that both are stored or neither (the invoices' 版 counts up once committed).
void SaveCompanySettings(Store &store, ProgramSettings &settings, InvoiceSettings *invoice);
void LoadCoverTexts(Store &store, ProgramSettings &settings);     // CoverTexts slots 1 to 10
// Slots 1 to 10 the same way.
void SaveCoverTexts(Store &store, ProgramSettings &settings);

// Start-up reset: work-kind number 1, no estimate open, header defaults (its date is set when an
// estimate is begun), then the print settings and cover texts.
void ResetProgramState(Store &store, EstimateState &state, ProgramSettings &settings);
