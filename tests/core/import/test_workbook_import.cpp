/*
 * Checks the import that reads each marked property's workbook, sums the quantities per item code
 * into a tally, and turns the tally into at most 39 priced breakdown lines plus a report of what
 * could not be read or was left out. Each test builds a data directory with TestDataDir, replaces
 * its price master with fillMaster, and copies fixture workbooks in as properties 1, 2, ... with
 * markProperties. It then runs WorkbookImport and compares the lines, the outcome and the report
 * text from ImportOutcomeText. Some tests drive the tally directly through ClearTally, AddTally
 * and ConvertTally, or swap the reader through setWorkbookFactory. The rows reach the estimate
 * only through EstimateSession::importBreakdown, a separate call.
 */
#include "import/workbook_import.h"
#include "import/xls_workbook.h"
#include "shell/text_rules.h"
#include "estimate/estimate_session.h"
#include "store/store_error.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Lets ImportOutcome values travel through QTest data columns, which outcomeText_data needs.
Q_DECLARE_METATYPE(ImportOutcome)

namespace {

QString generated(const QString &name) { return QStringLiteral(IMPORT_WORKBOOKS "/") + name + QStringLiteral(".xls"); }

// A unit-price master (in place of the starter one) with an item for every code the fixtures
// use, each named after its code so that a breakdown line tells which code it came from.
void fillMaster(TestDataDir &d)
{
    // Emptying the table first means any code not inserted below is absent from the master, which
    // is how (9, 99, 99) of the missing_code fixture ends up unknown.
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小"));
    // The price column takes raw currency units of ten-thousandths of a yen, hence yen * 10000:
    // 1500 yen is stored as 15000000, the same scale at which Currency::fromRaw(25000) means 2.5.
    // The 種別 column gets 品d-c-s, which is what the expected breakdown lines carry as their 名称.
    auto item = [&](int dc, int cc, int sc, const QString &unit, qint64 yen, const QVariant &shape) {
        TestDataDir::exec(d.store().PriceMasterDb(),
                          QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {dc, cc, sc, QStringLiteral("小分類%1-%2-%3").arg(dc).arg(cc).arg(sc), unit, yen * 10000,
                           QStringLiteral("品%1-%2-%3").arg(dc).arg(cc).arg(sc), shape});
    };
    // Prices behind the worked sums below: 9-3-7 at 1500 yen, so 2 metres give 3000; 5-2-1 at
    // 25000 yen a piece; 9-4-1 at 333 yen, so 2.5 metres give 832.5.
    item(9, 3, 7, QStringLiteral("ｍ"), 1500, QStringLiteral("VP100"));
    item(9, 3, 8, QStringLiteral("ｍ"), 1800, QStringLiteral("VP150"));
    // A null shape, so the master also holds an item without a 形状寸法 value.
    item(9, 3, 9, QStringLiteral("ｍ"), 100, QVariant());
    item(9, 2, 4, QStringLiteral("ｍ"), 900, QStringLiteral("VU75"));
    item(9, 4, 1, QStringLiteral("ｍ"), 333, QStringLiteral("VU50"));
    item(5, 2, 1, QStringLiteral("箇所"), 25000, QStringLiteral("φ300"));
    item(1, 2, 3, QStringLiteral("個"), 700, QStringLiteral("曲"));
    // 45 codes under 7-1, more than the 39 breakdown rows can hold, for the many_codes fixture.
    for (int s = 1; s <= 45; ++s) item(7, 1, s, QStringLiteral("個"), 10, QVariant());
}

// Puts the fixtures into the data directory as the workbooks of properties 1, 2, ... and marks
// them; an empty name stands for a marked property without a workbook.
void markProperties(TestDataDir &d, const QStringList &fixtures)
{
    // Properties are numbered from 1: fixture i goes to BukkenList entry i + 1 and to the file
    // i+1.xls, so {"second", "", "second"} fills 1.xls and 3.xls and leaves property 2 marked but
    // with no file.
    for (int i = 0; i < fixtures.size(); ++i) {
        const int n = i + 1;
        BukkenEntry &e = d.properties.BukkenList[size_t(n)];
        e = {QString::number(n), QStringLiteral("物件%1").arg(n), 1};
        if (fixtures[i].isEmpty()) continue;
        // A name containing a slash is taken as a ready path, which is how the committed formulas
        // workbook is passed; any other name is looked up among the generated workbooks.
        const QString source = fixtures[i].contains(u'/') ? fixtures[i] : generated(fixtures[i]);
        const QString target = d.path() + QStringLiteral("/%1.xls").arg(n);
        // qFatal stops the test program at once, so no test runs against a half-filled directory.
        if (!QFile::copy(source, target)) qFatal("cannot copy %s", qPrintable(source));
    }
}

// "名称 数量" of the breakdown lines 1 to 39 that are not empty.
QStringList lines(const BreakdownRows &rows)
{
    QStringList out;
    // Row 0 and rows past 39 are never listed, and a row counts only when its 行番号 is nonzero. The
    // quantity is printed with CurrencyText, so a raw quantity of 165000 shows as 16.5.
    for (int k = 1; k <= 39; ++k) {
        const InputLine &l = rows[size_t(k)];
        if (l.行番号 == 0) continue;
        out << l.名称 + u' ' + CurrencyText(l.数量);
    }
    return out;
}

// Our reader, with the records of one sheet broken.
class BrokenSheet : public XlsWorkbook {
public:
    explicit BrokenSheet(const QString &sheet) : mSheet(sheet) {}
    // Picking the named sheet sets the flag and fails without reaching the base reader, so
    // failure() then reports SheetDamaged. Picking any other sheet clears the flag and goes to
    // XlsWorkbook as usual, which lets the sheets before the broken one read normally.
    bool selectSheet(const QString &name) override
    {
        mBroken = name == mSheet;
        return !mBroken && XlsWorkbook::selectSheet(name);
    }
    // Falls back to the base reader's own failure whenever the last pick was not the broken sheet.
    WorkbookFailure failure() const override { return mBroken ? WorkbookFailure::SheetDamaged : XlsWorkbook::failure(); }

private:
    // Name of the sheet that is made to fail, compared exactly.
    QString mSheet;
    // True only while the last selectSheet call named mSheet.
    bool mBroken = false;
};

} // namespace

