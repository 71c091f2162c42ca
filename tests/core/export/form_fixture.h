/*
 * Builds a sample invoice form for the export tests and an invoice to fill it with. Sheet gathers
 * OpenDocument cell XML by row and column and serialises it, and document() lays out a summary
 * sheet and a detail sheet, with styles, formulas and an embedded PNG logo, as flat ODS XML.
 * Workbook() has Office convert that text to .xlsx once and caches the bytes or the error.
 * Template() maps form fields and detail columns onto that workbook's cells, and ProgressInvoice()
 * generates rows of mixed kinds to fill it.
 */
#pragma once

// A general contractor's invoice form as the tests make it: written as a flat OpenDocument
// spreadsheet and saved as .xlsx by LibreOffice, in the shape the contractors hand out — a
// summary sheet (請求総括表) with merged header cells and a detail sheet (明細) of 20 rows with
// formula totals and a logo.

#include "export/form_fill.h"
#include "invoice/invoice_rules.h"
#include "support/office.h"

#include <QBuffer>
#include <QImage>
#include <map>

namespace FormFixture {
inline const QString Summary = QStringLiteral("請求総括表");
inline const QString Detail = QStringLiteral("明細");
// Detail rows 5 to 24 make the 20 billable rows, and the total row follows right after; the
// formulas and Template both use these bounds.
inline constexpr int FirstRow = 5, LastRow = 24, TotalRow = 25;

// The cells of one sheet by row and column (from 1), each the XML of a table cell.
struct Sheet {
    QString name, columns;
    // Keyed by row and then by column, so the last entry of each map gives the highest row or
    // column in use.
    std::map<int, std::map<int, QString>> cells;
    // For a span above 1 the cell is marked as merged across columns, and covered cells fill the
    // rest; text(1, 1, t, 6) writes column 1 and covers 2 to 6, so later column numbers still line
    // up.
    void text(int row, int column, const QString &t, int span = 1)
    {
        cells[row][column] = QStringLiteral("<table:table-cell office:value-type=\"string\"%1><text:p>%2</text:p></table:table-cell>")
                                 .arg(span > 1 ? QStringLiteral(" table:number-columns-spanned=\"%1\" table:number-rows-spanned=\"1\"").arg(span) : QString(), t);
        for (int c = 1; c < span; ++c) cells[row][column + c] = QStringLiteral("<table:covered-table-cell/>");
    }
    void empty(int row, int column, const QString &style, int span = 1)
    {
        cells[row][column] = QStringLiteral("<table:table-cell table:style-name=\"%1\"%2/>")
                                 .arg(style, span > 1 ? QStringLiteral(" table:number-columns-spanned=\"%1\" table:number-rows-spanned=\"1\"").arg(span) : QString());
        for (int c = 1; c < span; ++c) cells[row][column + c] = QStringLiteral("<table:covered-table-cell/>");
    }
    void formula(int row, int column, const QString &f, const QString &style)
    {
        // The formula gets the of:= prefix and a placeholder float value of 0.
        cells[row][column] = QStringLiteral("<table:table-cell table:style-name=\"%1\" table:formula=\"of:=%2\" office:value-type=\"float\" office:value=\"0\"/>").arg(style, f);
    }
    // Writes rows 1 to the highest row used; a row with no cells becomes a single blank cell, and
    // gaps inside a row become blank cells up to that row's highest column.
    QString xml() const
    {
        QString out = QStringLiteral("<table:table table:name=\"%1\">").arg(name) + columns;
        // A sheet with no cells gives a table of columns only.
        const int last = cells.empty() ? 0 : cells.rbegin()->first;
        for (int r = 1; r <= last; ++r) {
            out += QStringLiteral("<table:table-row>");
            const auto row = cells.find(r);
            const int width = row == cells.end() ? 1 : row->second.rbegin()->first;
            for (int c = 1; c <= width; ++c) {
                const auto cell = row == cells.end() ? row->second.end() : row->second.find(c);
                out += row != cells.end() && cell != row->second.end() ? cell->second : QStringLiteral("<table:table-cell/>");
            }
            out += QStringLiteral("</table:table-row>");
        }
        return out + QStringLiteral("</table:table>");
    }
};

inline QString logo()
{
    // A 40 by 20 solid PNG, base64 encoded into a draw:frame of 2 cm by 1 cm.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("<draw:frame draw:name=\"logo\" svg:width=\"2cm\" svg:height=\"1cm\" svg:x=\"0.1cm\" svg:y=\"0.1cm\">"
                          "<draw:image><office:binary-data>%1</office:binary-data></draw:image></draw:frame>")
        .arg(QString::fromLatin1(buffer.data().toBase64()));
}

