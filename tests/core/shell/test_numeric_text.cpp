/*
 * Table-driven checks of which texts IsNumericText accepts, how ToHalfWidth maps what an input
 * method leaves, and how ToInteger16 rounds and bounds its result. Each slot ending in _data fills
 * a table by named columns. The slot of the same name without that suffix runs once per row and
 * reads the columns back with QFETCH.
 */
#include "shell/numeric_text.h"

#include <QTest>

// The numeric test and 16-bit conversion used by the settings and master input boxes.
class NumericTextTest : public QObject {
    Q_OBJECT

private slots:
    void numericTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("plain") << "1500" << true;
        // A comma is taken only between digits of the whole part: this row passes, while the
        // leading, trailing and fraction commas further down fail.
        QTest::newRow("grouped") << "1,500" << true;
        QTest::newRow("blanks and sign") << QStringLiteral("  -2.5\u3000") << true;
        QTest::newRow("leading point") << ".5" << true;
        QTest::newRow("trailing point") << "3." << true;
        QTest::newRow("plus") << "+7" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank only") << "   " << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("sign only") << "-" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("trailing letters") << "12円" << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("comma in fraction") << "1.2,3" << false;
        QTest::newRow("leading comma") << ",5" << false;
        QTest::newRow("trailing comma") << "5," << false;
        QTest::newRow("inner blank") << "1 5" << false;
        // What an input method leaves counts as the half-width number.
        QTest::newRow("full-width digits") << QStringLiteral("１５") << true;
        QTest::newRow("full-width sign, comma and point") << QStringLiteral("－１，５００．５") << true;
        QTest::newRow("full-width letters") << QStringLiteral("１５ａ") << false;
    }
    void numericTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(IsNumericText(text), numeric);
        // Both functions share one table, so every row marked numeric must also come out of
        // ToInteger16 with a value; none of them lies outside the 16-bit range.
        QCOMPARE(ToInteger16(text).has_value(), numeric);
    }

    void halfWidth_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("half");
        QTest::newRow("digits, point, comma") << QStringLiteral("１，２３４．５") << "1,234.5";
        QTest::newRow("signs") << QStringLiteral("－３＋\u2212") << "-3+-";
        QTest::newRow("letters and symbols") << QStringLiteral("ＡＢ－１２／ｘ") << "AB-12/x";
        QTest::newRow("ideographic space") << QStringLiteral("\u3000１") << " 1";
        QTest::newRow("kana and kanji stay") << QStringLiteral("ｱあ円") << QStringLiteral("ｱあ円");
    }
    void halfWidth()
    {
        QFETCH(QString, typed);
        QFETCH(QString, half);
        QCOMPARE(ToHalfWidth(typed), half);
    }

    // -100000 lies outside qint16, so it cannot clash with a real expected value.
    void integer16_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -100000 for no value
        // Halves go to the even neighbour: 8.5 gives 8, 9.5 gives 10, -2.5 gives -2 and -1.5 gives
        // -2, while 8.51 and 8.49999 go to the nearer integer.
        QTest::newRow("8.5 to even 8") << "8.5" << 8;
        QTest::newRow("9.5 to even 10") << "9.5" << 10;
        QTest::newRow("8.51 up") << "8.51" << 9;
        QTest::newRow("8.49999 down") << "8.49999" << 8;
        QTest::newRow("-2.5 to -2") << "-2.5" << -2;
        QTest::newRow("-1.5 to -2") << "-1.5" << -2;
        QTest::newRow("grouped") << "1,000" << 1000;
        QTest::newRow("leading zeros") << "000012" << 12;
        QTest::newRow("largest") << "32767" << 32767;
        // The range is checked after rounding: 32767.5 is a half whose lower neighbour is odd, so
        // it becomes 32768 and no value comes back.
        QTest::newRow("32767.5 rounds out of range") << "32767.5" << -100000;
        QTest::newRow("32768") << "32768" << -100000;
        QTest::newRow("smallest") << "-32768" << -32768;
        QTest::newRow("-32769") << "-32769" << -100000;
        QTest::newRow("huge") << "99999999999999999999" << -100000;
        QTest::newRow("full-width") << QStringLiteral("１，０００") << 1000;
    }
    void integer16()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<qint16> v = ToInteger16(text);
        if (value == -100000) {
            QVERIFY(!v);
        } else {
            QVERIFY(v);
            QCOMPARE(int(*v), value);
        }
    }
};

QTEST_MAIN(NumericTextTest)
#include "test_numeric_text.moc"
