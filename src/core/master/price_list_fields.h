#pragma once

#include "shell/rows.h"

#include <QString>
#include <QStringList>

// The fields of one price-list row as the reader takes them: each checked as the editor's box
// would check it, with the reason in the user's words when it is refused.
namespace PriceListFields {
enum Column { DC, DN, CC, CN, SC, SN, KIND, SHAPE, UNIT, PRICE, MATERIAL, BUKAKE, TRADE, COST, ColumnCount };
// Lists written before prices had a composition end with the price; without these columns an
// item's composition is left as the master has it.
inline constexpr int FirstOptionalColumn = MATERIAL;

// Half-width forms of what a Japanese input method may have typed into a number.
QString halfWidthNumber(const QString &text);
// What a spreadsheet leaves in a field where a formula ran (its error) or stayed as typed.
bool looksLikeSpreadsheetResult(const QString &field);
// A price as a spreadsheet program may have written it: digits, an optional sign, thousands
// separators in their places, up to four decimals, a yen sign in front.
bool parsePrice(const QString &raw, Currency &out);
// A code of the file: empty, or a whole number 1 to 32767. 0 when empty; -1 when refused.
int parseCode(const QString &raw, const QString &caption, QString &reason);
QString textFault(const QString &value, const QString &caption, int limit);
// Every text of the row within the length the editor's box takes; false with the reason.
bool textsFit(const QStringList &f, QString &reason);
// The item's own fields, with the same checks as the editor's 登録, in its order.
bool itemFields(const QStringList &f, MinorClass &item, QString &reason);
// The item's cost price, where the list has the column: empty is no cost; otherwise a price as
// the editor's 原価 box takes it, never negative.
bool costField(const QStringList &f, MinorClass &item, QString &reason);
}
