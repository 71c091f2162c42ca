#pragma once

#include <QString>

// Texts written for spreadsheet programs (the price list, the workbook) so that none of them is
// run as a formula when the file is opened or a cell edited.

// A text a spreadsheet would run as a formula: one beginning with = + - @, a tab or a carriage return.
bool LooksLikeFormula(const QString &text);
// A text field as a spreadsheet keeps it as text: a leading apostrophe before a formula-like text
// (and before one that begins with an apostrophe already, so reading it back is exact).
QString SpreadsheetText(const QString &text);
// The text back from SpreadsheetText: one leading apostrophe taken off where it was put on.
QString FromSpreadsheetText(const QString &text);
