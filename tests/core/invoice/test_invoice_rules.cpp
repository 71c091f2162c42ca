/*
 * Checks the free functions of the invoice rules against figures worked by hand: totals and
 * rounded tax, billing a row and spotting a row billed past its contract, invoice numbers, due
 * dates, payment state and registration numbers. Most tests come in pairs: a _data slot lays out
 * one table row per case, and the slot of the same name fetches the inputs by column name and lets
 * QTEST compare each result with the column of that name. No store is opened; every function here
 * works on values alone.
 */
#include "invoice/invoice_rules.h"
#include "support/money.h"

#include <QTest>

// These three types must be metatypes to serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(Currency)
Q_DECLARE_METATYPE(TaxRounding)
Q_DECLARE_METATYPE(std::vector<InvoiceRow>)

// The rules of an invoice: the tax once per rate, billing rows by progress, numbers, due dates,
// the state of payment and the check digit of the registration number.
class TestInvoiceRules : public QObject {
    Q_OBJECT
private slots:
    void taxIsRoundedOncePerRate_data();
    void taxIsRoundedOncePerRate();
    void fiftyRowsAreNotRoundedOneByOne();
    void roundedTaxFollowsTheSpreadsheetFunctions_data();
    void roundedTaxFollowsTheSpreadsheetFunctions();
    void rowsAreBilledByTheirMode_data();
    void rowsAreBilledByTheirMode();
    void billingBeyondTheContractIsSeen_data();
    void billingBeyondTheContractIsSeen();
    void numbersReadAndWrite();
    void dueDatesFollowTheTerm_data();
    void dueDatesFollowTheTerm();
    void paymentStateFollowsWhatWasReceived_data();
    void paymentStateFollowsWhatWasReceived();
    void registrationNumbers_data();
    void registrationNumbers();
};

namespace {
// Builds a row billed by amount whose 今回金額 is amount and whose contract is the same unless one is
// given, so by default a row bills its whole contract.
InvoiceRow row(TaxCategory category, const char *amount, const char *contract = nullptr)
{
    InvoiceRow r;
    r.税区分 = qint16(category);
    r.今回金額 = yen(amount);
    r.契約金額 = yen(contract ? contract : amount);
    r.請求方法 = qint16(BillingMode::Amount);
    return r;
}
// One-letter names keep the rows of the data tables short.
constexpr auto S = TaxCategory::Standard;
constexpr auto R = TaxCategory::Reduced;
constexpr auto E = TaxCategory::Exempt;
}

