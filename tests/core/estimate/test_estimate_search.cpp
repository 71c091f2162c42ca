/*
 * Checks how saved estimates are found, ordered, dated and copied. SearchFolding maps text to a
 * form in which width, kana kind and case no longer differ while voicing and small kana still do.
 * MatchesAllWords then requires every folded query word to appear in a folded key. EstimateDate
 * turns era-written dates into QDate and returns a null date for text it cannot place.
 * PlanRepricing matches breakdown rows against master items, and EstimateSession copies an open
 * estimate as a new one, plans and applies repricing to the copy, and saves it under a new MSTID,
 * leaving the source and the master unchanged; the database tests each use their own TestDataDir.
 */
#include "estimate/estimate_copy.h"
#include "estimate/estimate_search.h"
#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/text_rules.h"
#include "store/estimate_list.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QSignalSpy>
#include <QTest>

// Finding saved estimates as a Japanese user expects, their dates across eras, and copying an
// estimate as a new one with its prices matched to the master.
class TestEstimateSearch : public QObject {
    Q_OBJECT
private slots:
    void foldingMakesTheseEqual_data();
    void foldingMakesTheseEqual();
    void listOrder_data();
    void listOrder();
    void foldingKeepsTheseApart_data();
    void foldingKeepsTheseApart();
    void queryWordsMustAllOccur();
    void datesAcrossEras_data();
    void datesAcrossEras();
    void listEntriesCarryCustomerSubjectAndAmount();
    void repricePlan();
    void copyIsANewEstimateAndLeavesTheSourceAlone();
    void copyWithRepricing();
};

void TestEstimateSearch::foldingMakesTheseEqual_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾞｽ") << QStringLiteral("ガス");
    QTest::newRow("hiragana") << QStringLiteral("がす") << QStringLiteral("ガス");
    QTest::newRow("full-width letters and digits") << QStringLiteral("ＡＢ１") << QStringLiteral("ab1");
    QTest::newRow("upper and lower case") << QStringLiteral("VP-Pipe") << QStringLiteral("vp-pipe");
    QTest::newRow("long vowel mark in either kana") << QStringLiteral("こんくりーと") << QStringLiteral("コンクリート");
    QTest::newRow("half-width voiced mark") << QStringLiteral("ﾎﾞｲﾗｰ") << QStringLiteral("ぼいらー");
    // The full-width hyphen and the ideographic space fold to their ASCII forms.
    QTest::newRow("full-width hyphen and space") << QStringLiteral("１－２\u3000３") << QStringLiteral("1-2 3");
}

void TestEstimateSearch::foldingMakesTheseEqual()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // Both sides go through the same folding object, and only the results of fold are compared.
    SearchFolding f;
    QCOMPARE(f.fold(a), f.fold(b));
}

void TestEstimateSearch::foldingKeepsTheseApart_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("voiced and unvoiced") << QStringLiteral("ガス") << QStringLiteral("カス");
    QTest::newRow("different kanji") << QStringLiteral("見本") << QStringLiteral("手本");
    // Small kana stay distinct from large ones.
    QTest::newRow("small and large kana") << QStringLiteral("ッ") << QStringLiteral("ツ");
}

void TestEstimateSearch::foldingKeepsTheseApart()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    SearchFolding f;
    QVERIFY(f.fold(a) != f.fold(b));
}

void TestEstimateSearch::queryWordsMustAllOccur()
{
    SearchFolding f;
    // The key folds the customer and the subject together, joined by a newline, as one text.
    const QString key = f.fold(QStringLiteral("見本 ｶﾞｽ工業\n給排水設備工事"));
    QVERIFY(MatchesAllWords(key, f.queryWords(QStringLiteral("がす"))));
    // The ideographic space separates query words just as an ASCII space does.
    QVERIFY(MatchesAllWords(key, f.queryWords(QStringLiteral("ガス\u3000給排水"))));
    // One missing word fails the whole query.
    QVERIFY(!MatchesAllWords(key, f.queryWords(QStringLiteral("ガス 電気"))));
    QVERIFY(MatchesAllWords(key, f.queryWords(QStringLiteral("   "))));  // no words: everything
}

