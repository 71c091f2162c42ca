/*
 * Checks the breakdown rules of an estimate with QtTest. It covers the amount of a row from
 * quantity and price, the sum over a 40-slot table of rows, the two readings of typed numbers, and
 * the checks made by the item picker's detail and manual panels. Each data-driven slot has a _data
 * partner that builds its rows of Currency values through c(). The range tests rely on Currency
 * keeping four decimal places in a qint64 raw value, so about 9.2e14 yen is the ceiling, and going
 * past it must throw CurrencyOverflow rather than wrap.
 */
#include "estimate/breakdown_rules.h"
#include "shell/row_amount.h"
#include "shell/messages.h"

#include <QTest>

// Registers Currency with the meta-type system so QTest columns and QFETCH can carry it by value.
Q_DECLARE_METATYPE(Currency)

namespace {
// Parses a test literal to a Currency; a literal that tryParse rejects ends the run with qFatal,
// so a typo can never become a default value that lets a comparison pass by chance.
Currency c(const char *text)
{
    Currency v;
    if (!Currency::tryParse(QString::fromLatin1(text), v)) qFatal("bad test value %s", text);
    return v;
}
// A breakdown row with only 金額 set, which is all the sum tests read.
InputLine row(const char *amount)
{
    InputLine l;
    l.金額 = c(amount);
    return l;
}
}

class TestBreakdownRules : public QObject {
    Q_OBJECT
private slots:
    void enteredAmount_data();
    void enteredAmount();
    void enteredAmountBeyondRangeThrows();
    void sumIsExactOverRows1To39();
    void sumBeyondRangeThrows();
    void numberReadings_data();
    void numberReadings();
    void numberBeyondRangeThrows();
    void pickerPanels_data();
    void pickerPanels();
};

void TestBreakdownRules::enteredAmount_data()
{
    QTest::addColumn<Currency>("quantity");
    QTest::addColumn<Currency>("price");
    QTest::addColumn<Currency>("amount");
    // The amount is truncated to whole yen: 2.5 × 333 = 832.5 gives 832.
    QTest::newRow("fraction truncated") << c("2.5") << c("333") << c("832");
    QTest::newRow("whole") << c("3") << c("1200") << c("3600");
    QTest::newRow("half quantity") << c("0.5") << c("1000") << c("500");
    // 1.2345 × 3 = 3.7035, cut to 3; all four places of the quantity count in the product before
    // the cut.
    QTest::newRow("four places") << c("1.2345") << c("3") << c("3");
    // Truncation goes toward zero, not down: -832.5 gives -832, not -833.
    QTest::newRow("negative toward zero") << c("-2.5") << c("333") << c("-832");
    QTest::newRow("just under a yen") << c("0.9999") << c("1") << c("0");
}

void TestBreakdownRules::enteredAmount()
{
    QFETCH(Currency, quantity);
    QFETCH(Currency, price);
    QFETCH(Currency, amount);
    QCOMPARE(RowAmount(quantity, price), amount);
}

void TestBreakdownRules::enteredAmountBeyondRangeThrows()
{
    // Eight-digit quantity and price: the largest the boxes take, and beyond the range.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RowAmount(c("99999999"), c("99999999")));
    // 9,999,999 squared is 99,999,980,000,001 yen, about 1e18 as a four-place raw value and still
    // inside qint64; 99,999,999 squared is about 1e16 yen, 1e20 raw, past the qint64 maximum of
    // about 9.2e18.
    QCOMPARE(RowAmount(c("9999999"), c("9999999")), c("99999980000001"));
}

void TestBreakdownRules::sumIsExactOverRows1To39()
{
    // Slot 0 holds a large amount so that any sum starting at slot 0 would show it at once.
    std::array<InputLine, 40> table{};
    table[0] = row("1000000");  // slot 0 is never a row
    table[1] = row("832.5");
    table[20] = row("1200");
    table[39] = row("0.25");
    // Rows 1, 20 and 39 give 832.5 + 1200 + 0.25 = 2032.75; the sum keeps the fractions that
    // RowAmount would cut.
    QCOMPARE(BreakdownSum(table), c("2032.75"));
    // BreakdownSumWith counts the given row in place of slot 20: 832.5 + 100 + 0.25 = 932.75.
    QCOMPARE(BreakdownSumWith(table, 20, row("100")), c("932.75"));
    // The new row goes into the empty slot 5 and adds to the rest: 2032.75 + 1 = 2033.75.
    QCOMPARE(BreakdownSumWith(table, 5, row("1")), c("2033.75"));
}

