/*
 * Checks the customer rules as plain functions over Customer values: CustomerNameKey for matching
 * names, ClosingDateOf and CustomerDueDate for an invoice's terms, CustomerProblem for the form's
 * checks against the other customers, and CustomersCsvText, PlanCustomerImport and
 * CustomerImportSummary for writing and reading the CSV file. The data-driven slots pair each case
 * with its expected outcome. twoCustomers supplies the stored list that the CSV tests write out
 * and plan against.
 */
#include "customer/customer_checks.h"
#include "customer/customer_csv.h"

#include <QTest>

// Lets Customer serve as a column type of the data-driven tests.
Q_DECLARE_METATYPE(Customer)

// The customers' rules without a store: names matched as the same customer, the closing and due
// dates an invoice takes from its customer, the form's checks, and the CSV file's plan.
class TestCustomerRules : public QObject {
    Q_OBJECT
private slots:
    void namesMatchOnlyAcrossWidthBlanksAndHonorific_data();
    void namesMatchOnlyAcrossWidthBlanksAndHonorific();
    void dueDateFollowsTheClosing_data();
    void dueDateFollowsTheClosing();
    void formRefusesWithItsReason_data();
    void formRefusesWithItsReason();
    void csvWrittenIsReadBackUnchanged();
    void csvPlanAddsChangesAndRefusesRowsWithReasons();
    void csvWithoutHeadingIsNoList();
};

// Full- and half-width letters and kana, blanks of either width, and a trailing 御中 or 様 are folded
// away; hiragana against katakana, a different character, and an honorific at the start are not.
void TestCustomerRules::namesMatchOnlyAcrossWidthBlanksAndHonorific_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("width") << QStringLiteral("ＡＢＣ建設") << QStringLiteral("ABC建設") << true;
    QTest::newRow("half-width kana") << QStringLiteral("ﾐﾎﾝ工務店") << QStringLiteral("ミホン工務店") << true;
    QTest::newRow("blanks of both widths") << QStringLiteral("株式会社　元請 建設") << QStringLiteral("株式会社元請建設") << true;
    QTest::newRow("honorific at the end") << QStringLiteral("元請建設　御中") << QStringLiteral("元請建設") << true;
    QTest::newRow("様 at the end") << QStringLiteral("見本太郎様") << QStringLiteral("見本　太郎") << true;
    QTest::newRow("hiragana is not katakana") << QStringLiteral("みほん工務店") << QStringLiteral("ミホン工務店") << false;
    QTest::newRow("a different letter") << QStringLiteral("元請建設") << QStringLiteral("元講建設") << false;
    QTest::newRow("御中 inside stays") << QStringLiteral("御中商店") << QStringLiteral("商店") << false;
}

void TestCustomerRules::namesMatchOnlyAcrossWidthBlanksAndHonorific()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Only whether the two keys are equal is checked, never the key's own form.
    QCOMPARE(CustomerNameKey(a) == CustomerNameKey(b), same);
}

void TestCustomerRules::dueDateFollowsTheClosing_data()
{
    QTest::addColumn<int>("closing");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("invoice");
    QTest::addColumn<QDate>("closed");
    QTest::addColumn<QDate>("due");
    // 15日締め翌月10日払い: the 15th itself closes that month, the 16th the next.
    QTest::newRow("on the closing day") << 15 << 1 << 10 << QDate(2026, 5, 15) << QDate(2026, 5, 15) << QDate(2026, 6, 10);
    QTest::newRow("after the closing day") << 15 << 1 << 10 << QDate(2026, 5, 16) << QDate(2026, 6, 15) << QDate(2026, 7, 10);
    // Closing on the 20th, an invoice after the year's last closing closes on the 20th of the next
    // year's first month, and day 31 of the month after is cut to the last day of a 28-day
    // February.
    QTest::newRow("past the year's end") << 20 << 1 << 31 << QDate(2026, 12, 21) << QDate(2027, 1, 20) << QDate(2027, 2, 28);
    // Closing day 31 means the month's end, and payment day 31 two months on is again cut to
    // February's end.
    QTest::newRow("末締め翌々月末") << 31 << 2 << 31 << QDate(2026, 12, 1) << QDate(2026, 12, 31) << QDate(2027, 2, 28);
    // In a leap year February's end-of-month closing falls on the 29th.
    QTest::newRow("末締め in a leap February") << 31 << 1 << 31 << QDate(2028, 2, 10) << QDate(2028, 2, 29) << QDate(2028, 3, 31);
    // 支払月 0 pays in the closing month itself, on the 25th after closing on the 10th.
    QTest::newRow("当月25日払い") << 10 << 0 << 25 << QDate(2026, 4, 3) << QDate(2026, 4, 10) << QDate(2026, 4, 25);
}

