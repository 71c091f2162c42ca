#include "import/workbook_import.h"
#include "shell/text_rules.h"
#include "store/store_error.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString generated(const QString &name) { return QStringLiteral(IMPORT_WORKBOOKS "/") + name + QStringLiteral(".xls"); }

// A unit-price master (in place of the starter one) with an item for every code the fixtures
// use, each named after its code so that a breakdown line tells which code it came from.
void fillMaster(TestDataDir &d)
{
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小"));
    auto item = [&](int dc, int cc, int sc, const QString &unit, qint64 yen, const QVariant &shape) {
        TestDataDir::exec(d.store().PriceMasterDb(),
                          QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {dc, cc, sc, QStringLiteral("小分類%1-%2-%3").arg(dc).arg(cc).arg(sc), unit, yen * 10000,
                           QStringLiteral("品%1-%2-%3").arg(dc).arg(cc).arg(sc), shape});
    };
    item(9, 3, 7, QStringLiteral("ｍ"), 1500, QStringLiteral("VP100"));
    item(9, 3, 8, QStringLiteral("ｍ"), 1800, QStringLiteral("VP150"));
    item(9, 3, 9, QStringLiteral("ｍ"), 100, QVariant());
    item(9, 2, 4, QStringLiteral("ｍ"), 900, QStringLiteral("VU75"));
    item(9, 4, 1, QStringLiteral("ｍ"), 333, QStringLiteral("VU50"));
    item(5, 2, 1, QStringLiteral("箇所"), 25000, QStringLiteral("φ300"));
    item(1, 2, 3, QStringLiteral("個"), 700, QStringLiteral("曲"));
    for (int s = 1; s <= 45; ++s) item(7, 1, s, QStringLiteral("個"), 10, QVariant());
}

// Puts the fixtures into the data directory as the workbooks of properties 1, 2, ... and marks
// them; an empty name stands for a marked property without a workbook.
void markProperties(TestDataDir &d, const QStringList &fixtures)
{
    for (int i = 0; i < fixtures.size(); ++i) {
        const int n = i + 1;
        BukkenEntry &e = d.state.BukkenList[size_t(n)];
        e = {QString::number(n), QStringLiteral("物件%1").arg(n), 1};
        if (fixtures[i].isEmpty()) continue;
        const QString source = fixtures[i].contains(u'/') ? fixtures[i] : generated(fixtures[i]);
        const QString target = d.path() + QStringLiteral("/%1.xls").arg(n);
        if (!QFile::copy(source, target)) qFatal("cannot copy %s", qPrintable(source));
    }
}

// "名称 数量" of the breakdown lines 1 to 39 that are not empty.
QStringList lines(const AppState &state)
{
    QStringList out;
    for (int k = 1; k <= 39; ++k) {
        const InputLine &l = state.BreakdownTable[size_t(k)];
        if (l.行番号 == 0) continue;
        out << l.名称 + u' ' + CurrencyText(l.数量);
    }
    return out;
}

} // namespace

