/*
 * Checks ComputeCostStatement, which splits each estimate line into columns and also reports
 * worker-days, per-trade labour and per-row composition, against figures worked out by hand in
 * CostExample and FractionalExample. The columns are material, labour, welfare, safety, 建退共, the
 * rest and the unclassified part. Each test builds an example, may change its lines, rows,
 * settings or design rates, then recomputes and compares either one line (found by its row through
 * lineOf) or the statement's total. A rule that recurs is that a line's columns add up to its
 * amount rounded to the yen. Welfare is left out of that sum only for a work-kind line when
 * welfareOnTop is set. Other tests cover the notices that name the rows to complete, the marking
 * of lines whose labour rate falls below the standard share of the design rate, and the parsing
 * and display of rates held in thousandths.
 */
#include "cost_example.h"
#include "estimate/cost_statement.h"

#include <QTest>

// Registers Currency so QTest columns and QTEST can carry it.
Q_DECLARE_METATYPE(Currency)

// The statement of costs against figures computed by hand (tests/core/estimate/cost_example.h).
class TestCostStatement : public QObject {
    Q_OBJECT
private slots:
    void everyFigureIsAsComputedByHand_data();
    void everyFigureIsAsComputedByHand();
    void welfarePerInsuranceIsTruncated();
    void eachLineAddsUpToItsAmount();
    void fractionalRowsAsPrinted_data();
    void fractionalRowsAsPrinted();
    void labourByTradeAtTheStoredRate();
    void noColumnNegativeWithoutADiscount();
    void welfareOnTopStandsBesideTheAmount();
    void labourCheckMarksExactlyTheLinesBelowTheStandard_data();
    void labourCheckMarksExactlyTheLinesBelowTheStandard();
    void noticesNameTheRowsToComplete();
    void rateAndBukakeTexts_data();
    void rateAndBukakeTexts();
};

namespace {
// Runs the computation on every part of an example, so a test only has to change the example
// first.
CostStatement compute(const CostExample &e)
{
    return ComputeCostStatement(e.lines, e.rows, e.entries, e.settings, e.design);
}
// Finds the line with the given estimate row number, since the statement's lines are not indexed
// by row; a row that is not there ends the run.
const WorkKindCost &lineOf(const CostStatement &s, int row)
{
    for (const WorkKindCost &c : s.lines)
        if (c.row == row) return c;
    qFatal("no line %d", row);
}
}

void TestCostStatement::everyFigureIsAsComputedByHand_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Currency>("amount");
    QTest::addColumn<Currency>("material");
    QTest::addColumn<Currency>("labour");
    QTest::addColumn<Currency>("welfare");
    QTest::addColumn<Currency>("safety");
    QTest::addColumn<Currency>("kentaikyo");
    QTest::addColumn<Currency>("other");
    QTest::addColumn<Currency>("unclassified");
    QTest::addColumn<Currency>("workerDays");
    // 給水: material 10×400 + 2×2500; labour 10×0.02×25000 + 2×0.08×25000; safety 1 % of 27000;
    // 建退共 0.36 worker-days × 320 = 115.2.
    QTest::newRow("fully composed") << 1 << yen("27000") << yen("9000") << yen("9000") << yen("1475") << yen("270")
                                    << yen("115") << yen("7140") << yen("0") << yen("0.36");
    // 排水: material 3×1200 + 1.5×500; labour 3×0.05×19000 + 1.5×0.04×25000; safety its own 500;
    // 建退共 its own 300 a day × 0.21; the item without a composition apart.
    QTest::newRow("partly composed") << 2 << yen("17000") << yen("4350") << yen("4350") << yen("711") << yen("500")
                                     << yen("63") << yen("2026") << yen("5000") << yen("0.21");
    // A line typed by hand with no composition falls wholly into the unclassified column.
    QTest::newRow("typed by hand") << 3 << yen("8000") << yen("0") << yen("0") << yen("0") << yen("0") << yen("0")
                                   << yen("0") << yen("8000") << yen("0");
    // An expense line falls wholly into the rest column.
    QTest::newRow("expense line") << 4 << yen("3000") << yen("0") << yen("0") << yen("0") << yen("0") << yen("0")
                                  << yen("3000") << yen("0") << yen("0");
    QTest::newRow("total") << 0 << yen("55000") << yen("13350") << yen("13350") << yen("2186") << yen("770")
                           << yen("178") << yen("12166") << yen("13000") << yen("0.57");
}