void TestBreakdownRules::sumBeyondRangeThrows()
{
    std::array<InputLine, 40> table{};
    // Five raw units short of the qint64 maximum, so adding one yen (raw 10000) must overflow.
    table[1].金額 = Currency::fromRaw(std::numeric_limits<qint64>::max() - 5);
    table[2] = row("1");
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, BreakdownSum(table));
    // Putting a one-yen row into the empty slot 3 must overflow in the same way as BreakdownSum
    // does.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, BreakdownSumWith(table, 3, row("1")));
    // Replacing row 2 with a zero row leaves only row 1, so nothing overflows and the sum is row
    // 1's own amount.
    QCOMPARE(BreakdownSumWith(table, 2, row("0")), table[1].金額);
}

void TestBreakdownRules::numberReadings_data()
{
    // text, detail accepted, detail value, grouped accepted, grouped value
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("detailOk");
    QTest::addColumn<Currency>("detail");
    QTest::addColumn<bool>("groupedOk");
    QTest::addColumn<Currency>("grouped");
    const Currency none;
    // The detail reading stops at the comma and takes the leading 1; the grouped reading treats
    // the comma as a thousands separator.
    QTest::newRow("grouping comma") << "1,000" << true << c("1") << true << c("1000");
    QTest::newRow("grouped fraction") << "1,234.5" << true << c("1") << true << c("1234.5");
    QTest::newRow("two groups") << "12,345,678" << true << c("12") << true << c("12345678");
    QTest::newRow("plain") << "12" << true << c("12") << true << c("12");
    QTest::newRow("fraction") << "0.5" << true << c("0.5") << true << c("0.5");
    QTest::newRow("leading point") << ".5" << true << c("0.5") << true << c("0.5");
    QTest::newRow("blanks around") << " 12 " << true << c("12") << true << c("12");
    QTest::newRow("ideographic space") << QStringLiteral("\u300012") << true << c("12") << true << c("12");
    QTest::newRow("negative") << "-3" << true << c("-3") << true << c("-3");
    // Zero is refused by both readings, in any form, as are the empty, blank and malformed texts
    // below.
    QTest::newRow("zero") << "0" << false << none << false << none;
    QTest::newRow("zero with places") << "0.00" << false << none << false << none;
    QTest::newRow("empty") << "" << false << none << false << none;
    QTest::newRow("blank") << "  " << false << none << false << none;
    QTest::newRow("letters") << "abc" << false << none << false << none;
    QTest::newRow("trailing letters") << "12abc" << false << none << false << none;
    QTest::newRow("two points") << "1.2.3" << false << none << false << none;
    QTest::newRow("doubled comma") << "1,,000" << false << none << false << none;
    QTest::newRow("leading comma") << ",5" << false << none << false << none;
    // What an input method leaves reads as what the user meant.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << true << c("12") << true << c("12");
    QTest::newRow("full-width point") << QStringLiteral("２．５") << true << c("2.5") << true << c("2.5");
    QTest::newRow("full-width comma") << QStringLiteral("１，０００") << true << c("1") << true << c("1000");
    QTest::newRow("full-width minus") << QStringLiteral("－３") << true << c("-3") << true << c("-3");
    QTest::newRow("minus sign") << QStringLiteral("\u22123") << true << c("-3") << true << c("-3");
}

void TestBreakdownRules::numberReadings()
{
    QFETCH(QString, text);
    QFETCH(bool, detailOk);
    QFETCH(Currency, detail);
    QFETCH(bool, groupedOk);
    QFETCH(Currency, grouped);
    // v starts at 777 so that a refused reading can be seen to leave the output untouched.
    Currency v = c("777");
    QCOMPARE(ReadDetailNumber(text, v), detailOk);
    QCOMPARE(v, detailOk ? detail : c("777"));
    v = c("777");
    QCOMPARE(ReadGroupedNumber(text, v), groupedOk);
    QCOMPARE(v, groupedOk ? grouped : c("777"));
}