void TestEstimateSearch::datesAcrossEras_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("令和") << QStringLiteral("令和０８年１２月１３日") << QDate(2026, 12, 13);
    QTest::newRow("first year of 令和") << QStringLiteral("令和０１年０５月０１日") << QDate(2019, 5, 1);
    // 元年 stands for year 1 of the era and gives the same day as the digit form.
    QTest::newRow("元年") << QStringLiteral("令和元年５月１日") << QDate(2019, 5, 1);
    // Each era counts its years from its own start, so the last day of 平成 and the first of 令和 fall
    // in the same Gregorian year.
    QTest::newRow("last of 平成") << QStringLiteral("平成３１年０４月３０日") << QDate(2019, 4, 30);
    QTest::newRow("平成, half-width digits") << QStringLiteral("平成14年4月21日") << QDate(2002, 4, 21);
    QTest::newRow("昭和") << QStringLiteral("昭和６４年０１月０７日") << QDate(1989, 1, 7);
    // Text without a known era name gives a null date, as does a day that the month does not have.
    QTest::newRow("no era") << QStringLiteral("2024年1月1日") << QDate();
    QTest::newRow("unknown era") << QStringLiteral("見本０１年０１月０１日") << QDate();
    QTest::newRow("no such day") << QStringLiteral("令和０６年０２月３０日") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TestEstimateSearch::datesAcrossEras()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(EstimateDate(text), date);
}

void TestEstimateSearch::listEntriesCarryCustomerSubjectAndAmount()
{
    TestDataDir d;
    EstimateState &s = d.state;
    s.HeaderRecord.見積番号 = QStringLiteral("A-1");
    s.HeaderRecord.設置者名 = QStringLiteral("見本ｶﾞｽ");
    s.HeaderRecord.件名 = QStringLiteral("給湯器交換");
    s.LineTable[1] = {1, 2, QStringLiteral("給湯器"), QStringLiteral("1"), QStringLiteral("台"), yen("120000.5")};
    s.LineTable[3] = {3, 2, QStringLiteral("撤去費"), QStringLiteral("1"), QStringLiteral("式"), yen("8000")};
    SaveNewEstimate(d.store(), s);
    // A bare マスタ row with a larger MSTID and no lines stands for an estimate with nothing entered.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, F_Size) VALUES (9, 11)"));
    const std::vector<EstimateListEntry> list = ListEstimateEntries(d.store());
    QCOMPARE(list.size(), size_t(2));
    // The list puts the larger MSTID first.
    QCOMPARE(list[0].header.MSTID, 9);  // newest first
    QCOMPARE(list[0].amount, Currency());
    QCOMPARE(list[0].header.設置者名, QString());
    QCOMPARE(list[1].header.設置者名, QStringLiteral("見本ｶﾞｽ"));
    QCOMPARE(list[1].header.件名, QStringLiteral("給湯器交換"));
    // The amount sums the lines with the fraction kept: 120000.5 + 8000 = 128000.5.
    QCOMPARE(list[1].amount, yen("128000.5"));
    const QHash<qint32, QString> names = ReadLineNamesOfAll(d.store().estimateSource());
    // Line names are joined by a newline in line order, and an estimate with no lines has no
    // entry.
    QCOMPARE(names.value(list[1].header.MSTID), QStringLiteral("給湯器\n撤去費"));
    QVERIFY(!names.contains(9));
}

namespace {
// Builds a breakdown row for the given line and slot, with the unit ｍ that the master items below
// also use.
WorkRow work(qint16 line, qint16 row, const QString &name, const QString &shape, const char *quantity,
             const char *price)
{
    WorkRow w;
    w.line = line;
    w.row.行番号 = row;
    w.row.名称 = name;
    w.row.形状寸法 = shape;
    w.row.数量 = yen(quantity);
    w.row.数量書式 = QStringLiteral("ｍ");
    w.row.単価 = yen(price);
    return w;
}
}