void TestCostStatement::everyFigureIsAsComputedByHand()
{
    QFETCH(int, row);
    const CostStatement s = compute(CostExample());
    // The example has four lines, and the statement holds one entry for each.
    QCOMPARE(int(s.lines.size()), 4);
    // Row 0 selects the total instead of a line.
    const WorkKindCost &c = row ? lineOf(s, row) : s.total;
    QTEST(c.金額, "amount");
    QTEST(c.材料費, "material");
    QTEST(c.労務費, "labour");
    QTEST(c.法定福利費, "welfare");
    QTEST(c.安全衛生経費, "safety");
    QTEST(c.建退共掛金, "kentaikyo");
    QTEST(c.その他, "other");
    QTEST(c.区分なし, "unclassified");
    QTEST(c.人工, "workerDays");
}

void TestCostStatement::welfarePerInsuranceIsTruncated()
{
    const CostStatement s = compute(CostExample());
    // 9000 × 5 %, 0.795 %, 9.15 %, 0.36 %, 1.1 % = 450, 71.55, 823.5, 32.4, 99.
    const std::array<Currency, InsuranceCount> supply{yen("450"), yen("71"), yen("823"), yen("32"), yen("99")};
    QCOMPARE(lineOf(s, 1).保険, supply);
    // 4350 × the same = 217.5, 34.5825, 398.025, 15.66, 47.85.
    const std::array<Currency, InsuranceCount> drain{yen("217"), yen("34"), yen("398"), yen("15"), yen("47")};
    QCOMPARE(lineOf(s, 2).保険, drain);
    // The total's first insurance adds the line figures that were already cut: 450 + 217 = 667.
    QCOMPARE(s.total.保険[0], yen("667"));
    QCOMPARE(s.welfareComputed, yen("2186"));
    // Per trade on line 2: 普通作業員 0.15 worker-days, 2850; 配管工 0.06, 1500.
    const WorkKindCost &drainLine = lineOf(s, 2);
    QCOMPARE(int(drainLine.trades.size()), 2);
    QCOMPARE(drainLine.trades[0].職種, QStringLiteral("普通作業員"));
    QCOMPARE(drainLine.trades[0].人工, yen("0.15"));
    // 0.15 worker-days × 19000 = 2850; the second trade gives 0.06 × 25000 = 1500.
    QCOMPARE(drainLine.trades[0].労務費, yen("2850"));
    QCOMPARE(drainLine.trades[0].労務単価, yen("19000"));
    QCOMPARE(drainLine.trades[1].労務費, yen("1500"));
    QCOMPARE(drainLine.作業日数, 3);
    QCOMPARE(drainLine.準備日数, 1);
}

void TestCostStatement::eachLineAddsUpToItsAmount()
{
    CostExample e;
    // Amounts with fractions of a yen, as rows read back from the file keep them.
    e.rows[1][1].数量 = yen("10.33");
    e.rows[1][1].金額 = e.rows[1][1].数量 * e.rows[1][1].単価;
    e.lines[1].金額 = e.rows[1][1].金額 + e.rows[1][2].金額;
    for (bool onTop : {false, true}) {
        e.settings.welfareOnTop = onTop;
        const CostStatement s = compute(e);
        for (const WorkKindCost &c : s.lines) {
            Currency sum = c.材料費 + c.労務費 + c.安全衛生経費 + c.建退共掛金 + c.その他 + c.区分なし;
            // With welfareOnTop set, a work-kind line carries its welfare beside its amount rather
            // than inside it, so the welfare is added to the sum only in the other cases.
            if (!onTop || !c.workKind) sum += c.法定福利費;
            QCOMPARE(sum, c.金額);
            // The statement's amount is the stored line amount rounded to the yen, so the fraction
            // from 10.33 must not leave the columns unbalanced.
            QCOMPARE(c.金額, Currency::fromYen(e.lines[size_t(c.row)].金額.roundedYen()));
        }
    }
}