// The import from the properties' workbooks into the breakdown, over small workbooks that
// each show one rule of reading, summing and pricing.
class TestWorkbookImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QStringList>(); }

    void importedLines_data()
    {
        QTest::addColumn<QStringList>("workbooks");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("two sheets only") << QStringList{"two_sheets"} << QStringList{"品5-2-1 1", "品9-3-7 15"};
        QTest::newRow("L4 empty or 0 skips the sheet, pieces too")
            << QStringList{"l4_empty"} << QStringList{"品9-3-8 1"};
        QTest::newRow("rows 1-3 and 24 on ignored") << QStringList{"outside_rows"} << QStringList{"品9-3-7 3"};
        QTest::newRow("same code over rows and sheets, lines in code order")
            << QStringList{"same_triple"} << QStringList{"品1-2-3 1", "品5-2-1 3", "品9-3-7 7"};
        QTest::newRow("row with both entries, each on its own")
            << QStringList{"both_entries"} << QStringList{"品5-2-1 2", "品9-3-7 16.5"};
        QTest::newRow("numbers as integers, decimals and text")
            << QStringList{"number_forms"} << QStringList{"品9-2-4 1", "品9-3-7 16.1", "品9-3-9 1164567.391"};
        QTest::newRow("extra sheets, styles and shared strings")
            << QStringList{"formatted"} << QStringList{"品5-2-1 1", "品9-3-7 4.75", "品9-3-8 2"};
        QTest::newRow("stored formula results")
            << QStringList{QStringLiteral(IMPORT_FIXTURES "/formulas/formulas.xls")}
            << QStringList{"品5-2-1 2", "品9-3-7 4.3", "品9-3-8 2"};
        QTest::newRow("code that is no number ends the workbook, rows before it count")
            << QStringList{"failure_midway"} << QStringList{"品9-3-7 1"};
        QTest::newRow("code beyond 16 bits ends the workbook")
            << QStringList{"code_out_of_range"} << QStringList{"品9-3-7 2"};
        QTest::newRow("L4 a word ends the workbook") << QStringList{"l4_text"} << QStringList{};
        QTest::newRow("every sheet empty") << QStringList{"empty_sheets"} << QStringList{};
        QTest::newRow("no sheet of the right name") << QStringList{"no_keito"} << QStringList{};
        QTest::newRow("two properties summed")
            << QStringList{"two_sheets", "second"} << QStringList{"品5-2-1 2", "品9-3-7 17"};
        QTest::newRow("same code across three workbooks")
            << QStringList{"second", "second", "both_entries"} << QStringList{"品5-2-1 4", "品9-3-7 20.5"};
        QTest::newRow("no workbook found") << QStringList{"", ""} << QStringList{};
        QTest::newRow("missing workbook between two") << QStringList{"second", "", "second"}
                                                      << QStringList{"品5-2-1 2", "品9-3-7 4"};
        QTest::newRow("failing workbook does not stop the next")
            << QStringList{"failure_midway", "second"} << QStringList{"品5-2-1 1", "品9-3-7 3"};
    }
    void importedLines()
    {
        QFETCH(QStringList, workbooks);
        QFETCH(QStringList, expected);
        TestDataDir d;
        fillMaster(d);
        markProperties(d, workbooks);
        WorkbookImport imp(d.store(), d.state);
        imp.Run();
        QCOMPARE(lines(d.state), expected);
        QVERIFY(imp.outcome().missingCodes.isEmpty());
        QCOMPARE(imp.outcome().leftOut, 0);
    }

    // Every field of an imported line, the amount with its fraction dropped, and the rest of
    // the table emptied.
    void lineFieldsAndAmount()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"price_fraction", "second"});
        for (int k = 1; k <= 39; ++k) d.state.BreakdownTable[size_t(k)].名称 = QStringLiteral("古い行");
        d.state.WorkKindNo = 3;
        QList<int> shown;
        WorkbookImport imp(d.store(), d.state);
        imp.onShowRow = [&](int row) {
            QCOMPARE(int(d.state.CurRow), row);
            QCOMPARE(d.state.CurInputLine, d.state.BreakdownTable[size_t(row)]);
            shown << row;
        };
        imp.Run();

        QCOMPARE(shown.size(), 39);
        QCOMPARE(shown.first(), 1);
        QCOMPARE(shown.last(), 39);
        QCOMPARE(d.state.WorkKindNo, qint16(1));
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
        // The current codes are left holding the last entry read: the piece of "second".
        QCOMPARE(d.state.CurDCODE, qint16(5));
        QCOMPARE(d.state.CurCCODE, qint16(2));
        QCOMPARE(d.state.CurSCODE, qint16(1));
        // The tally keeps its rows until the next import.
        QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM temp.集計")).toInt(), 3);
    }

    void codeNotInTheMasterIsSkippedAndNamed()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"missing_code"});
        WorkbookImport imp(d.store(), d.state);
        imp.Run();
        QCOMPARE(lines(d.state), (QStringList{"品5-2-1 1", "品9-3-7 1"}));
        QCOMPARE(d.state.BreakdownTable[2].行番号, qint16(2));
        QCOMPARE(imp.outcome().missingCodes, QStringList{"(9, 99, 99)"});
    }

    void moreCodesThanRowsKeepsTheFirst39()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"many_codes"});
        WorkbookImport imp(d.store(), d.state);
        imp.Run();
        const QStringList got = lines(d.state);
        QCOMPARE(got.size(), 39);
        QCOMPARE(got.first(), QStringLiteral("品7-1-1 1"));
        QCOMPARE(got.last(), QStringLiteral("品7-1-39 1"));
        QCOMPARE(imp.outcome().leftOut, 7);  // 7-1-40 to 7-1-45 and 9-3-7
    }

    void quantityBeyondTheCurrencyRangeIsSkippedAndNamed()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        WorkbookImport imp(d.store(), d.state);
        imp.ClearTally();
        d.state.CurDCODE = 9;
        d.state.CurCCODE = 3;
        d.state.CurSCODE = 8;
        imp.quantity = 1e300;
        QVERIFY(imp.AddTally());
        imp.ConvertTally();
        QCOMPARE(lines(d.state), QStringList{});
        QCOMPARE(imp.outcome().oversizedCodes, QStringList{"(9, 3, 8)"});
    }

    // A reader that cannot be started reads nothing: the breakdown comes out empty.
    void readerThatCannotStartGivesAnEmptyBreakdown()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        d.state.BreakdownTable[5].行番号 = 5;
        d.state.BreakdownTable[5].名称 = QStringLiteral("古い行");
        WorkbookImport imp(d.store(), d.state);
        imp.setWorkbookFactory([] { return std::unique_ptr<Workbook>(); });
        imp.Run();
        QCOMPARE(lines(d.state), QStringList{});
        QCOMPARE(d.state.BreakdownTable[5], InputLine{});
    }

    // Damaged files and files of another kind under a workbook's name are passed over like a
    // missing workbook; the good workbooks around them count.
    void damagedWorkbooksArePassedOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QFile f(generated("second"));
        f.open(QIODevice::ReadOnly);
        const QByteArray good = f.readAll();
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("cut in half") << good.left(good.size() / 2);
        QTest::newRow("cut at the last block") << good.left(good.size() - 512);
        QTest::newRow("text file") << QByteArray("番号,物件名\r\n1,A\r\n");
        QByteArray zeroedStream = good;
        for (qsizetype i = 512; i < 1536; ++i) zeroedStream[i] = 0;
        QTest::newRow("stream zeroed") << zeroedStream;
        QByteArray badDirectory = good;
        for (qsizetype i = good.size() - 1024; i < good.size() - 512; ++i) badDirectory[i] = char(0xff);
        QTest::newRow("directory overwritten") << badDirectory;
    }
    void damagedWorkbooksArePassedOver()
    {
        QFETCH(QByteArray, content);
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second", "", "second"});
        QFile bad(d.path() + QStringLiteral("/2.xls"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(content);
        bad.close();
        WorkbookImport imp(d.store(), d.state);
        imp.Run();
        QCOMPARE(lines(d.state), (QStringList{"品5-2-1 2", "品9-3-7 4"}));
    }

    // When the store fails, the error reaches the caller and the breakdown is as it was: a tally
    // that cannot take the entries, or a master that cannot be read.
    void storeFailureLeavesTheBreakdownAlone_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<QString>("sql");
        QTest::newRow("tally of another shape") << false << QStringLiteral("CREATE TEMP TABLE 集計 (x)");
        QTest::newRow("master table gone") << true << QStringLiteral("DROP TABLE 分類小");
    }
    void storeFailureLeavesTheBreakdownAlone()
    {
        QFETCH(bool, master);
        QFETCH(QString, sql);
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second"});
        d.state.BreakdownTable[1].行番号 = 1;
        d.state.BreakdownTable[1].名称 = QStringLiteral("手入力の行");
        const auto before = d.state.BreakdownTable;
        TestDataDir::exec(master ? d.store().PriceMasterDb() : d.store().EstimateDb(), sql);
        WorkbookImport imp(d.store(), d.state);
        QVERIFY_THROWS_EXCEPTION(StoreError, imp.Run());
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
        WorkbookImport imp(d.store(), d.state);
        imp.Run();
        QVERIFY(!lines(d.state).isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
        QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM main.集計")).toInt(), 0);
    }

    void progressNamesEachMarkedProperty()
    {
        TestDataDir d;
        fillMaster(d);
        markProperties(d, {"second", "", "two_sheets"});
        d.state.BukkenList[2].selected = 0;
        QStringList seen;
        bool converting = false;
        WorkbookImport imp(d.store(), d.state);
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
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("oversized");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("text");
        QStringList many;
        for (int i = 1; i <= 23; ++i) many << QStringLiteral("(9, 1, %1)").arg(i);
        QTest::newRow("all came in") << QStringList{} << QStringList{} << 0 << QString();
        QTest::newRow("left out") << QStringList{} << QStringList{} << 7
                                  << QStringLiteral("内訳書は39行までのため、コード順で40行目以降の7件の材料は取り込みませんでした。");
        QTest::newRow("missing and too large")
            << QStringList{"(9, 99, 99)"} << QStringList{"(9, 3, 8)"} << 0
            << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n(9, 99, 99)\n\n"
                              "次の材料コードは数量または金額が大きすぎるため、取り込みませんでした。\n(9, 3, 8)");
        QTest::newRow("long list cut after 20") << many << QStringList{} << 0
            << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n")
                   + many.mid(0, 20).join(QStringLiteral("、")) + QStringLiteral(" ほか3件");
    }
    void outcomeText()
    {
        QFETCH(QStringList, missing);
        QFETCH(QStringList, oversized);
        QFETCH(int, leftOut);
        QFETCH(QString, text);
        ImportOutcome o;
        o.missingCodes = missing;
        o.oversizedCodes = oversized;
        o.leftOut = leftOut;
        QCOMPARE(ImportOutcomeText(o), text);
    }

    void workbookPathTakesANameDifferingInCase()
    {
        TestDataDir d;
        const QString dir = d.store().paths().dir;
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.xls"));
        QFile upper(dir + QStringLiteral("12.XLS"));
        QVERIFY(upper.open(QIODevice::WriteOnly));
        upper.close();
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.XLS"));
        QFile exact(dir + QStringLiteral("12.xls"));
        QVERIFY(exact.open(QIODevice::WriteOnly));
        exact.close();
        QCOMPARE(WorkbookPathFor(dir, QStringLiteral("12")), dir + QStringLiteral("12.xls"));
    }
};

QTEST_GUILESS_MAIN(TestWorkbookImport)
#include "test_workbook_import.moc"
