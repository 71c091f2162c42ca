#include "line_rules.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

LineFields FieldsForLine(const EstimateLine &line)
{
    LineFields f;
    if (line.種別 != 0) {
        f.kind = line.種別;
        f.name = line.名称;
        f.quantity = line.数量;
        f.unit = line.数量書式;
        f.amount = CurrencyText(line.金額);
        f.tax = qint16(TaxCategoryOf(line.税区分));
        return f;
    }
    f.kind = 1;
    f.quantity = QStringLiteral("1");
    f.unit = QStringLiteral("式");
    f.deletable = false;
    return f;
}

bool LosesBreakdown(qint16 chosenKind, const EstimateLine &before)
{
    return chosenKind != 1 && before.種別 == 1;
}

EstimateLine RegisteredLine(const EstimateLine &line, const LineFields &typed)
{
    LineFields f = typed;
    if (f.kind == 3) {
        f.quantity.clear();
        f.unit.clear();
        f.amount.clear();
        f.tax = qint16(TaxCategory::Standard);
    }
    EstimateLine out = line;
    out.種別 = f.kind;
    out.名称 = f.name;
    out.数量 = f.quantity;
    out.数量書式 = f.unit;
    out.金額 = LeadingNumber(f.amount);
    out.税区分 = f.kind == 3 ? qint16(TaxCategory::Standard) : qint16(TaxCategoryOf(f.tax));
    return out;
}

int RegisteredLineError(const EstimateLine &line, const LineFields &typed, EstimateLine &registered)
{
    try {
        registered = RegisteredLine(line, typed);
    } catch (const CurrencyOverflow &) {
        return AmountRangeError;
    }
    return 0;
}

EstimateLine EmptiedLine(const EstimateLine &line)
{
    EstimateLine out;
    out.行番号 = line.行番号;
    return out;
}
