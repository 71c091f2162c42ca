#pragma once

#include "shell/invoice_rows.h"
#include "page_layout.h"
#include "shell/rows.h"

#include <vector>

class DrawTarget;
class Store;

// What the printed invoice shows, gathered before it is drawn: the invoice, the company
// particulars as the estimate page prints them, the registration number and bank account (those
// fixed into an issued invoice, the settings' for a draft), and the mark across a draft or a
// cancelled invoice.
struct InvoicePrintData {
    enum class Mark { None, Draft, Cancelled };
    InvoiceRecord record;
    std::vector<PrintSettingRow> company;  // 緒言 in ID order
    QString registrationNumber, bankAccount;
    int thickLineWidth = 3;                // printer dots of the thick rules (緒言 row 9)
    Mark mark = Mark::None;
};
// Throws StoreError.
InvoicePrintData ReadInvoicePrintData(Store &store, const InvoiceRecord &record, bool draftMark);

// The invoice on one A4 portrait page, through the same engine as the estimate page: every text
// is fitted to its room before anything is drawn.
void DrawInvoicePage(const InvoicePrintData &data, DrawTarget &target, OutputMode mode);

// Where the page puts what a reader checks first, in millimetres from the top left corner.
namespace InvoicePageLayout {
inline constexpr double RowsTop = 122.0;     // the first row of the table
inline constexpr double RowPitch = 5.2;
inline constexpr int Rows = 23;
inline constexpr double RateTableTop = 249.0; // 10%対象, 8%対象※, 対象外 below it
inline constexpr double RatePitch = 5.5;
inline constexpr double BankTop = 276.0;
}

// The title of the document, as a print queue or a PDF shows it: "請求書 2026-0001".
QString InvoiceTitle(const InvoiceRecord &record);