void TestCustomerRules::dueDateFollowsTheClosing()
{
    QFETCH(int, closing);
    QFETCH(int, months);
    QFETCH(int, day);
    QFETCH(QDate, invoice);
    QFETCH(QDate, closed);
    QFETCH(QDate, due);
    Customer c;
    c.締日 = qint16(closing);
    c.支払月 = qint16(months);
    c.支払日 = qint16(day);
    QCOMPARE(ClosingDateOf(c, invoice), closed);
    // Both dates are checked, so the rounding up to a closing and the month offset after it are
    // tested apart.
    QCOMPARE(CustomerDueDate(c, invoice), due);
}

void TestCustomerRules::formRefusesWithItsReason_data()
{
    QTest::addColumn<Customer>("customer");
    QTest::addColumn<QString>("problem");  // a part of the message; empty: accepted
    Customer good;
    good.名称 = QStringLiteral("株式会社　元請建設");
    good.郵便番号 = QStringLiteral("７５０－０００１");
    good.メール = QStringLiteral("keiri@motouke.example.jp");
    good.電話 = QStringLiteral("083-222-1234");
    good.締日 = 15;
    good.支払月 = 1;
    good.支払日 = 10;
    good.手形割合 = 50;
    good.手形サイト = 120;
    good.必着日 = 20;
    // The baseline passes every check; each row below changes just one field of it.
    QTest::newRow("every field right") << good << QString();
    auto with = [&](auto change) {
        Customer c = good;
        change(c);
        return c;
    };
    // A lone full-width blank counts as no name.
    QTest::newRow("no name") << with([](Customer &c) { c.名称 = QStringLiteral("　"); }) << QStringLiteral("名前を入れて");
    QTest::newRow("only an honorific") << with([](Customer &c) { c.名称 = QStringLiteral("御中"); }) << QStringLiteral("名前を入れて");
    // With its blank and honorific folded away this name matches customer 7, which the test body
    // supplies, and the message names that customer with its code.
    QTest::newRow("another's name in other widths")
        << with([](Customer &c) { c.名称 = QStringLiteral("見本設備　様"); }) << QStringLiteral("コード 7「見本設備」");
    QTest::newRow("closing on the 30th") << with([](Customer &c) { c.締日 = 30; }) << QStringLiteral("締日は1〜28日か末");
    QTest::newRow("paid 13 months later") << with([](Customer &c) { c.支払月 = 13; }) << QStringLiteral("0〜12か月後");
    // With closing on the 15th, paying on the 10th of the same month would fall before the
    // closing, so 0 months is refused here, while the due-date test's 当月 case pays on the 25th
    // after closing on the 10th.
    QTest::newRow("paid before the closing") << with([](Customer &c) { c.支払月 = 0; }) << QStringLiteral("締日より後");
    QTest::newRow("a bill without days") << with([](Customer &c) { c.手形サイト = 0; }) << QStringLiteral("サイトは1〜365日");
    // A site with no bill share is refused just as a bill share with no site is.
    QTest::newRow("days without a bill") << with([](Customer &c) { c.手形割合 = 0; }) << QStringLiteral("サイトを空けて");
    QTest::newRow("more than all by bill") << with([](Customer &c) { c.手形割合 = 101; }) << QStringLiteral("0〜100%");
    // The good postal code is written in full width; this shorter one is refused, and the message
    // shows the expected form.
    QTest::newRow("a postal code too short") << with([](Customer &c) { c.郵便番号 = QStringLiteral("750-01"); }) << QStringLiteral("123-4567");
    QTest::newRow("a mail address without a domain") << with([](Customer &c) { c.メール = QStringLiteral("keiri@"); }) << QStringLiteral("メールアドレス");
    QTest::newRow("letters in the phone") << with([](Customer &c) { c.電話 = QStringLiteral("083-ABC"); }) << QStringLiteral("電話番号");
    QTest::newRow("arrival on the 29th") << with([](Customer &c) { c.必着日 = 29; }) << QStringLiteral("必着日");
    QTest::newRow("an honorific of its own") << with([](Customer &c) { c.敬称 = QStringLiteral("各位"); }) << QStringLiteral("敬称");
}

void TestCustomerRules::formRefusesWithItsReason()
{
    QFETCH(Customer, customer);
    QFETCH(QString, problem);
    Customer other;
    other.コード = 7;
    other.名称 = QStringLiteral("見本設備");
    // The list holds only customer 7, so a name match can only point at it.
    const QString said = CustomerProblem(customer, {other});
    if (problem.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(problem), qPrintable(said));
}

namespace {
std::vector<Customer> twoCustomers()
{
    Customer a;
    a.コード = 1;
    a.名称 = QStringLiteral("株式会社　元請建設");
    a.住所 = QStringLiteral("山口県下関市見本町1-2-3, 見本ビル3F");  // a comma inside
    a.備考 = QStringLiteral("請求書は2部\n原本を郵送");             // a line break inside
    a.締日 = 15;
    a.支払日 = 10;
    a.手形割合 = 40;
    a.手形サイト = 120;
    a.必着日 = 20;
    // Version 3 lets the import test show that a planned change carries the version it was read
    // at.
    a.版 = 3;
    Customer b;
    b.コード = 2;
    b.名称 = QStringLiteral("見本　太郎");
    // An empty honorific and a stopped flag check that a blank field and a true flag survive the
    // round trip.
    b.敬称 = QString();
    b.取引停止 = true;
    return {a, b};
}
}

