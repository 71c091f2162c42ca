// A breakdown row's amount is truncated to the yen once and shown so everywhere: as entered, on
// the sheet after a save and reopening, on both printed pages, and in the workbook, whose rows
// truncate with ROUNDDOWN so its line follows a changed quantity to the same yen.

#include "estimate/breakdown_rules.h"
#include "estimate/estimate_session.h"
#include "export/estimate_workbook.h"
#include "print/pdf_export.h"
#include "shell/row_amount.h"
#include "shell/text_rules.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/office.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace L = EstimateWorkbookLayout;

namespace {

// One typed breakdown row: quantity and unit price as the text a person enters, and the whole-yen
// amount the application must show for it.
struct Row {
    const char *quantity, *price;
    qint64 amount;  // yen, worked out by hand
};

// Products with fractions whose truncated sum differs from the rounded sum of the full products.
struct Case {
    const char *name;
    QList<Row> rows;
    // Expected amount of the work kind's line, the sum of the truncated row amounts. For example,
    // "halves" gives 499 + 832 + 13200 + 184 = 14715.
    qint64 total;
};
QList<Case> cases()
{
    // In "halves", 1.5 × 333 = 499.5 is shown as 499, and the full products add up to 14716.5, so
    // rounding the sum would miss 14715. In "a negative row", -0.5 × 333 = -166.5 becomes -166, so
    // truncation goes toward zero, and 499 - 166 = 333.
    return {
        {"halves", {{"1.5", "333", 499}, {"2.5", "333", 832}, {"12", "1100", 13200}, {"0.5", "369", 184}}, 14715},
        {"four places", {{"0.3", "1234.5", 370}, {"1.25", "99.99", 124}, {"3.3", "33.3", 109}, {"0.7", "14.3", 10}}, 613},
        {"a negative row", {{"1.5", "333", 499}, {"-0.5", "333", -166}}, 333},
    };
}

// Text of one PDF page from pdftotext with -layout, which keeps each printed row on one line so a
// row's amount stays at the end of its line.
QString pdfPage(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // A timeout after 60 s, a failed start or a nonzero exit all give an empty string. The
    // callers' endsWith checks then fail, and the page text is shown as the message.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of a page's text that holds `word`, blanks squeezed out.
QString lineWith(const QString &text, const QString &word)
{
    for (QString line : text.split(u'\n')) {
        // Both ASCII whitespace and the ideographic space are removed, so column padding between a
        // label and its figure does not matter.
        line.remove(QRegularExpression(QStringLiteral("[\\s\u3000]+")));
        // Only the first line holding the word is returned, so the word must be unique on the
        // page.
        if (line.contains(word)) return line;
    }
    return {};
}

// Formatted with the application's own amount formatting, so the result can be compared with the
// printed text character for character.
QString figure(qint64 yen) { return FormatAmount(Currency::fromYen(yen), AmountPattern::Zero); }

// An estimate with one work kind whose breakdown is entered row by row as the item dialog reads
// the typed texts; saved, closed and opened again.
qint32 enterAndReopen(TestDataDir &d, EstimateSession &s, const Case &c)
{
    // A 10 % tax rate is set before the estimate is created.
    d.settings.TaxRate = 10;
    s.prepareNew();
    s.startNew(s.state().HeaderRecord);
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    // Breakdown rows are numbered from 1, so row i of the case goes to position i + 1.
    for (int i = 0; i < c.rows.size(); ++i) {
        InputLine picked;
        picked.名称 = QStringLiteral("配管");
        picked.数量書式 = QStringLiteral("ｍ");
        InputLine row;
        // The row goes through the same validation and amount calculation as the item dialog. Any
        // nonzero error code stops the case and returns 0, which the callers' "> 0" check reports.
        if (DetailEntryError(picked, QString::fromLatin1(c.rows[i].quantity), QString::fromLatin1(c.rows[i].price),
                             QString(), s.state().BreakdownTable, i + 1, row) != 0)
            return 0;
        s.setBreakdownRow(i + 1, row);
    }
    s.endBreakdown();
    if (!s.save()) return 0;
    // The record id is taken before closing, because it is needed to open the same estimate again.
    const qint32 id = s.state().CurMSTID;
    // Closing and reopening makes the later checks read what was stored, not what is still held
    // from typing.
    if (!s.close() || !s.open(id)) return 0;
    return id;
}

// The quantity of one breakdown row changed inside the .xlsx, as a person would in a spreadsheet.
bool changeQuantity(const QString &book, int sheet, const QString &cell, const QString &value)
{
    // A Python script copies every member of the zip and rewrites only the sheet's XML part. It
    // replaces the cached <v> value of the one cell, keeps its formula and attributes, and exits 1
    // unless exactly one cell matched.
    const QString script = QStringLiteral(
        "import re, sys, zipfile\n"
        "book, part, cell, value = sys.argv[1], 'xl/worksheets/sheet%s.xml' % sys.argv[2], sys.argv[3], sys.argv[4]\n"
        "with zipfile.ZipFile(book) as z: items = [(i, z.read(i.filename)) for i in z.infolist()]\n"
        "done = 0\n"
        "with zipfile.ZipFile(book, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i, data in items:\n"
        "        if i.filename == part:\n"
        "            data, done = re.subn(('(<c r=\"%s\"[^>]*><v>)[^<]*(</v>)' % cell).encode(), rb'\\g<1>' + value.encode() + rb'\\g<2>', data)\n"
        "        z.writestr(i, data)\n"
        "sys.exit(0 if done == 1 else 1)\n");
    // QProcess::execute returns the script's exit code, so this is true only when the cell was
    // found once and the archive was rewritten.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), script, book, QString::number(sheet), cell, value}) == 0;
}

// Cell lookup in a parsed CSV sheet with 1-based row and column, matching spreadsheet numbering.
QString at(const QList<QStringList> &rows, int row, int column)
{
    // A cell outside the sheet reads as an empty string, so a short or missing sheet makes the
    // comparison fail instead of going out of bounds.
    if (row < 1 || row > rows.size() || column < 1 || column > rows[row - 1].size()) return {};
    return rows[row - 1][column - 1];
}

} // namespace

class TestRowAmounts : public QObject {
    Q_OBJECT

private slots:
    // Font substitutions are installed once, before any PDF is written, so the printed pages have
    // text that pdftotext can extract.
    void initTestCase() { InstallFontSubstitutions(); }

