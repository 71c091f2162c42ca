/*
 * Tests exporting and importing the price list. It covers CSV quoting and record line numbers,
 * encoding detection, writing the list, planning an import into new, changed, renamed, refused and
 * warned rows, and applying that plan to the three class tables. The cases that touch the master
 * each make their own TestDataDir holding the delivered master. Their usual order is to write or
 * edit the list text, plan it, check the plan, apply it, and compare the whole table contents read
 * by contents() before and after. The apply tests check that a failure partway through, or a
 * master changed since planning, leaves the tables as they were. The LibreOffice cases send a
 * written list through a real spreadsheet conversion and skip when no office program is available.
 */
#include "master/price_list.h"
#include "master/classification_store.h"
#include "store/store_error.h"
#include "support/office.h"
#include "support/test_data_dir.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// Registers TextEncoding with Qt's meta-type system so it can serve as a QTest data column and be
// read with QFETCH.
Q_DECLARE_METATYPE(TextEncoding)

// The price list out and in: the CSV rules, the round trip of the delivered master, a list
// edited in a spreadsheet program, every refusal with its line, and the one-transaction rule.
class PriceListTest : public QObject {
    Q_OBJECT

private:
    static QSqlDatabase db(TestDataDir &d) { return d.store().PriceMasterDb(); }

    // Every row of the three tables with every column, to compare whole contents.
    static QStringList contents(TestDataDir &d)
    {
        QStringList rows;
        QSqlQuery q(db(d));
        // Large classes become "L<DCODE> <name>" and middles "M<DCODE>/<CCODE> <name>"; the
        // prefixes keep rows of different tables from ever comparing equal.
        q.exec(QStringLiteral("SELECT DCODE, 名称 FROM 分類大 ORDER BY DCODE"));
        while (q.next()) rows << QStringLiteral("L%1 %2").arg(q.value(0).toInt()).arg(q.value(1).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, 名称 FROM 分類中 ORDER BY DCODE, CCODE"));
        while (q.next())
            rows << QStringLiteral("M%1/%2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 種別, 形状寸法, 数量書式, 単価 FROM 分類小 "
                              "ORDER BY DCODE, CCODE, SCODE"));
        while (q.next()) {
            QStringList r;
            // Every column goes through toString, so the price shows its stored integer: 1580 yen
            // reads back as 15800000, as editsComeInExactly checks.
            for (int i = 0; i < 8; ++i) r << q.value(i).toString();
            rows << u'S' + r.join(u'|');
        }
        return rows;
    }

    static QString item(TestDataDir &d, int dcode, int ccode, int scode)
    {
        // The '|' after the item code keeps code 2 from also matching 20 or 21, so only the exact
        // key is found; a key that is absent yields an empty string.
        const QString prefix = QStringLiteral("S%1|%2|%3|").arg(dcode).arg(ccode).arg(scode);
        for (const QString &r : contents(d))
            if (r.startsWith(prefix)) return r;
        return {};
    }

    static QByteArray encoded(const QString &text, TextEncoding encoding)
    {
        QByteArray bytes;
        // A character with no Shift_JIS form ends the whole run at once rather than handing
        // mangled bytes to the planner.
        if (!EncodeText(text, encoding, bytes)) qFatal("text has no Shift_JIS form");
        return bytes;
    }

    // The heading goes through CsvLine, so it is quoted by the same rules as the data fields.
    static QString heading() { return CsvLine(PriceListHeadings()); }

    // The list as written, its lines without the empty cells at their ends (the columns after the
    // price are empty for the delivered items), as a spreadsheet program saves them: the edits
    // below then read as they would be typed.
    static QString writtenList(TestDataDir &d)
    {
        // Strips every run of commas just before a line end, so "…,m,1200,,,\r\n" becomes
        // "…,m,1200\r\n"; the replacements in allOrNothing and
        // aMasterChangedSinceReadingIsNotOverwritten search for that shortened form.
        static const QRegularExpression trailing(QStringLiteral(",+\r\n"));
        return PriceListText(d.store()).replace(trailing, QStringLiteral("\r\n"));
    }