void TestCustomerRules::csvWrittenIsReadBackUnchanged()
{
    const std::vector<Customer> stored = twoCustomers();
    // Each encoding must be recognised again on reading, and both rows, comma and line break
    // included, must plan no change.
    for (TextEncoding encoding : {TextEncoding::ShiftJis, TextEncoding::Utf8}) {
        QByteArray bytes;
        QVERIFY(EncodeText(CustomersCsvText(stored), encoding, bytes));
        const CustomerImportPlan plan = PlanCustomerImport(bytes, stored);
        QCOMPARE(plan.encoding, encoding);
        QVERIFY2(plan.refused.empty(), qPrintable(CustomerImportSummary(plan)));
        QVERIFY(!plan.hasChanges());
        // unchanged counts rows that matched a stored customer with every field equal.
        QCOMPARE(plan.unchanged, 2);
    }
}

void TestCustomerRules::csvPlanAddsChangesAndRefusesRowsWithReasons()
{
    const std::vector<Customer> stored = twoCustomers();
    const QString text = QStringLiteral(
        "コード,名称,敬称,郵便番号,住所,担当者,メール,電話,締日,支払月,支払日,手形割合,手形サイト,必着日,備考,取引停止\r\n"
        "1,株式会社　元請建設,御中,,,工藤,,,２０日,1,末,40,120,20,,\r\n"  // changed: closes on the 20th
        ",ミホン工務店,御中,,,,,,末,2,10,,,,,\r\n"                        // new
        ",見本太郎,様,,,,,,末,1,末,,,,,\r\n"                              // no code: the same name, changed
        "9,どこか商会,御中,,,,,,末,1,末,,,,,\r\n"                         // no such code
        ",ミホン　工務店,御中,,,,,,末,1,末,,,,,\r\n"                      // the same as the row above
        ",下関設備,御中,,,,,,30,1,末,,,,,\r\n"                            // a closing day no one has
        ",山口管工,御中,,,,,,十五,1,末,,,,,\r\n");                        // not a number
    QByteArray bytes;
    QVERIFY(EncodeText(text, TextEncoding::Utf8, bytes));
    const CustomerImportPlan plan = PlanCustomerImport(bytes, stored);
    // Only one new name is added; its later twin, differing only by a blank, is refused.
    QCOMPARE(plan.added.size(), size_t(1));
    QCOMPARE(plan.added[0].名称, QStringLiteral("ミホン工務店"));
    QCOMPARE(plan.added[0].支払月, qint16(2));
    QCOMPARE(plan.changed.size(), size_t(2));
    // The full-width "２０日" is read as closing day 20.
    QCOMPARE(plan.changed[0].second.締日, qint16(20));
    QCOMPARE(plan.changed[0].second.担当者, QStringLiteral("工藤"));
    // The changed row keeps the version it was read at, so applying it later can detect a newer
    // write.
    QCOMPARE(plan.changed[0].second.版, qint64(3));  // written over the row as it was read
    // The row without a code matches customer 2 by its name key despite the missing blank and the
    // 様, and its empty 取引停止 cell turns the stop off.
    QCOMPARE(plan.changed[1].first.コード, 2);
    QCOMPARE(plan.changed[1].second.取引停止, false);
    QCOMPARE(plan.refused.size(), size_t(4));
    QCOMPARE(plan.refused[0].line, 5);
    QVERIFY(plan.refused[0].reason.contains(QStringLiteral("コード 9 の取引先はありません")));
    QCOMPARE(plan.refused[1].line, 6);
    QVERIFY(plan.refused[1].reason.contains(QStringLiteral("3行目と同じ名前")));
    QVERIFY(plan.refused[2].reason.contains(QStringLiteral("締日")));
    // A closing day in kanji numerals is refused, although full-width digits are read.
    QVERIFY(plan.refused[3].reason.contains(QStringLiteral("数字か「末」")));
    const QString summary = CustomerImportSummary(plan);
    // The summary counts added, changed, unchanged and unreadable rows in that order.
    QVERIFY2(summary.contains(QStringLiteral("追加 1件・変更 2件・変わらない 0件・読めない行 4件")), qPrintable(summary));
}

void TestCustomerRules::csvWithoutHeadingIsNoList()
{
    QByteArray bytes;
    QVERIFY(EncodeText(QStringLiteral("大分類,中分類\r\n1,2\r\n"), TextEncoding::Utf8, bytes));
    // A heading without the customer columns makes the whole file an error rather than a plan of
    // refused rows.
    QVERIFY_THROWS_EXCEPTION(CustomerCsvError, PlanCustomerImport(bytes, {}));
    // A short run of raw bytes also throws rather than giving an empty plan.
    QVERIFY_THROWS_EXCEPTION(CustomerCsvError, PlanCustomerImport(QByteArray("\x82\xa0\xff\xff\xfe", 5), {}));
}

QTEST_GUILESS_MAIN(TestCustomerRules)
#include "test_customer_rules.moc"
