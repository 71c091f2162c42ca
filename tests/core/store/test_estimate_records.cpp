/*
 * Checks the estimate records: saving a new estimate, overwriting and deleting it, reading its
 * header and sheet lines, handling the breakdown rows of each line, the 入力TEMP work table, the
 * estimate list, and stored lines the sheet has no row for. The helpers do what the windows would
 * do: beginNew blanks memory and empties 入力TEMP, writeBreakdown writes the rows of one sheet line,
 * and reopen copies the stored rows into 入力TEMP before re-reading the header and lines.
 * readBreakdown reads one line's rows back. Everything shares d.state. Tests reset it to
 * EstimateState() to act as closing, so every later check reads from the database. reopen sets
 * CurMSTID before it copies.
 */
#include "store/estimate_list.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/store_error.h"
#include "support/test_data_dir.h"
#include "support/money.h"

#include <QTest>

// Registers Currency with Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(Currency)

// Saving, overwriting, reading and deleting estimates with their sheet lines and breakdown rows.
class TestEstimateRecords : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEverythingAndOverwriteDropsLines();
    // Each _data slot supplies rows to the test of the same name, and QTest runs that test once
    // per row.
    void textsAreStoredAsTyped_data();
    void textsAreStoredAsTyped();
    void newIdentifierIsLargestPlusOne_data();
    void newIdentifierIsLargestPlusOne();
    void deletedHighestIdentifierIsNeverGivenAgain();
    void markBehindTheStoredNumbers();
    void emptySlotsAreNotStored();
    void lineTextsLoseOnlyHalfWidthBlanks_data();
    void lineTextsLoseOnlyHalfWidthBlanks();
    void failedSaveWritesNothing();
    void failedOverwriteKeepsTheStoredEstimate();
    void openingReplacesTheWorkTableWhole();
    void breakdownBlanksAndDroppedRows();
    void breakdownOfOneKindLeavesOthersAlone();
    void breakdownAmountIsTheTruncatedProduct();
    void listIsNewestFirstWithEmptyTextsForNull();
    void linesTheSheetHasNoRowForAreKeptAndTold();
};

namespace {
// Builds a breakdown row. The quantity and price are parsed by yen from decimal text such as "2.5"
// and "1200". The shape and note default to null, and 金額 is left for the store to compute.
InputLine row(qint16 no, const QString &name, const char *qty, const QString &unit, const char *price,
              const QString &shape = QString(), const QString &note = QString())
{
    InputLine l;
    l.行番号 = no;
    l.名称 = name;
    l.形状寸法 = shape;
    l.数量 = yen(qty);
    l.数量書式 = unit;
    l.単価 = yen(price);
    l.備考 = note;
    return l;
}

// Writes the breakdown of sheet line `line` as the breakdown sheet does when its editing ends.
void writeBreakdown(TestDataDir &d, qint16 line, const QList<InputLine> &rows)
{
    // All 40 slots are cleared first so no row from an earlier call survives. Each row then goes
    // to the slot given by its 行番号, which must be below 40.
    for (InputLine &slot : d.state.BreakdownTable) slot = InputLine();
    for (const InputLine &r : rows) d.state.BreakdownTable[r.行番号] = r;
    // CurLine is set as the breakdown sheet leaves it. WriteBreakdown itself is given the
    // identifier, line and table directly.
    d.state.CurLine = d.state.LineTable[line];
    d.state.CurLine.行番号 = line;
    // The rows go to 入力TEMP under CurMSTID. breakdownOfOneKindLeavesOthersAlone shows that only
    // this line's earlier rows are replaced.
    WriteBreakdown(d.store(), d.state.CurMSTID, line, d.state.BreakdownTable);
}

std::array<InputLine, 40> readBreakdown(TestDataDir &d, qint16 line)
{
    // The table is cleared first because ReadBreakdown leaves it unchanged when the line has no
    // rows, as breakdownBlanksAndDroppedRows checks.
    for (InputLine &slot : d.state.BreakdownTable) slot = InputLine();
    ReadBreakdown(d.store(), d.state, line);
    return d.state.BreakdownTable;
}

// 開く: the working table and memory as the main window fills them.
void reopen(TestDataDir &d, qint32 id)
{
    // CurMSTID is set first because ReplaceInputTempWithStored copies that estimate's stored rows
    // into 入力TEMP.
    d.state.CurMSTID = id;
    ReplaceInputTempWithStored(d.store(), d.state);
    // The lines and header are blanked before reading, so every value checked afterwards comes
    // from the database, not from what was in memory.
    for (EstimateLine &l : d.state.LineTable) l = EstimateLine();
    d.state.HeaderRecord = EstimateHeader();
    ReadEstimateHeader(d.store(), d.state);
    ReadEstimateLines(d.store(), d.state);
}

// 新規作成 with a header and nothing else.
void beginNew(TestDataDir &d, const QString &site)
{
    // Blanks the lines and header and empties 入力TEMP, so no breakdown of an earlier estimate goes
    // into the next save. CurMSTID is left as it was.
    for (EstimateLine &l : d.state.LineTable) l = EstimateLine();
    d.state.HeaderRecord = EstimateHeader();
    d.state.HeaderRecord.YY = QStringLiteral("07");
    d.state.HeaderRecord.MM = QStringLiteral("05");
    d.state.HeaderRecord.DD = QStringLiteral("01");
    d.state.HeaderRecord.日付 = QStringLiteral("令和０７年０５月０１日");
    d.state.HeaderRecord.現場名称 = site;
    ClearInputTemp(d.store());
}

int count(TestDataDir &d, const QString &sql, const QVariantList &values = {})
{
    // Runs the query on the database that d.estimatesFor returns for that statement, with the
    // given bound values, and returns the result as an int.
    return TestDataDir::scalar(d.estimatesFor(sql), sql, values).toInt();
}
}

