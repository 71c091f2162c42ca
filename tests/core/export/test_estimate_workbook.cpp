/*
 * Builds sample estimates in temporary data directories, writes each one with
 * WriteEstimateWorkbook, and has LibreOffice turn every sheet into a CSV file so that cells can be
 * checked against the program's own figures. Each estimate is converted twice into separate
 * directories, once with recalculation and once reading the stored values. Both copies must match
 * the same expectations, which proves that the stored results agree with what the formulas
 * compute. A third conversion reads the formula texts, and a fourth shows values as their formats
 * display them; the statement test uses the fourth to check marks. The helpers at, money and
 * sheetFile address the CSV output with 1-based rows and columns and locate one file per book and
 * sheet.
 */
#include "../estimate/cost_example.h"
#include "estimate/estimate_totals.h"
#include "export/estimate_workbook.h"
#include "master/labour_rates.h"
#include "master/price_list_csv.h"
#include "print/draw_target.h"
#include "sample_estimate.h"
#include "store/input_lines.h"
#include "store/page_reads.h"
#include "support/office.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <xlsxwriter.h>

namespace L = EstimateWorkbookLayout;

// The estimate as an Excel workbook, read back by LibreOffice: every value and every formula
// result against the program's own figures.
class EstimateWorkbookTest : public QObject {
    Q_OBJECT

private:
    // One estimate of every line kind: breakdowns with halves in their quantities (a row of
    // 2.5 × 333 has a half yen), a line whose amount was entered apart from its rows, a typed
    // amount with a fraction, a comment, a discount; the tax rate and the discount vary.
    struct Case {
        // Used as a label in failure messages and, with spaces turned into underscores, as the
        // workbook's file name (for example "10_percent.xlsx").
        const char *name;
        // Becomes the header's 消費税率; without categories, the tax cell's formula is expected to
        // carry this number, as in ROUNDDOWN(F39*8/100,0).
        qint16 rate;
        qint64 discount;
        bool categories = false;  // an expense at the reduced rate and one out of scope
    };
    // Called again by index in the read-back loop, so its order must stay the same as the order in
    // which the books and directories were made.
    static QList<Case> cases()
    {
        return {{"10 percent", 10, -5000}, {"8 percent", 8, -5000}, {"5 percent", 5, -5000},
                {"negative sum", 10, -300000}, {"three categories", 10, -5000, true}};
    }

