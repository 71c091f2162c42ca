/*
 * Tests the sheet totals of an estimate. ComputeTotals reads the header's 消費税率 and the lines of an
 * EstimateState and fills SheetSum, SheetTax and SheetTotal. ComputeSheetTotals does the same from
 * a bare line array and a rate, and also returns the base and tax for each rate and the exempt
 * part. Tax is taken once per rate on that rate's summed base, truncated toward zero to whole yen.
 * An overflow throws CurrencyOverflow and leaves the state's totals as they were.
 */
#include "estimate/estimate_totals.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "support/money.h"

#include <QTest>
#include <cmath>

// Lets QTest::addColumn and QFETCH carry Currency values.
Q_DECLARE_METATYPE(Currency)

// Sum, tax and total of the estimate sheet.
class TestEstimateTotals : public QObject {
    Q_OBJECT
private slots:
    void taxIsTruncatedToWholeYen_data();
    void taxIsTruncatedToWholeYen();
    void taxMatchesDoubleTruncationWhereThatIsExact();
    void sumCountsEveryKindButNotSlotZero();
    void overflowLeavesTotalsAsTheyWere();
    void taxIsOncePerRateOnItsSum_data();
    void taxIsOncePerRateOnItsSum();
};

void TestEstimateTotals::taxIsOncePerRateOnItsSum_data()
{
    // Lines as "category amount" pairs; the estimate's rate; tax and total.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("rate");
    QTest::addColumn<Currency>("tax");
    QTest::addColumn<Currency>("total");
    QTest::addColumn<bool>("mixed");
    // 100001 + 23456 = 123457; its 10 % is 12345.7, cut to 12345, so the total is 135802.
    QTest::newRow("all at the estimate's rate") << QStringList{"10 100001", "10 23456"} << 10 << yen("12345") << yen("135802") << false;
    // Only 222717 is taxed: 22271.7 cuts to 22271. The untaxed 17270 is still in the total: 239987
    // + 22271 = 262258.
    QTest::newRow("a fee out of scope") << QStringList{"10 222717", "0 17270"} << 10 << yen("22271") << yen("262258") << true;
    // Per line the two 10 % lines would give 0 + 0; on their sum, 1.
    QTest::newRow("never per line") << QStringList{"10 9", "10 9", "8 12"} << 10 << yen("1") << yen("31") << true;
    // The −1 line lowers the standard base to 999 before truncating: 99.9 gives 99, and 1999 at 8
    // % (159.92) gives 159. 99 + 159 = 258, and 3498 + 258 = 3756.
    QTest::newRow("reduced and untaxed") << QStringList{"10 1000", "8 1999", "0 500", "10 -1"} << 10 << yen("258")
                                         << yen("3756") << true;
    // The category-10 line is taxed at the estimate's own 8 %, so 80 + 80 = 160, although the
    // sheet still counts as mixed.
    QTest::newRow("an old estimate at 8 % with a reduced line") << QStringList{"10 1000", "8 1000"} << 8 << yen("160")
                                                                << yen("2160") << true;
    // A zero-yen untaxed line does not make the sheet mixed, unlike the 17270 fee above.
    QTest::newRow("an untaxed line of nothing changes nothing") << QStringList{"10 1000", "0 0"} << 10 << yen("100")
                                                                 << yen("1100") << false;
}

void TestEstimateTotals::taxIsOncePerRateOnItsSum()
{
    QFETCH(QStringList, lines);
    QFETCH(int, rate);
    QFETCH(Currency, tax);
    QFETCH(Currency, total);
    QFETCH(bool, mixed);
    EstimateState state;
    state.HeaderRecord.消費税率 = qint16(rate);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines[i].split(u' ');
        // Lines go from slot 1 upward, because slot 0 is never counted.
        EstimateLine &l = state.LineTable[size_t(i + 1)];
        l.行番号 = qint16(i + 1);
        l.種別 = 2;
        l.税区分 = qint16(parts[0].toInt());
        l.金額 = yen(parts[1].toUtf8().constData());
    }
    ComputeTotals(state);
    QCOMPARE(state.SheetTax, tax);
    QCOMPARE(state.SheetTotal, total);
    // The bare-array form must agree with the state form. Its bases plus the exempt part must add
    // up to the whole sum.
    const SheetTotals t = ComputeSheetTotals(state.LineTable, qint16(rate));
    QCOMPARE(t.standardTax + t.reducedTax, tax);
    QCOMPARE(t.standardBase + t.reducedBase + t.exempt, t.sum);
    QCOMPARE(t.mixed(), mixed);
}