    void sheetAndBothPagesAgree_data()
    {
        QTest::addColumn<int>("index");
        // Each case is passed by its index, and its name labels the data row.
        for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
    }

    void sheetAndBothPagesAgree()
    {
        QFETCH(int, index);
        const Case c = cases()[index];
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        QVERIFY(enterAndReopen(d, s, c) > 0);
        const Currency total = Currency::fromYen(c.total);

        // The estimate sheet's line, and the breakdown sheet's rows and total once reopened.
        QCOMPARE(s.state().LineTable[1].金額, total);
        // Opening the breakdown again loads the stored rows into BreakdownTable. Both it and
        // StoredBreakdowns must hold each truncated amount.
        s.beginBreakdown(1);
        for (int i = 0; i < c.rows.size(); ++i) {
            QCOMPARE(s.state().BreakdownTable[size_t(i + 1)].金額, Currency::fromYen(c.rows[i].amount));
            QCOMPARE(s.state().StoredBreakdowns[1][size_t(i + 1)].金額, Currency::fromYen(c.rows[i].amount));
        }
        QCOMPARE(s.state().BreakdownTotal, total);
        // Ending the breakdown must succeed and must leave the line at the same total.
        QVERIFY(s.endBreakdown());
        QCOMPARE(s.state().LineTable[1].金額, total);

        // Page 1's line and page 2's rows and 合計 print the same yen.
        const QString pdf = d.path() + QStringLiteral("/amounts.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        const QString estimatePage = pdfPage(pdf, 1), breakdownPage = pdfPage(pdf, 2);
        QVERIFY2(lineWith(estimatePage, QStringLiteral("給水設備工事")).endsWith(figure(c.total)), qPrintable(estimatePage));
        QVERIFY2(lineWith(breakdownPage, QStringLiteral("合計")).endsWith(figure(c.total)), qPrintable(breakdownPage));
        // Printed rows are found by the item name that enterAndReopen gives every row. The count
        // check catches missing or extra rows before the amounts are compared in order.
        const QStringList printedRows = breakdownPage.split(u'\n').filter(QStringLiteral("配管"));
        QCOMPARE(printedRows.size(), c.rows.size());
        for (int i = 0; i < c.rows.size(); ++i) {
            QString line = printedRows[i];
            // The same squeezing as lineWith, so the row figure is the line's final text.
            line.remove(QRegularExpression(QStringLiteral("[\\s\u3000]+")));
            QVERIFY2(line.endsWith(figure(c.rows[i].amount)), qPrintable(printedRows[i]));
        }
    }

    // Every case in one workbook run: LibreOffice recalculates each as written and again after the
    // first row's quantity was raised by one.
    void workbookFollowsQuantitiesToTheYen()
    {
        // The test is skipped when no office installation is available to recalculate the
        // workbooks.
        SKIP_WITHOUT_OFFICE();
        QTemporaryDir work;
        QStringList written, changed;
        // Each case keeps its own data directory until the end of the test, so every workbook is
        // written from a separate estimate.
        std::vector<std::unique_ptr<TestDataDir>> dirs;
        ScriptedMessenger m;
        for (int i = 0; i < cases().size(); ++i) {
            dirs.push_back(std::make_unique<TestDataDir>());
            TestDataDir &d = *dirs.back();
            QVERIFY(enterAndReopen(d, d.session(m), cases()[i]) > 0);
            const QString book = work.filePath(QStringLiteral("case%1.xlsx").arg(i));
            const QString raised = work.filePath(QStringLiteral("raised%1.xlsx").arg(i));
            WriteEstimateWorkbook(d.store(), d.state, d.settings, book);
            // The copy is the one that gets edited; the original stays as written for the values
            // and formula checks.
            QVERIFY(QFile::copy(book, raised));
            Currency q;
            QVERIFY(Currency::tryParse(QString::fromLatin1(cases()[i].rows[0].quantity), q));
            // Adding fromYen(1) adds one whole unit to the quantity; for example, 1.5 becomes 2.5.
            const QString quantity = CurrencyText(q + Currency::fromYen(1));
            // Sheet 2 is the breakdown sheet, and column C on the first item row holds the
            // quantity that the ROUNDDOWN formula multiplies.
            QVERIFY(changeQuantity(raised, 2, QStringLiteral("C%1").arg(L::FirstItemRow), quantity));
            written << book;
            changed << raised;
        }
        Office office(true);
        // The two runs differ only in the token filled in for %1: false for the values directory
        // and true for the formulas directory.
        const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,%1,false,-1");
        const QString values = work.filePath(QStringLiteral("values")), formulas = work.filePath(QStringLiteral("formulas"));
        // All workbooks, as written and raised, are converted in one office run, so LibreOffice
        // recalculates the edited quantity before exporting values.
        QString failure = office.convert(written + changed, filter.arg(QStringLiteral("false")), values);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        failure = office.convert(written, filter.arg(QStringLiteral("true")), formulas);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        for (int i = 0; i < cases().size(); ++i) {
            const Case c = cases()[i];
            const QByteArray name(c.name);
            // Office writes one CSV per sheet, named "<book>-<sheet>.csv" in the output directory.
            const auto csv = [&](const QString &dir, const QString &book, const char *sheet) {
                return OfficeCsvSheet(QStringLiteral("%1/%2-%3.csv").arg(dir, book, QString::fromUtf8(sheet)));
            };
            const QString book = QStringLiteral("case%1").arg(i), raised = QStringLiteral("raised%1").arg(i);
            const auto page = csv(values, book, "見積書"), items = csv(values, book, "給水設備工事");
            // On a mismatch, the message names the case and row and shows the whole CSV row.
            for (int r = 0; r < c.rows.size(); ++r)
                QVERIFY2(at(items, L::FirstItemRow + r, L::ItemAmountColumn) == QString::number(c.rows[r].amount),
                         (name + " row " + QByteArray::number(r + 1) + ": " + items.value(L::FirstItemRow + r - 1).join(u'|').toUtf8())
                             .constData());
            QVERIFY2(at(items, L::ItemTotalRow, L::ItemAmountColumn) == QString::number(c.total), name);
            // The estimate sheet's line must reach the same total as the breakdown sheet's total
            // row.
            QVERIFY2(at(page, L::FirstLineRow, L::LineAmountColumn) == QString::number(c.total), name);

            const auto itemFormulas = csv(formulas, book, "給水設備工事");
            // The exact formula text proves that the row is truncated by ROUNDDOWN of quantity ×
            // price with 0 places, not by a stored number.
            QCOMPARE(at(itemFormulas, L::FirstItemRow, L::ItemAmountColumn),
                     QStringLiteral("=ROUNDDOWN(C%1*E%1,0)").arg(L::FirstItemRow));
            // The line amount must be a formula, so it follows the breakdown after recalculation.
            QVERIFY2(at(csv(formulas, book, "見積書"), L::FirstLineRow, L::LineAmountColumn).startsWith(u'='), name);

            // One more of the first row: its price more, truncated, on the breakdown and the line.
            Currency q;
            // The parse was already checked in the first loop.
            Currency::tryParse(QString::fromLatin1(c.rows[0].quantity), q);
            // The expected new amount uses the application's RowAmount, and dividing the raw
            // scaled value by Currency::Scale gives whole yen. For "halves", 2.5 × 333 = 832.5
            // gives 832.
            const qint64 first = RowAmount(q + Currency::fromYen(1), yen(c.rows[0].price)).raw() / Currency::Scale;
            // Only the first row changes; for "halves", 14715 - 499 + 832 = 15048.
            const qint64 newTotal = c.total - c.rows[0].amount + first;
            const auto raisedItems = csv(values, raised, "給水設備工事");
            QVERIFY2(at(raisedItems, L::FirstItemRow, L::ItemAmountColumn) == QString::number(first), name);
            QVERIFY2(at(raisedItems, L::ItemTotalRow, L::ItemAmountColumn) == QString::number(newTotal), name);
            QVERIFY2(at(csv(values, raised, "見積書"), L::FirstLineRow, L::LineAmountColumn) == QString::number(newTotal),
                     name);
        }
    }
};

QTEST_MAIN(TestRowAmounts)
#include "test_row_amounts.moc"
