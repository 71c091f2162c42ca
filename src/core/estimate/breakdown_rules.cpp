/*
 * Sums breakdown rows, reads typed quantities and prices, and checks the item picker's two panels,
 * giving an error number or the finished row. Both panels read the numbers first, then compute the
 * amount and, through fitAmount, check that the breakdown total with the new row still fits the
 * currency range.
 */
#include "breakdown_rules.h"
#include "shell/row_amount.h"
#include "shell/numeric_text.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QRegularExpression>

Currency BreakdownSum(const BreakdownRows &table)
{
    Currency sum;
    // Row 0 is not summed; rows 1 to 39 carry the breakdown.
    for (int i = 1; i <= 39; ++i) sum += table[i].金額;
    return sum;
}

Currency BreakdownSumWith(const BreakdownRows &table, int row, const InputLine &line)
{
    Currency sum;
    // Same sum with slot `row` taken from `line`, leaving the table unchanged.
    for (int i = 1; i <= 39; ++i) sum += (i == row ? line : table[i]).金額;
    return sum;
}

namespace {
const QRegularExpression &numberPattern()
{
    // Matched on half-width text with ASCII or full-width blanks around it: "1,000.5", "-3" and
    // ".5" match, "1,,0" and "1 000" do not.
    static const QRegularExpression re(QStringLiteral(R"(^[\s\x{3000}]*[+-]?(\d+(,\d+)*(\.\d*)?|\.\d+)[\s\x{3000}]*$)"));
    return re;
}
}

bool IsNumberText(const QString &text) { return numberPattern().match(ToHalfWidth(text)).hasMatch(); }

bool ReadDetailNumber(const QString &text, Currency &value)
{
    if (!IsNumberText(text)) return false;
    const Currency v = LeadingNumber(text);
    if (v.isZero()) return false;
    value = v;
    return true;
}

bool ReadGroupedNumber(const QString &text, Currency &value)
{
    if (!IsNumberText(text)) return false;
    QString plain = ToHalfWidth(text).trimmed();
    // The pattern has already allowed only digit grouping, so dropping every comma leaves plain
    // digits: "1,000" becomes "1000".
    plain.remove(QLatin1Char(','));
    Currency v;
    // The text is a number by now, so a failed parse is taken as out of range.
    if (!Currency::tryParse(plain, v)) throw CurrencyOverflow();
    if (v.isZero()) return false;
    value = v;
    return true;
}

InputLine PickedItemRow(const MinorClass &item, int slot, qint16 workKind)
{
    InputLine l;
    l.行番号 = qint16(slot);
    l.工事種別 = QString::number(workKind);
    l.名称 = item.種別;
    l.形状寸法 = item.形状寸法;
    l.数量書式 = item.数量書式;
    l.単価 = item.単価;
    return l;
}

namespace {
// The entered amount, refused when it or the breakdown's total with it is beyond the range.
bool fitAmount(InputLine &row, const BreakdownRows &table, int slot)
{
    try {
        row.金額 = RowAmount(row.数量, row.単価);
        // The sum is discarded; it is computed only so that a total out of range throws.
        BreakdownSumWith(table, slot, row);
        return true;
    } catch (const CurrencyOverflow &) {
        return false;
    }
}
}

int DetailEntryError(const InputLine &picked, const QString &quantity, const QString &unitPrice, const QString &remark,
                     const BreakdownRows &table, int slot, InputLine &row)
{
    InputLine l = picked;
    try {
        // Quantity is read before price, so when both are bad the error is 5.
        if (!ReadDetailNumber(quantity, l.数量)) return 5;
        if (!ReadDetailNumber(unitPrice, l.単価)) return 6;
    } catch (const CurrencyOverflow &) {
        return AmountRangeError;
    }
    if (!fitAmount(l, table, slot)) return AmountRangeError;
    l.備考 = remark;
    row = l;
    return 0;
}

int ManualEntryError(const InputLine &before, const ManualEntry &typed, const BreakdownRows &table, int slot,
                     InputLine &row)
{
    InputLine l = before;
    try {
        // The checks run in this order, so the first failing one decides the error number.
        if (typed.name.isEmpty()) return 26;
        if (!ReadGroupedNumber(typed.quantity, l.数量)) return 5;
        if (typed.unit.isEmpty()) return 27;
        if (!ReadGroupedNumber(typed.unitPrice, l.単価)) return 6;
    } catch (const CurrencyOverflow &) {
        return AmountRangeError;
    }
    l.行番号 = qint16(slot);
    l.名称 = typed.name;
    l.形状寸法 = typed.shape;
    l.数量書式 = typed.unit;
    l.備考 = typed.remark;
    if (!fitAmount(l, table, slot)) return AmountRangeError;
    row = l;
    return 0;
}