void TestInvoiceRules::taxIsRoundedOncePerRate_data()
{
    QTest::addColumn<std::vector<InvoiceRow>>("rows");
    QTest::addColumn<TaxRounding>("rounding");
    QTest::addColumn<Currency>("base10");
    QTest::addColumn<Currency>("tax10");
    QTest::addColumn<Currency>("base8");
    QTest::addColumn<Currency>("tax8");
    QTest::addColumn<Currency>("exempt");
    QTest::addColumn<Currency>("total");

    // 10%: 12,345 + 6,780 = 19,125 -> 1,912.5; 8%: 1,001 -> 80.08; a water authority's fee apart.
    const std::vector<InvoiceRow> mixed{row(S, "12345"), row(R, "1001"), row(S, "6780"), row(E, "5000")};
    // Truncated, the taxes are 1,912 and 80, so 19,125 + 1,912 + 1,001 + 80 + 5,000 = 27,118;
    // rounding gives 1,913 and 80 (27,119), rounding up 1,913 and 81 (27,120). The exempt 5,000 is
    // added untaxed.
    QTest::newRow("mixed, truncated") << mixed << TaxRounding::Down << yen("19125") << yen("1912") << yen("1001") << yen("80")
                                      << yen("5000") << yen("27118");
    QTest::newRow("mixed, rounded") << mixed << TaxRounding::HalfUp << yen("19125") << yen("1913") << yen("1001") << yen("80")
                                    << yen("5000") << yen("27119");
    QTest::newRow("mixed, rounded up") << mixed << TaxRounding::Up << yen("19125") << yen("1913") << yen("1001") << yen("81")
                                       << yen("5000") << yen("27120");
    // A discount row lowers its rate's sum before the tax: 50,000 - 3,333 = 46,667 -> 4,666.7.
    const std::vector<InvoiceRow> discount{row(S, "50000"), row(S, "-3333"), row(R, "2450"), row(R, "-150")};
    // The 8 % sum is 2,450 − 150 = 2,300, whose 184 of tax is exact, so only the 10 % tax moves
    // with the rounding: 46,667 + 4,666 + 2,300 + 184 = 53,817.
    QTest::newRow("discount, truncated") << discount << TaxRounding::Down << yen("46667") << yen("4666") << yen("2300")
                                         << yen("184") << yen("0") << yen("53817");
    QTest::newRow("discount, rounded") << discount << TaxRounding::HalfUp << yen("46667") << yen("4667") << yen("2300")
                                       << yen("184") << yen("0") << yen("53818");
    // 8% of 1,006 is 80.48: rounding keeps 80, rounding up gives 81.
    QTest::newRow("eight percent just under a half") << std::vector<InvoiceRow>{row(R, "1006")} << TaxRounding::HalfUp << yen("0")
                                                     << yen("0") << yen("1006") << yen("80") << yen("0") << yen("1086");
    // A correction that gives back: -1,005 -> -100.5, rounded on its size like the positive.
    const std::vector<InvoiceRow> back{row(S, "-1005")};
    // Down cuts −100.5 toward zero to −100; HalfUp and Up take it away from zero to −101, making
    // −1,105 and −1,106.
    QTest::newRow("negative, truncated") << back << TaxRounding::Down << yen("-1005") << yen("-100") << yen("0") << yen("0")
                                         << yen("0") << yen("-1105");
    QTest::newRow("negative, rounded") << back << TaxRounding::HalfUp << yen("-1005") << yen("-101") << yen("0") << yen("0")
                                       << yen("0") << yen("-1106");
    QTest::newRow("negative, rounded up") << back << TaxRounding::Up << yen("-1005") << yen("-101") << yen("0") << yen("0")
                                          << yen("0") << yen("-1106");
    // Only exempt rows: no tax at all.
    QTest::newRow("exempt only") << std::vector<InvoiceRow>{row(E, "33000"), row(E, "1500")} << TaxRounding::Up << yen("0")
                                 << yen("0") << yen("0") << yen("0") << yen("34500") << yen("34500");
}

// Each QTEST compares with the named column of the current data row.
void TestInvoiceRules::taxIsRoundedOncePerRate()
{
    QFETCH(std::vector<InvoiceRow>, rows);
    QFETCH(TaxRounding, rounding);
    const InvoiceTotals t = ComputeInvoiceTotals(rows, rounding);
    QTEST(t.base10, "base10");
    QTEST(t.tax10, "tax10");
    QTEST(t.base8, "base8");
    QTEST(t.tax8, "tax8");
    QTEST(t.exempt, "exempt");
    QTEST(t.total(), "total");
}

void TestInvoiceRules::fiftyRowsAreNotRoundedOneByOne()
{
    // Fifty rows of 104 yen: 10.4 yen of tax each, 10 yen if cut row by row (500), 520 on the sum.
    std::vector<InvoiceRow> rows(50, row(S, "104"));
    for (int i = 0; i < 10; ++i) rows.push_back(row(R, "113"));  // 9.04 each: 90 row by row, 90.4 -> 90 once
    // Down: 5,200 + 520 + 1,130 + 90 = 6,940.
    const InvoiceTotals down = ComputeInvoiceTotals(rows, TaxRounding::Down);
    QCOMPARE(down.base10, yen("5200"));
    QCOMPARE(down.tax10, yen("520"));
    QCOMPARE(down.base8, yen("1130"));
    QCOMPARE(down.tax8, yen("90"));
    QCOMPARE(down.total(), yen("6940"));
    // Rounded up once: 520 and 91, where row by row it would be 11 x 50 = 550 and 10 x 10 = 100.
    const InvoiceTotals up = ComputeInvoiceTotals(rows, TaxRounding::Up);
    QCOMPARE(up.tax10, yen("520"));
    QCOMPARE(up.tax8, yen("91"));
}