void TestCostStatement::fractionalRowsAsPrinted_data()
{
    QTest::addColumn<bool>("discount");
    QTest::addColumn<int>("row");
    QTest::addColumn<Currency>("amount");
    QTest::addColumn<Currency>("material");
    QTest::addColumn<Currency>("labour");
    QTest::addColumn<Currency>("other");
    QTest::addColumn<Currency>("unclassified");
    QTest::addColumn<Currency>("workerDays");
    // Worked by hand in cost_example.h.
    QTest::newRow("no composition") << false << 1 << yen("3998") << yen("0") << yen("0") << yen("0") << yen("3998") << yen("0");
    QTest::newRow("composed") << false << 2 << yen("3998") << yen("898") << yen("3099") << yen("1") << yen("0") << yen("0.1265");
    // The total is the two lines: 3998 + 3998 = 7996.
    QTest::newRow("total") << false << 0 << yen("7996") << yen("898") << yen("3099") << yen("1") << yen("3998") << yen("0.1265");
    // The discount is the estimate's own: it alone stands below zero, in its own line's rest.
    QTest::newRow("discount line") << true << 3 << yen("-1000") << yen("0") << yen("0") << yen("-1000") << yen("0") << yen("0");
    // 7996 − 1000 = 6996, and the rest column becomes 1 − 1000 = −999, the only negative figure.
    QTest::newRow("total with the discount") << true << 0 << yen("6996") << yen("898") << yen("3099") << yen("-999") << yen("3998")
                                             << yen("0.1265");
}

void TestCostStatement::fractionalRowsAsPrinted()
{
    QFETCH(bool, discount);
    QFETCH(int, row);
    const FractionalExample e(discount);
    const CostStatement s = ComputeCostStatement(e.lines, e.rows, e.entries, e.settings, e.design);
    // The discount example adds a third line.
    QCOMPARE(int(s.lines.size()), discount ? 3 : 2);
    const WorkKindCost &c = row ? lineOf(s, row) : s.total;
    QTEST(c.金額, "amount");
    QTEST(c.材料費, "material");
    QTEST(c.労務費, "labour");
    QTEST(c.その他, "other");
    QTEST(c.区分なし, "unclassified");
    QTEST(c.人工, "workerDays");
    // The welfare, safety and 建退共 columns, which the data rows do not list, must still close the
    // sum.
    QCOMPARE(c.材料費 + c.労務費 + c.法定福利費 + c.安全衛生経費 + c.建退共掛金 + c.その他 + c.区分なし, c.金額);
}

void TestCostStatement::labourByTradeAtTheStoredRate()
{
    const FractionalExample e;
    const CostStatement s = ComputeCostStatement(e.lines, e.rows, e.entries, e.settings, e.design);
    const WorkKindCost &c = lineOf(s, 2);
    // One trade at two rates is two entries, each at the rate its rows were priced with.
    QCOMPARE(int(c.trades.size()), 2);
    // The two entries for one trade add up to the line: labour 2500 + 599 = 3099, and 0.1013 +
    // 0.0252 = 0.1265 worker-days.
    QCOMPARE(c.trades[0].労務単価, yen("24700"));
    QCOMPARE(c.trades[0].人工, yen("0.1013"));
    QCOMPARE(c.trades[0].労務費, yen("2500"));
    QCOMPARE(c.trades[1].労務単価, yen("23800"));
    QCOMPARE(c.trades[1].人工, yen("0.0252"));
    QCOMPARE(c.trades[1].労務費, yen("599"));
    // Each composed row: its material and labour beside its 歩掛 and trade.
    QCOMPARE(int(c.rows.size()), 3);
    QCOMPARE(c.rows[0].材料費, yen("499"));
    QCOMPARE(c.rows[0].労務費, yen("0"));
    // 歩掛 is held in thousandths, so 84 stands for 0.084, just as 200 below stands for 0.2.
    QCOMPARE(c.rows[2].歩掛, 84);
    QCOMPARE(c.rows[2].職種, QStringLiteral("配管工"));
    QCOMPARE(c.rows[2].材料費, yen("399"));
    QCOMPARE(c.rows[2].労務費, yen("599"));
    QCOMPARE(c.rows[2].金額, yen("999"));
    // A labour-only item at 0.2 × 23,800 = 4,760, twice 0.33: 1,570 a row (1,570.8 cut), 0.132
    // worker-days; the rate stays 23,800 however the days fall.
    FractionalExample two;
    two.rows[2] = {};
    two.rows[2][1] = CostExample::composed("撤去手間", "0.33", "4760", "0", 200, "配管工", "23800");
    two.rows[2][2] = two.rows[2][1];
    two.lines[2].金額 = yen("3140");
    const WorkKindCost &labourOnly = lineOf(ComputeCostStatement(two.lines, two.rows, two.entries, two.settings, two.design), 2);
    QCOMPARE(int(labourOnly.trades.size()), 1);
    QCOMPARE(labourOnly.trades[0].労務単価, yen("23800"));
    QCOMPARE(labourOnly.trades[0].人工, yen("0.132"));
    QCOMPARE(labourOnly.労務費, yen("3140"));
    QCOMPARE(labourOnly.その他, yen("0"));
    // WorkerDaysText shows at least two places and up to four, dropping trailing zeros past the
    // second: 2 gives "2.00", and 0.132 gives "0.132".
    QCOMPARE(WorkerDaysText(labourOnly.trades[0].人工), QStringLiteral("0.132"));
    QCOMPARE(WorkerDaysText(yen("1.37")), QStringLiteral("1.37"));
    QCOMPARE(WorkerDaysText(yen("2")), QStringLiteral("2.00"));
    QCOMPARE(WorkerDaysText(yen("0.1013")), QStringLiteral("0.1013"));
}