void TestEstimateSearch::repricePlan()
{
    // Matching is by name, shape and unit; two prices for one key make the match ambiguous, while
    // two equal prices count as one match.
    std::vector<PricedItem> master{
        {QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), QStringLiteral("ｍ"), yen("350")},
        {QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 20"), QStringLiteral("ｍ"), yen("450")},
        {QStringLiteral("継手"), QString(), QStringLiteral("ｍ"), yen("100")},
        {QStringLiteral("継手"), QString(), QStringLiteral("ｍ"), yen("120")},  // two prices: ambiguous
        {QStringLiteral("量水器"), QString(), QStringLiteral("ｍ"), yen("9000")},
        {QStringLiteral("量水器"), QString(), QStringLiteral("ｍ"), yen("9000")},  // same price twice: one match
    };
    const std::vector<WorkRow> rows{
        work(1, 1, QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), "2.5", "333"),  // 832 -> 875
        work(1, 2, QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 20"), "1", "450"),    // unchanged
        work(1, 3, QStringLiteral("継手"), QStringLiteral("  "), "3", "90"),              // ambiguous
        work(2, 1, QStringLiteral("量水器"), QStringLiteral("  "), "1", "8000"),          // +1000
        work(2, 2, QStringLiteral("特注品"), QStringLiteral("  "), "1", "5000"),          // unmatched
        work(2, 3, QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), "1", "300"),    // other unit below
    };
    // Of the two 量水器 at one price, the one changed last says when the price changed.
    master[4].priceChangedAt = QStringLiteral("2025-04-01 09:00:00");
    master[4].sinceHistoryStart = true;
    master[5].priceChangedAt = QStringLiteral("2026-03-02 14:30:00");
    // The last row's unit is changed so that having the same name and shape is no longer enough to
    // match.
    std::vector<WorkRow> withOtherUnit = rows;
    withOtherUnit[5].row.数量書式 = QStringLiteral("本");
    // The unchanged VP 20 row is left out, so five of the six rows appear: the changed ones first,
    // then the ambiguous one, then the unmatched ones.
    const RepricePlan plan = PlanRepricing(withOtherUnit, master);
    QVERIFY(plan.hasChanges());
    QCOMPARE(plan.rows.size(), size_t(5));
    QCOMPARE(plan.rows[0].kind, RepriceRow::Changed);
    QCOMPARE(plan.rows[0].work.row.行番号, 1);
    // 2.5 × 333 = 832.5, cut to 832; 2.5 × 350 = 875.
    QCOMPARE(plan.rows[0].oldAmount, yen("832"));
    QCOMPARE(plan.rows[0].newPrice, yen("350"));
    QCOMPARE(plan.rows[0].newAmount, yen("875"));
    QCOMPARE(plan.rows[1].kind, RepriceRow::Changed);
    QCOMPARE(plan.rows[1].work.line, 2);
    QCOMPARE(plan.rows[2].kind, RepriceRow::Ambiguous);
    // Of the two master items at one price, the plan takes the change time of the one changed
    // later, together with its sinceHistoryStart flag, which is false here.
    QCOMPARE(plan.rows[1].priceChangedAt, QStringLiteral("2026-03-02 14:30:00"));
    QVERIFY(!plan.rows[1].sinceHistoryStart);
    QCOMPARE(plan.rows[3].kind, RepriceRow::Unmatched);
    QCOMPARE(plan.rows[3].work.row.名称, QStringLiteral("特注品"));
    QCOMPARE(plan.rows[4].kind, RepriceRow::Unmatched);  // same name and shape, another unit
    QCOMPARE(plan.lineDifference.value(1), yen("43"));
    QCOMPARE(plan.lineDifference.value(2), yen("1000"));
    QCOMPARE(plan.totalDifference, yen("1043"));
    // A row that is already at its master price gives a plan with no changes.
    QVERIFY(!PlanRepricing({rows[1]}, master).hasChanges());
}