void TestEstimateRecords::roundTripKeepsEverythingAndOverwriteDropsLines()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("見本市見本町１－２"));
    EstimateHeader &h = d.state.HeaderRecord;
    h.件名 = QStringLiteral("給排水設備工事");
    h.設置者名 = QStringLiteral("見本　花子　様");
    h.見積番号 = QStringLiteral("A0001");
    h.期限 = QStringLiteral("お見積り後３０日");
    h.F_Size = 12;
    auto &t = d.state.LineTable;
    // The braces fill 行番号, 種別, 名称, 数量, 数量書式 and 金額, in that order.
    t[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("15000")};
    t[2] = {2, 1, QStringLiteral("排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("3000")};
    // Half-width blanks around 名称, 数量 and 数量書式, plus a fractional amount. The texts read back
    // trimmed and 1234.5 is kept, as checked below.
    t[3] = {3, 2, QStringLiteral("  諸経費  "), QStringLiteral(" 1"), QStringLiteral("式 "), yen("1234.5")};
    t[5] = {5, 3, QStringLiteral("※ 残土処分は別途"), {}, {}, {}};
    writeBreakdown(d, 1, {row(1, QStringLiteral("塩ビ管"), "10", QStringLiteral("ｍ"), "1200", QStringLiteral("VP20")),
                          row(2, QStringLiteral("継手"), "5", QStringLiteral("個"), "600", {}, QStringLiteral("現場加工"))});
    writeBreakdown(d, 2, {row(4, QStringLiteral("汚水桝"), "2.5", QStringLiteral("箇所"), "1200")});
    const EstimateHeader savedHeader = h;

    SaveNewEstimate(d.store(), d.state);
    const qint32 id = d.state.CurMSTID;
    // The first estimate saved into empty data gets number 1.
    QCOMPARE(id, 1);
    // An identity of its own, read back with the rest.
    const QString identity = d.state.HeaderRecord.識別;
    // The 識別 filled in by the save has 32 characters.
    QCOMPARE(identity.size(), 32);
    // The working rows now carry the new identifier and are still there.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE MSTID = ?"), {id}), 3);

    // Close: memory is dropped and the working table emptied by the next open.
    d.state = EstimateState();
    reopen(d, id);
    EstimateHeader expectedHeader = savedHeader;
    expectedHeader.MSTID = id;
    expectedHeader.識別 = identity;
    QCOMPARE(d.state.HeaderRecord, expectedHeader);
    QCOMPARE(d.state.LineTable[1], t[1]);
    QCOMPARE(d.state.LineTable[3],
             (EstimateLine{3, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen("1234.5")}));
    QCOMPARE(d.state.LineTable[4], EstimateLine());
    QCOMPARE(d.state.LineTable[5].名称, QStringLiteral("※ 残土処分は別途"));
    auto b1 = readBreakdown(d, 1);
    QCOMPARE(b1[1].名称, QStringLiteral("塩ビ管"));
    QCOMPARE(b1[1].形状寸法, QStringLiteral("VP20"));
    // 金額 is computed as 10 × 1200 = 12000, since row() never sets it.
    QCOMPARE(b1[1].金額, yen("12000"));
    // Row 2 was given no 形状寸法 and reads back as two blanks; breakdownBlanksAndDroppedRows shows
    // empty shapes are stored that way.
    QCOMPARE(b1[2].形状寸法, QStringLiteral("  "));
    QCOMPARE(b1[2].備考, QStringLiteral("現場加工"));
    // 工事種別 carries the sheet line the row belongs to, here "1".
    QCOMPARE(b1[1].工事種別, QStringLiteral("1"));
    // Computed as 2.5 × 1200 = 3000.
    QCOMPARE(readBreakdown(d, 2)[4].金額, yen("3000"));

    // Overwrite with fewer lines: line 2 and its breakdown go, line 3 changes.
    d.state.LineTable[2] = EstimateLine();
    d.state.CurLine = EstimateLine{2, 1, {}, {}, {}, {}};
    DeleteBreakdown(d.store(), d.state.CurMSTID, 2);
    d.state.LineTable[3].金額 = yen("999");
    d.state.HeaderRecord.件名 = QStringLiteral("給水設備工事のみ");
    OverwriteEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, id);

    d.state = EstimateState();
    reopen(d, id);
    QCOMPARE(d.state.HeaderRecord.件名, QStringLiteral("給水設備工事のみ"));
    QCOMPARE(d.state.LineTable[2], EstimateLine());
    QCOMPARE(d.state.LineTable[3].金額, yen("999"));
    // Three stored lines remain: 1, 3 and 5.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = ?"), {id}), 3);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = ?"), {id}), 2);
    QCOMPARE(readBreakdown(d, 2)[4], InputLine());
    QCOMPARE(readBreakdown(d, 1)[2].名称, QStringLiteral("継手"));
    // The overwrite updates the estimate in place rather than adding a second マスタ row.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1);
}