    // A CSV of the heading, a first line that is fine (line 2), and `rows` from line 3 on.
    static QByteArray withHeading(const QStringList &rows)
    {
        QString text = heading() + QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,1,ポリエチレン管 φ13,水道用ポリエチレン管,φ13,m,1200,,,\r\n");
        for (const QString &r : rows) text += r + QStringLiteral("\r\n");
        // Returned as UTF-8 without a BOM, a form the detector must still recognise, as
        // bothEncodingsAreDetected shows.
        return text.toUtf8();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void csvFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        // A value is quoted only for a comma, a double quote (which is also doubled), a line break
        // or a blank at its end; a full-width blank inside it stays unquoted.
        QTest::newRow("plain") << QStringLiteral("ポリエチレン管 φ13") << QStringLiteral("ポリエチレン管 φ13");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("comma") << QStringLiteral("100,200") << QStringLiteral("\"100,200\"");
        QTest::newRow("quote") << QStringLiteral("3\"管") << QStringLiteral("\"3\"\"管\"");
        QTest::newRow("line break") << QStringLiteral("上\n下") << QStringLiteral("\"上\n下\"");
        QTest::newRow("blank at the end") << QStringLiteral("φ13 ") << QStringLiteral("\"φ13 \"");
        QTest::newRow("full-width blank inside") << QStringLiteral("小　口") << QStringLiteral("小　口");
    }
    void csvFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
        // What is written reads back as it was.
        const std::vector<CsvRecord> back = ParseCsv(CsvLine({value, QStringLiteral("x")}));
        QCOMPARE(back.size(), size_t(1));
        QCOMPARE(back[0].fields, (QStringList{value, QStringLiteral("x")}));
    }

    void recordsAndTheirLines()
    {
        // CR LF, LF alone, a quoted line break, a doubled quote, empty fields, no final break.
        const QString text = QStringLiteral("a,b\r\n\"1\r\n2\",\"x\"\"y\"\n,,\r\nlast,\"open");
        const std::vector<CsvRecord> r = ParseCsv(text);
        QCOMPARE(r.size(), size_t(4));
        QCOMPARE(r[0].line, 1);
        QCOMPARE(r[1].fields, (QStringList{QStringLiteral("1\r\n2"), QStringLiteral("x\"y")}));
        QCOMPARE(r[1].line, 2);
        QCOMPARE(r[2].fields, (QStringList{QString(), QString(), QString()}));
        QCOMPARE(r[2].line, 4);
        QCOMPARE(r[3].line, 5);
        // An open quote at the end of the text is not thrown; the record comes back flagged
        // unterminated, and the "unclosed quote" refusal case shows the planner refusing such a
        // line.
        QVERIFY(!r[2].unterminated);
        QVERIFY(r[3].unterminated);
    }

    void bothEncodingsAreDetected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextEncoding>("encoding");
        // ①, ㈱, ～ and 髙 are where plain Shift_JIS and CP932 part.
        const QString text = QStringLiteral("名称,①㈱～髙\r\n");
        // The Shift_JIS bytes come from a CP932 encoder, because plain Shift_JIS has no form for
        // these four characters; the detector must still report ShiftJis.
        QStringEncoder sjis("CP932");
        QTest::newRow("Shift_JIS") << QByteArray(sjis.encode(text)) << TextEncoding::ShiftJis;
        // The UTF rows are UTF-8 with a BOM, UTF-8 without one, and UTF-16LE with its BOM, and
        // every one must decode to the same text.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << TextEncoding::Utf8;
        QTest::newRow("UTF-8 as LibreOffice saves it") << text.toUtf8() << TextEncoding::Utf8;
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 as Excel's Unicode text") << QByteArray(utf16.encode(text)) << TextEncoding::Utf16;
    }
    void bothEncodingsAreDetected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextEncoding, encoding);
        QString text;
        TextEncoding found;
        QVERIFY(DecodeText(bytes, text, found));
        QCOMPARE(found, encoding);
        QCOMPARE(text, QStringLiteral("名称,①㈱～髙\r\n"));
        // The first word of each data tag is the name EncodingName must return: "Shift_JIS",
        // "UTF-8" or "UTF-16".
        QCOMPARE(EncodingName(found), QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0));
    }

    void deliveredMasterRoundTrips_data()
    {
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("Shift_JIS") << TextEncoding::ShiftJis;
        QTest::newRow("UTF-8") << TextEncoding::Utf8;
    }
    void deliveredMasterRoundTrips()
    {
        QFETCH(TextEncoding, encoding);
        TestDataDir d;
        // A class with nothing under it yet goes out and comes back as well.
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (20, '空の大分類')"));
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 20, '空の中分類')"));
        const QStringList before = contents(d);

        const QString file = d.path() + QStringLiteral("/単価表.csv");
        const int written = WritePriceList(d.store(), file, encoding);
        // The return value counts item rows only, one for each 分類小 row.
        QCOMPARE(written, TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM 分類小")).toInt());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Only the UTF-8 list starts with a BOM.
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), encoding == TextEncoding::Utf8);

        // Reads from the file and must find the same encoding the list was written in.
        const PriceImportPlan plan = PlanPriceImportFile(d.store(), file);
        QCOMPARE(plan.encoding, encoding);
        QVERIFY(!plan.hasChanges());
        QVERIFY(plan.refused.empty());
        // Every item row plus the two rows of the empty classes counts as unchanged, which gives
        // written + 2; the heading line is not counted.
        QCOMPARE(plan.unchangedRows, written + 2);
        // Applying a plan with no changes must leave every row as it was, the two empty classes
        // included.
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(contents(d), before);
    }

    void editsComeInExactly()
    {
        TestDataDir d;
        const QStringList before = contents(d);
        // The edits are made on the text as written, with its empty composition cells, so the
        // lines matched below end in ",,,,\r\n".
        QString text = PriceListText(d.store());
        // In a spreadsheet: a price, an item's name and a middle class's name changed, and rows
        // added at the end, with codes and without.
        auto replaceLine = [&](const QString &from, const QString &to) {
            // Fails at once when the written line has another form than expected, rather than
            // letting replace quietly do nothing.
            QVERIFY2(text.contains(from), qPrintable(from));
            text.replace(from, to);
        };
        replaceLine(QStringLiteral("2,ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,1450,,,,\r\n"),
                    QStringLiteral("2,ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,\"1,580\",,,,\r\n"));
        replaceLine(QStringLiteral(",2,耐衝撃性塩ビ管ＨＩＶＰ,1,ＨＩＶＰ管 φ13,耐衝撃性硬質塩ビ管,φ13,m,900,,,,\r\n"),
                    QStringLiteral(",2,耐衝撃性塩ビ管ＨＩＶＰ,1,ＨＩＶＰ管φ13（青）,耐衝撃性硬質塩ビ管,φ13,m,900,,,,\r\n"));
        // Renames the middle class on every row that carries it; if the rows disagreed, the line
        // would be refused, as the "a class named two ways" case shows.
        text.replace(QStringLiteral("給水管・継手,2,耐衝撃性塩ビ管ＨＩＶＰ,"), QStringLiteral("給水管・継手,2,ＨＩＶＰ管,"));
        // This row asks for SCODE 40 itself, so that code is taken from the file and not
        // allocated.
        text += QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,40,ポリエチレン管 φ75,水道用ポリエチレン管,φ75,m,5200\r\n");
        // With all codes empty, the large and middle classes are found by their names, and the
        // item gets the next code after the 40 the previous row took, which is 41.
        text += QStringLiteral(",給水管・継手,,水道用ポリエチレン管,,ポリエチレン管 φ100,水道用ポリエチレン管,φ100,m,7800.5\r\n");
        // A large class name that is not in the master makes a new large class, a new middle class
        // and a new item in one row.
        text += QStringLiteral(",新設備,,新しい中分類,,新品,新品の名,,式,0\r\n");
        // A middle class with the item columns empty is made without any item under it.
        text += QStringLiteral(",新設備,,品物のない中分類,,,,,,\r\n");
        // The count of line ends equals the number of lines, heading included, so the last line is
        // number `lines` and the new item just before it is on line lines - 1.
        const int lines = int(text.count(QStringLiteral("\r\n")));

        const PriceImportPlan plan = PlanPriceImport(d.store(), encoded(text, TextEncoding::ShiftJis));
        QVERIFY(plan.refused.empty());
        // Only two items change: the price of 1-1-2 and the name of HIVP φ13. The middle's rename
        // goes to renamedMiddles, not to item changes.
        QCOMPARE(plan.changedItems.size(), size_t(2));
        // The quoted "1,580" is read with its thousands separator as 1580 yen.
        QCOMPARE(plan.changedItems[0].item.単価, Currency::fromYen(1580));
        QCOMPARE(plan.changedItems[0].old->単価, Currency::fromYen(1450));
        QVERIFY(plan.changedItems[0].priceChanged() && !plan.changedItems[0].textsChanged());
        QCOMPARE(plan.changedItems[1].item.名称, QStringLiteral("ＨＩＶＰ管φ13（青）"));
        QVERIFY(plan.changedItems[1].textsChanged() && !plan.changedItems[1].priceChanged());
        QCOMPARE(plan.renamedMiddles.size(), size_t(1));
        QCOMPARE(plan.renamedMiddles[0].oldName, QStringLiteral("耐衝撃性塩ビ管ＨＩＶＰ"));
        QCOMPARE(plan.renamedMajors.size(), size_t(0));
        QCOMPARE(plan.newMajors.size(), size_t(1));
        QCOMPARE(plan.newMajors[0].dcode, qint16(10));  // after the delivered 1 to 9
        // codeAllocated marks codes the planner chose, as opposed to codes taken from the file,
        // like the 40 checked on newItems[0] below.
        QVERIFY(plan.newMajors[0].codeAllocated);
        QCOMPARE(plan.newMiddles.size(), size_t(2));
        QCOMPARE(plan.newItems.size(), size_t(3));
        QCOMPARE(plan.newItems[0].item.SCODE, qint16(40));
        QVERIFY(!plan.newItems[0].codeAllocated);
        QCOMPARE(plan.newItems[1].item.SCODE, qint16(41));  // after the 40 the file asked for
        // The raw currency value carries four decimal places, so 7800.5 yen is 78005000.
        QCOMPARE(plan.newItems[1].item.単価, Currency::fromRaw(78005000));
        QCOMPARE(plan.newItems[2].line, lines - 1);

        ApplyPriceImport(d.store(), plan);
        const QStringList after = contents(d);
        QCOMPARE(item(d, 1, 1, 2), QStringLiteral("S1|1|2|ポリエチレン管 φ20|水道用ポリエチレン管|φ20|m|15800000"));
        QVERIFY(after.contains(QStringLiteral("M1/2 ＨＩＶＰ管")));
        QVERIFY(after.contains(QStringLiteral("L10 新設備")));
        QVERIFY(after.contains(QStringLiteral("M10/1 新しい中分類")));
        QVERIFY(after.contains(QStringLiteral("M10/2 品物のない中分類")));
        // The new item lands at 10-1-1: the large code 10 is allocated, and middle 1 and item 1
        // are the first codes under new parents. The empty shape stays empty.
        QCOMPARE(item(d, 10, 1, 1), QStringLiteral("S10|1|1|新品|新品の名||式|0"));
        // Nothing else moved: every row before is still there, changed only where edited.
        QCOMPARE(after.size(), before.size() + 6);
        // Exactly three old rows differ: item 1-1-2's price, item 1-2-1's name and middle 1-2's
        // name. The six added rows are large 10, middles 10-1 and 10-2, and items 1-1-40, 1-1-41
        // and 10-1-1.
        int differing = 0;
        for (const QString &row : before) differing += after.contains(row) ? 0 : 1;
        QCOMPARE(differing, 3);

        // Out again, the list is what was read in, so reading it once more changes nothing.
        const PriceImportPlan again = PlanPriceImport(d.store(), encoded(PriceListText(d.store()), TextEncoding::Utf8));
        QVERIFY(!again.hasChanges());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("rows");  // from line 3
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QString ok = QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,");
        QTest::newRow("price not a number") << QStringList{ok + QStringLiteral("2,管,管,φ20,m,千円")} << 3
                                             << QStringLiteral("単価「千円」が数ではありません");
        // Five decimals are more than the four places the price is stored with, so the value is
        // refused as not a number.
        QTest::newRow("price with five decimals") << QStringList{ok + QStringLiteral("2,管,管,φ20,m,1.23456")} << 3
                                                   << QStringLiteral("が数ではありません");
        // Nine digits before the point are over the limit of eight.
        QTest::newRow("price over 8 digits") << QStringList{ok + QStringLiteral("2,管,管,φ20,m,123456789")} << 3
                                              << QStringLiteral("8桁を超えています");
        // Eight digits are not too many; with the point they are more than the editor's box holds.
        QTest::newRow("8 digits and a point")
            << QStringList{ok + QStringLiteral("2,管,管,φ20,m,\"1,234.5678\"")} << 3
            << QStringLiteral("単価「1,234.5678」は小数点を含めて9文字になり、材料の編集の単価の欄（8文字）に入りません");
        // Here the digits alone, nine of them, are over the limit, and that is the reason given
        // rather than the length with the point.
        QTest::newRow("9 digits and a point") << QStringList{ok + QStringLiteral("2,管,管,φ20,m,12345.6789")} << 3
                                               << QStringLiteral("単価「12345.6789」が8桁を超えています");
        // Name lengths count Shift_JIS bytes, two for each full-width character, so fifteen
        // full-width characters make the 30 bytes in the reason.
        QTest::newRow("large name over 24 bytes")
            << QStringList{QStringLiteral("1,給水管・継手給水管・継手給水管,1,水道用ポリエチレン管,2,管,管,φ20,m,1")} << 3
            << QStringLiteral("大分類名称が24バイトを超えています（30バイト）");
        QTest::newRow("middle name over 24 bytes")
            << QStringList{QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管水道用ポリ,2,管,管,φ20,m,1")} << 3
            << QStringLiteral("中分類名称が24バイトを超えています");
        // Seven full-width characters (14 bytes), two blanks, φ (2), "20" and "ABCDEFG" add up to
        // 27 bytes.
        QTest::newRow("small name over 24 bytes")
            << QStringList{ok + QStringLiteral("2,ポリエチレン管 φ20 ABCDEFG,管,φ20,m,1")} << 3
            << QStringLiteral("小分類名称が24バイトを超えています（27バイト）");
        QTest::newRow("item name over 24 bytes")
            << QStringList{ok + QStringLiteral("2,管,水道用ポリエチレン管ですよ,φ20,m,1")} << 3
            << QStringLiteral("種別が24バイトを超えています");
        // φ and × take two bytes each and digits one: 2+3+2+2+3+2+2+2 = 18.
        QTest::newRow("shape over 15 bytes") << QStringList{ok + QStringLiteral("2,管,管,φ100×φ100×φ10,m,1")} << 3
                                              << QStringLiteral("形状寸法が15バイトを超えています（18バイト）");
        QTest::newRow("unit over 4 bytes") << QStringList{ok + QStringLiteral("2,管,管,φ20,ヶ所分,1")} << 3
                                            << QStringLiteral("数量書式が4バイトを超えています（6バイト）");
        QTest::newRow("half-width kana unit of 4 bytes passes, a fifth does not")
            << QStringList{ok + QStringLiteral("2,管,管,φ20,ｹｰｽ,1"), ok + QStringLiteral("3,管,管,φ20,ｹｰｽｽｽ,1")} << 4
            << QStringLiteral("数量書式が4バイトを超えています（5バイト）");
        // Codes must lie in 1 to 32767. Zero, 32768 and negative values are refused with the range
        // in the reason, and a non-digit is refused as not a number.
        QTest::newRow("large code 0") << QStringList{QStringLiteral("0,給水管・継手,1,水道用ポリエチレン管,2,管,管,φ20,m,1")}
                                       << 3 << QStringLiteral("大分類コード「0」が範囲（1～32767）の外です");
        QTest::newRow("middle code beyond 32767")
            << QStringList{QStringLiteral("1,給水管・継手,32768,水道用ポリエチレン管,2,管,管,φ20,m,1")} << 3
            << QStringLiteral("中分類コード「32768」が範囲");
        QTest::newRow("small code negative") << QStringList{ok + QStringLiteral("-2,管,管,φ20,m,1")} << 3
                                              << QStringLiteral("小分類コード「-2」が範囲");
        QTest::newRow("small code not a number") << QStringList{ok + QStringLiteral("二,管,管,φ20,m,1")} << 3
                                                  << QStringLiteral("小分類コード「二」が数ではありません");
        // A row names its parent class by code or by name; when both are empty the row cannot be
        // placed, even a row that holds a middle class alone.
        QTest::newRow("middle class without its large class")
            << QStringList{QStringLiteral(",,1,水道用ポリエチレン管,2,管,管,φ20,m,1")} << 3
            << QStringLiteral("中分類に大分類（コードか名称）がありません");
        QTest::newRow("middle class only, without its large class")
            << QStringList{QStringLiteral(",,,新しい中分類,,,,,,")} << 3 << QStringLiteral("中分類に大分類");
        QTest::newRow("item without its middle class") << QStringList{QStringLiteral("1,給水管・継手,,,2,管,管,φ20,m,1")} << 3
                                                        << QStringLiteral("小分類に中分類（コードか名称）がありません");
        // An unknown large code can make a new class only when the row also gives that class a
        // name.
        QTest::newRow("new large code without a name") << QStringList{QStringLiteral("30,,1,中,1,管,管,φ20,m,1")} << 3
                                                        << QStringLiteral("大分類コード30がマスタになく");
        QTest::newRow("no small class name") << QStringList{ok + QStringLiteral("2,,管,φ20,m,1")} << 3
                                              << QStringLiteral("小分類名称がありません");
        QTest::newRow("no item name") << QStringList{ok + QStringLiteral("2,管,,φ20,m,1")} << 3 << QStringLiteral("種別がありません");
        QTest::newRow("no unit") << QStringList{ok + QStringLiteral("2,管,管,φ20,,1")} << 3 << QStringLiteral("数量書式がありません");
        QTest::newRow("no price") << QStringList{ok + QStringLiteral("2,管,管,φ20,m,")} << 3 << QStringLiteral("単価がありません");
        // A quoted line break is read into the field and then refused in a name.
        QTest::newRow("line break in a name") << QStringList{ok + QStringLiteral("2,\"管\n二行\",管,φ20,m,1")} << 3
                                               << QStringLiteral("小分類名称に改行があります");
        QTest::newRow("line after a quoted line break")
            << QStringList{ok + QStringLiteral("3,\"ポリエチレン管 φ25\",\"水道用\r\nポリエチレン管\",φ25,m,1"),
                           ok + QStringLiteral("2,管,管,φ20,m,x")}
            << 5 << QStringLiteral("単価「x」が数ではありません");
        QTest::newRow("the same item twice") << QStringList{ok + QStringLiteral("1,ポリエチレン管 φ13,水道用ポリエチレン管,φ13,m,1300")}
                                              << 3 << QStringLiteral("同じ小分類が2行目にもあります");
        // A class must have the same name on every line that uses its code; the reason quotes both
        // names and the line where the first one appeared.
        QTest::newRow("a class named two ways")
            << QStringList{QStringLiteral("1,給水管,1,水道用ポリエチレン管,2,管,管,φ20,m,1")} << 3
            << QStringLiteral("大分類名称「給水管」が2行目の「給水管・継手」と違います");
        // The quote opened in the item name runs to the end of the text, which leaves an
        // unterminated record.
        QTest::newRow("unclosed quote") << QStringList{ok + QStringLiteral("2,\"管,管,φ20,m,1")} << 3
                                         << QStringLiteral("引用符");
    }
    void refusals()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, line);
        QFETCH(QString, reason);
        TestDataDir d;
        const QStringList before = contents(d);
        const PriceImportPlan plan = PlanPriceImport(d.store(), withHeading(rows));
        // The last refusal is the case's (a line with a quoted line break is refused itself).
        QVERIFY(!plan.refused.empty());
        QCOMPARE(plan.refused.back().line, line);
        QVERIFY2(plan.refused.back().reason.contains(reason), qPrintable(plan.refused.back().reason));
        // A refused line adds and changes nothing; the good line 2 still counts.
        QVERIFY(plan.unchangedRows >= 1);
        QVERIFY(plan.newMajors.empty() && plan.newMiddles.empty());
        ApplyPriceImport(d.store(), plan);
        if (plan.changedItems.empty() && plan.newItems.empty()) QCOMPARE(contents(d), before);
    }

    void aRefusedLineLeavesNoClassBehind()
    {
        // The new large and middle class of a refused line are not made; a later good line that
        // names them makes them once.
        TestDataDir d;
        const PriceImportPlan plan = PlanPriceImport(
            d.store(), withHeading({QStringLiteral(",新設備,,新しい中分類,,新品,新品,,式,だめ"),
                                    QStringLiteral(",新設備,,新しい中分類,,新品,新品,,式,100")}));
        QCOMPARE(plan.refused.size(), size_t(1));
        QCOMPARE(plan.newMajors.size(), size_t(1));
        QCOMPARE(plan.newMajors[0].line, 4);
        QCOMPARE(plan.newMiddles.size(), size_t(1));
        QCOMPARE(plan.newItems.size(), size_t(1));
    }

    void theFileAsAWhole()
    {
        TestDataDir d;
        // Neither encoding: bytes that are invalid as UTF-8 and as Shift_JIS.
        QVERIFY_THROWS_EXCEPTION(PriceListError, PlanPriceImport(d.store(), QByteArray("\x81\x20\xFF\xFE\x85")));
        // Another CSV without the heading line.
        try {
            PlanPriceImport(d.store(), QByteArray("1,2,3\r\n"));
            QFAIL("no heading accepted");
        } catch (const PriceListError &e) {
            // The error names the first expected heading, 大分類コード.
            QVERIFY(e.detail().contains(QStringLiteral("大分類コード")));
        }
        // Columns in another order, and one more beside them, are fine (a list of before the
        // composition columns).
        QStringList columns = PriceListHeadings().mid(0, 10);
        columns.move(9, 0);
        columns << QStringLiteral("備考");
        const QString text = CsvLine(columns) + QStringLiteral("1580,1,給水管・継手,1,水道用ポリエチレン管,2,ポリエチレン管 φ20,"
                                                               "水道用ポリエチレン管,φ20,m,仕入先A\r\n");
        const PriceImportPlan plan = PlanPriceImport(d.store(), text.toUtf8());
        QCOMPARE(plan.changedItems.size(), size_t(1));
        // The price 1580 reached item 1-1-2 through the moved column, so the columns were matched
        // by their headings and not by their positions.
        QCOMPARE(plan.changedItems[0].item.単価, Currency::fromYen(1580));
    }

    void textWithoutShiftJisForm()
    {
        TestDataDir d;
        // 𠮷 has no form in Shift_JIS or CP932, so writing this item in Shift_JIS must fail.
        TestDataDir::exec(db(d), QStringLiteral("UPDATE 分類小 SET 名称 = '𠮷野家' WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 1"));
        const QString file = d.path() + QStringLiteral("/単価表.csv");
        try {
            WritePriceList(d.store(), file, TextEncoding::ShiftJis);
            QFAIL("written although a character has no Shift_JIS form");
        } catch (const PriceListError &e) {
            // The reason names the item by its codes and its name, and gives the single character
            // that cannot be written.
            QVERIFY2(e.detail().startsWith(QStringLiteral("小分類 1-1-1「𠮷野家」の「𠮷」はShift_JISで書けない文字です")),
                     qPrintable(e.detail()));
        }
        // The failed write leaves no file behind, not even a partial one.
        QVERIFY(!QFile::exists(file));
        // The same master writes without trouble in UTF-8 and reads back unchanged.
        WritePriceList(d.store(), file, TextEncoding::Utf8);
        QVERIFY(!PlanPriceImportFile(d.store(), file).hasChanges());
    }

    // The composition travels in three columns after the price; a list without them still reads
    // and leaves the master's compositions alone.
    void compositionRoundTrip()
    {
        TestDataDir d;
        // Item 1-1-2 gets a composition (a material price, a 歩掛 of 20 and a trade), which
        // Sho_Toroku stores before the list is written.
        std::optional<MinorClass> item = ReadMinorClass(d.store(), 1, 1, 2);
        QVERIFY(item);
        item->構成 = true;
        item->材料単価 = Currency::fromYen(420);
        item->歩掛 = 20;
        item->職種 = QStringLiteral("配管工");
        Sho_Toroku(d.store(), *item);
        QString text = PriceListText(d.store());
        // A 歩掛 of 20 is written as 0.02, so the stored value is in thousandths; later on, 0.025
        // reads back as 25.
        const QString line = QStringLiteral("2,ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,1450,420,0.02,配管工,\r\n");
        QVERIFY2(text.contains(line), qPrintable(text.left(400)));
        PriceImportPlan same = PlanPriceImport(d.store(), text.toUtf8());
        QVERIFY(!same.hasChanges());
        QVERIFY(same.refused.empty());

        // An older list: no composition columns at all.
        QStringList old;
        // Keeps the first ten fields of each line, the columns up to the price, which makes a list
        // from before the composition columns.
        for (const QString &l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            old << l.section(u',', 0, 9);
        for (QString &l : old)
            if (l.contains(QStringLiteral(",ポリエチレン管 φ20,"))) l.replace(QStringLiteral(",1450"), QStringLiteral(",1500"));
        PriceImportPlan older = PlanPriceImport(d.store(), old.join(QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(older.changedItems.size(), size_t(1));
        // Missing composition columns count as no change to the composition, so 構成 and 歩掛 survive
        // the apply below.
        QVERIFY(!older.changedItems[0].compositionChanged());
        ApplyPriceImport(d.store(), older);
        item = ReadMinorClass(d.store(), 1, 1, 2);
        QCOMPARE(item->単価, Currency::fromYen(1500));
        QVERIFY(item->構成);
        QCOMPARE(item->歩掛, 20);

        // A changed composition, a trade not in the table, a 歩掛 of four places.
        text = PriceListText(d.store());
        // Three edits: 1-1-2's composition changes to a trade the table has, the φ25 item gets a
        // trade the table lacks, and the φ30 item gets a 歩掛 with four places, one more than
        // thousandths can hold.
        text.replace(QStringLiteral("1500,420,0.02,配管工"), QStringLiteral("1500,500,0.025,普通作業員"));
        text.replace(QStringLiteral("φ25,m,1800,,,"), QStringLiteral("φ25,m,1800,100,0.01,溶接工"));
        text.replace(QStringLiteral("φ30,m,2300,,,"), QStringLiteral("φ30,m,2300,100,0.0125,配管工"));
        PriceImportPlan changed = PlanPriceImport(d.store(), text.toUtf8());
        QCOMPARE(changed.changedItems.size(), size_t(1));
        QVERIFY(changed.changedItems[0].compositionChanged());
        // The two bad rows are refused, while 1-1-2's change still goes through.
        QCOMPARE(changed.refused.size(), size_t(2));
        QVERIFY(changed.refused[0].reason.contains(QStringLiteral("職種「溶接工」")));
        QVERIFY(changed.refused[1].reason.contains(QStringLiteral("歩掛")));
        ApplyPriceImport(d.store(), changed);
        item = ReadMinorClass(d.store(), 1, 1, 2);
        QCOMPARE(item->材料単価, Currency::fromYen(500));
        QCOMPARE(item->歩掛, 25);
        QCOMPARE(item->職種, QStringLiteral("普通作業員"));
        QCOMPARE(item->労務単価, Currency::fromYen(19900));
    }

    void allOrNothing()
    {
        TestDataDir d;
        QString text = writtenList(d);
        // Changes the price of the item written as "φ13,m,1200", so the plan holds a change as
        // well as the 30 additions.
        text.replace(QStringLiteral("φ13,m,1200\r\n"), QStringLiteral("φ13,m,1300\r\n"));
        for (int i = 1; i <= 30; ++i)
            text += QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,,追加%1,追加,,m,%1\r\n").arg(i);
        const PriceImportPlan plan = PlanPriceImport(d.store(), text.toUtf8());
        QCOMPARE(plan.newItems.size(), size_t(30));
        QVERIFY(!plan.changedItems.empty());
        const QStringList before = contents(d);

        // The engine fails on the fifteenth insert, after fourteen went in.
        TestDataDir::failOn(db(d), QStringLiteral("fail_halfway"), QStringLiteral("BEFORE INSERT ON 分類小"),
                            QStringLiteral("NEW.名称 = '追加15'"), QStringLiteral("injected failure"));
        try {
            ApplyPriceImport(d.store(), plan);
            QFAIL("applied in spite of the failure");
        } catch (const StoreError &e) {
            QVERIFY(e.technical().contains(QStringLiteral("injected failure")));
        }
        // Everything is undone, the price change and the fourteen inserts alike, so the whole plan
        // went in as one transaction.
        QCOMPARE(contents(d), before);

        // The same plan, kept from before the failure, applies in full once the trigger is gone,
        // because the master is again as it was when the plan was made.
        TestDataDir::stopFailing(db(d), QStringLiteral("fail_halfway"), QStringLiteral("BEFORE INSERT ON 分類小"));
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(contents(d).size(), before.size() + 30);
    }

    void aMasterChangedSinceReadingIsNotOverwritten()
    {
        TestDataDir d;
        QString text = writtenList(d);
        text.replace(QStringLiteral("φ13,m,1200\r\n"), QStringLiteral("φ13,m,1300\r\n"));
        const PriceImportPlan plan = PlanPriceImport(d.store(), text.toUtf8());
        // The master changes between planning and applying, on item 1-1-2, which the plan does not
        // touch; the apply must still throw StoreError and write nothing.
        UpdateMinorClassPrice(d.store(), 1, 1, 2, Currency::fromYen(9999));
        const QStringList before = contents(d);
        QVERIFY_THROWS_EXCEPTION(StoreError, ApplyPriceImport(d.store(), plan));
        QCOMPARE(contents(d), before);
    }

    void nothingIsDeleted()
    {
        TestDataDir d;
        const int items = TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM 分類小")).toInt();
        // The file lists only two items. The master rows it leaves out stay, and nothing is
        // deleted.
        const PriceImportPlan plan = PlanPriceImport(
            d.store(), withHeading({QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,2,ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,1500")}));
        QCOMPARE(plan.changedItems.size(), size_t(1));
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM 分類小")).toInt(), items);
        // The nine large classes remain, the delivered 1 to 9.
        QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM 分類大")).toInt(), 9);
    }

    // Texts a spreadsheet would run as formulas go out behind an apostrophe and come back exactly.
    static QStringList formulaTexts()
    {
        return {QStringLiteral("=1+1"), QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("+81"),
                QStringLiteral("-5"), QStringLiteral("@SUM(A1)"), QStringLiteral("\t継手"),
                QStringLiteral("'=1+1"), QStringLiteral("'継手"), QStringLiteral("継手=1"), QStringLiteral("Ｌ－１")};
    }
    // Each text as the name (and kind) of one item of the delivered master, the first ten in code order.
    static void putFormulaTexts(TestDataDir &d)
    {
        const QStringList texts = formulaTexts();
        QSqlQuery keys(db(d));
        QVERIFY(keys.exec(QStringLiteral("SELECT DCODE, CCODE, SCODE FROM 分類小 ORDER BY DCODE, CCODE, SCODE")));
        for (int n = 0; n < texts.size(); ++n) {
            // Needs at least ten items in the delivered master; each text goes to the next item in
            // key order.
            QVERIFY(keys.next());
            QSqlQuery q(db(d));
            q.prepare(QStringLiteral("UPDATE 分類小 SET 名称 = ?, 種別 = ? WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"));
            for (const QVariant &v : {QVariant(texts[n]), QVariant(texts[n]), keys.value(0), keys.value(1), keys.value(2)})
                q.addBindValue(v);
            QVERIFY(q.exec());
            // Each update must hit exactly one row, so every one of the ten texts is sure to be
            // stored.
            QCOMPARE(q.numRowsAffected(), 1);
        }
    }

    void formulaLikeTextsStayTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");  // as written, in the CSV
        const QStringList texts = formulaTexts();
        // A text that starts with =, +, -, @, a tab or an apostrophe gets one more apostrophe in
        // front. "継手=1" and the full-width "Ｌ－１" start with none of these and are written
        // unchanged.
        const QStringList written{QStringLiteral("'=1+1"), QStringLiteral("'=cmd|' /C calc'!A0"), QStringLiteral("'+81"),
                                  QStringLiteral("'-5"), QStringLiteral("'@SUM(A1)"), QStringLiteral("'\t継手"),
                                  QStringLiteral("''=1+1"), QStringLiteral("''継手"), QStringLiteral("継手=1"),
                                  QStringLiteral("Ｌ－１")};
        // The written form also serves as the row's data tag.
        for (int i = 0; i < texts.size(); ++i) QTest::newRow(qPrintable(written[i])) << texts[i] << written[i];
    }
    void formulaLikeTextsStayTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        for (const TextEncoding encoding : {TextEncoding::ShiftJis, TextEncoding::Utf8}) {
            TestDataDir d;
            QSqlQuery q(db(d));
            // Item 1-1-1 comes first in code order, so its row is record 1, right after the
            // heading.
            q.prepare(QStringLiteral("UPDATE 分類小 SET 名称 = ?, 種別 = ? WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 1"));
            q.addBindValue(text);
            q.addBindValue(text);
            QVERIFY(q.exec());
            const QStringList before = contents(d);
            const QString file = d.path() + QStringLiteral("/単価表.csv");
            WritePriceList(d.store(), file, encoding);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QString written;
            TextEncoding found;
            QVERIFY(DecodeText(f.readAll(), written, found));
            const std::vector<CsvRecord> records = ParseCsv(written);
            QVERIFY(records.size() > 2);
            // Fields 5 and 6 are the sixth and seventh columns, 小分類名称 and 種別.
            QCOMPARE(records[1].fields.value(5), field);
            QCOMPARE(records[1].fields.value(6), field);
            const PriceImportPlan plan = PlanPriceImportFile(d.store(), file);
            // Reading strips exactly the one apostrophe that was added, so "''継手" comes back as
            // "'継手" and plans as unchanged, in both encodings.
            QVERIFY(!plan.hasChanges());
            QVERIFY(plan.refused.empty());
            QVERIFY(plan.warnings.empty());
            ApplyPriceImport(d.store(), plan);
            QCOMPARE(contents(d), before);
        }
    }

    // Through a spreadsheet and back: every text as it was, nothing proposed, nothing warned.
    void formulaLikeTextsSurviveLibreOffice()
    {
        // The test skips when no office program is available.
        SKIP_WITHOUT_OFFICE();
        TestDataDir d;
        putFormulaTexts(d);
        const QStringList before = contents(d);
        const QString dir = d.path() + QStringLiteral("/office");
        QDir().mkpath(dir + QStringLiteral("/out"));
        const QString csv = dir + QStringLiteral("/pricelist.csv");
        WritePriceList(d.store(), csv, TextEncoding::Utf8);
        // Opened as a user opens it (formulas evaluated, numbers recognised) and saved as CSV.
        static Office office;
        // The filter options give the comma and the double quote by their character codes, 44 and
        // 34, and 76 for UTF-8, as in the charset numbers of editedInLibreOffice_data.
        const QString failure = office.convert({csv}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                               dir + QStringLiteral("/out"),
                                               QStringLiteral("Text - txt - csv (StarCalc):44,34,76,1,,1041,false,false,false,false,false,-1,true"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The converted file keeps its base name in the out directory.
        const PriceImportPlan plan = PlanPriceImportFile(d.store(), dir + QStringLiteral("/out/pricelist.csv"));
        QVERIFY(plan.refused.empty());
        QVERIFY(plan.warnings.empty());
        QVERIFY(!plan.hasChanges());
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(contents(d), before);
    }

    // What a spreadsheet left where a formula ran is read as it stands, and pointed out.
    void spreadsheetLeftoversAreWarned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("warned");
        // Spreadsheet error displays and a bare leading '=' are warned about; a text behind an
        // apostrophe, or one with '#' only inside a name, is not.
        QTest::newRow("LibreOffice error") << QStringLiteral("Err:509") << true;
        QTest::newRow("#NAME?") << QStringLiteral("#NAME?") << true;
        QTest::newRow("#REF!") << QStringLiteral("#REF!") << true;
        QTest::newRow("#VALUE!") << QStringLiteral("#VALUE!") << true;
        QTest::newRow("a formula left as typed") << QStringLiteral("=A1*2") << true;
        QTest::newRow("kept behind an apostrophe") << QStringLiteral("'=A1*2") << false;
        QTest::newRow("a number sign in a name") << QStringLiteral("#1 継手") << false;
        QTest::newRow("a plain name") << QStringLiteral("継手") << false;
    }
    void spreadsheetLeftoversAreWarned()
    {
        QFETCH(QString, name);
        QFETCH(bool, warned);
        TestDataDir d;
        const PriceImportPlan plan =
            PlanPriceImport(d.store(), withHeading({QStringLiteral("1,給水管・継手,1,水道用ポリエチレン管,,%1,管,φ20,m,100").arg(name)}));
        QVERIFY(plan.refused.empty());
        QCOMPARE(plan.newItems.size(), size_t(1));
        // An apostrophe at the start is removed on reading, so "'=A1*2" becomes "=A1*2" without a
        // warning, while the same text typed without it is warned about.
        QCOMPARE(plan.newItems[0].item.名称, name.startsWith(u'\'') ? name.mid(1) : name);
        QCOMPARE(plan.warnings.size(), size_t(warned ? 1 : 0));
        if (warned) {
            QCOMPARE(plan.warnings[0].line, 3);
            QCOMPARE(plan.warnings[0].reason, QStringLiteral("小分類名称「%1」は表計算ソフトの数式か、そのエラーの表示のようです").arg(name));
        }
    }

    void editedInLibreOffice_data()
    {
        QTest::addColumn<int>("charset");  // LibreOffice's number of the encoding it saves in
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("saved as Shift_JIS") << 64 << TextEncoding::ShiftJis;
        QTest::newRow("saved as UTF-8") << 76 << TextEncoding::Utf8;
    }
    void editedInLibreOffice()
    {
        QFETCH(int, charset);
        QFETCH(TextEncoding, encoding);
        SKIP_WITHOUT_OFFICE();
        TestDataDir d;
        const QString dir = d.path() + QStringLiteral("/office");
        QDir().mkpath(dir + QStringLiteral("/out"));
        const QString csv = dir + QStringLiteral("/pricelist.csv");
        // The list always goes out in Shift_JIS, so the UTF-8 row also checks that the planner
        // detects the encoding Calc saved in.
        WritePriceList(d.store(), csv, TextEncoding::ShiftJis);

        // Opened in Calc as a user opens it (Shift_JIS, comma, quotes; numbers recognised).
        static Office office;
        // Converting to fods gives the sheet as flat XML, which the test then edits as plain text.
        QString failure = office.convert({csv}, QStringLiteral("fods"), dir,
                                         QStringLiteral("Text - txt - csv (StarCalc):44,34,64,1,,1041"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile fods(dir + QStringLiteral("/pricelist.fods"));
        QVERIFY(fods.open(QIODevice::ReadOnly));
        QString sheet = QString::fromUtf8(fods.readAll());
        fods.close();

        // Two cells edited in the sheet: the price of ポリエチレン管 φ20 (1450) and the name of
        // 甲形止水栓 φ13.
        const qsizetype row = sheet.indexOf(QStringLiteral("<text:p>ポリエチレン管 φ20</text:p>"));
        QVERIFY(row > 0);
        const qsizetype rowEnd = sheet.indexOf(QStringLiteral("</table:table-row>"), row);
        QString part = sheet.mid(row, rowEnd - row);
        QVERIFY(part.contains(QStringLiteral("office:value=\"1450\"")));
        // The price sits both in the numeric office:value and in the displayed text:p; both are
        // changed so the saved CSV shows 1575.
        part.replace(QStringLiteral("office:value=\"1450\""), QStringLiteral("office:value=\"1575\""));
        part.replace(QStringLiteral("<text:p>1450</text:p>"), QStringLiteral("<text:p>1575</text:p>"));
        sheet.replace(row, rowEnd - row, part);
        // The name cell must occur exactly once, so the replace below changes exactly one cell.
        QCOMPARE(sheet.count(QStringLiteral("<text:p>甲形止水栓 φ13</text:p>")), 1);
        sheet.replace(QStringLiteral("<text:p>甲形止水栓 φ13</text:p>"), QStringLiteral("<text:p>甲形止水栓 φ13（新型）</text:p>"));
        QVERIFY(fods.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fods.write(sheet.toUtf8());
        fods.close();

        // Saved back as CSV.
        failure = office.convert({fods.fileName()},
                                 QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,%1,1").arg(charset),
                                 dir + QStringLiteral("/out"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString saved = dir + QStringLiteral("/out/pricelist.csv");

        const PriceImportPlan plan = PlanPriceImportFile(d.store(), saved);
        // The plan reports the encoding the saved file was found in.
        QCOMPARE(plan.encoding, encoding);
        QVERIFY(plan.refused.empty());
        // Only the two edited cells may differ, so Calc's reading and saving of numbers and texts
        // must not have altered any other row.
        QVERIFY(plan.newItems.empty() && plan.newMajors.empty() && plan.newMiddles.empty());
        QVERIFY(plan.renamedMajors.empty() && plan.renamedMiddles.empty());
        QCOMPARE(plan.changedItems.size(), size_t(2));
        const ItemChange &price = plan.changedItems[0];
        QCOMPARE(price.item.SCODE, qint16(2));
        QCOMPARE(price.old->単価, Currency::fromYen(1450));
        QCOMPARE(price.item.単価, Currency::fromYen(1575));
        QVERIFY(!price.textsChanged());
        const ItemChange &name = plan.changedItems[1];
        QCOMPARE(name.item.名称, QStringLiteral("甲形止水栓 φ13（新型）"));
        QVERIFY(!name.priceChanged());
        // Only the name changed on that item; its kind and shape came back exactly as they were
        // written.
        QCOMPARE(name.item.種別, name.old->種別);
        QCOMPARE(name.item.形状寸法, name.old->形状寸法);
    }
};

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(PriceListTest)
#include "test_price_list.moc"
