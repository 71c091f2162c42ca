#include "breakdown_rules.h"
#include "shell/numeric_text.h"
#include "shell/text_rules.h"

#include <QRegularExpression>

Currency EnteredAmount(Currency quantity, Currency unitPrice) { return (quantity * unitPrice).truncated(); }

Currency BreakdownSum(const std::array<InputLine, 40> &table)
{
    Currency sum;
    for (int i = 1; i <= 39; ++i) sum += table[i].金額;
    return sum;
}

Currency BreakdownSumWith(const std::array<InputLine, 40> &table, int row, const InputLine &line)
{
    Currency sum;
    for (int i = 1; i <= 39; ++i) sum += (i == row ? line : table[i]).金額;
    return sum;
}

namespace {
const QRegularExpression &numberPattern()
{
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
    plain.remove(QLatin1Char(','));
    Currency v;
    if (!Currency::tryParse(plain, v)) throw CurrencyOverflow();
    if (v.isZero()) return false;
    value = v;
    return true;
}
