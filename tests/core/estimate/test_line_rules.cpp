/*
 * Tests the line rules. FieldsForLine turns an EstimateLine into the dialog's fields, and
 * RegisteredLine reads them back, including amount parsing, overflow and a comment kind clearing
 * quantity, unit and amount. LosesBreakdown reports when a breakdown is dropped, and EmptiedLine
 * keeps only the line number. Each slot builds its own line and fields, so no state is shared, and
 * each _data slot feeds its rows to its namesake through QFETCH.
 */
#include "estimate/line_rules.h"
#include "support/money.h"

#include <QTest>

// Registering Currency as a metatype is what lets it be a QTest column (addColumn<Currency>) and
// be fetched with QFETCH.
Q_DECLARE_METATYPE(Currency)

// What the item settings dialog shows for a line and what registering makes of its fields.
class TestLineRules : public QObject {
    Q_OBJECT
private slots:
    void emptyLineStartsAsOneLotOfWork();
    void existingLineShowsItsOwnFields();
    void amountIsReadAsLeadingNumber_data();
    void amountIsReadAsLeadingNumber();
    void amountBeyondRangeIsRefused();
    void commentDropsQuantityUnitAndAmount();
    void breakdownGoesOnlyWhenWorkKindChanges_data();
    void breakdownGoesOnlyWhenWorkKindChanges();
    void emptiedLineKeepsItsNumber();
};

void TestLineRules::emptyLineStartsAsOneLotOfWork()
{
    EstimateLine empty;
    // A default EstimateLine with only its number set counts as empty: one lot (quantity 1, unit
    // 式) of kind 1, no amount, and not deletable.
    empty.行番号 = 7;
    const LineFields f = FieldsForLine(empty);
    QCOMPARE(f.kind, 1);
    QCOMPARE(f.name, QString());
    QCOMPARE(f.quantity, QStringLiteral("1"));
    QCOMPARE(f.unit, QStringLiteral("式"));
    QCOMPARE(f.amount, QString());
    QVERIFY(!f.deletable);
}

void TestLineRules::existingLineShowsItsOwnFields()
{
    // Brace order is number, kind, name, quantity, unit, amount, as the expected comment line in
    // commentDropsQuantityUnitAndAmount confirms.
    const EstimateLine line{5, 2, QStringLiteral("運搬費"), QStringLiteral("2"), QStringLiteral("回"), yen("1851.5")};
    const LineFields f = FieldsForLine(line);
    QCOMPARE(f.kind, 2);
    QCOMPARE(f.name, QStringLiteral("運搬費"));
    QCOMPARE(f.quantity, QStringLiteral("2"));
    QCOMPARE(f.unit, QStringLiteral("回"));
    QCOMPARE(f.amount, QStringLiteral("1851.5"));  // plain decimal, no grouping
    QVERIFY(f.deletable);
    // A seven-digit amount also comes back without a grouping comma.
    QCOMPARE(FieldsForLine({1, 1, {}, {}, {}, yen("1234567")}).amount, QStringLiteral("1234567"));
}

void TestLineRules::amountIsReadAsLeadingNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Currency>("amount");
    QTest::newRow("whole") << "1500" << yen("1500");
    QTest::newRow("empty") << "" << yen("0");
    QTest::newRow("fraction") << "1234.5" << yen("1234.5");
    QTest::newRow("leading blanks") << "   42" << yen("42");
    // Reading stops at the first character that cannot continue a number, so a second point,
    // letters or a comma end it, and nothing readable gives 0.
    QTest::newRow("trailing letters") << "12abc" << yen("12");
    QTest::newRow("second point stops") << "1.2.3" << yen("1.2");
    QTest::newRow("negative") << "-300" << yen("-300");
    QTest::newRow("not a number") << "abc" << yen("0");
    QTest::newRow("grouped stops at comma") << "1,500" << yen("1");
    // Thirteen digits still fit in a Currency, unlike the twenty in amountBeyondRangeIsRefused.
    QTest::newRow("thirteen nines") << "9999999999999" << yen("9999999999999");
}

void TestLineRules::amountIsReadAsLeadingNumber()
{
    QFETCH(QString, typed);
    QFETCH(Currency, amount);
    LineFields f;
    // Kind 2 keeps an amount; kind 3 would clear it and leave nothing to compare.
    f.kind = 2;
    f.amount = typed;
    QCOMPARE(RegisteredLine(EstimateLine{3, 2, {}, {}, {}, {}}, f).金額, amount);
}

void TestLineRules::amountBeyondRangeIsRefused()
{
    LineFields f;
    f.kind = 2;
    f.amount = QStringLiteral("99999999999999999999");
    // Too many digits throw CurrencyOverflow instead of giving a clamped amount.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RegisteredLine(EstimateLine{}, f));
}

void TestLineRules::commentDropsQuantityUnitAndAmount()
{
    const EstimateLine expense{4, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen("5000")};
    LineFields f = FieldsForLine(expense);
    f.kind = 3;
    f.name = QStringLiteral("※ 消費税別途");
    const EstimateLine comment = RegisteredLine(expense, f);
    // The line keeps its number 4 and takes the new kind and name, while quantity, unit and amount
    // become empty.
    QCOMPARE(comment, (EstimateLine{4, 3, QStringLiteral("※ 消費税別途"), QString(), QString(), Currency()}));
}

void TestLineRules::breakdownGoesOnlyWhenWorkKindChanges_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("loses");
    QTest::newRow("work stays work") << 1 << 1 << false;
    QTest::newRow("work to expense") << 1 << 2 << true;
    // Only a line leaving kind 1 for another kind loses its breakdown; kind 0 on a new line loses
    // nothing.
    QTest::newRow("work to comment") << 1 << 3 << true;
    QTest::newRow("expense to work") << 2 << 1 << false;
    QTest::newRow("expense to comment") << 2 << 3 << false;
    QTest::newRow("new line as expense") << 0 << 2 << false;
}

void TestLineRules::breakdownGoesOnlyWhenWorkKindChanges()
{
    QFETCH(int, before);
    QFETCH(int, chosen);
    QFETCH(bool, loses);
    EstimateLine line;
    // Only 種別 is set; the other fields keep their defaults, since only the kind is compared
    // against the choice.
    line.種別 = qint16(before);
    QCOMPARE(LosesBreakdown(qint16(chosen), line), loses);
}

void TestLineRules::emptiedLineKeepsItsNumber()
{
    const EstimateLine l{9, 1, QStringLiteral("給水"), QStringLiteral("1"), QStringLiteral("式"), yen("100")};
    EstimateLine expected;
    expected.行番号 = 9;
    // The expected line is a default line carrying only 行番号 9.
    QCOMPARE(EmptiedLine(l), expected);
}

// APPLESS creates no application object, which fits these tests because they call plain functions
// only.
QTEST_APPLESS_MAIN(TestLineRules)
#include "test_line_rules.moc"