void TestEstimateRecords::textsAreStoredAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("single quote") << QStringLiteral("O'Neil's 'quoted'");
    QTest::newRow("percent and underscore") << QStringLiteral("50% off_%_");
    QTest::newRow("statement-looking") << QStringLiteral("x'); DELETE FROM マスタ; --");
    QTest::newRow("double quotes and backslash") << QStringLiteral("\"A\" \\ ¥");
    QTest::newRow("full-width") << QStringLiteral("ｶﾀｶﾅ・全角％’");
}

void TestEstimateRecords::textsAreStoredAsTyped()
{
    QFETCH(QString, text);
    TestDataDir d;
    beginNew(d, text);
    d.state.HeaderRecord.件名 = text;
    d.state.HeaderRecord.見積番号 = text;
    d.state.LineTable[1] = {1, 1, text, QStringLiteral("1"), QStringLiteral("式"), yen("10")};
    writeBreakdown(d, 1, {row(1, text, "1", QStringLiteral("式"), "10", text, text)});
    // Both the new save and the overwrite get the same text, so both write paths are covered.
    SaveNewEstimate(d.store(), d.state);
    OverwriteEstimate(d.store(), d.state);
    const qint32 id = d.state.CurMSTID;
    d.state = EstimateState();
    reopen(d, id);
    QCOMPARE(d.state.HeaderRecord.件名, text);
    QCOMPARE(d.state.HeaderRecord.現場名称, text);
    QCOMPARE(d.state.HeaderRecord.見積番号, text);
    // The sheet line's 名称 is compared with the trimmed text because blanks around sheet texts are
    // dropped on reading. The breakdown texts are compared unchanged.
    QCOMPARE(d.state.LineTable[1].名称, text.trimmed());
    const auto b = readBreakdown(d, 1);
    QCOMPARE(b[1].名称, text);
    QCOMPARE(b[1].形状寸法, text);
    QCOMPARE(b[1].備考, text);
    // The list's first entry is the newest, here the only one.
    QCOMPARE(ListEstimateEntries(d.store()).front().header.見積番号, text);
}

