#pragma once

struct AppState;
struct InvoiceSettings;
class Store;

// Company particulars (緒言) and the editable page texts (印刷表紙, 印刷内訳書) in memory.
void LoadPrintSettings(Store &store, AppState &state);  // PrintSettings, TaxRate, ThickLineWidth
void SavePrintSettings(Store &store, const AppState &state); // slots 0 to 10, one transaction
// 会社名の設定 Ok: slots 0 to 10 and, when given, the invoices' settings in one transaction, so
// that both are stored or neither (the invoices' 版 counts up once committed).
void SaveCompanySettings(Store &store, const AppState &state, InvoiceSettings *invoice);
void LoadCoverTexts(Store &store, AppState &state);     // CoverTexts slots 1 to 10
void SaveCoverTexts(Store &store, const AppState &state); // slots 1 to 10, one transaction

// Start-up reset: work-kind number 1, no estimate open, header defaults, today's date, then the
// print settings and cover texts.
void ResetProgramState(Store &store, AppState &state);
