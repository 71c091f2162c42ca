// The invoice as it leaves the program: the printed page (through its PDF), the workbook, and
// the one function per way out that hands the exact bytes to a recorder first.

#include "invoice_fixture.h"
#include "pdf_words.h"

#include "export/invoice_workbook.h"
#include "export/invoice_output.h"
#include "master/price_list_csv.h"
#include "print/invoice_page.h"
#include "print/recording_target.h"
#include "support/office.h"
#include "support/scripted_messenger.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

// TaxRounding is declared as a metatype so the workbook test can use it as a data column with
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(TaxRounding)

namespace {
namespace L = InvoicePageLayout;

// Reads the stored settings, fills in the registration number, the bank account and the tax
// rounding, and saves them back before returning the copy, so every later export in the same
// TestDataDir prints these values; the rounding is Down unless a test asks for another.
InvoiceSettings companySettings(TestDataDir &d, TaxRounding rounding = TaxRounding::Down)
{
    InvoiceSettings s = ReadInvoiceSettings(d.store());
    s.登録番号 = QStringLiteral("T7123456789012");
    s.銀行名 = QStringLiteral("見本銀行");
    s.支店名 = QStringLiteral("本店営業部");
    s.口座番号 = QStringLiteral("1234567");
    s.口座名義 = QStringLiteral("ミホンセツビコウギヨウ（カ");
    // The enum is kept as its underlying number in a qint16 field.
    s.端数処理 = qint16(rounding);
    SaveInvoiceSettings(d.store(), s);
    return s;
}

// Returns the first word, in list order, whose text contains the given text, or nullptr; the
// pointer points into the list, which must outlive it. Because it matches by containment, a short
// text can hit a longer word that holds it.
const Word *find(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text.contains(text)) return &w;
    return nullptr;
}

// A word on the same line as another (their tops within a millimetre), right of x.
const Word *onLine(const QList<Word> &words, const Word &at, const QString &text, double rightOf)
{
    // One word must meet all three conditions: it contains the text, its top is less than 1.0 from
    // the other word's top, and its left edge lies strictly beyond rightOf. The first such word in
    // list order wins; callers pass an x such as 40.0 or 150.0 so that a match further left on the
    // line is not taken.
    for (const Word &w : words)
        if (w.text.contains(text) && std::abs(w.box.top() - at.box.top()) < 1.0 && w.box.left() > rightOf) return &w;
    return nullptr;
}

// Runs pdftotext on the whole file with -layout and returns what it prints to standard output
// ("-"), for checks that only ask whether a string is on the page, not where it stands.
QString pdfText(const QString &pdf) { return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

// Appends whole copies of unit until the text is at least count characters long, then cuts it to
// exactly count: a unit of 6 characters and a count of 20 gives 24 characters after four rounds,
// cut to 20. A count of zero or less gives an empty string.
QString repeat(const QString &unit, int count)
{
    QString s;
    while (s.size() < count) s += unit;
    return s.left(count);
}
}

class TestInvoiceOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        // Runs once before the first test. QProcess::execute returns a negative value when the
        // program cannot be started or crashes, so a missing pdftotext fails here at once instead
        // of in every test that reads text out of a PDF.
        if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
            QFAIL("pdftotext (poppler-utils) is missing; scripts/install-deps installs it");
    }

    void printedPageHasTheQualifiedItemsInPlace();
    void longTextsAndLargeFiguresDoNotOverprint();
    void aDraftGoesOutMarkedOnlyWhenAsked();
    void recipientOnceAndTransactionDatesBesideTheInvoiceDate_data();
    void recipientOnceAndTransactionDatesBesideTheInvoiceDate();
    void everyWayOutHandsItsBytesToTheRecorderFirst();
    void workbookFormulasGiveTheProgramsFigures_data();
    void workbookFormulasGiveTheProgramsFigures();
};

