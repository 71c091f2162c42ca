#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <QString>
#include <array>

// Rules of the breakdown sheet and its item entry that need no window.

// Exact sum of 金額 over rows 1 to 39. Throws CurrencyOverflow.
Currency BreakdownSum(const BreakdownRows &table);

// The sum the breakdown would have with `line` in slot `row`. Throws CurrencyOverflow.
Currency BreakdownSumWith(const BreakdownRows &table, int row, const InputLine &line);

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


// The row the item picker loads for breakdown row `slot` from a small class of the master: its
// 種別 as the name, its shape, unit and price; no quantity or amount yet; the work-kind number
// as 工事種別.
InputLine PickedItemRow(const MinorClass &item, int slot, qint16 workKind);

// The checks of the picker's panels, each giving 0 and the finished row, or the number of the
// first failing check's error (the row is then untouched). The amount is the entered one, and
// the breakdown total with the row in slot `slot` of `table` must stay in the currency range.
//
// Detail panel, over the picked row: 5 quantity and 6 unit price empty, "0" or not a number
// (each read as a leading number, so "1,000" is 1); AmountRangeError beyond the range.
int DetailEntryError(const InputLine &picked, const QString &quantity, const QString &unitPrice, const QString &remark,
                     const BreakdownRows &table, int slot, InputLine &row);
// Manual panel, every field typed, over the row as it was: 26 name empty, 5 quantity, 27 unit
// empty, 6 unit price (read whole with its digit grouping, so "1,000" is one thousand);
// AmountRangeError beyond the range.
struct ManualEntry {
    QString name, shape, quantity, unit, unitPrice, remark;
};
int ManualEntryError(const InputLine &before, const ManualEntry &typed, const BreakdownRows &table, int slot,
                     InputLine &row);