// The import from the properties' workbooks into the breakdown, over small workbooks that
// each show one rule of reading, summing and pricing.
class TestWorkbookImport : public QObject {
    Q_OBJECT

private slots:
    // Registers QStringList as a meta type before the first data function runs.
    void initTestCase() { qRegisterMetaType<QStringList>(); }

    void importedLines_data()
    {
        QTest::addColumn<QStringList>("workbooks");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("report");  // what the user is told afterwards

        // Head line of every report about unread workbooks; each unread property adds a line
        // "number name：reason" under it, and rows where every workbook reads expect an empty
        // report.
        const QString unread = QStringLiteral("次の物件のブックを読み込めませんでした。\n");
        // two_sheets spreads its entries over 系統１ and 系統２: damagedSheetEndsTheWorkbookAndIsNamed
        // shows 系統１ alone gives 9-3-7 10, so 系統２ adds 5-2-1 1 and 9-3-7 5 to make the 15 here.
        QTest::newRow("two sheets only") << QStringList{"two_sheets"} << QStringList{"品5-2-1 1", "品9-3-7 15"}
                                         << QString();
        QTest::newRow("L4 empty or 0 skips the sheet, pieces too")
            << QStringList{"l4_empty"} << QStringList{"品9-3-8 1"} << QString();
        QTest::newRow("rows 1-3 and 24 on ignored") << QStringList{"outside_rows"} << QStringList{"品9-3-7 3"}
                                                    << QString();
        // Lines come out sorted by code, so 1-2-3 precedes 5-2-1 and 9-3-7 whatever order they
        // were read in.
        QTest::newRow("same code over rows and sheets, lines in code order")
            << QStringList{"same_triple"} << QStringList{"品1-2-3 1", "品5-2-1 3", "品9-3-7 7"} << QString();
        QTest::newRow("row with both entries, each on its own")
            << QStringList{"both_entries"} << QStringList{"品5-2-1 2", "品9-3-7 16.5"} << QString();
        QTest::newRow("numbers as integers, decimals and text")
            << QStringList{"number_forms"} << QStringList{"品9-2-4 1", "品9-3-7 16.1", "品9-3-9 1164567.391"}
            << QString();
        QTest::newRow("extra sheets, styles and shared strings")
            << QStringList{"formatted"} << QStringList{"品5-2-1 1", "品9-3-7 4.75", "品9-3-8 2"} << QString();
        QTest::newRow("stored formula results")
            << QStringList{QStringLiteral(IMPORT_FIXTURES "/formulas/formulas.xls")}
            << QStringList{"品5-2-1 2", "品9-3-7 4.3", "品9-3-8 2"} << QString();
        // Cell references in reports use 1-based spreadsheet names, so P5 is row 5, column 16. The
        // entry read before the bad cell stays in the tally, so 9-3-7 1 still comes in, and the
        // report adds the note that earlier entries were taken.
        QTest::newRow("code that is no number ends the workbook, rows before it count")
            << QStringList{"failure_midway"} << QStringList{"品9-3-7 1"}
            << unread + QStringLiteral("1 物件1：「1.xls」のシート「系統１」のセルP5「abc」が数値として読めません"
                                       "（それより前の分は取り込みました）");
        // 40000 does not fit a qint16 code; CellToInt16, checked in test_xls_reader.cpp, fails
        // above 32767.4, so the cell is reported like text that is no number.
        QTest::newRow("code beyond 16 bits ends the workbook")
            << QStringList{"code_out_of_range"} << QStringList{"品9-3-7 2"}
            << unread + QStringLiteral("1 物件1：「1.xls」のシート「系統２」のセルT5「40000」が数値として読めません"
                                       "（それより前の分は取り込みました）");
        // A word in L4 is an error, not a skip: unlike an empty or zero L4 it ends the workbook,
        // and as nothing was read before it, the report has no partly-read note.
        QTest::newRow("L4 a word ends the workbook")
            << QStringList{"l4_text"} << QStringList{}
            << unread + QStringLiteral("1 物件1：「1.xls」のシート「系統１」のセルL4「延長」が数値として読めません");
        QTest::newRow("every sheet empty") << QStringList{"empty_sheets"} << QStringList{} << QString();
        QTest::newRow("no sheet of the right name")
            << QStringList{"no_keito"} << QStringList{}
            << unread + QStringLiteral("1 物件1：「1.xls」にシート「系統１」がありません");
        // two_sheets gives 5-2-1 1 and 9-3-7 15, and second gives 1 and 2, hence 2 and 17.
        QTest::newRow("two properties summed")
            << QStringList{"two_sheets", "second"} << QStringList{"品5-2-1 2", "品9-3-7 17"} << QString();
        // both_entries alone gives 5-2-1 2 and 9-3-7 16.5; second twice adds 1 and 2 each time,
        // giving 4 and 20.5.
        QTest::newRow("same code across three workbooks")
            << QStringList{"second", "second", "both_entries"} << QStringList{"品5-2-1 4", "品9-3-7 20.5"}
            << QString();
        // Each property without a file gets its own report line, in property order.
        QTest::newRow("no workbook found")
            << QStringList{"", ""} << QStringList{}
            << unread + QStringLiteral("1 物件1：ファイル「1.xls」がありません\n2 物件2：ファイル「2.xls」がありません");
        // Property 2 is passed over while 1 and 3 still add up: second twice gives 5-2-1 2 and
        // 9-3-7 4.
        QTest::newRow("missing workbook between two")
            << QStringList{"second", "", "second"} << QStringList{"品5-2-1 2", "品9-3-7 4"}
            << unread + QStringLiteral("2 物件2：ファイル「2.xls」がありません");
        // failure_midway gives 9-3-7 1 before it fails, and second adds 9-3-7 2 and 5-2-1 1, so
        // 9-3-7 comes to 3.
        QTest::newRow("failing workbook does not stop the next")
            << QStringList{"failure_midway", "second"} << QStringList{"品5-2-1 1", "品9-3-7 3"}
            << unread + QStringLiteral("1 物件1：「1.xls」のシート「系統１」のセルP5「abc」が数値として読めません"
                                       "（それより前の分は取り込みました）");
    }
    void importedLines()
    {
        QFETCH(QStringList, workbooks);
        QFETCH(QStringList, expected);
        QFETCH(QString, report);
        TestDataDir d;
        fillMaster(d);
        markProperties(d, workbooks);
        // The import takes the store for the price master and the property list to decide which
        // workbooks to read; the results stay in imp for the checks below.
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        QCOMPARE(lines(imp.lines()), expected);
        // None of these fixtures has a code missing from the master or more than 39 codes, so both
        // lists must stay empty; their own tests follow.
        QVERIFY(imp.outcome().missingCodes.isEmpty());
        QVERIFY(imp.outcome().leftOut.empty());
        QCOMPARE(ImportOutcomeText(imp.outcome()), report);
    }