// The sample estimate is billed at 30 % and issued at 09:00 on 31 May 2026, exported as PDF and
// read back as words with their boxes, which are then placed against the constants of
// InvoicePageLayout.
void TestInvoiceOutput::printedPageHasTheQualifiedItemsInPlace()
{
    TestDataDir d;
    const InvoiceSettings settings = companySettings(d);
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    BillAll(r, BillingMode::Percent, yen("30"));
    IssueInvoice(d.store(), r, settings, QDateTime(QDate(2026, 5, 31), QTime(9, 0)));
    const QString pdf = d.path() + QStringLiteral("/請求書.pdf");
    ScriptedMessenger m;
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::Without, pdf, m));
    keepOutput(pdf, QStringLiteral("invoice.pdf"));
    const QList<Word> found = words(pdf, 1);
    // More than 40 words makes sure the page was read at all before any position is tested.
    QVERIFY(found.size() > 40);

    // The registration number stands under the company name, in the company's block.
    const Word *company = find(found, QStringLiteral("株式会社"));
    const Word *number = find(found, QStringLiteral("T7123456789012"));
    QVERIFY(company && number);
    // The number's top must lie between 0.2 above the bottom of the name and 3.0 below it, so it
    // sits directly under the name; the message gives both figures when it does not.
    QVERIFY2(number->box.top() > company->box.bottom() - 0.2 && number->box.top() < company->box.bottom() + 3.0,
             qPrintable(QStringLiteral("number at %1, name ends %2").arg(number->box.top()).arg(company->box.bottom())));
    const Word *label = find(found, QStringLiteral("登録番号"));
    // The label starts within 2.0 of the name's left edge, and the number follows it on the same
    // line.
    QVERIFY(label && std::abs(label->box.left() - company->box.left()) < 2.0);
    QVERIFY(onLine(found, *label, QStringLiteral("T7123456789012"), label->box.left()));

    // The table per rate: 10 % with its sum and tax, then what carries no tax.
    const Word *ten = find(found, QStringLiteral("10%対象"));
    QVERIFY(ten);
    // The 10 % line must fall in the second band of the rate table: below RateTableTop + RatePitch
    // and above RateTableTop + 2 × RatePitch.
    QVERIFY(ten->box.top() > L::RateTableTop + L::RatePitch && ten->box.bottom() < L::RateTableTop + 2 * L::RatePitch);
    // At 30 % the standard-rate sum is 342,000 with 34,200 of tax, and 9,900 carries no tax, so
    // the amount due is 342,000 + 34,200 + 9,900 = 386,100, as checked further down.
    QVERIFY(onLine(found, *ten, QStringLiteral("342,000"), 40.0));
    QVERIFY(onLine(found, *ten, QStringLiteral("34,200"), 80.0));
    const Word *exempt = nullptr;
    // Unlike find, this loop needs the exact text and keeps the last match below the top of the
    // rate table, not the first.
    for (const Word &w : found)
        if (w.text == QStringLiteral("対象外") && w.box.top() > L::RateTableTop) exempt = &w;
    QVERIFY(exempt);
    // The exempt line lies below the 10 % line and ends within the third band, with 0.5 to spare.
    QVERIFY(exempt->box.top() > ten->box.bottom() && exempt->box.bottom() < L::RateTableTop + 3 * L::RatePitch + 0.5);
    QVERIFY(onLine(found, *exempt, QStringLiteral("9,900"), 40.0));
    QVERIFY(!find(found, QStringLiteral("8%対象")));  // no reduced-rate row: no line for it

    // The amount to pay at the top and at the foot of the totals, the bank and the due date.
    const Word *caption = find(found, QStringLiteral("御請求金額"));
    // The caption at the top and the total under the rate table must both show 386,100; the
    // total's figure is looked for right of x 150.0.
    QVERIFY(caption && onLine(found, *caption, QStringLiteral("386,100"), 40.0));
    const Word *total = find(found, QStringLiteral("今回御請求額（税込）"));
    QVERIFY(total && total->box.top() > L::RateTableTop + 2 * L::RatePitch && onLine(found, *total, QStringLiteral("386,100"), 150.0));
    // The bank name's top may be at most 0.5 above BankTop.
    QVERIFY(find(found, QStringLiteral("見本銀行")) && find(found, QStringLiteral("見本銀行"))->box.top() > L::BankTop - 0.5);
    // The invoice number, in the year-dash form that InvoiceNumberText writes.
    QVERIFY(find(found, QStringLiteral("2026-0001")));
    // Dates are printed in the Reiwa era with full-width digits, so the due date 2026-06-30 reads
    // as this text; it is looked for in the whole page text.
    QVERIFY(pdfText(pdf).contains(QStringLiteral("令和０８年０６月３０日")));

    // The page is drawn once more into a RecordingTarget, which keeps the lines it was asked to
    // draw; overprints tests the PDF's words against them and returns one message per fault, so an
    // empty list passes.
    RecordingTarget drawn;
    DrawInvoicePage(ReadInvoicePrintData(d.store(), r, false), drawn, OutputMode::Printer);
    const QStringList faults = overprints(found, drawn.lines);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestInvoiceOutput::longTextsAndLargeFiguresDoNotOverprint()
{
    TestDataDir d;
    const QSqlDatabase master = d.store().PriceMasterDb();
    // A longer text is written into row ID 2 of 緒言 in the price master before the page is drawn.
    TestDataDir::exec(master, QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {QStringLiteral("株式会社　見本設備工業所　本店")});
    InvoiceSettings settings = companySettings(d);
    // repeat counts characters: the bank name gets 20, the recipient, title and site 40 each, and
    // the note 60, each far wider than the page leaves for it.
    settings.銀行名 = repeat(QStringLiteral("見本信用金庫"), 20);
    SaveInvoiceSettings(d.store(), settings);
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d, repeat(QStringLiteral("株式会社山田不動産管理　"), 40)));
    r.header.件名 = repeat(QStringLiteral("山田ビル給排水衛生設備改修工事"), 40);
    r.header.現場名称 = repeat(QStringLiteral("見本県見本市見本町三丁目四番五号"), 40);
    r.header.備考 = repeat(QStringLiteral("令和８年５月分出来高"), 60);
    r.rows.clear();
    for (qint16 n = 1; n <= 23; ++n) {
        InvoiceRow row;
        row.行番号 = n;
        row.見積行番号 = n;
        row.名称 = repeat(QStringLiteral("給排水衛生設備改修工事"), 30);
        // n % 3 is zero for 3, 6, …, 21, seven rows of −99,999,999; the other sixteen hold
        // 999,999,999. The contract sum is 16 × 999,999,999 − 7 × 99,999,999 = 15,999,999,984 −
        // 699,999,993 = 15,299,999,991, the figure counted at the end.
        row.契約金額 = Currency::fromYen(n % 3 ? 999999999 : -99999999);
        row.前回金額 = Currency::fromYen(n % 3 ? 333333333 : -33333333);
        // Multiples of 5 (5, 10, 15, 20) are reduced-rate, multiples of 7 (7, 14, 21) exempt and
        // the rest standard; no n up to 23 is a multiple of both, so the order of the two tests
        // changes nothing.
        row.税区分 = qint16(n % 5 == 0 ? TaxCategory::Reduced : n % 7 == 0 ? TaxCategory::Exempt : TaxCategory::Standard);
        // Full bills what is left of the contract after 前回, so each row's cumulative equals its
        // contract.
        BillRow(row, BillingMode::Full);
        r.rows.push_back(row);
    }
    // Its 前回 are made up, as no issued invoice billed them: it goes out as a draft, unmarked.
    SaveInvoice(d.store(), r);
    const QString pdf = d.path() + QStringLiteral("/長い.pdf");
    ScriptedMessenger m;
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::Without, pdf, m));
    keepOutput(pdf, QStringLiteral("invoice-long.pdf"));
    const QList<Word> found = words(pdf, 1);
    RecordingTarget drawn;
    DrawInvoicePage(ReadInvoicePrintData(d.store(), r, false), drawn, OutputMode::Printer);
    const QStringList faults = overprints(found, drawn.lines);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // With reduced-rate rows present, the 8 % line appears with its mark.
    QVERIFY(find(found, QStringLiteral("8%対象※")));
    // Figures wider than their column are made smaller, never cut: all billed, the contract sum
    // stands as contract and as cumulative in the progress box and in the table's sums.
    QCOMPARE(std::count_if(found.begin(), found.end(), [](const Word &w) { return w.text.contains(QStringLiteral("15,299,999,991")); }), 4);
}

