/*
 * Folds texts for searching and sorting, builds sort keys, reads era dates and builds each
 * estimate's search text. SearchFolding applies ICU's NFKC case folding, then the
 * Hiragana-Katakana transliteration, and caches each result for the life of the instance.
 * ListCollation folds a text the same way before taking a Japanese collation key from it. Query
 * words and search keys pass through the same folding, so MatchesAllWords compares like with like.
 */
#include "estimate_search.h"

#include "shell/numeric_text.h"
#include "store/estimate_list.h"

#include <QRegularExpression>
#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {
// Built from the same UTF-16 code units with an explicit length, so the text needs no terminating
// zero.
icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s.getBuffer()), s.length());
}

// Checks the Hiragana block code unit by code unit; the whole block lies within single UTF-16
// units.
bool hasHiragana(const icu::UnicodeString &s)
{
    for (int32_t i = 0; i < s.length(); ++i)
        if (s.charAt(i) >= 0x3041 && s.charAt(i) <= 0x309F) return true;
    return false;
}
}

SearchFolding::SearchFolding()
{
    UErrorCode status = U_ZERO_ERROR;
    mNfkcCasefold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // A null normaliser makes fold fall back to lower case alone; a missing transliterator only
    // skips the kana step.
    if (U_FAILURE(status)) mNfkcCasefold = nullptr;
    status = U_ZERO_ERROR;
    mKana.reset(icu::Transliterator::createInstance("Hiragana-Katakana", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) mKana.reset();
}

SearchFolding::~SearchFolding() = default;

ListCollation::ListCollation()
{
    UErrorCode status = U_ZERO_ERROR;
    mCollator.reset(icu::Collator::createInstance(icu::Locale::getJapanese(), status));
    // Without a collator, key returns the folded text as UTF-8, so the list still sorts, by code
    // point.
    if (U_FAILURE(status)) {
        mCollator.reset();
        return;
    }
    mCollator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

ListCollation::~ListCollation() = default;

QByteArray ListCollation::key(const QString &text)
{
    const QString folded = mFolding.fold(text);
    if (!mCollator) return folded.toUtf8();
    const icu::UnicodeString u = toIcu(folded);
    // getSortKey returns the length it needs, including the terminating zero. With a 100-byte key,
    // n is 100, which exceeds 64, so the buffer grows to 100, the second call fills it and the
    // result keeps 99 bytes.
    QByteArray out(64, Qt::Uninitialized);
    int32_t n = mCollator->getSortKey(u, reinterpret_cast<uint8_t *>(out.data()), int32_t(out.size()));
    if (n > out.size()) {
        out.resize(n);
        n = mCollator->getSortKey(u, reinterpret_cast<uint8_t *>(out.data()), int32_t(out.size()));
    }
    // n is 0 on failure, which gives an empty key.
    out.resize(n > 0 ? n - 1 : 0);  // without the terminating zero
    return out;
}

QString SearchFolding::fold(const QString &text)
{
    // Empty texts return at once and are never cached.
    if (text.isEmpty()) return text;
    const auto cached = mCache.constFind(text);
    if (cached != mCache.constEnd()) return *cached;
    QString out;
    if (mNfkcCasefold) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString u = mNfkcCasefold->normalize(toIcu(text), status);
        // A failed normalisation still folds case, by lower-casing the original text.
        if (U_FAILURE(status)) u = toIcu(text.toLower());
        // Most texts are kanji and digits; only those with hiragana need the transliteration.
        if (mKana && hasHiragana(u)) mKana->transliterate(u);
        out = fromIcu(u);
    } else {
        // Without the normaliser, width and kana forms stay distinct; only case is folded.
        out = text.toLower();
    }
    mCache.insert(text, out);
    return out;
}

QStringList SearchFolding::queryWords(const QString &query)
{
    // Blanks include the ideographic space U+3000. A query of blanks alone gives no words, and
    // MatchesAllWords then accepts every text.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QStringList words;
    for (const QString &w : query.split(blanks, Qt::SkipEmptyParts)) words << fold(w);
    return words;
}

bool MatchesAllWords(const QString &folded, const QStringList &words)
{
    for (const QString &w : words)
        if (!folded.contains(w)) return false;
    return true;
}

namespace {
QDate readEstimateDate(const QString &dateText)
{
    // ToHalfWidth runs first, so full-width digits match \d. "平成元年４月１日" gives era 平成, year 1 (from
    // 元), month 4 and day 1.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\D+?)\\s*(\\d+|元)年\\s*(\\d+)月\\s*(\\d+)日"));
    const QRegularExpressionMatch m = pattern.match(ToHalfWidth(dateText));
    if (!m.hasMatch()) return {};
    const QString eraName = m.captured(1);
    const int year = m.captured(2) == QStringLiteral("元") ? 1 : m.captured(2).toInt();
    const int month = m.captured(3).toInt(), day = m.captured(4).toInt();

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale("ja_JP@calendar=japanese");
    // The era names of ICU's Japanese calendar, by era number; a new era arrives with ICU's data.
    static const QHash<QString, int> eras = [&] {
        QHash<QString, int> byName;
        UErrorCode s = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale, "japanese", s);
        if (U_FAILURE(s)) return byName;
        int32_t count = 0;
        const icu::UnicodeString *names = symbols.getEraNames(count);
        for (int32_t i = 0; i < count; ++i) byName.insert(fromIcu(names[i]), int(i));
        return byName;
    }();
    const auto era = eras.constFind(eraName);
    // These are only coarse checks. The calendar is not lenient, so a day such as 2月30日 makes
    // getTime fail.
    if (era == eras.constEnd() || month < 1 || month > 12 || day < 1 || day > 31) return {};
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    std::unique_ptr<icu::Calendar> greg(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("en_US@calendar=gregorian"), status));
    if (U_FAILURE(status)) return {};
    cal->clear();
    cal->setLenient(false);
    cal->set(UCAL_ERA, *era);
    cal->set(UCAL_YEAR, year);
    cal->set(UCAL_MONTH, month - 1);
    cal->set(UCAL_DATE, day);
    // Noon, so the conversion to the Gregorian calendar cannot land on a neighbouring day.
    cal->set(UCAL_HOUR_OF_DAY, 12);
    const UDate when = cal->getTime(status);
    if (U_FAILURE(status)) return {};
    greg->setTime(when, status);
    // UCAL_MONTH counts from zero, hence the + 1.
    const QDate date(greg->get(UCAL_YEAR, status), greg->get(UCAL_MONTH, status) + 1, greg->get(UCAL_DATE, status));
    return U_FAILURE(status) ? QDate() : date;
}
}