void TestBreakdownRules::numberBeyondRangeThrows()
{
    // Twenty nines are far past the range; both readings must throw rather than return false.
    const QString huge = QStringLiteral("99999999999999999999");
    Currency v;
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, ReadDetailNumber(huge, v));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, ReadGroupedNumber(huge, v));
}

// The checks of the item picker's two panels, in their order, and the row each makes: the detail
// panel reads a leading number, the manual panel the whole grouped one; an amount or a breakdown
// total beyond the range is refused with the one wording of that fault.
void TestBreakdownRules::pickerPanels_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("error");
    QTest::addColumn<Currency>("amount");
    QTest::newRow("detail") << false << "" << "2.5" << "" << "333" << 0 << c("832");
    QTest::newRow("detail reads 1,000 as 1") << false << "" << "1,000" << "" << "333" << 0 << c("333");
    QTest::newRow("detail quantity 0") << false << "" << "0" << "" << "333" << 5 << Currency();
    QTest::newRow("detail price empty") << false << "" << "1" << "" << "" << 6 << Currency();
    // 99,999,999 × 99,999,999 overflows in the row amount itself.
    QTest::newRow("detail amount beyond the range") << false << "" << "99999999" << "" << "99999999" << AmountRangeError << Currency();
    // 900,000 × 99,999,999 is about 9.0e13 yen and fits on its own, but with the 9e14 already in
    // table[1] the total reaches about 9.9e14 yen, past the range.
    QTest::newRow("detail total beyond the range") << false << "" << "900000" << "" << "99999999" << AmountRangeError << Currency();
    QTest::newRow("manual reads 1,000 whole") << true << "継手" << "1,000" << "個" << "12.5" << 0 << c("12500");
    // With every field empty, the name check fires first, which pins down the order of the manual
    // checks.
    QTest::newRow("manual name first") << true << "" << "" << "" << "" << 26 << Currency();
    QTest::newRow("manual quantity") << true << "継手" << "abc" << "" << "" << 5 << Currency();
    QTest::newRow("manual unit") << true << "継手" << "1" << "" << "" << 27 << Currency();
    QTest::newRow("manual price") << true << "継手" << "1" << "個" << "0" << 6 << Currency();
}

void TestBreakdownRules::pickerPanels()
{
    QFETCH(bool, manual);
    QFETCH(QString, name);
    QFETCH(QString, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, price);
    QFETCH(int, error);
    QFETCH(Currency, amount);
    // Row 1 at 9e14 yen is 9e18 raw, just under the qint64 maximum, so only a large new row pushes
    // the total over.
    BreakdownRows table{};
    table[1] = row("900000000000000");  // the rest of the breakdown, near the top of the range
    InputLine picked;
    picked.名称 = QStringLiteral("硬質塩ビ管");
    picked.単価 = c("333");
    // made carries a marker name so that a refused entry can be seen to leave it unwritten.
    InputLine made;
    made.名称 = QStringLiteral("前のまま");
    // Both panels put the new row into slot 4 of the table; only the manual panel's row is checked
    // to carry 4 as its 行番号.
    const int got = manual ? ManualEntryError(picked, {name, QString(), quantity, unit, price, QStringLiteral("支給")}, table, 4, made)
                           : DetailEntryError(picked, quantity, price, QStringLiteral("２階"), table, 4, made);
    QCOMPARE(got, error);
    if (error != 0) {
        QCOMPARE(made.名称, QStringLiteral("前のまま"));  // a refused row is not made
        return;
    }
    QCOMPARE(made.金額, amount);
    QCOMPARE(made.名称, manual ? name : QStringLiteral("硬質塩ビ管"));
    QCOMPARE(made.備考, manual ? QStringLiteral("支給") : QStringLiteral("２階"));
    if (manual) QCOMPARE(made.行番号, 4);
}

QTEST_GUILESS_MAIN(TestBreakdownRules)
#include "test_breakdown_rules.moc"