void TestInvoiceOutput::recipientOnceAndTransactionDatesBesideTheInvoiceDate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("honorific");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<QStringList>("dateWords");
    // The first row gives a company with 御中 and a transaction period; the second a person whose
    // name already ends in 様, with 様 as honorific and a completion date instead of a period.
    // dateWords lists, in page order, the words expected under the invoice date.
    QTest::newRow("a month's progress to a main contractor")
        << QStringLiteral("株式会社　元請建設") << QStringLiteral("御中") << QStringLiteral("2026-11-01") << QStringLiteral("2026-11-30")
        << QString() << QStringList{QStringLiteral("取引期間：令和０８年１１月０１日"), QStringLiteral("令和０８年１１月３０日")};  // the tilde reads back as a wave dash
    QTest::newRow("finished work, a name typed with 様") << QStringLiteral("見本太郎様") << QStringLiteral("様") << QString() << QString()
                                                          << QStringLiteral("2026-11-20") << QStringList{QStringLiteral("完成日：令和０８年１１月２０日")};
}

void TestInvoiceOutput::recipientOnceAndTransactionDatesBesideTheInvoiceDate()
{
    QFETCH(QString, name);
    QFETCH(QString, honorific);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, completed);
    QFETCH(QStringList, dateWords);
    TestDataDir d;
    const InvoiceSettings settings = companySettings(d);
    const qint32 mstid = SaveSampleEstimate(d, name);
    // The honorific is set on the estimate's own row, found by MSTID.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE マスタ SET 敬称 = ? WHERE MSTID = ?"), {honorific, mstid});
    // The invoice is dated 2026-12-10 and issued; a correction of it is then made and issued the
    // next day, and the correction is what gets printed.
    InvoiceRecord r = NewSampleInvoice(d, mstid, QDate(2026, 12, 10));
    r.header.取引期間自 = from;
    r.header.取引期間至 = to;
    r.header.完成日 = completed;
    IssueInvoice(d.store(), r, settings, QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    InvoiceRecord correction = NewCorrection(d.store(), r, settings);
    IssueInvoice(d.store(), correction, settings, QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    const QString pdf = d.path() + QStringLiteral("/取引期間.pdf");
    ScriptedMessenger m;
    QVERIFY(ExportInvoicePdf(d.store(), correction, DraftMark::Without, pdf, m));
    keepOutput(pdf, QStringLiteral("invoice-%1.pdf").arg(QTest::currentDataTag()));
    const QList<Word> found = words(pdf, 1);
    const auto count = [&](const QString &text) {
        return std::count_if(found.begin(), found.end(), [&](const Word &w) { return w.text.contains(text); });
    };
    // In each data row exactly one word may carry an honorific, so a name already ending in 様 is
    // not given a second one.
    QCOMPARE(count(QStringLiteral("様")) + count(QStringLiteral("御中")), 1);
    // Under the invoice date, in its column, above the company's block; the correction's note after.
    const Word *date = find(found, QStringLiteral("請求日："));
    QVERIFY(date);
    // below moves down with each word found, so the words must come in the listed order, each no
    // more than 0.1 above the previous bottom, ending above 56.0 and staying between x 120.0 and
    // 190.5; the correction's note, found by "（請求書", comes last.
    double below = date->box.bottom();
    for (const QString &w : dateWords + QStringList{QStringLiteral("（請求書")}) {
        const Word *at = find(found, w);
        QVERIFY2(at, qPrintable(w));
        QVERIFY2(at->box.top() >= below - 0.1 && at->box.bottom() < 56.0, qPrintable(w));
        QVERIFY2(at->box.left() > 120.0 && at->box.right() < 190.5, qPrintable(w));
        below = at->box.bottom();
    }
    RecordingTarget drawn;
    DrawInvoicePage(ReadInvoicePrintData(d.store(), correction, false), drawn, OutputMode::Printer);
    const QStringList faults = overprints(found, drawn.lines);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestInvoiceOutput::aDraftGoesOutMarkedOnlyWhenAsked()
{
    TestDataDir d;
    // Only the settings written to the store are needed here.
    companySettings(d);
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    SaveInvoice(d.store(), r);
    ScriptedMessenger m;
    const QString plain = d.path() + QStringLiteral("/plain.pdf"), marked = d.path() + QStringLiteral("/marked.pdf");
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::Without, plain, m));
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::With, marked, m));
    // Without the mark the word appears nowhere in the text; with it, it appears in brackets.
    QVERIFY(!pdfText(plain).contains(QStringLiteral("下書き")));
    QVERIFY(pdfText(marked).contains(QStringLiteral("（下書き）")));
    // A draft shows the registration number of the settings; the issued one keeps its own.
    QVERIFY(pdfText(plain).contains(QStringLiteral("T7123456789012")));
    InvoiceSettings changed = ReadInvoiceSettings(d.store());
    // The settings passed at issue still hold T7123456789012; the number saved afterwards must not
    // reach the issued invoice's page.
    IssueInvoice(d.store(), r, changed, QDateTime::currentDateTime());
    changed.登録番号 = QStringLiteral("T4011001098993");
    SaveInvoiceSettings(d.store(), changed);
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::Without, plain, m));
    QVERIFY(pdfText(plain).contains(QStringLiteral("T7123456789012")));
    // The invoice is read back from the store before it is cancelled, and the cancelled record is
    // what gets exported, marked （取消）.
    InvoiceRecord cancelled = ReadInvoice(d.store(), r.header.請求ID);
    CancelInvoice(d.store(), cancelled, QStringLiteral("二重請求"), QDate::currentDate());
    QVERIFY(ExportInvoicePdf(d.store(), cancelled, DraftMark::Without, plain, m));
    QVERIFY(pdfText(plain).contains(QStringLiteral("（取消）")));
}