namespace {
int count(TestDataDir &d, const QString &sql, const QVariantList &values = {})
{
    // Runs the counting query on whichever database d.estimatesFor returns for that statement.
    return TestDataDir::scalar(d.estimatesFor(sql), sql, values).toInt();
}

// A saved estimate of two lines, the first with a breakdown of two rows; its MSTID.
qint32 saveSource(TestDataDir &d, EstimateSession &s)
{
    EstimateState &st = d.state;
    s.prepareNew();
    st.HeaderRecord.見積番号 = QStringLiteral("OLD-1");
    st.HeaderRecord.設置者名 = QStringLiteral("見本様");
    st.HeaderRecord.件名 = QStringLiteral("給排水工事");
    st.HeaderRecord.現場名称 = QStringLiteral("見本町");
    st.HeaderRecord.期限 = QStringLiteral("３０日");
    st.HeaderRecord.F_Size = 12;
    st.HeaderRecord.日付 = QStringLiteral("平成３０年０４月０１日");
    // startNew takes the header just filled in; any step that fails returns -1, which the caller's
    // source > 0 check catches.
    if (!s.startNew(s.state().HeaderRecord)) return -1;
    st.LineTable[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), {}};
    st.LineTable[2] = {2, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen("1000")};
    s.beginBreakdown(1);
    WorkRow a = work(1, 1, QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), "2.5", "333");
    WorkRow b = work(1, 4, QStringLiteral("特注品"), QString(), "1", "5000");
    // The row amounts are set by hand: 2.5 × 333 cut to 832.
    a.row.金額 = yen("832");
    b.row.金額 = yen("5000");
    s.setBreakdownRow(1, a.row);
    s.setBreakdownRow(4, b.row);
    if (!s.endBreakdown() || !s.save()) return -1;
    return st.CurMSTID;
}
}

void TestEstimateSearch::copyIsANewEstimateAndLeavesTheSourceAlone()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    const qint32 source = saveSource(d, s);
    QVERIFY(source > 0);
    QVERIFY(s.close());
    // The source is reopened from the database so that the copy starts from what was saved.
    QVERIFY(s.open(source));
    const auto lines = d.state.LineTable;
    const EstimateHeader header = d.state.HeaderRecord;
    QSignalSpy copied(&s, &EstimateSession::copiedAsNew);

    QVERIFY(s.copyAsNew());
    QCOMPARE(copied.count(), 1);
    const EstimateState &st = d.state;
    // The copy is a new, unsaved, changed estimate: its number is cleared and its date becomes
    // today's era date, while the other header fields and the lines are kept.
    QCOMPARE(st.IsNewEstimate, 1);
    QCOMPARE(st.IsOpenedEstimate, 0);
    QCOMPARE(st.DataChanged, 1);
    QCOMPARE(st.HeaderRecord.見積番号, QString());
    QCOMPARE(st.HeaderRecord.日付, MakeEraDate(QDate::currentDate()).display);
    QCOMPARE(st.HeaderRecord.設置者名, header.設置者名);
    QCOMPARE(st.HeaderRecord.件名, header.件名);
    QCOMPARE(st.HeaderRecord.現場名称, header.現場名称);
    QCOMPARE(st.HeaderRecord.期限, header.期限);
    QCOMPARE(st.HeaderRecord.F_Size, header.F_Size);
    QCOMPARE(st.LineTable, lines);
    s.beginBreakdown(1);
    QCOMPARE(st.BreakdownTable[1].名称, QStringLiteral("硬質塩ビ管"));
    QCOMPARE(st.BreakdownTable[4].名称, QStringLiteral("特注品"));
    // Emptying row 4 makes the copy differ from the source in exactly one row.
    s.setBreakdownRow(4, InputLine());  // the copy is edited ...

    // ... closing asks, 上書保存 cannot reach the source, 保存 gives a new MSTID.
    m.answers = {Messenger::No};
    // With the scripted No as the answer to the one question, close returns false and the copy
    // stays open.
    QVERIFY(!s.close());
    QCOMPARE(m.questions.size(), 1);
    // overwrite on a copy saves it under a new MSTID rather than over the source.
    QVERIFY(s.overwrite());
    const qint32 copy = st.CurMSTID;
    QVERIFY(copy != source);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 2);
    // The source keeps its two breakdown rows, while the copy has only row 1 left, plus both of
    // its lines.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = ?"), {source}), 2);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = ?"), {copy}), 1);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = ?"), {copy}), 2);
    QVERIFY(s.close());
    QVERIFY(s.open(source));
    // Reopened, the source's header and lines equal what was read before copying.
    QCOMPARE(d.state.HeaderRecord, header);
    QCOMPARE(d.state.LineTable, lines);
}