void TestInvoiceRules::roundedTaxFollowsTheSpreadsheetFunctions_data()
{
    QTest::addColumn<Currency>("base");
    QTest::addColumn<int>("percent");
    QTest::addColumn<Currency>("down");
    QTest::addColumn<Currency>("halfUp");
    QTest::addColumn<Currency>("up");
    // 15 × 10 % = 1.5 and 14 × 10 % = 1.4 sit on either side of the half: HalfUp lifts only the
    // first to 2, Up lifts both. For −15, Down gives −1 and the others −2, so the rounding works
    // on the size and keeps the sign.
    QTest::newRow("whole") << yen("1000") << 10 << yen("100") << yen("100") << yen("100");
    QTest::newRow("half") << yen("15") << 10 << yen("1") << yen("2") << yen("2");
    QTest::newRow("just below half") << yen("14") << 10 << yen("1") << yen("1") << yen("2");
    QTest::newRow("negative half") << yen("-15") << 10 << yen("-1") << yen("-2") << yen("-2");
    QTest::newRow("zero") << yen("0") << 8 << yen("0") << yen("0") << yen("0");
    // The largest sums a small contractor bills, and far beyond: no overflow on the way.
    QTest::newRow("hundreds of millions") << yen("987654321") << 10 << yen("98765432") << yen("98765432") << yen("98765433");
    QTest::newRow("near the range") << yen("900000000000000") << 10 << yen("90000000000000") << yen("90000000000000")
                                    << yen("90000000000000");
}

void TestInvoiceRules::roundedTaxFollowsTheSpreadsheetFunctions()
{
    QFETCH(Currency, base);
    QFETCH(int, percent);
    QTEST(RoundedTax(base, percent, TaxRounding::Down), "down");
    QTEST(RoundedTax(base, percent, TaxRounding::HalfUp), "halfUp");
    QTEST(RoundedTax(base, percent, TaxRounding::Up), "up");
}

void TestInvoiceRules::rowsAreBilledByTheirMode_data()
{
    QTest::addColumn<Currency>("contract");
    QTest::addColumn<Currency>("previous");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Currency>("value");
    QTest::addColumn<Currency>("billed");
    QTest::addColumn<Currency>("left");
    const int full = int(BillingMode::Full), percent = int(BillingMode::Percent), amount = int(BillingMode::Amount);
    // 1,000,001 × 30 % = 300,000.3 is cut to 300,000, leaving 700,001; 40 % after that is
    // 400,000.4, cut to 400,000, leaving 1,000,001 − 300,000 − 400,000 = 300,001. Full bills the
    // contract minus 前回, so nothing is left.
    QTest::newRow("full, nothing billed") << yen("1000001") << yen("0") << full << yen("0") << yen("1000001") << yen("0");
    QTest::newRow("thirty percent cut to yen") << yen("1000001") << yen("0") << percent << yen("30") << yen("300000") << yen("700001");
    QTest::newRow("forty percent after thirty") << yen("1000001") << yen("300000") << percent << yen("40") << yen("400000")
                                                << yen("300001");
    QTest::newRow("the rest after seventy") << yen("1000001") << yen("700000") << full << yen("0") << yen("300001") << yen("0");
    // 33.3 % of 100,000 is 33,300. A discount's percentage is cut toward zero as well: −10,001 ×
    // 30 % = −3,000.3 becomes −3,000, leaving −7,001. Amount bills the value as typed: 500,000 −
    // 100,000 − 123,456 = 276,544 left.
    QTest::newRow("a third") << yen("100000") << yen("0") << percent << yen("33.3") << yen("33300") << yen("66700");
    QTest::newRow("discount thirty percent") << yen("-10001") << yen("0") << percent << yen("30") << yen("-3000") << yen("-7001");
    QTest::newRow("discount rest") << yen("-10001") << yen("-3000") << full << yen("0") << yen("-7001") << yen("0");
    QTest::newRow("amount typed") << yen("500000") << yen("100000") << amount << yen("123456") << yen("123456") << yen("276544");
}

void TestInvoiceRules::rowsAreBilledByTheirMode()
{
    QFETCH(Currency, contract);
    QFETCH(Currency, previous);
    QFETCH(int, mode);
    QFETCH(Currency, value);
    InvoiceRow r;
    r.契約金額 = contract;
    r.前回金額 = previous;
    BillRow(r, BillingMode(mode), value);
    QTEST(r.今回金額, "billed");
    QTEST(r.残(), "left");
    // No case in the table goes past its contract.
    QVERIFY(!BeyondContract(r));
}