void TestEstimateRecords::newIdentifierIsLargestPlusOne_data()
{
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("next");
    QTest::newRow("empty") << QList<int>{} << 1;
    // The next number is the largest stored one plus one, whatever the gaps: {1, 2, 5} gives 6,
    // and {40} gives 41.
    QTest::newRow("gap in between") << QList<int>{1, 2, 5} << 6;
    QTest::newRow("only a high one") << QList<int>{40} << 41;
}

void TestEstimateRecords::newIdentifierIsLargestPlusOne()
{
    QFETCH(QList<int>, existing);
    QFETCH(int, next);
    TestDataDir d;
    for (int id : existing)
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, F_Size) VALUES (?, 11)"), {id});
    beginNew(d, QStringLiteral("現場"));
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, next);
    // The save sets both the current identifier and the header's MSTID.
    QCOMPARE(d.state.HeaderRecord.MSTID, next);
}

// The estimate with the highest number deleted: the next new one gets a number of its own (an
// overwrite from a PC that still has the deleted one open can then never reach it), and nothing
// of the deleted one is left under any number.
void TestEstimateRecords::deletedHighestIdentifierIsNeverGivenAgain()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("一件目"));
    SaveNewEstimate(d.store(), d.state);
    beginNew(d, QStringLiteral("二件目"));
    d.state.LineTable[1] = {1, 1, QStringLiteral("古い工事"), QStringLiteral("1"), QStringLiteral("式"), yen("500")};
    d.state.LineTable[9] = {9, 3, QStringLiteral("古いコメント"), {}, {}, {}};
    writeBreakdown(d, 1, {row(1, QStringLiteral("古い品"), "1", QStringLiteral("個"), "500"),
                          row(2, QStringLiteral("古い品2"), "1", QStringLiteral("個"), "1")});
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, 2);
    // A copy of the state as another PC would still hold it with estimate 2 open.
    const EstimateState opened = d.state;

    DeleteEstimate(d.store(), d.state);
    // Deleting must remove estimate 2 from マスタ, 見積内容 and 入力DATA.
    for (const char *table : {"マスタ", "見積内容", "入力DATA"})
        QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MSTID = 2").arg(QString::fromUtf8(table))), 0);

    beginNew(d, QStringLiteral("三件目"));
    d.state.LineTable[2] = {2, 1, QStringLiteral("新しい工事"), QStringLiteral("1"), QStringLiteral("式"), yen("700")};
    writeBreakdown(d, 2, {row(3, QStringLiteral("新しい品"), "1", QStringLiteral("個"), "700")});
    SaveNewEstimate(d.store(), d.state);
    // The new estimate gets 3, not 2, even though 2 is free and the largest stored number is now
    // 1.
    QCOMPARE(d.state.CurMSTID, 3);
    d.state = EstimateState();
    reopen(d, 3);
    QCOMPARE(d.state.HeaderRecord.現場名称, QStringLiteral("三件目"));
    QCOMPARE(d.state.LineTable[1], EstimateLine());
    QCOMPARE(d.state.LineTable[9], EstimateLine());
    QCOMPARE(d.state.LineTable[2].名称, QStringLiteral("新しい工事"));
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = 3")), 1);
    QCOMPARE(readBreakdown(d, 1)[1], InputLine());
    QCOMPARE(readBreakdown(d, 2)[3].名称, QStringLiteral("新しい品"));

    // The deleted one, still open somewhere, cannot be overwritten into anything.
    EstimateState stale = opened;
    try {
        OverwriteEstimate(d.store(), stale);
        QFAIL("overwrote a deleted estimate");
    } catch (const EstimateChangedElsewhere &e) {
        // The refusal must report that the estimate was deleted, not merely changed.
        QVERIFY(e.deleted());
    }
    // Two estimates remain, numbers 1 and 3; the stale overwrite added nothing.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 2);
}

