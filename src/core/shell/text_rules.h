#pragma once

#include "currency.h"

#include <QDate>
#include <QString>

struct EstimateState;

// Date of an estimate in the Japanese era: two-digit texts and the display text
// (令和０８年１２月１３日, digits full-width).
struct EraDate {
    QString YY, MM, DD, display;
};
EraDate MakeEraDate(const QDate &date);
QString ToFullWidthDigits(const QString &text);

// Sets YY, MM, DD and 日付 of HeaderRecord from today's date.
void SetTodayDate(EstimateState &state);
void SetTodayDate(EstimateState &state, const QDate &today);

// The three amount patterns: "#,###" (zero empty), "#,##0", "\#,###-" (yen sign and hyphen).
enum class AmountPattern { Blank, Zero, Yen };
QString FormatAmount(Currency value, AmountPattern pattern);
QString FormatAmount(qint64 value, AmountPattern pattern);
// A text holding a number is formatted as that number; any other text comes back unchanged.
QString FormatAmount(const QString &value, AmountPattern pattern);

// Shortest plain decimal text: 10, 1.5, 0.25, -3.
QString CurrencyText(Currency value);
// The same with the whole part grouped by thousands: 23,800, 1,111.5, -0.25.
QString GroupedDecimalText(Currency value);
// Worker-days per unit (歩掛), kept in thousandths: "0.125", "2" — three places at most, no
// trailing zeros. ParseBukake takes such text (blanks around it allowed); false when it is not a
// number of up to three places from 0 to 9999.999.
QString BukakeText(qint32 thousandths);
bool ParseBukake(const QString &text, qint32 &thousandths);
// Exactly n characters: padded on the left with half-width spaces, or cut to the first n.
QString RightAlign(const QString &text, int n);
// Next comma-separated field from 1-based position pos; pos moves past the comma.
QString NextField(const QString &line, qint16 &pos);

// Reads a number the way the leading-number conversion does: skips leading blanks, takes an
// optional sign, digits and one decimal point, stops at the first other character; 0 otherwise.
// Throws CurrencyOverflow for a number beyond the currency range.
Currency LeadingNumber(const QString &text);

// Shift_JIS (CP932) byte length of a text, for the byte limits of input boxes.
int ShiftJisLength(const QString &text);