void TestInvoiceRules::billingBeyondTheContractIsSeen_data()
{
    QTest::addColumn<Currency>("contract");
    QTest::addColumn<Currency>("previous");
    QTest::addColumn<Currency>("now");
    QTest::addColumn<bool>("beyond");
    // 前回 plus 今回 must stay between zero and the contract, both ends included, whatever the sign:
    // 400 + 601 = 1,001 is over 1,000, 400 − 401 = −1 under zero, while 400 − 100 = 300 is within.
    // Against a discount of −500, −200 − 301 = −501 is beyond, and 0 + 10 = 10 has the wrong sign.
    QTest::newRow("exactly all") << yen("1000") << yen("400") << yen("600") << false;
    QTest::newRow("one yen more") << yen("1000") << yen("400") << yen("601") << true;
    QTest::newRow("below nothing") << yen("1000") << yen("400") << yen("-401") << true;
    QTest::newRow("given back within") << yen("1000") << yen("400") << yen("-100") << false;
    QTest::newRow("discount exactly") << yen("-500") << yen("-200") << yen("-300") << false;
    QTest::newRow("discount beyond") << yen("-500") << yen("-200") << yen("-301") << true;
    QTest::newRow("discount turned into a charge") << yen("-500") << yen("0") << yen("10") << true;
}

void TestInvoiceRules::billingBeyondTheContractIsSeen()
{
    QFETCH(Currency, contract);
    QFETCH(Currency, previous);
    QFETCH(Currency, now);
    InvoiceRow r;
    r.契約金額 = contract;
    r.前回金額 = previous;
    BillRow(r, BillingMode::Amount, now);
    QTEST(BeyondContract(r), "beyond");
}

void TestInvoiceRules::numbersReadAndWrite()
{
    // The number is the year times 100,000 plus a sequence shown with at least four digits:
    // 202600001 is 2026 and 1, 202612345 is 2026 and 12345. Zero gives an empty text.
    QCOMPARE(InvoiceNumberText(202600001), QStringLiteral("2026-0001"));
    QCOMPARE(InvoiceNumberText(202612345), QStringLiteral("2026-12345"));
    QCOMPARE(InvoiceNumberText(0), QString());
    // Parsing also takes full-width digits and dash, but refuses a zero sequence, a missing
    // sequence and any text after the sequence.
    QCOMPARE(ParseInvoiceNumber(QStringLiteral("2026-0001")), std::optional<qint32>(202600001));
    QCOMPARE(ParseInvoiceNumber(QStringLiteral("２０２６－７")), std::optional<qint32>(202600007));
    QCOMPARE(ParseInvoiceNumber(QStringLiteral("2026-0")), std::nullopt);
    QCOMPARE(ParseInvoiceNumber(QStringLiteral("2026")), std::nullopt);
    QCOMPARE(ParseInvoiceNumber(QStringLiteral("2026-0001; DROP TABLE 請求書")), std::nullopt);
}

void TestInvoiceRules::dueDatesFollowTheTerm_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("words");
    // Day 31 stands for the month's end and is clamped to the month's last day: 31 January plus
    // one month is 28 February 2026, and 29 February in 2028. Months count from the invoice's
    // month, 0 being that month; any other day is taken as it is, as 10 January 2027 for a
    // December date.
    QTest::newRow("end of next month") << QDate(2026, 1, 31) << 1 << 31 << QDate(2026, 2, 28) << QStringLiteral("翌月末");
    QTest::newRow("leap February") << QDate(2028, 1, 15) << 1 << 31 << QDate(2028, 2, 29) << QStringLiteral("翌月末");
    QTest::newRow("same month") << QDate(2026, 4, 1) << 0 << 31 << QDate(2026, 4, 30) << QStringLiteral("当月末");
    QTest::newRow("tenth of next month") << QDate(2026, 12, 20) << 1 << 10 << QDate(2027, 1, 10) << QStringLiteral("翌月10日");
    QTest::newRow("month after next") << QDate(2026, 11, 30) << 2 << 31 << QDate(2027, 1, 31) << QStringLiteral("翌々月末");
    QTest::newRow("three months") << QDate(2026, 11, 30) << 3 << 15 << QDate(2027, 2, 15) << QStringLiteral("3か月後の15日");
}

void TestInvoiceRules::dueDatesFollowTheTerm()
{
    QFETCH(QDate, date);
    QFETCH(int, months);
    QFETCH(int, day);
    QTEST(DueDate(date, months, day), "due");
    QTEST(PaymentTermText(months, day), "words");
}