// A copy of the data whose mark of numbers given is behind its estimates (restored from a dump, or
// rows put in by hand): a new estimate still gets a number above every stored one. And when the
// restore gave an open estimate's number to another one, the overwrite tells it apart.
void TestEstimateRecords::markBehindTheStoredNumbers()
{
    TestDataDir d;
    for (const char *site : {"一件目", "二件目", "三件目"}) {
        beginNew(d, QString::fromUtf8(site));
        SaveNewEstimate(d.store(), d.state);
    }
    const EstimateState third = d.state;
    QCOMPARE(third.CurMSTID, 3);
    // Back to the data as it was with two estimates: the third gone, the mark at 1.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM マスタ WHERE MSTID = 3"));
    // (As a restored copy writes the mark: a server refuses to set it back in place.)
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 採番"));
    // The mark says 1 while the largest stored number is 2. The next save gets 3, above both, and
    // the save after it gets 4.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO 採番 (名前, 最終) VALUES ('MSTID', 1)"));
    beginNew(d, QStringLiteral("復元後の見積"));
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, 3);
    beginNew(d, QStringLiteral("その次"));
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, 4);

    // The PC that had the old third open overwrites: refused, the new third stays.
    EstimateState stale = third;
    stale.HeaderRecord.現場名称 = QStringLiteral("古い三件目");
    // The stale overwrite targets number 3 again, but the estimate stored there now is a different
    // one, so it is refused and the new one keeps its site name.
    QVERIFY_THROWS_EXCEPTION(EstimateChangedElsewhere, OverwriteEstimate(d.store(), stale));
    d.state = EstimateState();
    reopen(d, 3);
    QCOMPARE(d.state.HeaderRecord.現場名称, QStringLiteral("復元後の見積"));
    // With no mark at all, numbers go on above the stored ones.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 採番"));
    beginNew(d, QStringLiteral("印のない見積"));
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(d.state.CurMSTID, 5);
}

void TestEstimateRecords::emptySlotsAreNotStored()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    for (qint16 i = 1; i <= 23; ++i)
        if (i != 3 && i != 7) d.state.LineTable[i] = {i, 3, QStringLiteral("行%1").arg(i), {}, {}, {}};
    // Slot 0 has content but is never stored; the count of lines at 行番号 0 must be zero.
    d.state.LineTable[0] = {0, 2, QStringLiteral("never"), {}, {}, yen("1")};
    SaveNewEstimate(d.store(), d.state);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1")), 21);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE 行番号 = 0")), 0);
    d.state = EstimateState();
    reopen(d, 1);
    QCOMPARE(d.state.LineTable[3], EstimateLine());
    QCOMPARE(d.state.LineTable[7], EstimateLine());
    QCOMPARE(d.state.LineTable[8].名称, QStringLiteral("行8"));
}

// Stored lines whose 行番号 is not a whole number from 1 to 23 (written by another program, or by
// hand): not shown, told about at 開く, and kept through 上書保存.
void TestEstimateRecords::linesTheSheetHasNoRowForAreKeptAndTold()
{
    // Text and fractional 行番号 come from files of other programs; a server's column holds whole numbers.
    if (TestDataDir::onServer()) QSKIP("files only");
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    d.state.LineTable[1] = {1, 3, QStringLiteral("一行目"), {}, {}, {}};
    d.state.LineTable[2] = {2, 2, QStringLiteral("諸経費"), {}, {}, yen("500")};
    SaveNewEstimate(d.store(), d.state);
    // Inserts straight into 見積内容, with 行番号 bound as the given QVariant. The value is stored as an
    // integer, text or real, as given.
    const auto stray = [&](const QVariant &no, const QString &name) {
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (1, ?, 2, ?, '', '', 10000)"),
                          {no, name});
    };
    // One line above the range, one with text, one below the range and one fractional.
    stray(24, QStringLiteral("二十四行目"));
    stray(QStringLiteral("abc"), QStringLiteral("文字の行番号"));
    stray(0, QStringLiteral("零行目"));
    stray(2.5, QStringLiteral("小数の行番号"));
    const auto storedStray = [&] {
        // Counts lines whose 行番号 is not an integer from 1 to 23. The typeof test catches "abc" and
        // 2.5, which a plain BETWEEN check would not.
        return count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1 AND NOT (typeof(行番号) = 'integer' "
                                       "AND 行番号 BETWEEN 1 AND 23)"));
    };
    QCOMPARE(storedStray(), 4);

    d.state = EstimateState();
    reopen(d, 1);
    // The stored line at 0 does not land in slot 0.
    QCOMPARE(d.state.LineTable[0], EstimateLine());
    QCOMPARE(d.state.LineTable[1].名称, QStringLiteral("一行目"));
    QCOMPARE(d.state.LineTable[2].名称, QStringLiteral("諸経費"));
    const std::vector<StrayEstimateLine> lines = StrayEstimateLines(d.store(), 1);
    QStringList seen;
    // 行番号 comes back as text, such as "2.5", so it can be joined with the name.
    for (const StrayEstimateLine &l : lines) seen << l.行番号 + u'=' + l.名称;
    // The stray lines come back in the order they were inserted.
    QCOMPARE(seen, QStringList({"24=二十四行目", "abc=文字の行番号", "0=零行目", "2.5=小数の行番号"}));
    const QString text = StrayEstimateLinesText(lines);
    QVERIFY2(text.contains(QStringLiteral("4行")) && text.contains(QStringLiteral("行番号 24「二十四行目」")) &&
                 text.contains(QStringLiteral("上書保存しても消さずに残します")),
             qPrintable(text));
    // No stray lines give an empty message.
    QCOMPARE(StrayEstimateLinesText({}), QString());

    // 上書保存 with line 2 removed and line 3 added: the sheet's lines change, the others stay.
    d.state.LineTable[2] = EstimateLine();
    d.state.LineTable[3] = {3, 3, QStringLiteral("三行目"), {}, {}, {}};
    OverwriteEstimate(d.store(), d.state);
    QCOMPARE(storedStray(), 4);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1 AND 行番号 = 2")), 0);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1 AND 行番号 = 3")), 1);
    QCOMPARE(StrayEstimateLines(d.store(), 1).size(), size_t(4));
    // Deleting the estimate takes every line with it.
    DeleteEstimate(d.store(), d.state);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1")), 0);
}

