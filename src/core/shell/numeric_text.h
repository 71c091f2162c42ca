#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Full-width forms of the ASCII characters (digits, point, comma, signs, letters) and the
// ideographic space as their half-width forms, and the minus sign as a hyphen-minus: what a
// Japanese input method leaves in a box reads as what the user meant ("２．５" is 2.5).
QString ToHalfWidth(const QString &text);

// The numeric test of input boxes: optional blanks around, an optional sign, digits that may be
// grouped with commas, and at most one decimal point ("1,500", " -2.5 ", ".5", "3."); full-width
// forms count as their half-width ones.
bool IsNumericText(const QString &text);

// A numeric text (as above) as a 16-bit whole number, rounded to the nearest with halves to the
// even neighbour (8.5 -> 8, 9.5 -> 10); nothing when the text is not numeric or the result lies
// outside -32768..32767.
std::optional<qint16> ToInteger16(const QString &text);
