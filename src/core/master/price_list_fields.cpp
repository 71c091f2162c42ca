// The fields of a price-list row, read and checked one by one.
#include "price_list_fields.h"

#include "price_list.h"

#include "shell/spreadsheet_text.h"
#include "shell/text_rules.h"

#include <QRegularExpression>
#include <limits>

using namespace PriceListFields;

namespace {
constexpr int MaxCode = std::numeric_limits<qint16>::max();
}

// Half-width forms of what a Japanese input method may have typed into a number.
QString PriceListFields::halfWidthNumber(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９') c = QChar(u'0' + (u - u'０'));
        else if (u == u'，') c = u',';
        else if (u == u'．') c = u'.';
        else if (u == u'－' || u == u'ー' || u == u'−') c = u'-';
        else if (u == u'＋') c = u'+';
        else if (u == u'\u3000') c = u' ';
        out += c;
    }
    return out.trimmed();
}

// What a spreadsheet leaves in a field where a formula ran (its error) or stayed as typed.
bool PriceListFields::looksLikeSpreadsheetResult(const QString &field)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(=.*|Err:\\d+|#(NAME\\?|REF!|VALUE!|DIV/0!|N/A|NUM!|NULL!|SPILL!|CALC!))\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(field).hasMatch();
}

// A price as a spreadsheet program may have written it: digits, an optional sign, thousands
// separators in their places, up to four decimals, a yen sign in front.
bool PriceListFields::parsePrice(const QString &raw, Currency &out)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[¥￥\\\\]?\\s*([+-]?)\\s*[¥￥\\\\]?((?:\\d{1,3}(?:,\\d{3})+)|\\d+)(\\.\\d{1,4})?$"));
    const QRegularExpressionMatch m = pattern.match(halfWidthNumber(raw));
    if (!m.hasMatch()) return false;
    QString plain = m.captured(1) + m.captured(2).remove(u',') + m.captured(3);
    return Currency::tryParse(plain, out);
}

// A code of the file: empty, or a whole number 1 to 32767. 0 when empty; -1 when refused.
int PriceListFields::parseCode(const QString &raw, const QString &caption, QString &reason)
{
    const QString t = halfWidthNumber(raw);
    if (t.isEmpty()) return 0;
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    if (!digits.match(t).hasMatch()) {
        reason = QStringLiteral("%1「%2」が数ではありません").arg(caption, raw.trimmed());
        return -1;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < 1 || v > MaxCode) {
        reason = QStringLiteral("%1「%2」が範囲（1～%3）の外です").arg(caption, t).arg(MaxCode);
        return -1;
    }
    return int(v);
}

QString PriceListFields::textFault(const QString &value, const QString &caption, int limit)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        return QStringLiteral("%1に改行があります").arg(caption);
    const int bytes = ShiftJisLength(value);
    if (bytes > limit)
        return QStringLiteral("%1が%2バイトを超えています（%3バイト）").arg(caption).arg(limit).arg(bytes);
    return {};
}

// Every text of the row within the length the editor's box takes; false with the reason.
bool PriceListFields::textsFit(const QStringList &f, QString &reason)
{
    const struct { Column column; const char16_t *caption; int limit; } texts[] = {
        {DN, u"大分類名称", PriceListLimits::ClassName}, {CN, u"中分類名称", PriceListLimits::ClassName},
        {SN, u"小分類名称", PriceListLimits::ClassName}, {KIND, u"種別", PriceListLimits::ItemName},
        {SHAPE, u"形状寸法", PriceListLimits::Shape},     {UNIT, u"数量書式", PriceListLimits::Unit}};
    for (const auto &t : texts) {
        reason = textFault(f[t.column], QString::fromUtf16(t.caption), t.limit);
        if (!reason.isEmpty()) return false;
    }
    return true;
}

// The item's own fields, with the same checks as the editor's 登録, in its order.
bool PriceListFields::itemFields(const QStringList &f, MinorClass &item, QString &reason)
{
    if (f[SN].isEmpty()) reason = QStringLiteral("小分類名称がありません");
    else if (f[KIND].isEmpty()) reason = QStringLiteral("種別がありません");
    else if (f[UNIT].isEmpty()) reason = QStringLiteral("数量書式がありません");
    else if (f[PRICE].trimmed().isEmpty()) reason = QStringLiteral("単価がありません");
    else if (!parsePrice(f[PRICE], item.単価)) reason = QStringLiteral("単価「%1」が数ではありません").arg(f[PRICE].trimmed());
    if (!reason.isEmpty()) return false;
    const QString price = CurrencyText(item.単価);
    if (std::count_if(price.cbegin(), price.cend(), [](QChar c) { return c.isDigit(); }) > PriceListLimits::Price)
        reason = QStringLiteral("単価「%1」が%2桁を超えています").arg(f[PRICE].trimmed()).arg(PriceListLimits::Price);
    // The editor's box holds the price as text, its point and sign included.
    else if (price.size() > PriceListLimits::Price)
        reason = QStringLiteral("単価「%1」は小数点を含めて%2文字になり、材料の編集の単価の欄（%3文字）に入りません")
                     .arg(f[PRICE].trimmed()).arg(price.size()).arg(PriceListLimits::Price);
    if (!reason.isEmpty()) return false;
    item.名称 = f[SN];
    item.種別 = f[KIND];
    item.形状寸法 = f[SHAPE];
    item.数量書式 = f[UNIT];
    return true;
}

// The item's cost price, where the list has the column: empty is no cost; otherwise a price as
// the editor's 原価 box takes it, never negative.
bool PriceListFields::costField(const QStringList &f, MinorClass &item, QString &reason)
{
    const QString typed = f[COST].trimmed();
    if (typed.isEmpty()) return true;
    Currency cost;
    if (!parsePrice(f[COST], cost) || cost < Currency()) {
        reason = QStringLiteral("原価単価「%1」が数ではありません").arg(typed);
        return false;
    }
    if (CurrencyText(cost).size() > PriceListLimits::Price) {
        reason = QStringLiteral("原価単価「%1」が%2桁を超えています").arg(typed).arg(PriceListLimits::Price);
        return false;
    }
    item.原価単価 = cost;
    return true;
}