void TestInvoiceRules::paymentStateFollowsWhatWasReceived_data()
{
    QTest::addColumn<Currency>("billed");
    QTest::addColumn<Currency>("money");
    QTest::addColumn<Currency>("fee");
    QTest::addColumn<QString>("state");
    // The received sum counts the transfer fee with the money: 109,340 + 660 = 110,000 settles the
    // invoice, while 109,340 alone is part payment. One yen more than billed is overpayment, and a
    // negative amount billed is settled by the same negative amount.
    QTest::newRow("nothing") << yen("110000") << yen("0") << yen("0") << QStringLiteral("未入金");
    QTest::newRow("part") << yen("110000") << yen("50000") << yen("0") << QStringLiteral("一部入金");
    QTest::newRow("all but the fee") << yen("110000") << yen("109340") << yen("660") << QStringLiteral("入金済");
    QTest::newRow("fee not counted would be short") << yen("110000") << yen("109340") << yen("0") << QStringLiteral("一部入金");
    QTest::newRow("too much") << yen("110000") << yen("110001") << yen("0") << QStringLiteral("過入金");
    QTest::newRow("a credit paid back") << yen("-5500") << yen("-5500") << yen("0") << QStringLiteral("入金済");
}

void TestInvoiceRules::paymentStateFollowsWhatWasReceived()
{
    QFETCH(Currency, billed);
    QFETCH(Currency, money);
    QFETCH(Currency, fee);
    InvoicePayment p;
    p.金額 = money;
    p.振込手数料 = fee;
    // A single payment is passed as a list of one.
    QTEST(PaymentStateText(PaymentStateOf(billed, ReceivedOf({p}))), "state");
}

void TestInvoiceRules::registrationNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<int>("expected");
    const int valid = RegistrationNumberCheck::Valid, badDigit = RegistrationNumberCheck::BadCheckDigit,
              badForm = RegistrationNumberCheck::BadForm;
    // Check digits worked by hand: 9 - (sum of the twelve digits, odd places from the right once,
    // even places twice) mod 9.
    QTest::newRow("T7123456789012") << "T7123456789012" << valid << "T7123456789012" << 7;
    QTest::newRow("T4011001098993") << "T4011001098993" << valid << "T4011001098993" << 4;
    QTest::newRow("T2120901007402") << "T2120901007402" << valid << "T2120901007402" << 2;
    // By the rule above, the twelve digits of T7123456789012 read from the right are
    // 2,1,0,9,8,7,6,5,4,3,2,1: the odd places sum to 22 and the even places to 26, doubled 52; 74
    // mod 9 = 2 and 9 − 2 = 7.
    QTest::newRow("check digit nine") << "T9000000000000" << valid << "T9000000000000" << 9;
    // Full-width characters, spaces, hyphens and a lower-case t are normalized, and thirteen
    // digits alone gain the T.
    QTest::newRow("full width") << "Ｔ７１２３４５６７８９０１２" << valid << "T7123456789012" << 7;
    QTest::newRow("grouped, lower case") << " t7-1234-5678-9012 " << valid << "T7123456789012" << 7;
    QTest::newRow("digits alone") << "7123456789012" << valid << "T7123456789012" << 7;
    // A bad check digit keeps the normalized text and reports the digit expected; a bad form, a
    // first digit of 0 or a letter other than T included, leaves the text empty and the digit 0.
    // Spaces alone are Empty.
    QTest::newRow("wrong check digit") << "T8123456789012" << badDigit << "T8123456789012" << 7;
    // Swapping the last two digits makes the odd places 21 and the even ones 54; 75 mod 9 = 3, so
    // 6 is expected.
    QTest::newRow("two digits swapped") << "T7123456789021" << badDigit << "T7123456789021" << 6;
    QTest::newRow("too short") << "T712345678901" << badForm << "" << 0;
    QTest::newRow("too long") << "T71234567890123" << badForm << "" << 0;
    QTest::newRow("leading zero") << "T0123456789012" << badForm << "" << 0;
    QTest::newRow("other letter") << "X7123456789012" << badForm << "" << 0;
    QTest::newRow("empty") << "  " << int(RegistrationNumberCheck::Empty) << "" << 0;
}

void TestInvoiceRules::registrationNumbers()
{
    QFETCH(QString, typed);
    // The result is compared as an int, the type its column holds.
    const RegistrationNumberCheck c = CheckRegistrationNumber(typed);
    QTEST(int(c.result), "result");
    QTEST(c.normalized, "normalized");
    QTEST(c.expectedCheckDigit, "expected");
}

QTEST_GUILESS_MAIN(TestInvoiceRules)
#include "test_invoice_rules.moc"
