/*
 * Table-driven checks of the shell's text rules: a name printed with its honorific, the export
 * file name built from an estimate number, the apostrophe guard for spreadsheet cells, amount
 * formatting in three patterns, and the fixed-point Currency type's text, arithmetic and overflow.
 * Leading-number parsing, fixed-width alignment, comma fields, era dates, Shift JIS byte lengths
 * and the message catalogue are checked as well. Each *_data slot fills a QTest table that the
 * matching slot runs row by row, and the other slots check fixed cases inline.
 */
#include "shell/currency.h"
#include "shell/file_names.h"
#include "shell/spreadsheet_text.h"
#include "shell/messages.h"
#include "shell/honorific.h"
#include "shell/text_rules.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"

#include <QTest>
#include <limits>

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    // AddressedName joins the name and the chosen honorific with a full-width space. A name that
    // already ends in an honorific, once its trailing blank is dropped, is printed without that
    // blank and the chosen honorific is ignored.
    void honorifics_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("printed");
        QTest::newRow("a person") << QStringLiteral("見本　太郎") << QStringLiteral("様") << QStringLiteral("見本　太郎　様");
        QTest::newRow("a company") << QStringLiteral("株式会社　元請建設") << QStringLiteral("御中") << QStringLiteral("株式会社　元請建設　御中");
        QTest::newRow("typed with its own") << QStringLiteral("見本太郎様") << QStringLiteral("様") << QStringLiteral("見本太郎様");
        QTest::newRow("its own and a blank") << QStringLiteral("株式会社　元請建設　御中　") << QStringLiteral("様")
                                              << QStringLiteral("株式会社　元請建設　御中");
        QTest::newRow("none chosen") << QStringLiteral("見本工務店") << QString() << QStringLiteral("見本工務店");
        QTest::newRow("殿") << QStringLiteral("見本市水道局長") << QStringLiteral("殿") << QStringLiteral("見本市水道局長　殿");
        // A name made only of an honorific still counts as a name and gets the chosen one after a
        // full-width space.
        QTest::newRow("a lone honorific is a name") << QStringLiteral("様") << QStringLiteral("様") << QStringLiteral("様　様");
    }
    void honorifics()
    {
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QFETCH(QString, printed);
        QCOMPARE(AddressedName(name, chosen), printed);
    }

    // The file name offered for an export holds no character a file name cannot.
    void estimateFileNames_data()
    {
        // EstimateFileName puts the number after the 見積書 prefix and an underscore, and gives the
        // prefix alone when the number is empty or only blanks, half- or full-width.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("offered");
        QTest::newRow("slash") << QStringLiteral("R8/012") << QStringLiteral("見積書_R8_012.pdf");
        QTest::newRow("none") << QString() << QStringLiteral("見積書.pdf");
        QTest::newRow("blanks only") << QStringLiteral("　 ") << QStringLiteral("見積書.pdf");
        // Each reserved character becomes its own underscore: A, the backslash as _, 1, the colon
        // as _, 2, the asterisk as _, 3, then the question mark, quote, angle brackets and bar as
        // five underscores.
        QTest::newRow("Windows' reserved") << QStringLiteral("A\\1:2*3?\"<>|") << QStringLiteral("見積書_A_1_2_3_____.pdf");
        QTest::newRow("control character") << QStringLiteral("A\t1") << QStringLiteral("見積書_A_1.pdf");
        // Trailing dots are dropped, so R8.. becomes R8 before the extension.
        QTest::newRow("trailing dots") << QStringLiteral("R8..") << QStringLiteral("見積書_R8.pdf");
        QTest::newRow("full-width slash kept") << QStringLiteral("R8／012") << QStringLiteral("見積書_R8／012.pdf");
    }
    void estimateFileNames()
    {
        QFETCH(QString, number);
        QFETCH(QString, offered);
        QCOMPARE(EstimateFileName(number, QStringLiteral("pdf")), offered);
    }

    // Texts for spreadsheets: the apostrophe goes on where a spreadsheet would run the text, and
    // comes off exactly there.
    void spreadsheetTexts_data()
    {
        // SpreadsheetText puts one apostrophe before a text starting with =, +, -, @, tab,
        // carriage return or an apostrophe. Guarding the apostrophe too is what lets
        // FromSpreadsheetText strip exactly one leading apostrophe, so every row below reads back
        // to its original.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("=") << QStringLiteral("=1+1") << QStringLiteral("'=1+1");
        QTest::newRow("+") << QStringLiteral("+81") << QStringLiteral("'+81");
        QTest::newRow("-") << QStringLiteral("-5") << QStringLiteral("'-5");
        QTest::newRow("@") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\tA") << QStringLiteral("'\tA");
        QTest::newRow("carriage return") << QStringLiteral("\rA") << QStringLiteral("'\rA");
        QTest::newRow("apostrophe") << QStringLiteral("'s") << QStringLiteral("''s");
        QTest::newRow("apostrophe and =") << QStringLiteral("'=1") << QStringLiteral("''=1");
        QTest::newRow("= inside") << QStringLiteral("A=1") << QStringLiteral("A=1");
        // Only the half-width minus is guarded; the full-width one is left as typed.
        QTest::newRow("full-width minus") << QStringLiteral("－5") << QStringLiteral("－5");
        QTest::newRow("empty") << QString() << QString();
    }
    void spreadsheetTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(SpreadsheetText(text), written);
        QCOMPARE(FromSpreadsheetText(written), text);
    }

    void formatAmount_data()
    {
        // FormatAmount rounds to whole yen with halves away from zero, unlike ToInteger16, and
        // then groups by threes: 1234.5 gives 1,235 and -2.5 gives -3. Blank shows zero as nothing
        // and Zero shows it as 0. Yen writes a backslash before the digits and a dash after, with
        // the minus in front.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("expected");
        const int B = int(AmountPattern::Blank), Z = int(AmountPattern::Zero), Y = int(AmountPattern::Yen);
        QTest::newRow("zero blank") << "0" << B << "";
        QTest::newRow("zero zero") << "0" << Z << "0";
        QTest::newRow("zero yen") << "0" << Y << "\\-";
        QTest::newRow("million blank") << "1234567" << B << "1,234,567";
        QTest::newRow("million zero") << "1234567" << Z << "1,234,567";
        QTest::newRow("million yen") << "1234567" << Y << "\\1,234,567-";
        QTest::newRow("negative blank") << "-1234" << B << "-1,234";
        QTest::newRow("negative zero") << "-1234" << Z << "-1,234";
        QTest::newRow("negative yen") << "-1234" << Y << "-\\1,234-";
        QTest::newRow("half up blank") << "1234.5" << B << "1,235";
        QTest::newRow("half up yen") << "1234.5" << Y << "\\1,235-";
        QTest::newRow("999.5 to 1,000") << "999.5" << B << "1,000";
        // Rounding comes first: 0.4 becomes 0, which Blank then shows empty and Zero shows as 0.
        QTest::newRow("0.4 blank") << "0.4" << B << "";
        QTest::newRow("0.4 zero") << "0.4" << Z << "0";
        QTest::newRow("negative half away") << "-2.5" << Z << "-3";
        QTest::newRow("832.5 shows 833") << "832.5" << B << "833";
        QTest::newRow("three digits") << "100" << B << "100";
        QTest::newRow("quantity text") << "12" << B << "12";
        // Text that is not a number, such as a unit word or an empty cell, comes back unchanged.
        QTest::newRow("unit word unchanged") << "式" << B << "式";
        QTest::newRow("empty unchanged") << "" << Z << "";
    }
    void formatAmount()
    {
        QFETCH(QString, value);
        QFETCH(int, pattern);
        QFETCH(QString, expected);
        QCOMPARE(FormatAmount(value, AmountPattern(pattern)), expected);
        Currency c;
        // The Currency overload must give the same text, checked only on rows whose text tryParse
        // accepts.
        if (Currency::tryParse(value, c)) QCOMPARE(FormatAmount(c, AmountPattern(pattern)), expected);
    }

    void formatAmountExtremes()
    {
        QCOMPARE(FormatAmount(std::numeric_limits<qint64>::min(), AmountPattern::Zero), QStringLiteral("-9,223,372,036,854,775,808"));
        // Raw values carry four decimal places, so the largest raw is 922337203685477.5807 yen,
        // which rounds up in the last group shown.
        QCOMPARE(FormatAmount(Currency::fromRaw(std::numeric_limits<qint64>::max()), AmountPattern::Zero),
                 QStringLiteral("922,337,203,685,478"));
    }

    void currencyText_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("expected");
        // Raw is in ten-thousandths of a yen: 100000 prints 10, 15000 prints 1.5 and -5 prints
        // -0.0005, with trailing zeros dropped. tryParse of the printed text gives the same raw
        // back.
        QTest::newRow("whole") << qint64(100000) << "10";
        QTest::newRow("half") << qint64(15000) << "1.5";
        QTest::newRow("quarter") << qint64(2500) << "0.25";
        QTest::newRow("negative") << qint64(-30000) << "-3";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("four places") << qint64(12345) << "1.2345";
        QTest::newRow("negative fraction") << qint64(-5) << "-0.0005";
    }
    void currencyText()
    {
        QFETCH(qint64, raw);
        QFETCH(QString, expected);
        QCOMPARE(CurrencyText(Currency::fromRaw(raw)), expected);
        Currency back;
        QVERIFY(Currency::tryParse(expected, back));
        QCOMPARE(back.raw(), raw);
    }

    void currencyArithmetic()
    {
        // amounts of breakdown rows: exact product, truncation only where asked for
        const Currency q = Currency::fromRaw(25000), p = Currency::fromYen(333);
        QCOMPARE((q * p).raw(), qint64(8325000));
        // 2.5 times 333 yen is exactly 832.5 (raw 8325000). truncated drops the fraction toward
        // zero, giving 832 here and -832 for -832.5.
        QCOMPARE((q * p).truncated().raw(), qint64(8320000));
        // 2.5 times 1200 has no fraction, so the product equals 3000 yen exactly.
        QCOMPARE((Currency::fromRaw(25000) * Currency::fromYen(1200)).raw(), Currency::fromYen(3000).raw());
        // halves of the fifth place go to even
        QCOMPARE((Currency::fromRaw(5) * Currency::fromRaw(5000)).raw(), qint64(2));   // 0.00025 -> 0.0002
        QCOMPARE((Currency::fromRaw(15) * Currency::fromRaw(5000)).raw(), qint64(8));  // 0.00075 -> 0.0008
        QCOMPARE(Currency::fromRaw(-8325000).truncated().raw(), qint64(-8320000));
    }

    // Each operation that would leave the qint64 range throws CurrencyOverflow rather than wrap.
    // 100000000 yen squared is 10^16 yen, which is 10^20 raw. fromYen of max/1000 needs ten
    // thousand raw per yen, ten times the maximum.
    void currencyRefusesToWrap()
    {
        const Currency big = Currency::fromRaw(std::numeric_limits<qint64>::max());
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, big + Currency::fromRaw(1));
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, -Currency::fromRaw(std::numeric_limits<qint64>::min()));
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromYen(100000000) * Currency::fromYen(100000000));
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromYen(std::numeric_limits<qint64>::max() / 1000));
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromDouble(1e300));
        Currency out;
        // tryParse reports these cases by returning false, and it also refuses exponent notation
        // and a lone sign.
        QVERIFY(!Currency::tryParse(QStringLiteral("99999999999999999999"), out));
        QVERIFY(!Currency::tryParse(QStringLiteral("1e5"), out));
        QVERIFY(!Currency::tryParse(QStringLiteral("-"), out));
        // LeadingNumber has no failure return, so a number too long for the range throws.
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, LeadingNumber(QStringLiteral("99999999999999999999")));
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("raw");
        // LeadingNumber skips leading blanks and reads a sign, digits and one point, stopping at
        // the first character that cannot continue. A comma ends 1,500 at 1, a second point ends
        // 1.2.3 at 1.2, and text without digits gives 0.
        QTest::newRow("plain") << "1500" << qint64(15000000);
        QTest::newRow("fraction") << "1851.5" << qint64(18515000);
        QTest::newRow("grouped stops at comma") << "1,500" << qint64(10000);
        QTest::newRow("leading blanks") << "  42abc" << qint64(420000);
        QTest::newRow("sign") << "-3.25x" << qint64(-32500);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("second point stops") << "1.2.3" << qint64(12000);
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, raw);
        QCOMPARE(LeadingNumber(text).raw(), raw);
    }

    void rightAlign()
    {
        // RightAlign pads on the left with spaces to a width counted in characters, and cuts a
        // longer text to its first width characters: 21 digits at width 20 keep the first 20.
        QCOMPARE(RightAlign(QStringLiteral("1,234"), 8), QStringLiteral("   1,234"));
        QCOMPARE(RightAlign(QStringLiteral("123456789012345678901"), 20), QStringLiteral("12345678901234567890"));
        QCOMPARE(RightAlign(QStringLiteral("配管工"), 5), QStringLiteral("  配管工")); // characters, not bytes
        QCOMPARE(RightAlign(QString(), 3), QStringLiteral("   "));
    }

    void nextField()
    {
        // NextField reads from the 1-based position pos up to the next comma and leaves pos just
        // past it. In a,,b the calls leave pos at 3, 4 and then 6. A line without a comma comes
        // back whole, with pos at its length plus 2 (here 15), and blanks around a field are kept.
        const QString line = QStringLiteral("a,,b");
        qint16 pos = 1;
        QCOMPARE(NextField(line, pos), QStringLiteral("a"));
        QCOMPARE(NextField(line, pos), QString());
        QCOMPARE(NextField(line, pos), QStringLiteral("b"));
        QCOMPARE(pos, qint16(6));
        pos = 1;
        QCOMPARE(NextField(QStringLiteral("no comma here"), pos), QStringLiteral("no comma here"));
        QCOMPARE(pos, qint16(15));
        pos = 1;
        const QString spaced = QStringLiteral(" 12 , 名前 ,x");
        QCOMPARE(NextField(spaced, pos), QStringLiteral(" 12 "));
        QCOMPARE(NextField(spaced, pos), QStringLiteral(" 名前 "));
    }

    void eraDate_data()
    {
        // MakeEraDate picks the era by the day: Heisei from 1989-01-08, Reiwa from 2019-05-01. YY
        // is the two-digit era year, so 2002 is Heisei 14 and 2026 is Reiwa 8. MM and DD are
        // half-width and zero-padded, and display spells all three in full-width digits.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("yy");
        QTest::addColumn<QString>("display");
        QTest::newRow("2002-04-21") << QDate(2002, 4, 21) << "14" << "平成１４年０４月２１日";
        QTest::newRow("2019-01-01") << QDate(2019, 1, 1) << "31" << "平成３１年０１月０１日";
        QTest::newRow("last Heisei day") << QDate(2019, 4, 30) << "31" << "平成３１年０４月３０日";
        QTest::newRow("first Reiwa day") << QDate(2019, 5, 1) << "01" << "令和０１年０５月０１日";
        QTest::newRow("today's year") << QDate(2026, 12, 13) << "08" << "令和０８年１２月１３日";
        QTest::newRow("last Showa day") << QDate(1989, 1, 7) << "64" << "昭和６４年０１月０７日";
        QTest::newRow("first Heisei day") << QDate(1989, 1, 8) << "01" << "平成０１年０１月０８日";
    }
    void eraDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, yy);
        QFETCH(QString, display);
        const EraDate d = MakeEraDate(date);
        QCOMPARE(d.YY, yy);
        QCOMPARE(d.MM, QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
        QCOMPARE(d.DD, QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
        QCOMPARE(d.display, display);
    }

    void setTodayDate()
    {
        EstimateState s;
        SetTodayDate(s, QDate(2002, 4, 21));
        QCOMPARE(s.HeaderRecord.YY, QStringLiteral("14"));
        QCOMPARE(s.HeaderRecord.MM, QStringLiteral("04"));
        QCOMPARE(s.HeaderRecord.DD, QStringLiteral("21"));
        QCOMPARE(s.HeaderRecord.日付, QStringLiteral("平成１４年０４月２１日"));
    }

    void shiftJisLength_data()
    {
        // ShiftJisLength counts two bytes for each full-width character, CP932 extras included,
        // and one byte for ASCII and half-width katakana, so ヶ所 is 4 and 本mm is 4.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ヶ所") << "ヶ所" << 4;
        QTest::newRow("mm") << "mm" << 2;
        QTest::newRow("three full-width") << "本数量" << 6;
        QTest::newRow("five half-width") << "abcde" << 5;
        QTest::newRow("one full two half") << "本mm" << 4;
        QTest::newRow("half-width kana") << "ｷｬﾝｾﾙ" << 5;
        QTest::newRow("CP932 extras") << "①㈱～" << 6;
    }
    void shiftJisLength()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(ShiftJisLength(text), bytes);
    }

    void catalogue()
    {
        // ErrorText gives codes 1 to 40 except 22, each beginning with ERR and the two-digit code,
        // and gives empty text for 0, 22, 41 and negative codes. QuestionText does the same with
        // MSG for 1 to 11.
        QCOMPARE(ErrorText(25), QStringLiteral("ERR25 登録物件が1件も有りません"));
        QCOMPARE(ErrorText(30), QStringLiteral("ERR30 印刷用紙はＡ４縦に設定してから実行して下さい。"));
        QCOMPARE(ErrorText(40), QStringLiteral("ERR40 削除しようとした大分類はまだ登録がされていません"));
        for (int code : {0, 22, 41, -1}) QVERIFY(ErrorText(code).isEmpty());
        for (int code : {0, 12}) QVERIFY(QuestionText(code).isEmpty());
        QCOMPARE(QuestionText(5), QStringLiteral("MSG05 項目が工事種別名称から変更になりました。\n内訳は削除されますが、よろしいですか？"));
        QCOMPARE(QuestionText(1), QStringLiteral("MSG01 データが変更されています。編集中の見積を閉じますか？"));
        for (int code = 1; code <= 40; ++code)
            if (code != 22) QVERIFY2(ErrorText(code).startsWith(QStringLiteral("ERR%1 ").arg(code, 2, 10, QLatin1Char('0'))), qPrintable(QString::number(code)));
        for (int code = 1; code <= 11; ++code)
            QVERIFY(QuestionText(code).startsWith(QStringLiteral("MSG%1 ").arg(code, 2, 10, QLatin1Char('0'))));
    }
};

QTEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