void TestInvoiceOutput::everyWayOutHandsItsBytesToTheRecorderFirst()
{
    TestDataDir d;
    const InvoiceSettings settings = companySettings(d);
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    IssueInvoice(d.store(), r, settings, QDateTime::currentDateTime());
    ScriptedMessenger m;
    QList<QPair<InvoiceOutputKind, QByteArray>> recorded;
    // Each call checks that it is handed the invoice being exported and keeps the kind and bytes
    // in call order, so the PDF's entry comes first and the workbook's second.
    const InvoiceOutputRecorder recorder = [&](const InvoiceRecord &rec, InvoiceOutputKind kind, const QByteArray &bytes) {
        QCOMPARE(rec.header.請求ID, r.header.請求ID);
        recorded.append({kind, bytes});
    };
    const QString pdf = d.path() + QStringLiteral("/a.pdf"), book = d.path() + QStringLiteral("/a.xlsx");
    QVERIFY(ExportInvoicePdf(d.store(), r, DraftMark::Without, pdf, m, recorder));
    QVERIFY(ExportInvoiceWorkbook(d.store(), r, DraftMark::Without, book, m, recorder));
    QCOMPARE(recorded.size(), 2);
    QFile p(pdf), b(book);
    QVERIFY(p.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(recorded[0].first, InvoiceOutputKind::Pdf);
    // The recorded bytes must equal the written file byte for byte.
    QCOMPARE(recorded[0].second, p.readAll());
    QCOMPARE(recorded[1].first, InvoiceOutputKind::Workbook);
    QCOMPARE(recorded[1].second, b.readAll());
    // An xlsx file is a ZIP package, which begins with the bytes "PK".
    QVERIFY(recorded[1].second.startsWith("PK"));

    // A recorder that fails stops the output: nothing is written, the user is told.
    const QString refused = d.path() + QStringLiteral("/b.pdf");
    // The recorder throws PrintError: the export returns false, leaves no file at the path, and
    // the error's text ends up in the messenger's last information.
    QVERIFY(!ExportInvoicePdf(d.store(), r, DraftMark::Without, refused, m,
                              [](const InvoiceRecord &, InvoiceOutputKind, const QByteArray &) {
                                  throw PrintError(QStringLiteral("PDF出力"), QStringLiteral("記録できません"));
                              }));
    QVERIFY(!QFile::exists(refused));
    QVERIFY(m.informations.last().contains(QStringLiteral("記録できません")));
    // A folder that is not there: reported, nothing left.
    QVERIFY(!ExportInvoiceWorkbook(d.store(), r, DraftMark::Without, d.path() + QStringLiteral("/no/c.xlsx"), m));
    QVERIFY(m.informations.last().contains(QStringLiteral("Excel出力に失敗しました")));
}

void TestInvoiceOutput::workbookFormulasGiveTheProgramsFigures_data()
{
    // One data row per TaxRounding, named by its Japanese term.
    QTest::addColumn<TaxRounding>("rounding");
    QTest::newRow("切り捨て") << TaxRounding::Down;
    QTest::newRow("四捨五入") << TaxRounding::HalfUp;
    QTest::newRow("切り上げ") << TaxRounding::Up;
}

void TestInvoiceOutput::workbookFormulasGiveTheProgramsFigures()
{
    // Skips the test when no office suite is available for the conversion.
    SKIP_WITHOUT_OFFICE();
    QFETCH(TaxRounding, rounding);
    TestDataDir d;
    const InvoiceSettings settings = companySettings(d, rounding);
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    // 10 %: 300,000 + 45,000 - 3,000 + 5 = 342,005 -> 34,200.5; 8 % on 1,006 -> 80.48.
    BillAll(r, BillingMode::Percent, yen("30"));
    // extra is a 5-yen row billed by amount; reduced copies it and changes only the row number,
    // the name, the tax category and the amount, 1,006 yen.
    InvoiceRow extra;
    extra.行番号 = qint16(r.rows.size() + 1);
    extra.名称 = QStringLiteral("端数");
    BillRow(extra, BillingMode::Amount, yen("5"));
    r.rows.push_back(extra);
    InvoiceRow reduced = extra;
    reduced.行番号 += 1;
    reduced.名称 = QStringLiteral("お茶代（軽減）");
    reduced.税区分 = qint16(TaxCategory::Reduced);
    BillRow(reduced, BillingMode::Amount, yen("1006"));
    r.rows.push_back(reduced);
    IssueInvoice(d.store(), r, settings, QDateTime::currentDateTime());
    // The expected figures come from the program's own rules, for the rounding of the current data
    // row.
    const InvoiceTotals t = ComputeInvoiceTotals(r.rows, rounding);

    QTemporaryDir work;
    const QString book = work.filePath(QStringLiteral("invoice.xlsx"));
    ScriptedMessenger m;
    QVERIFY(ExportInvoiceWorkbook(d.store(), r, DraftMark::Without, book, m));
    Office office(true);
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1");
    // The office suite converts the workbook to CSV; convert returns an empty string on success
    // and the failure text otherwise. The CSV holds the value each cell shows, so a formula cell
    // is compared by its result.
    const QString failure = office.convert({book}, filter, work.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QFile csv(work.filePath(QStringLiteral("invoice-請求書.csv")));
    // The CSV may be named with or without the sheet name; the second name is tried when the first
    // is missing.
    if (!csv.exists()) csv.setFileName(work.filePath(QStringLiteral("invoice.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QString text;
    TextEncoding encoding;
    // DecodeText finds the encoding by itself; the one it reports is not used.
    DecodeText(csv.readAll(), text, encoding);
    QList<QStringList> rows;
    for (const CsvRecord &rec : ParseCsv(text)) rows << rec.fields;
    namespace W = InvoiceWorkbookLayout;
    // at takes a 1-based row and column, as the layout constants count them, and gives an empty
    // string for a cell beyond the CSV.
    auto at = [&](int row, int col) { return row <= rows.size() && col <= rows[row - 1].size() ? rows[row - 1][col - 1] : QString(); };
    // A cell that does not parse gives raw −1, so it fails the comparison instead of passing as a
    // default Currency.
    auto money = [&](int row, int col) {
        Currency c;
        return Currency::tryParse(at(row, col), c) ? c : Currency::fromRaw(-1);
    };
    // RateRow, RateRow + 1 and RateRow + 2 hold the 10 %, 8 % and exempt lines, with the base in
    // column 3 and the tax in column 4.
    QCOMPARE(money(W::RateRow, 3), t.base10);
    QCOMPARE(money(W::RateRow, 4), t.tax10);
    QCOMPARE(money(W::RateRow + 1, 3), t.base8);
    QCOMPARE(money(W::RateRow + 1, 4), t.tax8);
    QCOMPARE(money(W::RateRow + 2, 3), t.exempt);
    QCOMPARE(money(W::NetRow + 2, 7), t.total());
    QCOMPARE(money(W::TotalRow, W::RestColumn), t.remaining);
    QCOMPARE(money(W::FirstRow, W::CumulativeColumn), r.rows[0].累計());
    // 10 % of 342,005 is 34,200.5: Down gives 34,200, while HalfUp and Up both give 34,201.
    const Currency expectedTax10 = rounding == TaxRounding::Down ? yen("34200") : yen("34201");
    QCOMPARE(t.tax10, expectedTax10);
}

QTEST_MAIN(TestInvoiceOutput)
#include "test_invoice_output.moc"