    // Fills the directory's store and state, then changes lines on top of the sample; totals are
    // computed last so that they see every change, including the tax categories.
    static void build(TestDataDir &d, const Case &c)
    {
        EstimateState &s = d.state;
        sample::build(d.store(), s);
        // The halves in the quantities: 2.5 × 333 = 832.5 and 0.5 × 4321 = 2160.5. The line's
        // amount at 50 comes from breakdownTotal of these same items.
        const auto halves = {sample::Item{1, "排水トラップ", "φ50", "2.5", "個", 333, "   "},
                             sample::Item{3, "掃除口", "φ75", "0.5", "個", 4321, "点検用"}};
        for (const sample::Item &it : halves) sample::insertRow(d.store(), d.state, s.CurMSTID, 5, it);
        sample::setLine(s, 5, 1, QStringLiteral("排水器具工事"), QStringLiteral("1"), QStringLiteral("式"),
                        sample::breakdownTotal(halves));
        // A line of one row with a half yen (832, cut from 832.5), and a work kind without rows that
        // keeps the amount it had as an expense.
        const auto entered = {sample::Item{1, "排水トラップ", "φ50", "2.5", "個", 333, "   "}};
        for (const sample::Item &it : entered) sample::insertRow(d.store(), d.state, s.CurMSTID, 7, it);
        sample::setLine(s, 7, 1, QStringLiteral("追加工事"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(832));
        sample::setLine(s, 6, 1, QStringLiteral("衛生器具設置工事"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(15000));
        sample::setLine(s, 8, 2, QStringLiteral("出精値引き"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(c.discount));
        // The amount is given as a raw Currency value rather than in yen; together with the
        // quantity 2.5, this is the typed amount with a fraction.
        sample::setLine(s, 10, 2, QStringLiteral("交通費"), QStringLiteral("2.5"), QStringLiteral("日"),
                        Currency::fromRaw(123455000));
        s.HeaderRecord.消費税率 = c.rate;
        if (c.categories) {
            s.LineTable[3].税区分 = qint16(TaxCategory::Reduced);
            s.LineTable[10].税区分 = qint16(TaxCategory::Exempt);
        }
        // Fills SheetSum, SheetTax and SheetTotal, which the read-back compares with the sum, tax
        // and total cells.
        sample::computeTotals(s);
    }

    // The CSV LibreOffice wrote for one sheet, as rows of fields.
    static QList<QStringList> sheet(const QString &path) { return OfficeCsvSheet(path); }
    // Rows and columns are 1-based, like the sheet's own. A row or column outside the CSV yields
    // an empty string, so a missing cell compares as empty instead of indexing out of range.
    static QString at(const QList<QStringList> &rows, int row, int column)
    {
        if (row < 1 || row > rows.size()) return {};
        const QStringList &r = rows[row - 1];
        return column >= 1 && column <= r.size() ? r[column - 1] : QString();
    }
    static Currency money(const QString &text)
    {
        Currency c;
        // Unparseable text becomes the smallest raw value. A comparison with a real figure then
        // fails instead of matching a default-constructed zero.
        if (!Currency::tryParse(text, c)) return Currency::fromRaw(std::numeric_limits<qint64>::min());
        return c;
    }

    // Converts every workbook into one CSV per sheet: values recalculated, values as stored, the
    // formulas' texts, or values recalculated as their formats show them.
    enum Mode { Recalculated, Stored, Formulas, Shown };
    static QString convert(const QStringList &books, const QString &outDir, Mode mode)
    {
        // One Office instance that recalculates and one that does not; both are created on the
        // first call and reused for every later conversion.
        static Office recalculating(true), keeping(false);
        // The output directory is created before the conversion writes into it.
        QDir().mkpath(outDir);
        // Comma, quote, UTF-8, from line 1; raw values or as shown; formulas or values; every sheet.
        const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,%1,%2,false,-1")
                                   .arg(mode == Shown ? QStringLiteral("true") : QStringLiteral("false"),
                                        mode == Formulas ? QStringLiteral("true") : QStringLiteral("false"));
        // Only Stored uses the non-recalculating instance. The result is a failure message, which
        // is empty on success as the callers check.
        return (mode == Stored ? keeping : recalculating).convert(books, filter, outDir);
    }
    static QString sheetFile(const QString &dir, const QString &book, const QString &sheetName)
    {
        // For example, book "10_percent" and sheet "見積書" give "<dir>/10_percent-見積書.csv".
        return dir + u'/' + book + u'-' + sheetName + QStringLiteral(".csv");
    }

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void sheetNames()
    {
        EstimateState s;
        sample::setLine(s, 1, 1, QStringLiteral("給水設備工事"), {}, {}, {});
        sample::setLine(s, 2, 1, QStringLiteral("給水設備工事"), {}, {}, {});
        sample::setLine(s, 3, 2, QStringLiteral("諸経費"), {}, {}, {});
        sample::setLine(s, 4, 1, QStringLiteral("配管[1/2]: 撤去*?"), {}, {}, {});
        sample::setLine(s, 5, 1, QString(), {}, {}, {});
        sample::setLine(s, 6, 1, QStringLiteral("見積書"), {}, {}, {});
        sample::setLine(s, 7, 1, QStringLiteral("とても長い名前の工事とても長い名前の工事とても長い名前の工事とても長い"), {}, {}, {});
        sample::setLine(s, 8, 1, QStringLiteral("とても長い名前の工事とても長い名前の工事とても長い名前の工事とても長い"), {}, {}, {});
        sample::setLine(s, 9, 1, QStringLiteral("材料費等内訳書"), {}, {}, {});
        const QStringList names = EstimateWorkbookSheets(s);
        QCOMPARE(names.size(), 9);
        QCOMPARE(names[0], QStringLiteral("見積書"));
        QCOMPARE(names[1], QStringLiteral("給水設備工事"));
        // A repeated name gets "(2)".
        QCOMPARE(names[2], QStringLiteral("給水設備工事(2)"));
        // Each of [ / ] : * ? becomes ＿: "配管[1/2]: 撤去*?" turns into "配管＿1＿2＿＿ 撤去＿＿", and the space
        // and other characters are kept.
        QCOMPARE(names[3], QStringLiteral("配管＿1＿2＿＿ 撤去＿＿"));
        // An empty name falls back to 内訳 followed by the line number, here 5.
        QCOMPARE(names[4], QStringLiteral("内訳5"));
        // A line named like the cover sheet is the one renamed, so the cover keeps 見積書.
        QCOMPARE(names[5], QStringLiteral("見積書(2)"));
        QCOMPARE(names[6].size(), 31);
        // The long name is cut to 31 characters, and its duplicate still fits in 31 with "(2)" at
        // the end.
        QVERIFY(names[7].endsWith(QStringLiteral("(2)")) && names[7].size() == 31);
        // The statement's sheet keeps its name; a breakdown of that name gets another.
        QCOMPARE(names[8], CostStatementSheetName() + QStringLiteral("(2)"));
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger messenger;
        const QString file = d.path() + QStringLiteral("/no such folder/見積書.xlsx");
        // WriteEstimateWorkbook throws PrintError for a folder that does not exist.
        // ExportEstimateWorkbook, given the same file, returns false and reports exactly one
        // information message.
        QVERIFY_THROWS_EXCEPTION(PrintError, WriteEstimateWorkbook(d.store(), d.state, d.settings, file));
        QVERIFY(!ExportEstimateWorkbook(d.store(), d.state, d.settings, messenger, file));
        QCOMPARE(messenger.informations.size(), 1);
        QVERIFY(messenger.informations[0].contains(QStringLiteral("Excel出力に失敗しました")));

        // Asked for a name without the extension, it gets one; cancelled, nothing is written. The
        // name offered holds no slash of the number.
        d.state.HeaderRecord.見積番号 = QStringLiteral("R8/012");
        // The scripted reply to the file dialog; the name has no .xlsx, and 148 expects the file
        // to be written with it.
        messenger.fileNames << d.path() + QStringLiteral("/見積");
        QVERIFY(AskAndExportEstimateWorkbook(d.store(), d.state, d.settings, messenger));
        // The suggested name replaces the slash of "R8/012" with an underscore and adds the
        // extension.
        QCOMPARE(QFileInfo(messenger.fileSuggestions.value(0)).fileName(), QStringLiteral("見積書_R8_012.xlsx"));
        QVERIFY(QFile::exists(d.path() + QStringLiteral("/見積.xlsx")));
        // With no scripted name left, the second request returns false, which stands for the
        // cancelled dialog.
        QVERIFY(!AskAndExportEstimateWorkbook(d.store(), d.state, d.settings, messenger));
    }

    void libreOfficeReadsTheProgramsFigures()
    {
        SKIP_WITHOUT_OFFICE();
        QTemporaryDir work;
        QStringList books;
        // Each TestDataDir is kept alive through the conversions, because the checks later read
        // its state, settings and store (240).
        std::vector<std::unique_ptr<TestDataDir>> dirs;
        for (const Case &c : cases()) {
            dirs.push_back(std::make_unique<TestDataDir>());
            TestDataDir &d = *dirs.back();
            build(d, c);
            const QString book = work.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".xlsx"));
            WriteEstimateWorkbook(d.store(), d.state, d.settings, book);
            books << book;
            // For looking at it: CORVASSA_SNAPSHOT_DIR keeps a copy.
            const QString keep = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR");
            // The copy is only made when the environment variable is set.
            if (!keep.isEmpty()) QFile::copy(book, keep + u'/' + QFileInfo(book).fileName());
        }
        // A workbook whose stored result is wrong on purpose shows that the recalculating
        // conversion does compute the formulas, and the other one reads what is stored.
        {
            const QString probe = work.filePath(QStringLiteral("probe.xlsx"));
            lxw_workbook *wb = workbook_new(QFile::encodeName(probe).constData());
            lxw_worksheet *ws = workbook_add_worksheet(wb, "probe");
            // Writes =1+1 into A1 with a stored result of 5, so the two conversions must disagree
            // on this cell (186–187).
            worksheet_write_formula_num(ws, 0, 0, "=1+1", nullptr, 5);
            // The probe must be complete on disk before it is added to the list of books to
            // convert.
            QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
            books << probe;
        }
        const QString recalculated = work.filePath(QStringLiteral("recalculated"));
        const QString stored = work.filePath(QStringLiteral("stored"));
        const QString formulas = work.filePath(QStringLiteral("formulas"));
        // Every book, probe included, is converted once per mode into its own directory.
        for (const auto &[dir, mode] : {std::pair{recalculated, Recalculated}, {stored, Stored}, {formulas, Formulas}}) {
            const QString failure = convert(books, dir, mode);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QCOMPARE(at(sheet(sheetFile(recalculated, QStringLiteral("probe"), QStringLiteral("probe"))), 1, 1), QStringLiteral("2"));
        QCOMPARE(at(sheet(sheetFile(stored, QStringLiteral("probe"), QStringLiteral("probe"))), 1, 1), QStringLiteral("5"));

        // Index i pairs dirs[i], books[i] and cases()[i], which were built in the same order.
        for (size_t i = 0; i < dirs.size(); ++i) {
            const Case c = cases()[int(i)];
            const EstimateState &s = dirs[i]->state;
            const ProgramSettings &settings = dirs[i]->settings;
            const QString book = QFileInfo(books[int(i)]).completeBaseName();
            const QStringList sheetNames = EstimateWorkbookSheets(s);
            // The same expectations are checked against both the recalculated and the stored copy,
            // so a formula whose result differs from the stored value fails in one of them.
            for (const QString &dir : {recalculated, stored}) {
                const QByteArray where = QByteArray(c.name) + " (" + QFileInfo(dir).fileName().toUtf8() + ")";
                const QList<QStringList> page = sheet(sheetFile(dir, book, QStringLiteral("見積書")));
                QVERIFY2(!page.isEmpty(), where.constData());

                // Header, customer, subject, site, validity, company.
                QCOMPARE(at(page, 1, 1), settings.CoverTexts[1].Text1);
                QCOMPARE(at(page, 3, 6), QStringLiteral("見積番号：A2405017"));
                QCOMPARE(at(page, 4, 6), s.HeaderRecord.日付);
                QCOMPARE(at(page, 6, 1), QStringLiteral("山田　太郎"));
                QCOMPARE(at(page, 6, 3), QStringLiteral("様"));
                QCOMPARE(at(page, 8, 2), s.HeaderRecord.件名);
                QCOMPARE(at(page, 9, 2), s.HeaderRecord.現場名称);
                QCOMPARE(at(page, 10, 2), s.HeaderRecord.期限);
                QCOMPARE(at(page, 9, 3), settings.PrintSettings[2].文字);

                // Every line; an empty line is an empty row, a comment has no amount.
                for (int n = 1; n <= 23; ++n) {
                    // LineTable is indexed from 1 to 23; line n is on row FirstLineRow + n - 1.
                    const EstimateLine &l = s.LineTable[size_t(n)];
                    const int row = L::FirstLineRow + n - 1;
                    const QByteArray line = where + " line " + QByteArray::number(n);
                    QVERIFY2(at(page, row, 1) == l.名称, line.constData());
                    const QString quantity = at(page, row, L::LineQuantityColumn);
                    if (l.数量.isEmpty()) QVERIFY2(quantity.isEmpty(), line.constData());
                    else QVERIFY2(money(quantity) == money(l.数量), line.constData());
                    QVERIFY2(at(page, row, L::LineUnitColumn) == l.数量書式, line.constData());
                    const QString amount = at(page, row, L::LineAmountColumn);
                    if (l.種別 == 0 || l.種別 == 3) QVERIFY2(amount.isEmpty(), line.constData());
                    else QVERIFY2(money(amount) == l.金額, (line + " amount " + amount.toUtf8()).constData());
                }
                QCOMPARE(money(at(page, L::SumRow, L::LineAmountColumn)), s.SheetSum);
                QCOMPARE(money(at(page, L::SumRow + 1, L::LineAmountColumn)), s.SheetTax);
                QCOMPARE(money(at(page, L::SumRow + 2, L::LineAmountColumn)), s.SheetTotal);
                // The total and the tax also appear as figures near the top, in column 2 of
                // TotalFigureRow and the row below it.
                QCOMPARE(money(at(page, L::TotalFigureRow, 2)), s.SheetTotal);
                QCOMPARE(money(at(page, L::TotalFigureRow + 1, 2)), s.SheetTax);

                // Every breakdown: rows at their places, amounts and the total.
                for (int k = 1; k < sheetNames.size(); ++k) {
                    // Sheet k (sheet 0 being the cover) belongs to the k-th line of kind 1 in
                    // table order; k = 1 finds the first such line, k = 2 the second.
                    qint16 line = 0;
                    for (qint16 n = 1, seen = 0; n <= 23 && !line; ++n)
                        if (s.LineTable[size_t(n)].種別 == 1 && ++seen == k) line = n;
                    const QList<QStringList> items = sheet(sheetFile(dir, book, sheetNames[k]));
                    QVERIFY2(!items.isEmpty(), qPrintable(sheetNames[k]));
                    QCOMPARE(at(items, 1, 1), s.LineTable[size_t(line)].名称 + QStringLiteral(" 内訳書"));
                    // What the work table holds, read apart from the session's copy the workbook was made from.
                    const BreakdownRows rows = ReadStoredBreakdowns(dirs[i]->store(), s.CurMSTID)[size_t(line)];
                    Currency sum;
                    // Thirty-nine row places from FirstItemRow. A row with a zero amount must
                    // leave both its name cell and its amount cell empty.
                    for (int r = 1; r <= 39; ++r) {
                        const InputLine &it = rows[size_t(r)];
                        const int row = L::FirstItemRow + r - 1;
                        if (it.金額.isZero()) {
                            QVERIFY(at(items, row, 1).isEmpty() && at(items, row, L::ItemAmountColumn).isEmpty());
                            continue;
                        }
                        QCOMPARE(at(items, row, 1), it.名称);
                        // The shape and the note are compared trimmed, so padding in the stored
                        // text does not need to appear in the cell.
                        QCOMPARE(at(items, row, 2), it.形状寸法.trimmed());
                        QCOMPARE(money(at(items, row, 3)), it.数量);
                        QCOMPARE(at(items, row, 4), it.数量書式);
                        QCOMPARE(money(at(items, row, 5)), it.単価);
                        QCOMPARE(money(at(items, row, L::ItemAmountColumn)), it.金額);
                        QCOMPARE(at(items, row, 7), it.備考.trimmed());
                        sum += it.金額;
                    }
                    // The sheet's total must equal the sum of the non-zero amounts counted above.
                    QCOMPARE(money(at(items, L::ItemTotalRow, L::ItemAmountColumn)), sum);
                }
            }

            // Live formulas: lines follow their breakdowns, totals sum, the tax is truncated.
            const QList<QStringList> page = sheet(sheetFile(formulas, book, QStringLiteral("見積書")));
            // (LibreOffice writes a reference to another sheet in its own notation.)
            QCOMPARE(at(page, L::FirstLineRow, L::LineAmountColumn), QStringLiteral("=$給水設備工事.F43"));
            // Lines with rows point at F43 of their breakdown sheet, the cell just below item rows
            // 4 to 42, which are summed at 283.
            QCOMPARE(at(page, L::FirstLineRow + 6, L::LineAmountColumn), QStringLiteral("=$追加工事.F43"));
            QCOMPARE(at(page, L::FirstLineRow + 5, L::LineAmountColumn), QStringLiteral("15000"));  // no rows
            // The 23 lines fill F16 to F38; the sum lands in F39, which the tax and total formulas
            // use.
            QCOMPARE(at(page, L::SumRow, L::LineAmountColumn), QStringLiteral("=SUM(F16:F38)"));
            if (c.categories) {
                // The category beside each line not at the estimate's rate; the tax sums by it.
                QCOMPARE(at(page, L::FirstLineRow + 2, L::LineTaxColumn), QStringLiteral("8%※"));
                QCOMPARE(at(page, L::FirstLineRow + 9, L::LineTaxColumn), QStringLiteral("対象外"));
                QCOMPARE(at(page, L::FirstLineRow, L::LineTaxColumn), QString());
                // With mixed categories, the tax formula sums by the category column G instead of
                // taking the flat rate.
                QVERIFY2(at(page, L::SumRow + 1, L::LineAmountColumn).contains(QStringLiteral("SUMIF(G16:G38")),
                         qPrintable(at(page, L::SumRow + 1, L::LineAmountColumn)));
                // Confirms that the program's own totals treat this case as mixed, the same way as
                // the sheet.
                QVERIFY(ComputeSheetTotals(s.LineTable, c.rate).mixed());
            } else {
                // For rate 10 this expects =ROUNDDOWN(F39*10/100,0), which truncates the tax to
                // whole yen.
                QCOMPARE(at(page, L::SumRow + 1, L::LineAmountColumn), QStringLiteral("=ROUNDDOWN(F39*%1/100,0)").arg(c.rate));
            }
            QCOMPARE(at(page, L::SumRow + 2, L::LineAmountColumn), QStringLiteral("=F39+F40"));
            const QList<QStringList> water = sheet(sheetFile(formulas, book, QStringLiteral("給水設備工事")));
            // The second item row multiplies quantity C5 by unit price E5 and cuts the result to
            // whole yen.
            QCOMPARE(at(water, L::FirstItemRow + 1, L::ItemAmountColumn), QStringLiteral("=ROUNDDOWN(C5*E5,0)"));
            QCOMPARE(at(water, L::ItemTotalRow, L::ItemAmountColumn), QStringLiteral("=SUM(F4:F42)"));
        }
    }

    // The statement's sheet read back: every figure of the worked example where its column is, the
    // trades under their line, the totals (formulas) the same recalculated as stored and equal to
    // the estimate's sum (the days of the work kinds not summed), the marks shown by the cells'
    // formats, the issuer, and the detail of the composed rows whose sums (formulas) are the
    // statement's; with 法定福利費 inside the prices and added on top.
    void costStatementSheetReadsBack()
    {
        SKIP_WITHOUT_OFFICE();
        QTemporaryDir work;
        // Turns UTF-8 literals into QString for the expected cells.
        const auto N = [](const char *v) { return QString::fromUtf8(v); };
        struct Expected {
            const char *name;
            // Cells from column 2 onward, compared as raw text; an empty QString expects an empty
            // cell.
            QStringList cells;  // 金額 … 準備日数, raw values; "" for an empty cell
        };
        struct Book {
            const char *file;
            bool onTop;
            QList<Expected> lines;
            QStringList total;
            // Compared against whole cell texts in the Shown conversion (438).
            QStringList shownMarks;  // texts that must appear as shown
        };
        // on_top adds a 法定福利費 line of 2186, so its 金額 total is 55000 + 2186 = 57186. Its eighth
        // cells exceed inside's by the fifth: 7140 + 1475 = 8615 and 2026 + 711 = 2737.
        const QList<Book> cases{
            {"inside", false,
             {{"給水工事", {N("27000"), N("9000"), N("9000"), N("0.36"), N("1475"), N("270"), N("115"), N("7140"), N("0"), {}, {}}},
              {"排水工事", {N("17000"), N("4350"), N("4350"), N("0.21"), N("711"), N("500"), N("63"), N("2026"), N("5000"), N("3"), N("1")}},
              {"撤去工事", {N("8000"), N("0"), N("0"), {}, N("0"), N("0"), N("0"), N("0"), N("8000"), N("1"), {}}},
              {"諸経費", {N("3000"), N("0"), N("0"), {}, N("0"), N("0"), N("0"), N("3000"), N("0"), {}, {}}}},
             {N("55000"), N("13350"), N("13350"), N("0.57"), N("2186"), N("770"), N("178"), N("12166"), N("13000"), {}, {}},
             {N("4,350▲"), N("2,850▲"), N("13,350▲"), N("0.795％")}},
            {"on_top", true,
             {{"給水工事", {N("27000"), N("9000"), N("9000"), N("0.36"), N("1475"), N("270"), N("115"), N("8615"), N("0"), {}, {}}},
              {"排水工事", {N("17000"), N("4350"), N("4350"), N("0.21"), N("711"), N("500"), N("63"), N("2737"), N("5000"), N("3"), N("1")}},
              {"撤去工事", {N("8000"), N("0"), N("0"), {}, N("0"), N("0"), N("0"), N("0"), N("8000"), N("1"), {}}},
              {"諸経費", {N("3000"), N("0"), N("0"), {}, N("0"), N("0"), N("0"), N("3000"), N("0"), {}, {}}},
              {"法定福利費", {N("2186"), N("0"), N("0"), {}, N("2186"), N("0"), N("0"), N("0"), N("0"), {}, {}}}},
             {N("57186"), N("13350"), N("13350"), N("0.57"), N("2186"), N("770"), N("178"), N("14352"), N("13000"), {}, {}},
             {N("1,475※"), N("711※"), N("4,350▲")}}};

        QStringList books;
        std::vector<std::unique_ptr<TestDataDir>> dirs;
        // Each book gets its own data directory, kept alive in dirs.
        for (const Book &b : cases) {
            dirs.push_back(std::make_unique<TestDataDir>());
            TestDataDir &d = *dirs.back();
            CostExample e;
            e.settings.welfareOnTop = b.onTop;
            if (b.onTop) e.line(5, 2, "法定福利費", yen("2186"));
            d.state.LineTable = e.lines;
            d.state.StoredBreakdowns = e.rows;
            d.state.WorkKindCosts = e.entries;
            d.state.HeaderRecord.消費税率 = 10;
            // Totals are computed before the tables are saved and the workbook is written, so the
            // sum cell (391) has a value to be checked against.
            ComputeTotals(d.state);
            // The tables are also saved to the store, because the workbook is written from both
            // the store and the state.
            SaveExampleTables(d.store(), e);
            d.state.HeaderRecord.都道府県 = e.design.都道府県;
            books << work.filePath(QString::fromUtf8(b.file) + QStringLiteral(".xlsx"));
            WriteEstimateWorkbook(d.store(), d.state, d.settings, books.last());
            const QString keep = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR");
            if (!keep.isEmpty()) QFile::copy(books.last(), keep + QStringLiteral("/statement-") + QFileInfo(books.last()).fileName());
        }
        const QString recalculated = work.filePath(QStringLiteral("recalculated"));
        const QString stored = work.filePath(QStringLiteral("stored"));
        const QString shown = work.filePath(QStringLiteral("shown"));
        // Shown replaces Formulas here: this test checks the marks that the cell formats display
        // instead of formula texts.
        for (const auto &[dir, mode] : {std::pair{recalculated, Recalculated}, {stored, Stored}, {shown, Shown}}) {
            const QString failure = convert(books, dir, mode);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }

        for (int i = 0; i < cases.size(); ++i) {
            const Book &b = cases[i];
            const QString book = QString::fromUtf8(b.file);
            for (const QString &dir : {recalculated, stored}) {
                const QList<QStringList> rows = sheet(sheetFile(dir, book, CostStatementSheetName()));
                QVERIFY2(!rows.isEmpty(), qPrintable(dir));
                QCOMPARE(at(rows, L::StatementHeadingRow, 1), QStringLiteral("工種"));
                // Twelve headings, the first of which is 工種 (checked just above).
                for (int c = 1; c <= 12; ++c) QCOMPARE(at(rows, L::StatementHeadingRow, c), CostStatementHeadings()[c - 1]);
                // The lines start on the row below the headings; the trade rows below them push
                // later lines down, so row is advanced by hand.
                int row = L::StatementHeadingRow + 1;
                for (const Expected &x : b.lines) {
                    const QByteArray where = QByteArray(b.file) + " " + x.name + " (" + QFileInfo(dir).fileName().toUtf8() + ")";
                    QVERIFY2(at(rows, row, 1) == QString::fromUtf8(x.name), where.constData());
                    for (int c = 0; c < x.cells.size(); ++c)
                        QVERIFY2(at(rows, row, c + 2) == x.cells[c],
                                 (where + " column " + QByteArray::number(c + 2) + ": " + at(rows, row, c + 2).toUtf8()).constData());
                    ++row;
                    // The trades of its labour under it: 配管工 alone on 給水, 普通作業員 and 配管工 on 排水.
                    if (QByteArray(x.name) == "給水工事") {
                        QVERIFY2(at(rows, row, 1).contains(QStringLiteral("配管工（25,000円／人工）")), qPrintable(at(rows, row, 1)));
                        QCOMPARE(at(rows, row, 4), QStringLiteral("9000"));
                        QCOMPARE(at(rows, row, 5), QStringLiteral("0.36"));
                        QVERIFY(at(rows, row, 2).isEmpty());
                        ++row;
                    } else if (QByteArray(x.name) == "排水工事") {
                        QVERIFY(at(rows, row, 1).contains(QStringLiteral("普通作業員（19,000円／人工）")));
                        // Labour of 排水: 2850 + 1500 = 4350; days: 0.15 + 0.06 = 0.21.
                        QCOMPARE(at(rows, row, 4), QStringLiteral("2850"));
                        QCOMPARE(at(rows, row, 5), QStringLiteral("0.15"));
                        QVERIFY(at(rows, row + 1, 1).contains(QStringLiteral("配管工")));
                        QCOMPARE(at(rows, row + 1, 4), QStringLiteral("1500"));
                        row += 2;
                    }
                }
                QCOMPARE(at(rows, row, 1), QStringLiteral("合計"));
                for (int c = 0; c < b.total.size(); ++c)
                    QVERIFY2(at(rows, row, c + 2) == b.total[c],
                             qPrintable(QStringLiteral("%1 total column %2: %3").arg(book).arg(c + 2).arg(at(rows, row, c + 2))));
                // The statement's total is the estimate's sum before tax.
                const QList<QStringList> page = sheet(sheetFile(dir, book, QStringLiteral("見積書")));
                // Inside gives 55000 and on_top gives 57186, each equal to the estimate's sum row.
                QCOMPARE(money(at(page, L::SumRow, L::LineAmountColumn)), money(b.total[0]));

                // The insurances: rate, the labour they are taken on, the share truncated per work kind.
                int block = row + 1;
                while (block <= rows.size() && at(rows, block, 1) != QStringLiteral("保険")) ++block;
                // The 保険 heading must be found somewhere below the total.
                QVERIFY(block <= rows.size());
                const QStringList rates{N("5"), N("0.795"), N("9.15"), N("0.36"), N("1.1"), N("0")};
                // Each share is taken on labour of 13350. The shares add up: 667 + 105 + 1221 + 47
                // + 146 + 0 = 2186.
                const QStringList shares{N("667"), N("105"), N("1221"), N("47"), N("146"), N("0")};
                for (int k = 0; k < InsuranceCount; ++k) {
                    QCOMPARE(at(rows, block + 1 + k, 1), InsuranceName(Insurance(k)));
                    QCOMPARE(at(rows, block + 1 + k, 2), rates[k]);
                    QCOMPARE(at(rows, block + 1 + k, 3), QStringLiteral("13350"));
                    QCOMPARE(at(rows, block + 1 + k, 4), shares[k]);
                }
                // The row after the six insurance rows holds their sum, 2186, the same figure as
                // the 法定福利費 line.
                QCOMPARE(at(rows, block + 7, 4), QStringLiteral("2186"));
                // The issuer's name sits at row 5, column 9.
                QCOMPARE(at(rows, 5, 9), QStringLiteral("（見本）株式会社　見本設備工業"));

                // The detail: each composed row with its 歩掛 and trade beside its labour; each
                // work kind's sums recalculated equal to its line above.
                int detail = block + 8;
                while (detail <= rows.size() && at(rows, detail, 1) != QStringLiteral("品名・形状寸法")) ++detail;
                // The detail heading must be found below the insurance block.
                QVERIFY(detail <= rows.size());
                // A null field is not checked. Labour is days × rate: 0.2 × 25000 = 5000, 0.16 ×
                // 25000 = 4000, 0.15 × 19000 = 2850 and 0.06 × 25000 = 1500; these add up to the 計
                // rows, 9000 and 4350.
                const struct { const char *item, *material, *trade, *bukake, *days, *rate, *labour; } composed[] = {
                    {"項目 1　給水工事", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                    {"ＨＩＶＰ管 φ20", "4000", "配管工", "0.02", "0.2", "25000", "5000"},
                    {"甲形止水栓 φ20", "5000", "配管工", "0.08", "0.16", "25000", "4000"},
                    {"計", "9000", nullptr, nullptr, "0.36", nullptr, "9000"},
                    {"項目 2　排水工事", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                    {"ＶＵ管 φ100", "3600", "普通作業員", "0.05", "0.15", "19000", "2850"},
                    {"ＶＵ管 φ75", "750", "配管工", "0.04", "0.06", "25000", "1500"},
                    {"区分なし 1 行 5,000 円", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                    {"計", "4350", nullptr, nullptr, "0.21", nullptr, "4350"}};
                int at0 = detail + 1;
                for (const auto &x : composed) {
                    // The item text is trimmed before comparing, so indentation in the cell does
                    // not matter.
                    QVERIFY2(at(rows, at0, 1).trimmed() == N(x.item), qPrintable(at(rows, at0, 1)));
                    if (x.material) QCOMPARE(at(rows, at0, 5), N(x.material));
                    if (x.trade) QCOMPARE(at(rows, at0, 6), N(x.trade));
                    if (x.bukake) QCOMPARE(at(rows, at0, 7), N(x.bukake));
                    if (x.days) QCOMPARE(at(rows, at0, 8), N(x.days));
                    if (x.rate) QCOMPARE(at(rows, at0, 9), N(x.rate));
                    if (x.labour) QCOMPARE(at(rows, at0, 10), N(x.labour));
                    ++at0;
                }
            }
            const QList<QStringList> rows = sheet(sheetFile(shown, book, CostStatementSheetName()));
            QStringList all;
            // All cells are gathered into one flat list; a mark has to equal a whole cell text,
            // not only part of one.
            for (const QStringList &r : rows) all << r;
            for (const QString &mark : b.shownMarks) QVERIFY2(all.contains(mark), qPrintable(book + u' ' + mark));
            // Without welfare on top, no cell shows ※ at all.
            if (!b.onTop) QVERIFY(!all.join(QString()).contains(u'※'));
        }
    }
};

QTEST_MAIN(EstimateWorkbookTest)
#include "test_estimate_workbook.moc"
