#include "spreadsheet_text.h"

bool LooksLikeFormula(const QString &text)
{
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString SpreadsheetText(const QString &text)
{
    if (LooksLikeFormula(text) || text.startsWith(u'\'')) return u'\'' + text;
    return text;
}

QString FromSpreadsheetText(const QString &text)
{
    const QString rest = text.mid(1);
    if (text.startsWith(u'\'') && (LooksLikeFormula(rest) || rest.startsWith(u'\''))) return rest;
    return text;
}
