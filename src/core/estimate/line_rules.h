#pragma once

#include "shell/rows.h"

#include <QString>

// Rules of the item settings dialog that need no window: what a line looks like when the dialog
// opens, what registering makes of the typed fields, and when the breakdown has to go.

// The fields the dialog shows for a line.
struct LineFields {
    qint16 kind = 1;
    QString name, quantity, unit, amount;
    qint16 tax = qint16(TaxCategory::Standard);  // the line's 税区分
    bool deletable = true; // "削除" is offered only for a line that already exists
};

// A line that exists shows its own fields (amount as plain decimal text); an empty line starts as
// a work kind of one lot ("1", "式") with no amount and cannot be deleted.
LineFields FieldsForLine(const EstimateLine &line);

// True when a work-kind line (kind 1 before the dialog) is being turned into another kind, so
// its breakdown rows have to be deleted after the user agrees.
bool LosesBreakdown(qint16 chosenKind, const EstimateLine &before);

// The line after "登録": a comment drops quantity, unit and amount (and is at the standard rate);
// the amount text is read as a leading number. 行番号 is kept. Throws CurrencyOverflow for an amount beyond the range.
EstimateLine RegisteredLine(const EstimateLine &line, const LineFields &typed);
// The same as a check: 0 and `registered` filled, or AmountRangeError for an amount beyond the range.
int RegisteredLineError(const EstimateLine &line, const LineFields &typed, EstimateLine &registered);

// The line after "削除": empty, keeping only its 行番号.
EstimateLine EmptiedLine(const EstimateLine &line);
