// The search of the archive as the law asks for it: by transaction date and amount (ranges that
// include their ends), by counterparty (folded as the saved list folds it), by kind and number,
// by the person who issued it (width and case folded; records made before records named one
// have none), and all of them combined, on 10,000 records; each answer is compared with the
// records picked one by one.

#include "shell/issued_rows.h"
#include "estimate/estimate_search.h"
#include "store/issued_documents.h"
#include "support/test_data_dir.h"

#include <QSqlQuery>
#include <QTest>
#include <algorithm>

namespace {
// Ten thousand records give every filter in search_data some matches and many misses; IDs run from
// 1 to Records, so mAll[id - 1] is record id.
constexpr int Records = 10000;
// Six counterparties, chosen by i % 6, that differ in script, width, spacing and symbols, so the
// rows of search_data have variant spellings to find through SearchFolding.
const QStringList Customers{QStringLiteral("ヤマダ工務店"), QStringLiteral("山田　太郎"), QStringLiteral("ｽｽﾞｷ設備"),
                            QStringLiteral("すずき設備"), QStringLiteral("ABC商事"), QStringLiteral("佐藤_100%")};
const QStringList Persons{QString(), QStringLiteral("山田　花子"), QStringLiteral("Suzuki"), QStringLiteral("山田　一郎"), QStringLiteral("ｻﾄｳ")};

// Builds record i with each field derived from i alone, so search() can compute the expected
// answer from mAll without reading the database.
IssuedDocument generated(int i)
{
    IssuedDocument r;
    r.記録ID = i;
    // Every third record (3, 6, 9, …) is an invoice; all others are estimates.
    r.種類 = i % 3 == 0 ? IssuedKind::Invoice : IssuedKind::Estimate;
    r.元ID = i / 2;
    // The number is i % 500 padded to four digits: i = 42, 542, …, 9542 all give N0042, which is
    // 20 records. Because the padded value is at most 0499, every number begins with N0.
    r.番号 = QStringLiteral("N%1").arg(i % 500, 4, 10, QLatin1Char('0'));
    // Dates are 2024-01-01 plus i % 900 days. 2024 is a leap year, so day 60 is 2024-03-01, and
    // the last date, +899, is 2026-06-18.
    r.取引日 = QDate(2024, 1, 1).addDays(i % 900).toString(Qt::ISODate);
    r.取引先 = Customers[i % Customers.size()];
    // Amounts are (i % 1000) × 1000 − 2000 yen, from −2000 to 997000. For example, i % 1000 = 0, 1
    // and 2 give −2000, −1000 and 0.
    r.金額 = Currency::fromYen(qint64(i % 1000) * 1000 - 2000);
    r.担当者 = Persons[(i / 7) % Persons.size()];
    return r;
}

// The person's name as a person searches it: full-width forms plain, case and spaces ignored.
bool personMatches(const QString &person, const QString &words)
{
    auto plain = [](const QString &t) {
        QString p = t.normalized(QString::NormalizationForm_KC).toCaseFolded();
        p.remove(u' ');
        return p;
    };
    // Every word of the query must be inside the person's name. An empty query has no words and
    // matches every record, including those with no person. A record with no person never matches
    // a non-empty query.
    for (const QString &w : words.normalized(QString::NormalizationForm_KC).split(u' ', Qt::SkipEmptyParts))
        if (!plain(person).contains(plain(w))) return false;
    return true;
}
} // namespace

// The records are inserted once in initTestCase. Every data row of search() then reads that same
// data and never changes it.
class TestIssuedSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDataDir> mDir;
    // Copies of the inserted records in ID order, used as the reference for every row.
    std::vector<IssuedDocument> mAll;
    // One folding, used both for the stored 取引先検索 column and for the query words, so the database
    // and the reference fold text the same way.
    SearchFolding mFolding;

private slots:
    void initTestCase();
    void cleanupTestCase() { mDir.reset(); }
    void search_data();
    void search();
};

void TestIssuedSearch::initTestCase()
{
    mDir = std::make_unique<TestDataDir>();
    // Laid in directly, in one transaction: the chain is not what is searched.
    QSqlDatabase db = mDir->store().EstimateDb();
    // All 10,000 inserts go in one transaction and are committed once at the end.
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    // Prepared once and reused for each record. The values are bound by position, so their order
    // must follow this column list.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO 発行書類 (記録ID, 種類, 元ID, 番号, 取引日, 取引先, 取引先検索, 金額, 方法, 内容, 担当者) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
    for (int i = 1; i <= Records; ++i) {
        const IssuedDocument r = generated(i);
        mAll.push_back(r);
        // Each record is stored with the folded counterparty in 取引先検索, method Pdf, and a few
        // placeholder bytes as 内容. An empty person is bound as a null string QVariant so that it
        // is stored as NULL.
        for (const QVariant &v : QVariantList{r.記録ID, r.種類, r.元ID, r.番号, r.取引日, r.取引先, mFolding.fold(r.取引先),
                                              r.金額.raw(), IssuedHow::Pdf, QByteArray("%PDF"),
                                              r.担当者.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.担当者)})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
    QVERIFY(db.commit());
}