void TestEstimateRecords::lineTextsLoseOnlyHalfWidthBlanks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("read");
    QTest::newRow("half-width around") << QStringLiteral("  諸経費  ") << QStringLiteral("諸経費");
    QTest::newRow("full-width indent") << QStringLiteral("　　以下余白") << QStringLiteral("　　以下余白");
    QTest::newRow("full-width inside half-width") << QStringLiteral(" 　式　 ") << QStringLiteral("　式　");
}

// Reading a sheet line drops the blanks a fixed-width column left around its texts, not the
// full-width spaces a Japanese text is indented or aligned with.
void TestEstimateRecords::lineTextsLoseOnlyHalfWidthBlanks()
{
    QFETCH(QString, typed);
    QFETCH(QString, read);
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    // The same text goes into 名称, 数量 and 数量書式, so each of the three is checked for trimming.
    d.state.LineTable[1] = {1, 2, typed, typed, typed, yen("1")};
    SaveNewEstimate(d.store(), d.state);
    d.state = EstimateState();
    reopen(d, 1);
    QCOMPARE(d.state.LineTable[1].名称, read);
    QCOMPARE(d.state.LineTable[1].数量, read);
    QCOMPARE(d.state.LineTable[1].数量書式, read);
}

void TestEstimateRecords::failedSaveWritesNothing()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    // CurMSTID is -1, as when no estimate is open.
    d.state.CurMSTID = -1;
    d.state.LineTable[1] = {1, 1, QStringLiteral("工事"), QStringLiteral("1"), QStringLiteral("式"), yen("100")};
    d.state.LineTable[2] = {2, 2, QStringLiteral("失敗する行"), {}, {}, yen("1")};
    writeBreakdown(d, 1, {row(1, QStringLiteral("品"), "1", QStringLiteral("個"), "100")});
    // The last statement of the save fails, after the header and the breakdown went in.
    TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("fail_line"), QStringLiteral("BEFORE INSERT ON 見積内容"),
                        QStringLiteral("NEW.種別 = 2"), QStringLiteral("disk full"));
    try {
        SaveNewEstimate(d.store(), d.state);
        QFAIL("the save should have failed");
    } catch (const StoreError &e) {
        QVERIFY(e.technical().contains(QStringLiteral("disk full")));
    }
    // The failed save leaves CurMSTID unchanged.
    QCOMPARE(d.state.CurMSTID, -1);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 0);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), 0);
    // The working rows keep the identifier they had, so the open breakdown still reads them.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE MSTID = -1")), 1);
    QCOMPARE(readBreakdown(d, 1)[1].名称, QStringLiteral("品"));

    TestDataDir::stopFailing(d.store().EstimateDb(), QStringLiteral("fail_line"), QStringLiteral("BEFORE INSERT ON 見積内容"));
    SaveNewEstimate(d.store(), d.state);
    // A file takes the number inside the save, which left nothing; a server takes it on its own
    // beforehand and never gives it again.
    QCOMPARE(d.state.CurMSTID, d.store().engine() == Engine::SQLite ? 1 : 2);
    // After the trigger is removed, both lines are stored.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 2);
}