    // Every field of an imported line, the amount with its fraction dropped, and the rest of
    // the table emptied once the session has put the lines in place of the breakdown's.
    void lineFieldsAndAmount()
    {
        TestDataDir d;
        ScriptedMessenger m;
        fillMaster(d);
        markProperties(d, {"price_fraction", "second"});
        // Every row starts filled and the work kind at 3, so the checks below show that
        // importBreakdown overwrote rows 1 to 39 and set the kind to 1.
        for (int k = 1; k <= 39; ++k) d.state.BreakdownTable[size_t(k)].名称 = QStringLiteral("古い行");
        d.state.WorkKindNo = 3;
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        EstimateSession &session = d.session(m);
        QSignalSpy replaced(&session, &EstimateSession::breakdownReplaced);
        // importBreakdown copies the imported rows into d.state and emits breakdownReplaced, which
        // the spy checks happens exactly once, carrying the new table.
        QVERIFY(session.importBreakdown(imp.lines()));

        QCOMPARE(replaced.count(), 1);
        QVERIFY(replaced[0][0].value<BreakdownRows>() == d.state.BreakdownTable);
        QVERIFY(d.state.BreakdownTable == imp.lines());
        QCOMPARE(d.state.WorkKindNo, qint16(1));
        // Rows follow code order: 5-2-1 from second, then 9-3-7 with 2 metres from second, then
        // 9-4-1 with 2.5 metres from price_fraction.
        const InputLine &piece = d.state.BreakdownTable[1];
        QCOMPARE(piece.行番号, qint16(1));
        QCOMPARE(piece.工事種別, QStringLiteral("1"));
        QCOMPARE(piece.名称, QStringLiteral("品5-2-1"));
        QCOMPARE(piece.形状寸法, QStringLiteral("φ300"));
        QCOMPARE(piece.数量書式, QStringLiteral("箇所"));
        QCOMPARE(piece.単価, Currency::fromYen(25000));
        QCOMPARE(piece.金額, Currency::fromYen(25000));
        QCOMPARE(piece.備考, QString());
        QCOMPARE(d.state.BreakdownTable[2].名称, QStringLiteral("品9-3-7"));
        const InputLine &fraction = d.state.BreakdownTable[3];
        QCOMPARE(fraction.名称, QStringLiteral("品9-4-1"));
        QCOMPARE(fraction.数量, Currency::fromRaw(25000));  // 2.5
        QCOMPARE(fraction.単価, Currency::fromYen(333));
        QCOMPARE(fraction.金額, Currency::fromYen(832));    // 832.5 without its fraction
        QCOMPARE(d.state.BreakdownTable[4], InputLine{});
        QCOMPARE(d.state.BreakdownTable[39], InputLine{});
        QCOMPARE(d.state.BreakdownTable[0], InputLine{});
        // 25000 for one 5-2-1, 3000 for 2 metres of 9-3-7 at 1500, and 832 for 2.5 metres of 9-4-1
        // at 333 with the half yen dropped.
        QCOMPARE(d.state.BreakdownTotal, Currency::fromYen(25000 + 3000 + 832));
        // The current codes are left holding the last entry read: the piece of "second".
        QCOMPARE(imp.code, (ItemCode{5, 2, 1}));
        // The tally keeps its sums per code until the next import.
        QCOMPARE(imp.tally().size(), size_t(3));
        // The tally holds the quantity as a plain double, before any conversion to currency.
        QCOMPARE(imp.tally().at(ItemCode{9, 4, 1}), 2.5);
    }