void TestEstimateSearch::copyWithRepricing()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    // A tax rate of 10 lets SheetTax be checked.
    d.settings.TaxRate = 10;
    const qint32 source = saveSource(d, s);
    QVERIFY(source > 0);
    // The price master is cut down to one item that matches row 1 at 350; prices are stored as raw
    // Currency values.
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小"));
    TestDataDir::exec(d.store().PriceMasterDb(),
                      QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (1, 1, 1, 'VP13', 'ｍ', ?, '硬質塩ビ管', 'VP 13')"),
                      {yen("350").raw()});
    QVERIFY(s.copyAsNew());
    RepricePlan plan;
    QVERIFY(s.planRepricing(plan));
    // Row 1 changes, and 特注品 has no master item.
    QCOMPARE(plan.rows.size(), size_t(2));
    QCOMPARE(plan.rows[0].kind, RepriceRow::Changed);
    QCOMPARE(plan.rows[1].kind, RepriceRow::Unmatched);
    QSignalSpy line(&s, &EstimateSession::lineChanged);
    QVERIFY(s.applyRepricing(plan));
    // One lineChanged signal, for the one line whose rows changed.
    QCOMPARE(line.count(), 1);
    QCOMPARE(d.state.LineTable[1].金額, yen("5875"));
    QCOMPARE(d.state.SheetSum, yen("6875"));
    QCOMPARE(d.state.SheetTax, yen("687"));
    s.beginBreakdown(1);
    QCOMPARE(d.state.BreakdownTable[1].単価, yen("350"));
    QCOMPARE(d.state.BreakdownTable[4].単価, yen("5000"));
    QVERIFY(s.endBreakdown());
    QVERIFY(s.save());
    // The master and the source stay as they were.
    QCOMPARE(TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT 単価 FROM 分類小")).toLongLong(),
             yen("350").raw());
    QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(),
                                 QStringLiteral("SELECT 単価 FROM 入力DATA WHERE MSTID = ? AND 行番号 = 1"), {source})
                 .toLongLong(),
             yen("333").raw());
}

// The saved list's order of texts: each pair in the order a Japanese reader expects.
void TestEstimateSearch::listOrder_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Each test row is named "a < b" after its two texts.
    const auto row = [](const char *a, const char *b) {
        QTest::newRow(QByteArray(a).append(" < ").append(b).constData()) << QString::fromUtf8(a) << QString::fromUtf8(b);
    };
    row("ﾔﾏﾀﾞｺｳﾑﾃﾝ", "ヤマダ設備");   // half-width kana beside full-width, kana before kanji
    row("やまだ工務店", "ヤマダ設備");  // hiragana and katakana as one
    row("ヤマダ設備", "山田設備");
    row("アオバ", "ヤマダ");           // gojūon order, not code points
    row("ｶﾞｽﾀｰ商会", "キムラ");         // a voiced kana beside its plain form
    row("00001", "アオバ");            // digits first
    // Runs of digits compare by value, so 9 comes before 10.
    row("R8-9", "R8-10");              // numbers by value
    row("No.2", "No.12");
    row("abc", "ＡＢＤ");              // widths and case fold
    row("建設", "電気");               // kanji in the order of the Japanese standard
}

void TestEstimateSearch::listOrder()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    ListCollation collation;
    // The key must be strictly less in one direction and not in the other, so two equal keys fail
    // the test.
    QVERIFY(collation.key(before) < collation.key(after));
    QVERIFY(!(collation.key(after) < collation.key(before)));
}

QTEST_MAIN(TestEstimateSearch)
#include "test_estimate_search.moc"
