#include "numeric_text.h"

namespace {
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

// Splits a numeric text into sign, integer digits (commas removed) and fraction digits.
struct Parts {
    bool negative = false;
    QString whole, fraction;
};

std::optional<Parts> split(const QString &typed)
{
    const QString text = ToHalfWidth(typed);
    int begin = 0, end = int(text.size());
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    Parts p;
    int i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        p.negative = text[i] == u'-';
        ++i;
    }
    bool point = false;
    QChar previous;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            (point ? p.fraction : p.whole).append(c);
        } else if (c == u',') {
            // a group separator stands between digits of the whole part
            if (point || !(previous >= u'0' && previous <= u'9') || i + 1 >= end
                || !(text[i + 1] >= u'0' && text[i + 1] <= u'9'))
                return std::nullopt;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    if (p.whole.isEmpty() && p.fraction.isEmpty()) return std::nullopt;
    return p;
}
}

QString ToHalfWidth(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000) c = QChar(u' ');
        else if (u == 0x2212) c = QChar(u'-');
    }
    return out;
}

bool IsNumericText(const QString &text) { return split(text).has_value(); }

std::optional<qint16> ToInteger16(const QString &text)
{
    const std::optional<Parts> p = split(text);
    if (!p) return std::nullopt;
    QString whole = p->whole;
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    if (whole.size() > 6) return std::nullopt;
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    // Round on the exact decimal digits, so 8.5 is a true half and goes to the even 8.
    const QString f = p->fraction;
    if (!f.isEmpty()) {
        const int first = f[0].unicode() - u'0';
        bool restNonZero = false;
        for (int i = 1; i < f.size(); ++i) restNonZero = restNonZero || f[i] != u'0';
        if (first > 5 || (first == 5 && (restNonZero || value % 2 == 1))) ++value;
    }
    if (p->negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return qint16(value);
}
