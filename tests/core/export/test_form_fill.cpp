/*
 * Tests filling a contractor's own workbook template. WriteSheetCells edits a single sheet's XML
 * text directly; FillForm maps FormValues onto the whole package and reports the entries it
 * changed and the sheets it added. Filled bytes are written to a temporary file and converted by a
 * recalculating LibreOffice into one CSV per sheet, so the form's own formulas are checked as
 * computed. checkUntouched compares every package entry the fill did not report as changed, byte
 * for byte. mWorkbook holds the fixture's template bytes, loaded once in initTestCase and read by
 * every later test.
 */
#include "export/form_fill.h"
#include "export/form_fill_grid.h"
#include "export/form_fill_package.h"
#include "export/form_fill_sheet.h"
#include "form_fixture.h"
#include "shell/invoice_totals.h"
#include "support/office.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace FormFixture;

// Filling a general contractor's own workbook: the cells written in place, read back by
// LibreOffice after recalculation, and every part of the package we did not map left as it was.
class FormFillTest : public QObject {
    Q_OBJECT

private:
    // Filled in initTestCase; tests copy it or change a local FormTemplate, so this copy stays the
    // template.
    QByteArray mWorkbook;
    // Holds each written .xlsx and its CSV directory, named after the name given to readBack.
    QTemporaryDir mDir;