inline QString document()
{
    Sheet s{Summary, QStringLiteral("<table:table-column table:style-name=\"wide\"/>"
                                    "<table:table-column table:style-name=\"narrow\" table:number-columns-repeated=\"5\"/>")};
    // The title spans 6 columns, the summary sheet's full width of one wide and five narrow
    // columns.
    s.text(1, 1, QStringLiteral("御　請　求　書"), 6);
    const char *labels[] = {"請求日", "請求番号", "工事名", "工事場所", "注文番号"};
    // Labels go down column A in rows 3 to 7, next to the header cells Template maps to B3 to B7.
    for (int i = 0; i < 5; ++i) s.text(3 + i, 1, QString::fromUtf8(labels[i]));
    s.empty(3, 2, QStringLiteral("date"));
    // B5 and B6 are merged across B to F, so whatever is written into B5 or B6 has the full width.
    s.empty(5, 2, QStringLiteral("plain"), 5);
    s.empty(6, 2, QStringLiteral("plain"), 5);
    const char *figures[] = {"今回請求額（税抜）", "消費税", "今回請求額（税込）", "前回まで", "累計", "残"};
    // Rows 14 to 19 pair a label with a money cell in B, which Template maps to Net through
    // Remaining.
    for (int i = 0; i < 6; ++i) {
        s.text(14 + i, 1, QString::fromUtf8(figures[i]));
        s.empty(14 + i, 2, QStringLiteral("money"));
    }
    s.text(21, 1, QStringLiteral("明細の今回合計"));
    // B21 reads the detail total in G25; G is the seventh heading, 今回.
    s.formula(21, 2, QStringLiteral("[$明細.G25]"), QStringLiteral("money"));
    s.text(22, 1, QStringLiteral("税込（様式の計算）"));
    // B22 is B14 plus B15, net plus tax.
    s.formula(22, 2, QStringLiteral("[.B14]+[.B15]"), QStringLiteral("money"));

    Sheet d{Detail, QStringLiteral("<table:table-column table:style-name=\"wide\"/>"
                                   "<table:table-column table:style-name=\"narrow\" table:number-columns-repeated=\"9\"/>")};
    d.text(1, 1, QStringLiteral("出　来　高　調　書"), 10);
    d.text(2, 1, QStringLiteral("工事名"));
    d.empty(2, 2, QStringLiteral("plain"), 4);
    // The logo sits in J3, inside the cell's XML.
    d.cells[3][10] = QStringLiteral("<table:table-cell>") + logo() + QStringLiteral("</table:table-cell>");
    const char *heads[] = {"名称", "数量", "単位", "単価", "契約金額", "前回まで", "今回", "累計", "残", "率"};
    for (int c = 0; c < 10; ++c) d.text(4, c + 1, QString::fromUtf8(heads[c]));
    for (int r = FirstRow; r <= LastRow; ++r)
        for (int c = 2; c <= 10; ++c) d.empty(r, c, c == 10 ? QStringLiteral("percent") : c == 3 ? QStringLiteral("plain") : QStringLiteral("money"));
    d.text(TotalRow, 1, QStringLiteral("合計"));
    for (int c = 5; c <= 9; ++c) {
        const QString col = QChar(u'A' + c - 1);
        d.formula(TotalRow, c, QStringLiteral("SUM([.%1%2:.%1%3])").arg(col).arg(FirstRow).arg(LastRow), QStringLiteral("money"));
    }
    // The automatic styles define a date shown with 年, 月 and 日, whole grouped money, and a
    // percentage with one decimal, plus the 4.5 cm and 1.9 cm column widths.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
               "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:automatic-styles>"
               "<number:date-style style:name=\"Nd\"><number:year number:style=\"long\"/><number:text>年</number:text><number:month/>"
               "<number:text>月</number:text><number:day/><number:text>日</number:text></number:date-style>"
               "<number:number-style style:name=\"Nm\"><number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
               "<number:percentage-style style:name=\"Np\"><number:number number:decimal-places=\"1\" number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>"
               "<style:style style:name=\"date\" style:family=\"table-cell\" style:data-style-name=\"Nd\"/>"
               "<style:style style:name=\"money\" style:family=\"table-cell\" style:data-style-name=\"Nm\"/>"
               "<style:style style:name=\"percent\" style:family=\"table-cell\" style:data-style-name=\"Np\"/>"
               "<style:style style:name=\"plain\" style:family=\"table-cell\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
               "<style:style style:name=\"wide\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"4.5cm\"/></style:style>"
               "<style:style style:name=\"narrow\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"1.9cm\"/></style:style>"
               "</office:automatic-styles><office:body><office:spreadsheet>") +
           s.xml() + d.xml() + QStringLiteral("</office:spreadsheet></office:body></office:document>");
}