    void codeNotInTheMasterIsSkippedAndNamed()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"missing_code"});
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        QCOMPARE(lines(imp.lines()), (QStringList{"品5-2-1 1", "品9-3-7 1"}));
        // The skipped code leaves no gap: 9-3-7 takes row number 2 right after 5-2-1, and the
        // missing code is named in the (d, c, s) form.
        QCOMPARE(imp.lines()[2].行番号, qint16(2));
        QCOMPARE(imp.outcome().missingCodes, QStringList{"(9, 99, 99)"});
    }

    void moreCodesThanRowsKeepsTheFirst39()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"many_codes"});
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        // many_codes holds 7-1-1 to 7-1-45 and 9-3-7. Code order puts every 7-1 code before 9-3-7,
        // so the 39 kept are 7-1-1 to 7-1-39 and the seven left out are 7-1-40 to 7-1-45 plus
        // 9-3-7.
        const QStringList got = lines(imp.lines());
        QCOMPARE(got.size(), 39);
        QCOMPARE(got.first(), QStringLiteral("品7-1-1 1"));
        QCOMPARE(got.last(), QStringLiteral("品7-1-39 1"));
        // 7-1-40 to 7-1-45 and 9-3-7, named with what they would have been.
        QCOMPARE(ImportOutcomeText(imp.outcome()),
                 QStringLiteral("内訳書は39行までのため、コード順で40行目以降の次の7件の材料は取り込みませんでした。\n"
                                "(7, 1, 40) 品7-1-40 1個\n(7, 1, 41) 品7-1-41 1個\n(7, 1, 42) 品7-1-42 1個\n"
                                "(7, 1, 43) 品7-1-43 1個\n(7, 1, 44) 品7-1-44 1個\n(7, 1, 45) 品7-1-45 1個\n"
                                "(9, 3, 7) 品9-3-7 VP100 3ｍ"));
    }

    void quantityBeyondTheCurrencyRangeIsSkippedAndNamed()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        // Run is not called: the tally is cleared, given one entry by setting code and quantity
        // before AddTally, and then converted into lines. A quantity of 1e300 cannot be held as
        // currency, so the code is named as oversized and gives no line.
        imp.ClearTally();
        imp.code = ItemCode{9, 3, 8};
        imp.quantity = 1e300;
        imp.AddTally();
        imp.ConvertTally();
        QCOMPARE(lines(imp.lines()), QStringList{});
        QCOMPARE(imp.outcome().oversizedCodes, QStringList{"(9, 3, 8)"});
    }

    // The lines come out in the order of the codes as numbers, negative ones first, whatever
    // the order of reading; the same code read again adds to its sum.
    void tallySumsPerCodeInCodeOrder()
    {
        TestDataDir d;
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.ClearTally();
        // Codes are signed 16-bit, and the list mixes negatives with the extremes -32768 and 32767
        // to show that ordering compares each part as a signed number, DCODE first, then CCODE,
        // then SCODE.
        const QList<std::array<qint16, 3>> read{{9, 3, 7}, {5, -2, 1}, {-1, 2, 3}, {9, 3, 7}, {5, 2, 1},
                                                 {5, -2, 1}, {-32768, 32767, 0}, {9, 3, 7}};
        for (const auto &c : read) {
            imp.code = ItemCode{c[0], c[1], c[2]};
            imp.quantity = 1.5;
            imp.AddTally();
        }
        QStringList got;
        for (const auto &[code, sum] : imp.tally())
            got << QStringLiteral("%1/%2/%3=%4").arg(code.DCODE).arg(code.CCODE).arg(code.SCODE).arg(sum);
        // 9-3-7 read three times at 1.5 sums to 4.5, and 5/-2/1 twice to 3; 5/-2/1 precedes 5/2/1
        // because its CCODE -2 is smaller.
        QCOMPARE(got, (QStringList{"-32768/32767/0=1.5", "-1/2/3=1.5", "5/-2/1=3", "5/2/1=1.5", "9/3/7=4.5"}));
        imp.ClearTally();
        QVERIFY(imp.tally().empty());
        imp.AddTally();  // what was met before the clear counts from nothing again
        QCOMPARE(imp.tally().at(ItemCode{9, 3, 7}), 1.5);
    }

    // A reader that cannot be started reads nothing: the breakdown comes out empty.
    void readerThatCannotStartGivesAnEmptyBreakdown()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        // Row 5 holds an old line, so the final check shows that the empty import really replaced
        // it.
        d.state.BreakdownTable[5].行番号 = 5;
        d.state.BreakdownTable[5].名称 = QStringLiteral("古い行");
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        // A factory returning a null reader; Run then reads no workbook at all.
        imp.setWorkbookFactory([] { return std::unique_ptr<Workbook>(); });
        imp.Run();
        QCOMPARE(lines(imp.lines()), QStringList{});
        ScriptedMessenger m;
        QVERIFY(d.session(m).importBreakdown(imp.lines()));
        QCOMPARE(d.state.BreakdownTable[5], InputLine{});
    }

    // Damaged files and files of another kind under a workbook's name are passed over like a
    // missing workbook and named with their reason; the good workbooks around them count.
    void damagedWorkbooksArePassedOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Bytes of the generated second.xls, the base for the cut and overwritten variants below.
        QFile f(generated("second"));
        f.open(QIODevice::ReadOnly);
        const QByteArray good = f.readAll();
        const QString damaged = QStringLiteral("「2.xls」は壊れています");
        const QString other = QStringLiteral("「2.xls」はExcelのブックではありません");
        QTest::newRow("empty file") << QByteArray() << damaged;
        // Cut in half or short by one 512-byte block: both still begin like the good file, so the
        // reason given is damage rather than another kind of file.
        QTest::newRow("cut in half") << good.left(good.size() / 2) << damaged;
        QTest::newRow("cut at the last block") << good.left(good.size() - 512) << damaged;
        // Rows named text file and zip file start with other bytes, so the reason given is that
        // the file is no Excel workbook.
        QTest::newRow("text file") << QByteArray("番号,物件名\r\n1,A\r\n") << other;
        QTest::newRow("zip file") << QByteArray::fromHex("504B0304140000000800") + QByteArray(600, 'x') << other;
        QByteArray zeroedStream = good;
        // Bytes 512 to 1535, the two 512-byte blocks after the first, are set to zero.
        for (qsizetype i = 512; i < 1536; ++i) zeroedStream[i] = 0;
        QTest::newRow("stream zeroed") << zeroedStream << damaged;
        QByteArray badDirectory = good;
        // The 512 bytes before the last block are set to 0xff.
        for (qsizetype i = good.size() - 1024; i < good.size() - 512; ++i) badDirectory[i] = char(0xff);
        QTest::newRow("directory overwritten") << badDirectory << damaged;
    }
    void damagedWorkbooksArePassedOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TestDataDir d;
        fillMaster(d);
        // Property 2 is marked without a fixture and then given the row's bytes, so properties 1
        // and 3 read second normally around it.
        markProperties(d, {"second", "", "second"});
        QFile bad(d.path() + QStringLiteral("/2.xls"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(content);
        bad.close();
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        QCOMPARE(lines(imp.lines()), (QStringList{"品5-2-1 2", "品9-3-7 4"}));
        QCOMPARE(ImportOutcomeText(imp.outcome()),
                 QStringLiteral("次の物件のブックを読み込めませんでした。\n2 物件2：") + reason);
    }

    // Six properties marked, one without its workbook and one whose workbook is damaged: the
    // other four come in, and the report names the two by number and name with their reasons.
    void unreadableWorkbooksAreNamedAfterTheImport()
    {
        TestDataDir d;
        fillMaster(d);
        // Properties 1, 2, 4 and 6 are read, while 3 has no file and 5 is cut below: 5-2-1 is 1 +
        // 1 + 2 + 3 = 7, 9-3-7 is 2 + 15 + 16.5 + 7 = 40.5, and 1-2-3 comes only from same_triple.
        markProperties(d, {"second", "two_sheets", "", "both_entries", "second", "same_triple"});
        const QStringList names{"北側排水", "南側排水", "東側排水", "西側排水", "中庭排水", "車庫排水"};
        // Report lines put these names after the property numbers.
        for (int n = 1; n <= 6; ++n) d.properties.BukkenList[size_t(n)].name = names[n - 1];
        QFile corrupt(d.path() + QStringLiteral("/5.xls"));
        QVERIFY(corrupt.open(QIODevice::ReadWrite));
        // Halving the copied second.xls makes property 5 damaged rather than missing.
        corrupt.resize(corrupt.size() / 2);
        corrupt.close();
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        QCOMPARE(lines(imp.lines()), (QStringList{"品1-2-3 1", "品5-2-1 7", "品9-3-7 40.5"}));
        QCOMPARE(imp.outcome().workbooksRead, 4);
        QCOMPARE(ImportOutcomeText(imp.outcome()),
                 QStringLiteral("次の物件のブックを読み込めませんでした。\n"
                                "3 東側排水：ファイル「3.xls」がありません\n"
                                "5 中庭排水：「5.xls」は壊れています"));
    }

    // A sheet that cannot be read ends its workbook: the sheets before it count, and the report
    // says which sheet it was.
    void damagedSheetEndsTheWorkbookAndIsNamed()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"two_sheets"});
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.setWorkbookFactory([] { return std::make_unique<BrokenSheet>(QStringLiteral("系統２")); });
        imp.Run();
        // With 系統２ made to fail, only 系統１ of two_sheets counts: 9-3-7 10 instead of the full 5-2-1
        // 1 and 9-3-7 15.
        QCOMPARE(lines(imp.lines()), QStringList{"品9-3-7 10"});
        QCOMPARE(ImportOutcomeText(imp.outcome()),
                 QStringLiteral("次の物件のブックを読み込めませんでした。\n"
                                "1 物件1：「1.xls」のシート「系統２」が壊れています（それより前の分は取り込みました）"));
    }

    // When the store fails, the error reaches the caller and the breakdown is as it was: a tally
    // that cannot take the entries, or a master that cannot be read.
    void storeFailureLeavesTheBreakdownAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("master table of another shape") << QStringLiteral("ALTER TABLE 分類小 RENAME COLUMN 単価 TO 値段");
        QTest::newRow("master table gone") << QStringLiteral("DROP TABLE 分類小");
    }
    void storeFailureLeavesTheBreakdownAlone()
    {
        QFETCH(QString, sql);
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        d.state.BreakdownTable[1].行番号 = 1;
        d.state.BreakdownTable[1].名称 = QStringLiteral("手入力の行");
        // A copy of the table taken before the store is broken, so the last check can compare
        // whole tables.
        const auto before = d.state.BreakdownTable;
        TestDataDir::exec(d.store().PriceMasterDb(), sql);
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        // The StoreError leaves Run rather than becoming a report line as a bad workbook would.
        QVERIFY_THROWS_EXCEPTION(StoreError, imp.Run());
        // No half-converted lines are kept either.
        QVERIFY(imp.lines() == BreakdownRows{});
        QVERIFY(d.state.BreakdownTable == before);
    }

    // The tally is work space: an import leaves the estimate file as it found it.
    void importWritesNothingToTheEstimateFile()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second", "two_sheets"});
        const QString file = d.store().paths().estimate;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        imp.Run();
        // Proves the import did produce lines, so the unchanged file is not down to an empty run.
        QVERIFY(!lines(imp.lines()).isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
        // The tally table 集計 in the estimate database must be empty after Run as well.
        QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM main.集計")).toInt(), 0);
    }

    void progressNamesEachMarkedProperty()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second", "", "two_sheets"});
        // With property 2 unmarked, only 1 and 3 are read: the callback's n is the count of marked
        // properties, 2, and i runs 1 to 2 rather than being the property number.
        d.properties.BukkenList[2].selected = 0;
        QStringList seen;
        bool converting = false;
        WorkbookImport imp(d.store(), d.properties.BukkenList);
        // Called once per marked property with its position among them, their count and its name;
        // the flag checks that no such call comes after onConverting.
        imp.onWorkbook = [&](int i, int n, const QString &name) {
            QVERIFY(!converting);
            seen << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(name);
        };
        imp.onConverting = [&] { converting = true; };
        imp.Run();
        QCOMPARE(seen, (QStringList{"1/2 物件1", "2/2 物件3"}));
        QVERIFY(converting);
        QCOMPARE(imp.outcome().workbooksRead, 2);
    }

    void outcomeText_data()
    {
        QTest::addColumn<ImportOutcome>("outcome");
        QTest::addColumn<QString>("text");
        using R = UnreadWorkbook::Reason;
        // Builds an unread workbook for property 12 with the given reason and sheet; partly sets
        // whether the report adds the note that earlier entries were taken.
        auto unread = [](R reason, const QString &sheet = {}, bool partly = false) {
            UnreadWorkbook u{QStringLiteral("12"), QStringLiteral("北側排水"), QStringLiteral("12.xls"), reason, sheet};
            u.partlyRead = partly;
            return u;
        };
        // n left-out items 9-3-1 to 9-3-n, each with a raw quantity of 125000, which prints as
        // 12.5.
        auto leftOut = [](int n) {
            std::vector<LeftOutItem> items;
            for (int i = 0; i < n; ++i)
                items.push_back({ItemCode{9, 3, qint16(i + 1)}, QStringLiteral("塩ビ管"), QStringLiteral("VU%1").arg(i + 1),
                                 QStringLiteral("ｍ"), Currency::fromRaw(125000)});
            return items;
        };
        // %1 takes the full count of left-out items, even when the list below it is cut.
        const QString leftOutHead = QStringLiteral("内訳書は39行までのため、コード順で40行目以降の次の%1件の材料は取り込みませんでした。\n");
        QStringList many;
        // 23 codes, three more than the 20 a report lists before ending with ほか3件.
        for (int i = 1; i <= 23; ++i) many << QStringLiteral("(9, 1, %1)").arg(i);

        ImportOutcome o;
        QTest::newRow("all came in") << o << QString();

        o = {};
        o.leftOut = leftOut(2);
        // An item without 形状寸法 prints its quantity right after the name, with no empty field
        // between.
        o.leftOut[1].形状寸法.clear();
        QTest::newRow("left out, named") << o << leftOutHead.arg(2) + QStringLiteral("(9, 3, 1) 塩ビ管 VU1 12.5ｍ\n(9, 3, 2) 塩ビ管 12.5ｍ");

        o = {};
        o.leftOut = leftOut(23);
        QStringList rows;
        for (int i = 1; i <= 20; ++i) rows << QStringLiteral("(9, 3, %1) 塩ビ管 VU%1 12.5ｍ").arg(i);
        // Only the first 20 of 23 are listed, then ほか3件 for the remaining three.
        QTest::newRow("left out, cut after 20") << o << leftOutHead.arg(23) + rows.join(u'\n') + QStringLiteral("\nほか3件");

        o = {};
        o.missingCodes = QStringList{"(9, 99, 99)"};
        o.oversizedCodes = QStringList{"(9, 3, 8)"};
        // Missing and oversized codes each get their own heading, and the sections are separated
        // by a blank line.
        QTest::newRow("missing and too large")
            << o
            << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n(9, 99, 99)\n\n"
                              "次の材料コードは金額が扱える範囲を超えるため、取り込みませんでした。\n(9, 3, 8)");
        o = {};
        o.missingCodes = many;
        // Missing codes are joined with 、 on one line, unlike left-out items, which take one line
        // each.
        QTest::newRow("long list cut after 20")
            << o << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n")
                        + many.mid(0, 20).join(QStringLiteral("、")) + QStringLiteral(" ほか3件");

        // Every reason a workbook can give, each on its own line under the property.
        o = {};
        // Reasons keep their order in the report, one line each under the same property.
        o.unreadWorkbooks = {unread(R::FileMissing), unread(R::FileUnreadable), unread(R::NotAWorkbook), unread(R::Damaged),
                             unread(R::SheetMissing, QStringLiteral("系統１")),
                             unread(R::SheetDamaged, QStringLiteral("系統１")),
                             unread(R::SheetDamaged, QStringLiteral("系統３"), true)};
        // Row 7, column 28 prints as AB7: columns 1 to 26 are A to Z, then AA is 27 and AB is 28.
        UnreadWorkbook cell = unread(R::CellUnreadable, QStringLiteral("系統２"), true);
        cell.row = 7;
        cell.column = 28;
        cell.value = QStringLiteral("#REF!");
        o.unreadWorkbooks.push_back(cell);
        o.leftOut = leftOut(1);
        QTest::newRow("each reason, then what was left out")
            << o
            << QStringLiteral("次の物件のブックを読み込めませんでした。\n"
                              "12 北側排水：ファイル「12.xls」がありません\n"
                              "12 北側排水：ファイル「12.xls」を開けません\n"
                              "12 北側排水：「12.xls」はExcelのブックではありません\n"
                              "12 北側排水：「12.xls」は壊れています\n"
                              "12 北側排水：「12.xls」にシート「系統１」がありません\n"
                              "12 北側排水：「12.xls」のシート「系統１」が壊れています\n"
                              "12 北側排水：「12.xls」のシート「系統３」が壊れています（それより前の分は取り込みました）\n"
                              "12 北側排水：「12.xls」のシート「系統２」のセルAB7「#REF!」が数値として読めません"
                              "（それより前の分は取り込みました）\n\n")
                   + leftOutHead.arg(1) + QStringLiteral("(9, 3, 1) 塩ビ管 VU1 12.5ｍ");
    }
    void outcomeText()
    {
        QFETCH(ImportOutcome, outcome);
        QFETCH(QString, text);
        QCOMPARE(ImportOutcomeText(outcome), text);
    }

    void workbookPathTakesANameDifferingInCase()
    {
        TestDataDir d;
        const QString dir = d.store().paths().dir;
        // With no file there, the plain name with a lower-case ending is returned.
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.xls"));
        QFile upper(dir + QStringLiteral("12.XLS"));
        QVERIFY(upper.open(QIODevice::WriteOnly));
        upper.close();
        // Only 12.XLS exists, so the name differing in case is taken.
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.XLS"));
        QFile exact(dir + QStringLiteral("12.xls"));
        QVERIFY(exact.open(QIODevice::WriteOnly));
        exact.close();
        // Once both exist, the exact name wins.
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.xls"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestWorkbookImport)
#include "test_workbook_import.moc"
