#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <QString>
#include <array>

// Rules of the breakdown sheet and its item entry that need no window.

// Amount of a row as it is entered: quantity × unit price, truncated toward zero to whole yen.
// A row read back from the work table keeps the full product instead (ReadBreakdown).
// Throws CurrencyOverflow when the product is beyond the currency range.
Currency EnteredAmount(Currency quantity, Currency unitPrice);

// Exact sum of 金額 over rows 1 to 39. Throws CurrencyOverflow.
Currency BreakdownSum(const std::array<InputLine, 40> &table);

// The sum the breakdown would have with `line` in slot `row`. Throws CurrencyOverflow.
Currency BreakdownSumWith(const std::array<InputLine, 40> &table, int row, const InputLine &line);

// A number as typed into a quantity or price box: blanks around it, an optional sign, digits
// optionally grouped with commas ("1,000"), and an optional decimal fraction.
bool IsNumberText(const QString &text);

// The reading of the detail panel: refused (false) when the text is empty, not a number, or
// reads as zero; otherwise the leading number, so "1,000" reads as 1.
// Throws CurrencyOverflow for a number beyond the currency range.
bool ReadDetailNumber(const QString &text, Currency &value);

// The reading of the manual panel: refused like the detail reading, but the whole number is
// read with its digit grouping, so "1,000" reads as one thousand.
// Throws CurrencyOverflow for a number beyond the currency range.
bool ReadGroupedNumber(const QString &text, Currency &value);
