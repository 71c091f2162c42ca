#include "text_rules.h"

#include <QRegularExpression>
#include "numeric_text.h"
#include "estimate_state.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ures.h>

namespace {
QString twoDigits(int n) { return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0')); }

// The name of era `era` of the Japanese calendar as the Japanese locale's data gives it, the same
// words a date format's "GGGG" prints, read straight from the data: a whole date format would load
// far more of ICU at every start than the one name. Empty when the data has no such entry.
QString eraNameFromLocaleData(int era)
{
    // The wide names ("GGGG") are the abbreviated ones in Japanese; the data says so by an alias,
    // which a direct lookup does not follow.
    for (const char *width : {"wide", "abbreviated"}) {
        UErrorCode status = U_ZERO_ERROR;
        UResourceBundle *bundle = ures_open(nullptr, "ja", &status);
        for (const char *key : {"calendar", "japanese", "eras", width}) bundle = ures_getByKey(bundle, key, bundle, &status);
        int32_t length = 0;
        const UChar *name = U_SUCCESS(status) ? ures_getStringByIndex(bundle, era, &length, &status) : nullptr;
        const QString out =
            U_SUCCESS(status) && name ? QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length) : QString();
        ures_close(bundle);
        if (!out.isEmpty()) return out;
    }
    return {};
}

// Era name and era year of a date from ICU's Japanese calendar, so a new era needs only new ICU data.
bool japaneseEra(const QDate &date, QString &eraName, int &eraYear)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale("ja_JP@calendar=japanese");
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    if (U_FAILURE(status)) return false;
    // The Japanese calendar's YEAR field is the era year, so the day is given as an instant: its noon
    // in GMT, the calendar's zone.
    cal->setTime(UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()), status);
    if (U_FAILURE(status)) return false;
    eraYear = cal->get(UCAL_YEAR, status);
    const int era = cal->get(UCAL_ERA, status);
    if (U_FAILURE(status)) return false;
    eraName = eraNameFromLocaleData(era);
    if (!eraName.isEmpty()) return true;
    icu::SimpleDateFormat fmt(icu::UnicodeString(u"GGGG"), locale, status);
    if (U_FAILURE(status)) return false;
    fmt.setCalendar(*cal);
    fmt.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    fmt.format(cal->getTime(status), out);
    if (U_FAILURE(status)) return false;
    eraName = QString::fromUtf16(reinterpret_cast<const char16_t *>(out.getBuffer()), out.length());
    return !eraName.isEmpty();
}

QString groupDigits(quint64 magnitude)
{
    QString digits = QString::number(magnitude);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}
}

QString ToFullWidthDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'0' && c <= u'9') c = QChar(c.unicode() - u'0' + 0xFF10);
    return out;
}

EraDate MakeEraDate(const QDate &date)
{
    QString era;
    int year = 0;
    if (!japaneseEra(date, era, year)) {
        // ICU is part of the platform; should it fail, keep the Heisei reckoning the files always used
        era = QStringLiteral("平成");
        year = date.year() - 1988;
    }
    EraDate d;
    d.YY = twoDigits(year);
    d.MM = twoDigits(date.month());
    d.DD = twoDigits(date.day());
    d.display = era + ToFullWidthDigits(d.YY) + u'年' + ToFullWidthDigits(d.MM) + u'月' + ToFullWidthDigits(d.DD) + u'日';
    return d;
}

void SetTodayDate(EstimateState &state) { SetTodayDate(state, QDate::currentDate()); }

void SetTodayDate(EstimateState &state, const QDate &today)
{
    const EraDate d = MakeEraDate(today);
    state.HeaderRecord.YY = d.YY;
    state.HeaderRecord.MM = d.MM;
    state.HeaderRecord.DD = d.DD;
    state.HeaderRecord.日付 = d.display;
}

QString FormatAmount(qint64 whole, AmountPattern pattern)
{
    const bool negative = whole < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(whole) : quint64(whole);
    QString body = (magnitude == 0 && pattern != AmountPattern::Zero) ? QString() : groupDigits(magnitude);
    switch (pattern) {
    case AmountPattern::Blank:
    case AmountPattern::Zero:
        return negative ? u'-' + body : body;
    case AmountPattern::Yen:
        return (negative ? QStringLiteral("-") : QString()) + u'\\' + body + u'-';
    }
    return body;
}

QString FormatAmount(Currency value, AmountPattern pattern) { return FormatAmount(value.roundedYen(), pattern); }

QString FormatAmount(const QString &value, AmountPattern pattern)
{
    Currency c;
    if (!Currency::tryParse(value, c)) return value;
    return FormatAmount(c, pattern);
}

QString CurrencyText(Currency value)
{
    const qint64 raw = value.raw();
    const bool negative = raw < 0;
    const quint64 m = negative ? quint64(0) - quint64(raw) : quint64(raw);
    QString text = QString::number(m / Currency::Scale);
    quint64 frac = m % Currency::Scale;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0')) f.chop(1);
        text += u'.' + f;
    }
    return negative ? u'-' + text : text;
}

QString GroupedDecimalText(Currency value)
{
    const qint64 raw = value.raw();
    const bool negative = raw < 0;
    const quint64 m = negative ? quint64(0) - quint64(raw) : quint64(raw);
    QString text = groupDigits(m / Currency::Scale);
    if (const quint64 frac = m % Currency::Scale) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0')) f.chop(1);
        text += u'.' + f;
    }
    return negative ? u'-' + text : text;
}

QString RightAlign(const QString &text, int n)
{
    if (text.size() >= n) return text.left(n);
    return QString(n - text.size(), QLatin1Char(' ')) + text;
}

QString NextField(const QString &line, qint16 &pos)
{
    const int start = pos - 1;
    int comma = line.indexOf(QLatin1Char(','), start);
    if (comma < 0) comma = line.size();
    const QString field = line.mid(start, comma - start);
    pos = qint16(comma + 2);
    return field;
}

Currency LeadingNumber(const QString &typed)
{
    const QString text = ToHalfWidth(typed);
    int i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\u3000')) ++i;
    const int start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') digits = true;
        else if (text[i] == u'.' && !point) point = true;
        else break;
    }
    if (!digits) return Currency();
    Currency c;
    if (!Currency::tryParse(text.mid(start, i - start), c)) throw CurrencyOverflow();
    return c;
}

int ShiftJisLength(const QString &text)
{
    QStringEncoder enc("CP932");
    if (!enc.isValid()) enc = QStringEncoder("Shift_JIS");
    const QByteArray bytes = enc.encode(text);
    return int(bytes.size());
}

QString BukakeText(qint32 thousandths)
{
    QString text = QString::number(thousandths / 1000);
    const int fraction = qAbs(thousandths % 1000);
    if (fraction == 0) return text;
    QString places = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
    while (places.endsWith(u'0')) places.chop(1);
    return text + u'.' + places;
}

bool ParseBukake(const QString &text, qint32 &thousandths)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})(?:\\.(\\d{0,3}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return false;
    thousandths = m.captured(1).toInt() * 1000 + m.captured(2).leftJustified(3, u'0').toInt();
    return true;
}