    // The filled workbook as LibreOffice computes it: one CSV per sheet, raw values.
    std::map<QString, QList<QStringList>> readBack(const QByteArray &xlsx, const QString &name)
    {
        const QString path = mDir.filePath(name + QStringLiteral(".xlsx"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(xlsx);
        f.close();
        // To look at the filled form: CORVASSA_SNAPSHOT_DIR keeps a copy.
        if (const QString keep = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR"); !keep.isEmpty()) {
            // The old copy is removed first, because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(keep + u'/' + name + QStringLiteral(".xlsx"));
            QFile::copy(path, keep + u'/' + name + QStringLiteral(".xlsx"));
        }
        const QString out = mDir.filePath(name);
        QDir().mkpath(out);
        // A single recalculating instance, shared by every call.
        static Office office(true);
        const QString failure =
            office.convert({path}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"), out);
        // A failed conversion is only logged; it then shows up as missing sheets in the map.
        if (!failure.isEmpty()) qWarning() << failure;
        std::map<QString, QList<QStringList>> sheets;
        for (const QString &file : QDir(out).entryList({QStringLiteral("*.csv")}))
            sheets[file.mid(name.size() + 1).chopped(4)] = OfficeCsvSheet(out + u'/' + file);
        return sheets;
    }
    static QString at(const QList<QStringList> &rows, const QString &cell)
    {
        // For example, "B14" gives row 14 and column 2. A name that does not parse, or a row or
        // column outside the CSV, gives an empty string.
        const auto p = ParseCellName(cell);
        if (!p || p->row > rows.size() || p->column > rows[p->row - 1].size()) return {};
        return rows[p->row - 1][p->column - 1];
    }
    // The text the form writes for a number, used as the expected cell text.
    static QString yen(Currency c) { return FormValue::ofNumber(c).text; }

    // Every entry the fill did not write is the template's, byte for byte.
    static void checkUntouched(const QByteArray &original, const FilledForm &filled)
    {
        const FormPackage before(original), after(filled.bytes);
        for (const QString &name : before.names()) {
            // Entries reported as changed are skipped; every other entry must still exist and be
            // equal.
            if (filled.changedEntries.contains(name)) continue;
            QVERIFY2(after.has(name), qPrintable(name));
            QVERIFY2(after.entry(name) == before.entry(name), qPrintable(name));
        }
    }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_OFFICE();
        QString failure;
        // The fixture reports problems through the failure text instead of throwing.
        mWorkbook = Workbook(failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Cells written into a sheet's XML: replaced with their style kept, inserted in column and row
    // order, self-closing rows and an empty sheet opened, a prefix followed, formulas noticed.
    void writesCellsInPlace_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("formula");
        // The same head and tail wrap each case, so the checks also show that the text around
        // sheetData is kept.
        const QString head = QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
        const QString tail = QStringLiteral("<pageMargins left=\"0.7\"/></worksheet>");
        // The shared-string type t="s" is dropped and s="4" is kept, since the new value is a
        // number.
        QTest::newRow("replaced, style kept")
            << head + "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\" s=\"1\"/><c r=\"B2\" s=\"4\" t=\"s\"><v>0</v></c></row></sheetData>" + tail
            << "B2" << head + "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\" s=\"1\"/><c r=\"B2\" s=\"4\"><v>1234567890123</v></c></row></sheetData>" + tail << false;
        // The new cell goes between A2 and C2, and the row's spans attribute is not kept.
        QTest::newRow("inserted between cells")
            << head + "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\"/><c r=\"C2\"/></row></sheetData>" + tail
            << "B2" << head + "<sheetData><row r=\"2\"><c r=\"A2\"/><c r=\"B2\"><v>1234567890123</v></c><c r=\"C2\"/></row></sheetData>" + tail << false;
        // Row 5 goes between rows 1 and 9 without taking row 9's style.
        QTest::newRow("row inserted in order, row style taken")
            << head + "<sheetData><row r=\"1\"><c r=\"A1\"/></row><row r=\"9\" s=\"3\" customFormat=\"1\"/></sheetData>" + tail
            << "C5" << head + "<sheetData><row r=\"1\"><c r=\"A1\"/></row><row r=\"5\"><c r=\"C5\"><v>1234567890123</v></c></row><row r=\"9\" s=\"3\" customFormat=\"1\"/></sheetData>" + tail << false;
        // The self-closing row is opened and the new cell takes the row's style, s="3".
        QTest::newRow("self-closing row opened")
            << head + "<sheetData><row r=\"9\" s=\"3\" customFormat=\"1\"/></sheetData>" + tail
            << "B9" << head + "<sheetData><row r=\"9\" s=\"3\" customFormat=\"1\"><c r=\"B9\" s=\"3\"><v>1234567890123</v></c></row></sheetData>" + tail << false;
        // The cols entry covers columns 1 to 4, so D1 gets style 7, and <sheetData/> is opened.
        QTest::newRow("empty sheet, column style")
            << head + "<cols><col min=\"1\" max=\"4\" width=\"9\" style=\"7\"/></cols><sheetData/>" + tail
            << "D1" << head + "<cols><col min=\"1\" max=\"4\" width=\"9\" style=\"7\"/></cols><sheetData><row r=\"1\"><c r=\"D1\" s=\"7\"><v>1234567890123</v></c></row></sheetData>" + tail << false;
        // The <f> element is removed and replacedFormula becomes true.
        QTest::newRow("formula overwritten")
            << head + "<sheetData><row r=\"3\"><c r=\"E3\" s=\"2\"><f>SUM(E1:E2)</f><v>5</v></c></row></sheetData>" + tail
            << "E3" << head + "<sheetData><row r=\"3\"><c r=\"E3\" s=\"2\"><v>1234567890123</v></c></row></sheetData>" + tail << true;
        // Only the cell's content is rewritten; the indentation around it stays as it was.
        QTest::newRow("indented XML")
            << head + "\n  <sheetData>\n    <row r=\"2\">\n      <c r=\"A2\"/>\n      <c r=\"C2\" s=\"5\">\n        <v>1</v>\n      </c>\n    </row>\n    <row r=\"4\"/>\n  </sheetData>\n" + tail
            << "C2" << head + "\n  <sheetData>\n    <row r=\"2\">\n      <c r=\"A2\"/>\n      <c r=\"C2\" s=\"5\"><v>1234567890123</v></c>\n    </row>\n    <row r=\"4\"/>\n  </sheetData>\n" + tail << false;
        // A new row is added at the end of sheetData, without indentation of its own.
        QTest::newRow("indented XML, cell and row added")
            << head + "\n  <sheetData>\n    <row r=\"2\">\n      <c r=\"A2\"/>\n    </row>\n  </sheetData>\n" + tail
            << "B3" << head + "\n  <sheetData>\n    <row r=\"2\">\n      <c r=\"A2\"/>\n    </row>\n  <row r=\"3\"><c r=\"B3\"><v>1234567890123</v></c></row></sheetData>\n" + tail << false;
        // 𠮷 lies outside the Basic Multilingual Plane. Text like this before the insertion point
        // must not shift where the new cell goes, and the x: prefix is reused on the new elements.
        QTest::newRow("prefixed elements, text before beyond the BMP")
            << QStringLiteral("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                              "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>𠮷野家</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>")
            << "B1" << QStringLiteral("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                                      "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>𠮷野家</x:t></x:is></x:c><x:c r=\"B1\"><x:v>1234567890123</x:v></x:c></x:row></x:sheetData></x:worksheet>")
            << false;
    }
    void writesCellsInPlace()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        QFETCH(bool, formula);
        // Thirteen digits into any cell: written whole, however narrow the column (Excel then
        // shows ###, never a shortened figure).
        const SheetWriteResult r = WriteSheetCells(sheet.toUtf8(), {{*ParseCellName(cell), FormValue::ofNumber(Currency::fromYen(1234567890123))}}, {});
        QCOMPARE(QString::fromUtf8(r.xml), expected);
        QCOMPARE(r.replacedFormula, formula);
    }

    // Text is written as an inline string, escaped; a date as a day number in a date cell and as
    // text elsewhere.
    void writesTextAndDates()
    {
        const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                 "<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"2\"/><c r=\"C1\" s=\"1\"/></row></sheetData></worksheet>";
        // B1 carries s=2, the one index marked true in the third argument, and gets the serial
        // 46356; C1 with s=1 gets the same date as text.
        const SheetWriteResult r = WriteSheetCells(sheet,
                                                   {{{1, 1}, FormValue::ofText(QStringLiteral("A&B <配管>\n2行目"))},
                                                    {{1, 2}, FormValue::ofDate(QDate(2026, 11, 30))},
                                                    {{1, 3}, FormValue::ofDate(QDate(2026, 11, 30))}},
                                                   {false, false, true});
        // &, < and > are escaped, and the newline is kept inside the inline string marked
        // xml:space="preserve".
        QCOMPARE(QString::fromUtf8(r.xml),
                 QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
                                "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">A&amp;B &lt;配管&gt;\n2行目</t></is></c>"
                                "<c r=\"B1\" s=\"2\"><v>46356</v></c>"
                                "<c r=\"C1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">2026年11月30日</t></is></c></row></sheetData></worksheet>"));
    }

    // The invoice's figures in every mapped cell, and the form's own formulas agreeing with them
    // once LibreOffice has computed them; nothing else in the package changed.
    void fillsProgressInvoice()
    {
        const FormTemplate form = Template(mWorkbook);
        const InvoiceRecord invoice = ProgressInvoice(12);
        const FormCompany company{QStringLiteral("株式会社　見本設備工業"), QStringLiteral("〒000-0000　見本県見本市見本町１－２－３"),
                                  QStringLiteral("000-000-0000"), QStringLiteral("T9999999999999")};
        // Twelve rows fit in the detail range, so Refuse does not throw and no sheet is added.
        const FilledForm filled = FillForm(form, FormValuesOf(invoice, company, QStringLiteral("NO-2026-118")), FormOverflow::Refuse);
        QVERIFY(filled.addedSheets.isEmpty());
        QStringList changed = filled.changedEntries;
        changed.sort();
        // The sorted list names exactly the workbook part and the two sheets.
        QCOMPARE(changed, (QStringList{QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/worksheets/sheet1.xml"),
                                       QStringLiteral("xl/worksheets/sheet2.xml")}));
        checkUntouched(mWorkbook, filled);

        const auto sheets = readBack(filled.bytes, QStringLiteral("progress"));
        const auto &sum = sheets.at(Summary), &detail = sheets.at(Detail);
        const InvoiceTotals t = InvoiceTotalsOf(invoice);
        QCOMPARE(at(sum, "B4"), QStringLiteral("2026-0042"));
        QCOMPARE(at(sum, "B5"), invoice.header.件名);
        QCOMPARE(at(detail, "B2"), invoice.header.件名);
        QCOMPARE(at(sum, "B6"), invoice.header.現場名称);
        QCOMPARE(at(sum, "B7"), QStringLiteral("NO-2026-118"));
        QCOMPARE(at(sum, "D9"), company.name);
        QCOMPARE(at(sum, "D11"), company.phone);
        QCOMPARE(at(sum, "D12"), invoice.header.登録番号);  // issued: the number it went out with
        const std::pair<const char *, Currency> figures[] = {{"B14", t.net()}, {"B15", t.tax()}, {"B16", t.total()},
                                                              {"B17", t.previous}, {"B18", t.cumulative}, {"B19", t.remaining},
                                                              {"B21", t.net()}, {"B22", t.total()}, {"E25", t.contract},
                                                              {"F25", t.previous}, {"G25", t.net()}, {"H25", t.cumulative}, {"I25", t.remaining}};
        for (const auto &[cell, value] : figures) {
            // Names compare as bytes: "E25" >= "E" picks the detail sheet, while "B14" < "E" picks
            // the summary.
            const auto &rows = QByteArray(cell) >= "E" ? detail : sum;
            QVERIFY2(at(rows, cell) == yen(value), qPrintable(QStringLiteral("%1: %2 ≠ %3").arg(cell, at(rows, cell), yen(value))));
        }
        for (int n = 0; n < 12; ++n) {
            const InvoiceRow &row = invoice.rows[size_t(n)];
            // Invoice row n is on row FirstRow + n of the detail sheet.
            const auto cell = [&](char column) { return at(detail, QStringLiteral("%1%2").arg(column).arg(FirstRow + n)); };
            QCOMPARE(cell('A'), row.名称);
            // Text rows are only checked for their name and an empty contract amount.
            if (row.isText()) {
                QCOMPARE(cell('E'), QString());
                continue;
            }
            QCOMPARE(cell('B'), row.数量);
            QCOMPARE(cell('C'), row.数量書式);
            QCOMPARE(cell('E'), yen(row.契約金額));
            QCOMPARE(cell('G'), yen(row.今回金額));
            QCOMPARE(cell('I'), yen(row.残()));
            // LibreOffice writes a percent cell with its sign even among raw values.
            const double rate = cell('J').endsWith(u'%') ? cell('J').chopped(1).toDouble() / 100 : cell('J').toDouble();
            // The form's rate must equal the cumulative amount divided by the contract amount, to
            // within 1e-9.
            QVERIFY2(qAbs(rate - row.累計().toDouble() / row.契約金額.toDouble()) < 1e-9, qPrintable(cell('J')));
        }
    }

    // 45 rows on a range of 20: two continuation sheets copied from the detail sheet, each
    // computing its own share; or, when asked, a refusal naming the 25 rows that did not fit.
    void continuesOrRefusesRowsBeyondTheRange()
    {
        const FormTemplate form = Template(mWorkbook);
        const InvoiceRecord invoice = ProgressInvoice(45);
        const FormValues values = FormValuesOf(invoice, {}, {});
        try {
            FillForm(form, values, FormOverflow::Refuse);
            QFAIL("45 rows went into 20");
        } catch (const FormFillError &e) {
            // 45 − 20 = 25 rows do not fit, and the message gives that count.
            QVERIFY2(e.detail().contains(QStringLiteral("入らない行は 25 行")), qPrintable(e.detail()));
        }
        FilledForm filled;
        try {
            filled = FillForm(form, values, FormOverflow::Continue);
        } catch (const FormFillError &e) {
            QFAIL(qPrintable(e.detail() + e.technical()));
        }
        // The copies are named after the detail sheet with (2) and (3).
        QCOMPARE(filled.addedSheets, (QStringList{QStringLiteral("明細 (2)"), QStringLiteral("明細 (3)")}));
        checkUntouched(mWorkbook, filled);
        const auto sheets = readBack(filled.bytes, QStringLiteral("continued"));
        // The summary plus three detail pages.
        QCOMPARE(int(sheets.size()), 4);
        const QString pages[] = {Detail, QStringLiteral("明細 (2)"), QStringLiteral("明細 (3)")};
        Currency current;
        for (int p = 0; p < 3; ++p) {
            const auto &rows = sheets.at(pages[p]);
            QCOMPARE(at(rows, "A4"), QStringLiteral("名称"));  // the form's own headings on every page
            QCOMPARE(at(rows, "B2"), invoice.header.件名);
            // Page p starts with invoice row p × 20, so the second page's A5 holds row 20.
            QCOMPARE(at(rows, "A5"), invoice.rows[size_t(p * 20)].名称);
            Currency page;
            // The third page holds rows 40 to 44, because the loop stops at 45.
            for (int n = p * 20; n < std::min(45, p * 20 + 20); ++n) page += invoice.rows[size_t(n)].今回金額;
            QCOMPARE(at(rows, "G25"), yen(page));
            // The pages' G25 totals are added together to compare with the invoice's net at 686.
            current += Currency::fromYen(at(rows, "G25").toLongLong());
        }
        // Row 44 is the fifth on its page, so it sits at A9 (A5 + 4) and A10 stays empty.
        QCOMPARE(at(sheets.at(QStringLiteral("明細 (3)")), "A9"), invoice.rows[44].名称);
        QCOMPARE(at(sheets.at(QStringLiteral("明細 (3)")), "A10"), QString());
        QCOMPARE(current, InvoiceTotalsOf(invoice).net());
    }

    // The test fill marks every mapped cell with what goes there.
    void testFillMarksEveryMappedCell()
    {
        const FormTemplate form = Template(mWorkbook);
        const auto sheets = readBack(TestFillForm(form).bytes, QStringLiteral("sample"));
        // Each header field's cell holds its caption in 【】.
        for (const auto &[field, cell] : form.header)
            QCOMPARE(at(sheets.at(cell.sheet), cell.cell), QStringLiteral("【%1】").arg(FormFieldCaption(field)));
        for (const auto &[column, letters] : form.rows->columns) {
            // Each row column holds "【caption 1】" at FirstRow and "【caption 20】" at LastRow.
            QCOMPARE(at(sheets.at(Detail), letters + QString::number(FirstRow)), QStringLiteral("【%1 1】").arg(FormColumnCaption(column)));
            QCOMPARE(at(sheets.at(Detail), letters + QString::number(LastRow)), QStringLiteral("【%1 20】").arg(FormColumnCaption(column)));
        }
    }

    // A workbook the contractor changed since it was mapped is told apart by its bytes.
    void detectsChangedTemplate()
    {
        const FormTemplate form = Template(mWorkbook);
        // A digest given as 64 characters.
        QCOMPARE(form.sha256.size(), 64);
        QVERIFY(IsTemplateWorkbook(form, mWorkbook));
        QByteArray changed = mWorkbook;
        // Flips the lowest bit of the middle byte, enough to make the workbook count as changed.
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
        QVERIFY(!IsTemplateWorkbook(form, changed));
        // A filled workbook is also not taken for the template.
        QVERIFY(!IsTemplateWorkbook(form, TestFillForm(form).bytes));
    }

    // What is no workbook, or a damaged one, is refused with a message; nothing crashes.
    void refusesWhatIsNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("名称,数量\n給水管,3\n");
        // Half of the bytes: the package is cut off.
        QTest::newRow("cut in half") << mWorkbook.left(mWorkbook.size() / 2);
        // The package is rewritten with only hello.txt left in it.
        QTest::newRow("zip of something else") << RewritePackage(mWorkbook, {{QStringLiteral("hello.txt"), "x"}}, FormPackage(mWorkbook).names());
        QTest::newRow("sheet not XML") << RewritePackage(mWorkbook, {{QStringLiteral("xl/worksheets/sheet2.xml"), "<worksheet><sheetData><row"}}, {});
        // The sheet entry is removed while the workbook still names it.
        QTest::newRow("workbook names a missing sheet") << RewritePackage(mWorkbook, {}, {QStringLiteral("xl/worksheets/sheet1.xml")});
    }
    void refusesWhatIsNoWorkbook()
    {
        QFETCH(QByteArray, bytes);
        FormTemplate form = Template(mWorkbook);
        form.workbook = bytes;
        bool refused = false;
        try {
            FillForm(form, FormValuesOf(ProgressInvoice(3), {}, {}), FormOverflow::Refuse);
            // Reached only when FillForm did not throw; a throw from either call counts as a
            // refusal.
            ReadFormSheets(bytes);
        } catch (const FormFillError &e) {
            refused = true;
            // A refusal must carry a message.
            QVERIFY(!e.detail().isEmpty());
        }
        QVERIFY(refused);
    }

    // A mapping the workbook does not fit is refused before anything is written.
    void refusesMappingThatDoesNotFit()
    {
        FormTemplate form = Template(mWorkbook);
        // The sheet 注文書 does not exist in the workbook.
        form.header.insert({FormField::OrderNumber, {QStringLiteral("注文書"), QStringLiteral("A1")}});
        QVERIFY_THROWS_EXCEPTION(FormFillError, FillForm(form, {}, FormOverflow::Refuse));
        form = Template(mWorkbook);
        // A5 is also where row 1's 名称 goes, so the two mappings overlap.
        form.header.insert({FormField::OrderNumber, {Detail, QStringLiteral("A5")}});  // also 名称 of row 1
        QVERIFY_THROWS_EXCEPTION(FormFillError, FillForm(form, FormValuesOf(ProgressInvoice(1), {}, {}), FormOverflow::Refuse));
    }

    // The sheets as a grid for mapping: texts, numbers as formatted, merged ranges, formulas.
    void readsSheetsAsGrid()
    {
        const auto sheets = ReadFormSheets(mWorkbook);
        QCOMPARE(int(sheets.size()), 2);
        QCOMPARE(sheets[0].name, Summary);
        // text takes a 1-based row and column: row 1, column 1 holds the title.
        QCOMPARE(sheets[0].text(1, 1), QStringLiteral("御　請　求　書"));
        QCOMPARE(sheets[0].text(14, 1), QStringLiteral("今回請求額（税抜）"));
        QVERIFY(std::count(sheets[0].merges.begin(), sheets[0].merges.end(), FormMerge{5, 2, 5, 6}) == 1);
        QCOMPARE(sheets[1].text(4, 10), QStringLiteral("率"));
        // Read with TotalRow − 1 and 4, this gives the formula that totals column E over rows 5 to
        // 24.
        QCOMPARE(sheets[1].formulas.value(TotalRow - 1).value(4), QStringLiteral("SUM(E5:E24)"));
        QVERIFY(std::count(sheets[1].merges.begin(), sheets[1].merges.end(), FormMerge{1, 1, 1, 10}) == 1);
        QCOMPARE(FormatCellNumber(1234567, QStringLiteral("#,##0")), QStringLiteral("1,234,567"));
        QCOMPARE(FormatCellNumber(0.256, QStringLiteral("0.0%")), QStringLiteral("25.6%"));
        // The serial 46356 is the same day number written at 591, shown as 2026/11/30.
        QCOMPARE(FormatCellNumber(46356, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")), QStringLiteral("2026/11/30"));
    }
};

QTEST_MAIN(FormFillTest)
#include "test_form_fill.moc"