// Every row must select at least one record, because search() fails on an empty expected answer.
void TestIssuedSearch::search_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // −1 stands for "no bound". Amounts move in steps of 1000 yen, so no record is ever exactly
    // −1.
    QTest::addColumn<qint64>("min");  // yen; -1: none
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("person");
    // An invalid QDate means that side of the date range is open.
    const QDate none;
    QTest::newRow("everything") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QString() << QString();
    // Both ends are included, so the records with i % 900 = 60 are found.
    QTest::newRow("one day, both ends") << QDate(2024, 3, 1) << QDate(2024, 3, 1) << qint64(-1) << qint64(-1) << QString() << QString() << QString() << QString();
    // Only dates from 2026-06-01 to the last date, 2026-06-18, are found, which are i % 900 from
    // 882 to 899.
    QTest::newRow("date from") << QDate(2026, 6, 1) << none << qint64(-1) << qint64(-1) << QString() << QString() << QString() << QString();
    QTest::newRow("date to") << none << QDate(2024, 1, 31) << qint64(-1) << qint64(-1) << QString() << QString() << QString() << QString();
    // 498000 yen is i % 1000 = 500, so exactly ten records match.
    QTest::newRow("amount exactly") << none << none << qint64(498000) << qint64(498000) << QString() << QString() << QString() << QString();
    // Covers the three amounts −2000, −1000 and 0, with both ends included.
    QTest::newRow("amount range with negatives") << none << none << qint64(-2000) << qint64(0) << QString() << QString() << QString() << QString();
    // Only i % 1000 from 992 to 999 reach 990000 yen or more.
    QTest::newRow("amount from") << none << none << qint64(990000) << qint64(-1) << QString() << QString() << QString() << QString();
    QTest::newRow("katakana finds hiragana and half width") << none << none << qint64(-1) << qint64(-1) << QStringLiteral("スズキ")
                                                           << QString() << QString() << QString();
    QTest::newRow("full-width latin, lower case") << none << none << qint64(-1) << qint64(-1) << QStringLiteral("ａｂｃ")
                                                  << QString() << QString() << QString();
    QTest::newRow("two words") << none << none << qint64(-1) << qint64(-1) << QStringLiteral("山田 太郎") << QString() << QString() << QString();
    QTest::newRow("percent is a letter") << none << none << qint64(-1) << qint64(-1) << QStringLiteral("100%") << QString() << QString() << QString();
    QTest::newRow("kind") << none << none << qint64(-1) << qint64(-1) << QString() << IssuedKind::Invoice << QString() << QString();
    QTest::newRow("number") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QStringLiteral("N0042") << QString();
    // Combines every counterparty and record filter. The number N0 excludes nothing, since every
    // number begins with N0.
    QTest::newRow("combined") << QDate(2024, 6, 1) << QDate(2025, 5, 31) << qint64(100000) << qint64(600000)
                              << QStringLiteral("やまだ") << IssuedKind::Invoice << QStringLiteral("N0") << QString();
    QTest::newRow("person") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QString() << QStringLiteral("山田");
    QTest::newRow("person, width, case and spaces") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QString()
                                                    << QStringLiteral("ｓｕｚｕｋｉ");
    QTest::newRow("person, two words") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QString()
                                       << QStringLiteral("山田 花子");
    QTest::newRow("person, full-width kana finds half-width") << none << none << qint64(-1) << qint64(-1) << QString() << QString() << QString()
                                                      << QStringLiteral("サトウ");
    QTest::newRow("person combined") << QDate(2024, 6, 1) << QDate(2025, 5, 31) << qint64(-1) << qint64(-1) << QStringLiteral("やまだ")
                                     << IssuedKind::Invoice << QString() << QStringLiteral("一郎");
}

// Builds the IssuedQuery from the row, filters mAll one record at a time, and requires the same
// set of IDs from SearchIssuedDocuments.
void TestIssuedSearch::search()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(QString, who);
    QFETCH(QString, kind);
    QFETCH(QString, number);
    QFETCH(QString, person);
    IssuedQuery q;
    q.from = from;
    q.to = to;
    // The amount bounds are left unset for −1, so the query has no bound on that side.
    if (min != -1) q.minAmount = Currency::fromYen(min);
    if (max != -1) q.maxAmount = Currency::fromYen(max);
    q.counterparty = who;
    q.kind = kind;
    q.number = number;
    q.person = person;
    // The counterparty words are folded once and given to both the reference and
    // SearchIssuedDocuments, so both compare against the same words.
    const QStringList words = mFolding.queryWords(who);
    std::vector<qint64> expected;
    for (const IssuedDocument &r : mAll) {
        const QDate date = QDate::fromString(r.取引日, Qt::ISODate);
        // Records are skipped only when strictly outside the range, which keeps both ends of each
        // range included.
        if (from.isValid() && date < from) continue;
        if (to.isValid() && date > to) continue;
        if (q.minAmount && r.金額 < *q.minAmount) continue;
        if (q.maxAmount && r.金額 > *q.maxAmount) continue;
        if (!MatchesAllWords(mFolding.fold(r.取引先), words)) continue;
        if (!kind.isEmpty() && r.種類 != kind) continue;
        // A substring test, so a number filter also matches any longer number that contains it.
        if (!number.isEmpty() && !r.番号.contains(number)) continue;
        if (!personMatches(r.担当者, person)) continue;
        expected.push_back(r.記録ID);
    }
    const std::vector<IssuedDocument> found = SearchIssuedDocuments(mDir->store(), q, words);
    std::vector<qint64> got;
    for (const IssuedDocument &r : found) {
        got.push_back(r.記録ID);
        // Search results carry no document bytes.
        QVERIFY(r.内容.isEmpty());
        // A person stored as NULL must read back equal to the generated empty QString.
        QCOMPARE(r.担当者, mAll[r.記録ID - 1].担当者);
    }
    // Newest date first.
    for (size_t i = 1; i < found.size(); ++i) QVERIFY(found[i - 1].取引日 >= found[i].取引日);
    // The results come newest date first, while expected is in ID order, so the IDs are sorted
    // before comparing.
    std::sort(got.begin(), got.end());
    // Without this check, a row that matched nothing would pass whatever the search returned.
    QVERIFY(!expected.empty());
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
}

QTEST_GUILESS_MAIN(TestIssuedSearch)
#include "test_issued_search.moc"