// The form's workbook, made once per test run; empty with `failure` set when LibreOffice failed.
inline QByteArray Workbook(QString &failure)
{
    // Statics make the form once per process. The temporary directory lives as long as they do,
    // and a recorded failure is never retried, because the build runs only while both bytes and
    // failed are empty.
    static QByteArray bytes;
    static QString failed;
    static QTemporaryDir dir;
    if (bytes.isEmpty() && failed.isEmpty()) {
        QFile fods(dir.filePath(QStringLiteral("form.fods")));
        fods.open(QIODevice::WriteOnly);
        fods.write(document().toUtf8());
        fods.close();
        // An empty result from convert counts as success; any other text is kept as the failure.
        failed = Office().convert({fods.fileName()}, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), dir.path());
        QFile xlsx(dir.filePath(QStringLiteral("form.xlsx")));
        // A conversion that reports no error but leaves no form.xlsx still counts as a failure.
        if (failed.isEmpty() && xlsx.open(QIODevice::ReadOnly)) bytes = xlsx.readAll();
        else if (failed.isEmpty()) failed = QStringLiteral("no form.xlsx");
    }
    // Every call reports the same cached failure with the same bytes.
    failure = failed;
    return bytes;
}

// The mapping of the form: every header field and every row column.
inline FormTemplate Template(const QByteArray &workbook)
{
    FormTemplate form = MakeFormTemplate(QStringLiteral("見本建設 指定請求書"), workbook);
    const std::pair<FormField, const char *> header[] = {
        {FormField::InvoiceDate, "B3"}, {FormField::InvoiceNumber, "B4"}, {FormField::Subject, "B5"}, {FormField::Site, "B6"},
        {FormField::OrderNumber, "B7"}, {FormField::CompanyName, "D9"}, {FormField::CompanyAddress, "D10"},
        {FormField::CompanyPhone, "D11"}, {FormField::RegistrationNumber, "D12"}, {FormField::Net, "B14"}, {FormField::Tax, "B15"},
        {FormField::Total, "B16"}, {FormField::Previous, "B17"}, {FormField::Cumulative, "B18"}, {FormField::Remaining, "B19"}};
    // Each header field is placed on the summary sheet at the cell given beside it.
    for (const auto &[field, cell] : header) form.header.insert({field, {Summary, QString::fromLatin1(cell)}});
    form.header.insert({FormField::Subject, {Detail, QStringLiteral("B2")}});
    // Rows cover the detail sheet from FirstRow to LastRow; the columns are filled below.
    FormRowRange range{Detail, FirstRow, LastRow, {}};
    // The letter is 'A' plus the column's value, so a FormColumn of 0 maps to A and 1 to B.
    for (FormColumn c : AllFormColumns()) range.columns[c] = QString(QChar(u'A' + int(c)));
    form.rows = range;
    return form;
}

// A progress invoice of `count` rows: lines billed before in part, billed again by a share, one
// at the reduced rate, one out of scope, a comment line, a quantity that is no number.
inline InvoiceRecord ProgressInvoice(int count)
{
    InvoiceRecord r;
    r.header.請求ID = 202600042;
    r.header.状態 = qint16(InvoiceState::Issued);
    r.header.請求日 = QStringLiteral("2026-11-30");
    r.header.件名 = QStringLiteral("見本ビル新築工事　給排水衛生設備");
    r.header.現場名称 = QStringLiteral("見本県見本市中央１－２－３");
    r.header.登録番号 = QStringLiteral("T1234567890123");
    for (int n = 1; n <= count; ++n) {
        InvoiceRow row;
        row.行番号 = qint16(n);
        // Invoice rows and estimate rows share the same numbers 1 to count.
        row.見積行番号 = qint16(n);
        row.名称 = QStringLiteral("給水管布設 %1 系統").arg(n);
        // Row 4 is a comment: it gets a name only and is added with no quantity or amounts.
        if (n == 4) {
            row.名称 = QStringLiteral("※　既設管の撤去は別途");
            r.rows.push_back(row);
            continue;
        }
        // Row 6 gets the non-numeric 一式; the others get n % 7 + 1, so n = 1 gives 2 and n = 7
        // gives 1.
        row.数量 = n == 6 ? QStringLiteral("一式") : QString::number(n % 7 + 1);
        // The unit is ｍ unless n is a multiple of 3, where it is 式.
        row.数量書式 = n % 3 ? QStringLiteral("ｍ") : QStringLiteral("式");
        // Contract amount is (n % 7 + 1) × (12345 + 1000n) yen; n = 1 gives 2 × 13345 = 26690.
        row.契約金額 = Currency::fromYen(qint64(n % 7 + 1) * (12345 + 1000 * n));
        // Previous billing is 30% of the contract in whole yen, cut off by integer division: 26690
        // × 3 / 10 = 8007.
        row.前回金額 = Currency::fromYen(row.契約金額.raw() / Currency::Scale * 3 / 10);
        // Row 2 takes the reduced rate, row 9 is exempt, and all other rows are standard.
        row.税区分 = qint16(n == 2 ? TaxCategory::Reduced : n == 9 ? TaxCategory::Exempt : TaxCategory::Standard);
        // The percentage is 25 + (n % 3) × 5, passed as a Currency: n = 1 gives 30, n = 2 gives 35
        // and n = 3 gives 25.
        BillRow(row, BillingMode::Percent, Currency::fromYen(25 + n % 3 * 5));
        r.rows.push_back(row);
    }
    return r;
}
}
