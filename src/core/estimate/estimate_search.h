#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
class Transliterator;
class Normalizer2;
U_NAMESPACE_END

struct EstimateSource;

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

// The order of names in the saved list as a Japanese reader expects it: the text folded as the
// search folds it (ﾔﾏﾀﾞ, ヤマダ and やまだ are one), then ICU's Japanese collation with the digits
// of a number compared by value ("R8-9" before "R8-10").
class ListCollation {
public:
    ListCollation();
    ~ListCollation();
    ListCollation(const ListCollation &) = delete;
    ListCollation &operator=(const ListCollation &) = delete;

    // A key whose byte order is that order.
    QByteArray key(const QString &text);

private:
    SearchFolding mFolding;
    std::unique_ptr<icu::Collator> mCollator;
};

// True when every word occurs in the folded text.
bool MatchesAllWords(const QString &folded, const QStringList &words);

// The calendar date of an estimate's date text ("令和０８年１２月１３日", "平成元年４月１日"),
// through ICU's Japanese calendar, so eras sort in time (令和 after 平成); an invalid date when the
// text is no such date.
QDate EstimateDate(const QString &dateText);

// What the search of the saved list looks at in one estimate besides its line names.
struct SearchKeySource {
    qint32 id = 0;
    QString number, customer, subject, site;
};

// The search text of each estimate, by MSTID: its number, customer, subject, site and line names,
// folded and one to a line. Made with a folding and a connection of its own, so it may run on
// another thread while the list is shown. Throws StoreError.
QHash<qint32, QString> EstimateSearchKeys(const EstimateSource &estimates, const std::vector<SearchKeySource> &sources);
