#pragma once

#include <QByteArray>

struct InvoicePrintData;

// The invoice as an Excel workbook: a sheet 請求書 laid out as the printed page. The cumulative
// and rest of each row, the sums, each rate's sum (SUMIF on the row's rate), its tax rounded once
// with the invoice's rounding (ROUNDDOWN, ROUND or ROUNDUP of sum × rate / 100) and the amount to
// pay are formulas, each carrying the program's own figure as its stored result.

// Where the figures stand (rows and columns 1-based, as a spreadsheet program counts them).
namespace InvoiceWorkbookLayout {
inline constexpr int FirstRow = 16;        // invoice row n is on row FirstRow + n - 1
inline constexpr int Rows = 23;
inline constexpr int TotalRow = FirstRow + Rows;  // 合計
inline constexpr int RateRow = TotalRow + 2;      // 10%対象, 8%対象※, 対象外 on three rows: sum in column 3, tax in 4
inline constexpr int NetRow = RateRow;            // 今回御請求額（税抜）, 消費税額合計, 今回御請求額（税込） in column 7
inline constexpr int RateColumn = 2;              // 10 or 8 as a number, or 対象外
inline constexpr int ContractColumn = 3, PreviousColumn = 4, CurrentColumn = 5, CumulativeColumn = 6, RestColumn = 7;
inline constexpr int TotalFigureRow = 9;          // 御請求金額, column 2
}

// The bytes of the .xlsx file. Throws PrintError when libxlsxwriter fails, CurrencyOverflow for
// an amount beyond the range.
QByteArray InvoiceWorkbookBytes(const InvoicePrintData &data);
