#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Transliterator;
class Normalizer2;
U_NAMESPACE_END

// Texts folded for matching the way a Japanese user expects: full-width and half-width forms,
// katakana and hiragana, upper and lower case count as the same ("ｶﾞｽ", "ガス" and "がす" all
// fold to one text). ICU does the work: NFKC with case folding, then its Hiragana-Katakana
// transliteration. Folded texts are kept, since the same names recur in many estimates.
class SearchFolding {
public:
    SearchFolding();
    ~SearchFolding();
    SearchFolding(const SearchFolding &) = delete;
    SearchFolding &operator=(const SearchFolding &) = delete;

    QString fold(const QString &text);
    // The words of a query (split at blanks of either width), each folded.
    QStringList queryWords(const QString &query);

private:
    const icu::Normalizer2 *mNfkcCasefold = nullptr;
    std::unique_ptr<icu::Transliterator> mKana;
    QHash<QString, QString> mCache;
};

// True when every word occurs in the folded text.
bool MatchesAllWords(const QString &folded, const QStringList &words);

// The calendar date of an estimate's date text ("令和０８年１２月１３日", "平成元年４月１日"),
// through ICU's Japanese calendar, so eras sort in time (令和 after 平成); an invalid date when the
// text is no such date.
QDate EstimateDate(const QString &dateText);