void TestEstimateTotals::taxIsTruncatedToWholeYen_data()
{
    QTest::addColumn<Currency>("sum");
    QTest::addColumn<int>("rate");
    QTest::addColumn<Currency>("tax");
    QTest::addColumn<Currency>("total");
    // 12345 × 5 % = 617.25, cut to 617.
    QTest::newRow("617.25 truncated") << yen("12345") << 5 << yen("617") << yen("12962");
    QTest::newRow("exactly one yen") << yen("20") << 5 << yen("1") << yen("21");
    QTest::newRow("just under one yen") << yen("19") << 5 << yen("0") << yen("19");
    QTest::newRow("zero sum") << yen("0") << 10 << yen("0") << yen("0");
    QTest::newRow("zero rate") << yen("98765") << 0 << yen("0") << yen("98765");
    // The tax is whole yen, but the total keeps the half yen of the sum: 1234.5 + 123 = 1357.5.
    QTest::newRow("fractional sum") << yen("1234.5") << 10 << yen("123") << yen("1357.5");
    QTest::newRow("just short of a yen") << yen("9.9999") << 10 << yen("0") << yen("9.9999");
    QTest::newRow("boundary 10 yen") << yen("100") << 10 << yen("10") << yen("110");
    // Truncation goes toward zero, so −617.25 becomes −617, not −618.
    QTest::newRow("negative toward zero") << yen("-12345") << 5 << yen("-617") << yen("-12962");
    QTest::newRow("large sum stays exact") << yen("99999999999999") << 10 << yen("9999999999999")
                                           << yen("109999999999998");
}

void TestEstimateTotals::taxIsTruncatedToWholeYen()
{
    QFETCH(Currency, sum);
    QFETCH(int, rate);
    QFETCH(Currency, tax);
    QFETCH(Currency, total);
    EstimateState state;
    state.HeaderRecord.消費税率 = qint16(rate);
    // Any slot other than 0 counts, so slot 4 alone holds the sum.
    state.LineTable[4].種別 = 2;
    state.LineTable[4].金額 = sum;
    ComputeTotals(state);
    QCOMPARE(state.SheetSum, sum);
    QCOMPARE(state.SheetTax, tax);
    QCOMPARE(state.SheetTotal, total);
}

void TestEstimateTotals::taxMatchesDoubleTruncationWhereThatIsExact()
{
    // Whole-yen sums at the usual rates: the integer rule gives what the double rule gives.
    for (qint64 s : {1LL, 19LL, 20LL, 21LL, 99LL, 12345LL, 100001LL, 7777777LL}) {
        for (qint16 rate : {3, 5, 8, 10}) {
            // The comparison uses whole-yen sums only, where the double product is exact.
            const double expected = std::trunc(double(s) * rate / 100.0);
            QCOMPARE(ConsumptionTax(Currency::fromYen(s), rate), Currency::fromYen(qint64(expected)));
        }
    }
}

void TestEstimateTotals::sumCountsEveryKindButNotSlotZero()
{
    std::array<EstimateLine, 24> lines{};
    // If slot 0 were counted, this million would break every figure below.
    lines[0].金額 = yen("1000000");  // never part of the sheet
    lines[1] = {1, 1, QStringLiteral("給水"), QStringLiteral("1"), QStringLiteral("式"), yen("1500")};
    lines[2] = {2, 2, QStringLiteral("諸経費"), {}, {}, yen("0.5")};
    lines[3] = {3, 3, QStringLiteral("注記"), {}, {}, yen("0")};
    // Slot 23 is the last one and is counted. Kinds 1, 2 and 3 all count: 1500 + 0.5 + 0 + 2000 =
    // 3500.5, and 350.05 cuts to 350.
    lines[23] = {23, 1, QStringLiteral("排水"), QStringLiteral("1"), QStringLiteral("式"), yen("2000")};
    const SheetTotals t = ComputeSheetTotals(lines, 10);
    QCOMPARE(t.sum, yen("3500.5"));
    QCOMPARE(t.tax, yen("350"));
    QCOMPARE(t.total, yen("3850.5"));
}

void TestEstimateTotals::overflowLeavesTotalsAsTheyWere()
{
    EstimateState state;
    state.HeaderRecord.消費税率 = 10;
    state.SheetSum = yen("1");
    state.SheetTax = yen("2");
    state.SheetTotal = yen("3");
    // Five raw units below the top, adding one yen to the sum overflows.
    state.LineTable[1].金額 = Currency::fromRaw(std::numeric_limits<qint64>::max() - 5);
    state.LineTable[2].金額 = yen("1");
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, ComputeTotals(state));
    QCOMPARE(state.SheetSum, yen("1"));
    QCOMPARE(state.SheetTax, yen("2"));
    QCOMPARE(state.SheetTotal, yen("3"));
    // A sum that fits but whose tax would push the total past the range.
    state.LineTable[2].金額 = Currency();
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, ComputeTotals(state));
}

// No application object is created, since none of these tests needs one.
QTEST_APPLESS_MAIN(TestEstimateTotals)
#include "test_estimate_totals.moc"