void TestCostStatement::noColumnNegativeWithoutADiscount()
{
    // Rows of every kind of fraction whose composition stays within the price: no column of any
    // work kind goes below zero, and each adds up to the amount the pages print.
    quint32 seed = 12345;
    // A fixed-seed linear congruential generator makes the 40 rounds build the same rows on every
    // run; next(n) returns a value below n taken from the upper bits of the seed.
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        FractionalExample e;
        e.rows = {};
        e.lines = {};
        for (int n = 1; n <= 3; ++n) {
            Currency sum;
            for (int i = 1; i <= 12; ++i) {
                InputLine r = CostExample::row("品目", "1", "1");
                // Raw values are in ten-thousandths of a yen, so 1 to 99999 covers 0.0001 to
                // 9.9999.
                r.数量 = Currency::fromRaw(qint64(1 + next(99999)));             // up to 9.9999
                r.単価 = Currency::fromRaw(qint64(1 + next(99999999)));           // up to 9,999.9999
                // Three rows in four are composed.
                if (next(4) != 0) {
                    r.構成 = true;
                    r.歩掛 = qint32(next(300));
                    r.職種 = QStringLiteral("配管工");
                    r.労務単価 = Currency::fromYen(19000 + qint64(next(6000)));
                    // 歩掛 in thousandths times 10 gives the four-place raw value: 200 becomes raw
                    // 2000, that is 0.2, which is then multiplied by the labour rate.
                    const Currency labour = Currency::fromRaw(qint64(r.歩掛) * 10) * r.労務単価;
                    // A price below its labour is raised above it, and the material price is drawn
                    // from 0 up to price − labour, so the composition never exceeds the price.
                    if (labour > r.単価) r.単価 = labour + Currency::fromRaw(qint64(next(100000)));
                    r.材料単価 = Currency::fromRaw(qint64(next(quint32((r.単価 - labour).raw() + 1))));
                }
                // Each line's amount is the sum of its RowAmount values, as the pages would hold
                // it.
                sum += RowAmount(r.数量, r.単価);
                e.rows[size_t(n)][size_t(i)] = r;
            }
            e.lines[size_t(n)] = {qint16(n), 1, QStringLiteral("工事"), QStringLiteral("1"), QStringLiteral("式"), sum};
        }
        const CostStatement s = ComputeCostStatement(e.lines, e.rows, e.entries, e.settings, e.design);
        for (const WorkKindCost &c : s.lines) {
            // Every column except the rest must be at least zero; the rest gets its own message
            // naming the round and the line, so a failure can be traced.
            for (Currency v : {c.材料費, c.労務費, c.法定福利費, c.安全衛生経費, c.建退共掛金, c.区分なし})
                QVERIFY(v >= Currency());
            QVERIFY2(c.その他 >= Currency(), qPrintable(QStringLiteral("round %1 line %2: %3").arg(round).arg(c.row).arg(c.その他.toDouble())));
            QCOMPARE(c.材料費 + c.労務費 + c.法定福利費 + c.安全衛生経費 + c.建退共掛金 + c.その他 + c.区分なし, c.金額);
            Currency material, labour;
            // The per-row figures must add up to the line's material and labour columns.
            for (const ComposedRow &r : c.rows) {
                material += r.材料費;
                labour += r.労務費;
            }
            QCOMPARE(material, c.材料費);
            QCOMPARE(labour, c.労務費);
        }
    }
}