void TestEstimateRecords::failedOverwriteKeepsTheStoredEstimate()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("元の現場"));
    d.state.LineTable[1] = {1, 1, QStringLiteral("工事"), QStringLiteral("1"), QStringLiteral("式"), yen("100")};
    writeBreakdown(d, 1, {row(1, QStringLiteral("品"), "1", QStringLiteral("個"), "100")});
    SaveNewEstimate(d.store(), d.state);

    d.state.HeaderRecord.現場名称 = QStringLiteral("変えた現場");
    d.state.LineTable[1].名称 = QStringLiteral("変えた工事");
    d.state.LineTable[2] = {2, 2, QStringLiteral("失敗する行"), {}, {}, yen("1")};
    writeBreakdown(d, 1, {row(1, QStringLiteral("変えた品"), "2", QStringLiteral("個"), "100")});
    TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("fail_line"), QStringLiteral("BEFORE INSERT ON 見積内容"),
                        QStringLiteral("NEW.種別 = 2"), QStringLiteral("disk full"));
    QVERIFY_THROWS_EXCEPTION(StoreError, OverwriteEstimate(d.store(), d.state));
    d.state = EstimateState();
    reopen(d, 1);
    QCOMPARE(d.state.HeaderRecord.現場名称, QStringLiteral("元の現場"));
    QCOMPARE(d.state.LineTable[1].名称, QStringLiteral("工事"));
    QCOMPARE(d.state.LineTable[2], EstimateLine());
    QCOMPARE(readBreakdown(d, 1)[1].名称, QStringLiteral("品"));
}

void TestEstimateRecords::openingReplacesTheWorkTableWhole()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("保存済み"));
    writeBreakdown(d, 1, {row(1, QStringLiteral("保存した品"), "1", QStringLiteral("個"), "1"),
                          row(2, QStringLiteral("保存した品2"), "1", QStringLiteral("個"), "1")});
    SaveNewEstimate(d.store(), d.state);
    // The work table still holds another estimate's rows when 開く runs.
    ClearInputTemp(d.store());
    d.state.CurMSTID = 8;
    writeBreakdown(d, 3, {row(1, QStringLiteral("前の品"), "1", QStringLiteral("個"), "1")});

    d.state.CurMSTID = 1;
    // Only estimate 1's two stored rows remain; the row under 8 is gone.
    ReplaceInputTempWithStored(d.store(), d.state);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")), 2);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE MSTID = 1 AND 工事種別 = 1")), 2);

    // A failure half-way leaves the work table as it was.
    TestDataDir::failOn(d.store().WorkDb(), QStringLiteral("fail_copy"), QStringLiteral("BEFORE INSERT ON 入力TEMP"), {},
                        QStringLiteral("disk full"));
    QVERIFY_THROWS_EXCEPTION(StoreError, ReplaceInputTempWithStored(d.store(), d.state));
    // The two rows are still there, so the replacement is all or nothing.
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE MSTID = 1")), 2);
}

void TestEstimateRecords::breakdownBlanksAndDroppedRows()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    // Any identifier works here; the rows are read back by line.
    d.state.CurMSTID = 4;
    writeBreakdown(d, 1, {row(1, QStringLiteral("空欄"), "1", QStringLiteral("個"), "10"),
                          row(2, QStringLiteral("数量なし"), "0", QStringLiteral("個"), "10"),
                          row(3, QStringLiteral("書いた"), "1", QStringLiteral("個"), "10", QStringLiteral("φ50"),
                              QStringLiteral("備考"))});
    // An empty 形状寸法 is stored as two blanks and an empty 備考 as three.
    QCOMPARE(TestDataDir::scalar(d.store().WorkDb(), QStringLiteral("SELECT 形状寸法 || '|' || 備考 FROM 入力TEMP WHERE 行番号 = 1")).toString(),
             QStringLiteral("  |   "));
    const auto b = readBreakdown(d, 1);
    QCOMPARE(b[1].形状寸法, QStringLiteral("  "));
    QCOMPARE(b[1].備考, QStringLiteral("   "));
    // The row with quantity 0 is not stored, so its slot reads back empty.
    QCOMPARE(b[2], InputLine());
    QCOMPARE(b[3].形状寸法, QStringLiteral("φ50"));
    QCOMPARE(b[3].備考, QStringLiteral("備考"));

    // A kind without rows leaves the table as the caller prepared it.
    for (InputLine &slot : d.state.BreakdownTable) slot.名称 = QStringLiteral("prepared");
    ReadBreakdown(d.store(), d.state, 9);
    QCOMPARE(d.state.BreakdownTable[1].名称, QStringLiteral("prepared"));
}