QDate EstimateDate(const QString &dateText)
{
    // Many estimates share a date, and a calendar computation costs more than a lookup.
    static QHash<QString, QDate> known;
    // Invalid results are cached too, so a bad text is parsed only once.
    const auto found = known.constFind(dateText);
    if (found != known.constEnd()) return *found;
    const QDate date = readEstimateDate(dateText);
    known.insert(dateText, date);
    return date;
}

QHash<qint32, QString> EstimateSearchKeys(const EstimateSource &estimates, const std::vector<SearchKeySource> &sources)
{
    const QHash<qint32, QString> lineNames = ReadLineNamesOfAll(estimates);
    SearchFolding folding;
    QHash<qint32, QString> keys;
    keys.reserve(qsizetype(sources.size()));
    const QChar separator(u'\n');
    for (const SearchKeySource &s : sources) {
        // Fields are joined by newlines, and query words never contain one, because a newline
        // counts as a blank. So a word cannot match across two fields.
        QString key = folding.fold(s.number) + separator + folding.fold(s.customer) + separator
                      + folding.fold(s.subject) + separator + folding.fold(s.site);
        // Line names recur across estimates: folded one by one they are mostly found done.
        for (const QString &name : lineNames.value(s.id).split(separator, Qt::SkipEmptyParts))
            key += separator + folding.fold(name);
        keys.insert(s.id, key);
    }
    return keys;
}