void TestCostStatement::welfareOnTopStandsBesideTheAmount()
{
    CostExample e;
    e.settings.welfareOnTop = true;
    CostStatement s = compute(e);
    // 7140 + 1475 = 8615, because the welfare is no longer taken out of the rest.
    QCOMPARE(lineOf(s, 1).その他, yen("8615"));  // the welfare is no longer taken out of it
    QCOMPARE(lineOf(s, 1).法定福利費, yen("1475"));
    // welfareLine is 0 while no line carries welfare, and the notice names the 2186 that is not
    // carried.
    QCOMPARE(s.welfareLine, 0);
    QVERIFY(s.notices().join(u'\n').contains(QStringLiteral("法定福利費 2,186 円を見積に計上していません")));
    // Carried as a line of its own, the total counts that line once.
    e.line(5, 2, "法定福利費", yen("2186"));
    s = compute(e);
    QCOMPARE(s.welfareLine, 5);
    QCOMPARE(s.total.金額, yen("57186"));
    QCOMPARE(s.total.法定福利費, yen("2186"));
    QCOMPARE(s.total.材料費 + s.total.労務費 + s.total.安全衛生経費 + s.total.建退共掛金 + s.total.その他 + s.total.区分なし +
                 s.total.法定福利費,
             s.total.金額);
    // Once the welfare is carried as a line, no notice mentions it.
    QVERIFY(!s.notices().join(u'\n').contains(QStringLiteral("法定福利費")));
}

void TestCostStatement::labourCheckMarksExactlyTheLinesBelowTheStandard_data()
{
    QTest::addColumn<int>("share");
    QTest::addColumn<QString>("designPlumber");
    QTest::addColumn<QList<int>>("below");
    // 普通作業員 paid 19000 against 19900: line 2 only.
    QTest::newRow("design rate") << 100 << QStringLiteral("23800") << QList<int>{2};
    // At 90 % the standard is 17910: nobody below.
    QTest::newRow("90 percent") << 90 << QStringLiteral("23800") << QList<int>{};
    // 配管工 paid exactly the standard is not below it; a yen more and both lines are.
    QTest::newRow("exactly the standard") << 100 << QStringLiteral("25000") << QList<int>{2};
    QTest::newRow("a yen above") << 100 << QStringLiteral("25001") << QList<int>{1, 2};
}

void TestCostStatement::labourCheckMarksExactlyTheLinesBelowTheStandard()
{
    QFETCH(int, share);
    QFETCH(QString, designPlumber);
    QFETCH(QList<int>, below);
    CostExample e;
    e.settings.standardShare = share;
    // The design rate for 配管工 is replaced through tryParse, and its success is checked too.
    QVERIFY(Currency::tryParse(designPlumber, e.design.単価[QStringLiteral("配管工")]));
    const CostStatement s = compute(e);
    QList<int> marked;
    for (const WorkKindCost &c : s.lines)
        if (c.below) marked << c.row;
    QCOMPARE(marked, below);
    // anyBelow must agree with whether any line was marked.
    QCOMPARE(s.anyBelow(), !below.isEmpty());
}

void TestCostStatement::noticesNameTheRowsToComplete()
{
    CostExample e;
    e.rows[1][2].職種 = QStringLiteral("溶接工");
    const QStringList n = compute(e).notices();
    const QString all = n.join(u'\n');
    QVERIFY2(all.contains(QStringLiteral("項目 2「排水工事」：内訳の行 3 に単価の内訳")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("項目 3「撤去工事」：内訳の行 1 に単価の内訳")));
    QVERIFY2(all.contains(QStringLiteral("設計労務単価（東京都・令和７年３月１日から）に職種「溶接工」の設計労務単価がない")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("普通作業員の労務費が１人工あたり 19,000 円で、基準の 19,900 円")));
    // The two rows named in the notices as lacking a composition are the two that unclassifiedRows
    // counts.
    QCOMPARE(compute(e).unclassifiedRows(), 2);
}

void TestCostStatement::rateAndBukakeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<QString>("shown");
    QTest::newRow("three places") << QStringLiteral("0.125") << true << 125 << QStringLiteral("0.125");
    QTest::newRow("whole") << QStringLiteral("2") << true << 2000 << QStringLiteral("2");
    // Blanks are trimmed, and trailing zeros are dropped from the shown text.
    QTest::newRow("trailing zero") << QStringLiteral(" 4.950 ") << true << 4950 << QStringLiteral("4.95");
    // More than three places cannot be held in thousandths, so the text is refused.
    QTest::newRow("four places refused") << QStringLiteral("0.1255") << false << 0 << QString();
    QTest::newRow("negative refused") << QStringLiteral("-1") << false << 0 << QString();
    QTest::newRow("text refused") << QStringLiteral("abc") << false << 0 << QString();
}

void TestCostStatement::rateAndBukakeTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, thousandths);
    QFETCH(QString, shown);
    qint32 v = 0;
    QCOMPARE(ParseRate(text, v), ok);
    // v is checked only when the parse succeeds.
    if (!ok) return;
    QCOMPARE(v, thousandths);
    QCOMPARE(RateText(v), shown);
}

QTEST_GUILESS_MAIN(TestCostStatement)
#include "test_cost_statement.moc"