void TestEstimateRecords::breakdownOfOneKindLeavesOthersAlone()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    writeBreakdown(d, 1, {row(1, QStringLiteral("一"), "1", QStringLiteral("個"), "1")});
    writeBreakdown(d, 2, {row(1, QStringLiteral("二"), "1", QStringLiteral("個"), "2")});
    writeBreakdown(d, 3, {row(1, QStringLiteral("三"), "1", QStringLiteral("個"), "3")});
    writeBreakdown(d, 3, {row(2, QStringLiteral("三の二"), "1", QStringLiteral("個"), "3")});
    QCOMPARE(readBreakdown(d, 1)[1].名称, QStringLiteral("一"));
    QCOMPARE(readBreakdown(d, 2)[1].名称, QStringLiteral("二"));
    const auto three = readBreakdown(d, 3);
    QCOMPARE(three[1], InputLine());
    QCOMPARE(three[2].名称, QStringLiteral("三の二"));
    DeleteBreakdown(d.store(), d.state.CurMSTID, 2);
    QCOMPARE(readBreakdown(d, 2)[1], InputLine());
    QCOMPARE(readBreakdown(d, 1)[1].名称, QStringLiteral("一"));
}

void TestEstimateRecords::breakdownAmountIsTheTruncatedProduct()
{
    TestDataDir d;
    beginNew(d, QStringLiteral("現場"));
    writeBreakdown(d, 1, {row(1, QStringLiteral("管"), "2.5", QStringLiteral("ｍ"), "1200"),
                          row(2, QStringLiteral("管"), "0.3333", QStringLiteral("ｍ"), "3")});
    const auto b = readBreakdown(d, 1);
    // 2.5 × 1200 gives 3000.
    QCOMPARE(b[1].金額, yen("3000"));
    QCOMPARE(b[1].数量, yen("2.5"));
    QCOMPARE(b[2].金額, yen("0"));  // 0.9999 yen: truncated, as when it was entered
}

void TestEstimateRecords::listIsNewestFirstWithEmptyTextsForNull()
{
    TestDataDir d;
    QCOMPARE(ListEstimateEntries(d.store()).size(), size_t(0));
    // Estimate 3 is inserted directly with only F_Size set, so its text columns are NULL.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, F_Size) VALUES (3, 11)"));
    beginNew(d, QStringLiteral("一番目の現場"));
    d.state.HeaderRecord.見積番号 = QStringLiteral("N-1");
    // The save gets number 4, one above the stored 3.
    SaveNewEstimate(d.store(), d.state);
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 日付, F_Size) VALUES (2, '令和', 11)"));
    std::vector<EstimateHeader> list;
    for (const EstimateListEntry &e : ListEstimateEntries(d.store())) list.push_back(e.header);
    // The list holds three entries, newest number first: 4, 3, then 2.
    QCOMPARE(list.size(), size_t(3));
    QCOMPARE(list[0].MSTID, 4);
    QCOMPARE(list[0].見積番号, QStringLiteral("N-1"));
    QCOMPARE(list[0].現場名称, QStringLiteral("一番目の現場"));
    QCOMPARE(list[1].MSTID, 3);
    QVERIFY(list[1].見積番号.isEmpty() && list[1].日付.isEmpty() && list[1].現場名称.isEmpty());
    // NULL columns are read as empty strings that are not null.
    QVERIFY(!list[1].見積番号.isNull());
    QCOMPARE(list[2].MSTID, 2);
    QCOMPARE(list[2].日付, QStringLiteral("令和"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEstimateRecords)
#include "test_estimate_records.moc"
