/*
 * Builds the estimate as an xlsx workbook: a 見積書 sheet with its cover, company particulars, table
 * of 23 lines and totals; a breakdown sheet for each line of 種別 1, created as the table is
 * written; and the cost statement sheet after them. EstimateWorkbookBytes writes the book into a
 * temporary folder and reads the finished file back as bytes. WriteEstimateWorkbook hands the
 * bytes to an optional recorder and then saves them; ExportEstimateWorkbook runs it under Attempt
 * with the messenger, and AskAndExportEstimateWorkbook first asks for a file name.
 * EstimateWorkbookSheets repeats the naming of the breakdown sheets so that it predicts the names
 * they get.
 */
#include "estimate_workbook.h"
#include "cost_statement_sheet.h"
#include "workbook_file.h"

#include "estimate/cost_statement.h"
#include "estimate/estimate_totals.h"
#include "master/labour_rates.h"
#include "print/draw_target.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/file_names.h"
#include "shell/messages.h"
#include "shell/text_rules.h"
#include "store/page_reads.h"
#include "store/store_error.h"
#include "shell/honorific.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <array>

namespace L = EstimateWorkbookLayout;
using namespace workbook;

namespace {
// The operation name passed to PrintError, to the save dialog and to the file helpers.
const QString Operation = QStringLiteral("Excel出力");

// Excel refuses sheet names with []:*?/\ , longer than 31 characters or equal (in any case) to
// another sheet's.
QString sheetName(const QString &wanted, qint16 line, QStringList &taken)
{
    // The forbidden characters become a full-width underscore, and leading and trailing
    // apostrophes are removed.
    QString name = wanted.trimmed();
    for (QChar &c : name)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = u'＿';
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    if (name.isEmpty()) name = QStringLiteral("内訳%1").arg(line);
    // The name is cut to the limit before the duplicate check, so a suffix can always fit.
    name = name.left(31);
    QString candidate = name;
    // If "配管" is taken the candidate becomes "配管(2)", then "配管(3)"; the base is shortened by the
    // suffix's length so the result stays within 31 characters.
    for (int n = 2; taken.contains(candidate, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        candidate = name.left(31 - suffix.size()) + suffix;
    }
    // Each accepted name is recorded, so the suffix a line gets depends on the names before it;
    // writeLines and EstimateWorkbookSheets must seed taken alike and go through the lines in the
    // same order.
    taken << candidate;
    return candidate;
}

// Only Text1 of the configured cover text in the given slot is used.
QString coverText(const ProgramSettings &settings, int slot) { return settings.CoverTexts[size_t(slot)].Text1; }

// A column heading of a table: between the thick rule above and the medium one below.
lxw_format *headingFormat(Book &book, uint8_t left, uint8_t right)
{
    Style s;
    s.size = 10;
    s.align = LXW_ALIGN_CENTER;
    s.top = Thick;
    s.bottom = Medium;
    s.left = left;
    s.right = right;
    return book.format(s);
}

// A breakdown sheet's title, date and number, and its column headings between the thick rule
// above and the medium one below.
void writeBreakdownHeading(Book &book, lxw_worksheet *ws, const EstimateState &state, const ProgramSettings &settings, qint16 line)
{
    // The breakdown sheet has seven columns: name, shape, quantity, unit, price, amount and
    // remark.
    const double widths[] = {46.0, 28.4, 21.4, 9.2, 18.6, 25.2, 33.6};
    for (int c = 0; c < 7; ++c) check(Xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnWidth(widths[c]), nullptr));

    const EstimateHeader &h = state.HeaderRecord;
    Style title;
    title.size = 22;
    title.align = LXW_ALIGN_CENTER;
    check(Xlsxwriter().worksheet_set_row(ws, 0, 32, nullptr));
    // The title is the line's own name followed by " 内訳書", merged across all seven columns.
    merge(ws, 0, 0, 6, state.LineTable[size_t(line)].名称 + QStringLiteral(" 内訳書"), book.format(title));
    Style small;
    text(ws, 1, 0, h.日付, book.format(small));
    text(ws, 1, 5, QStringLiteral("見積番号：") + h.見積番号, book.format(small));
    check(Xlsxwriter().worksheet_set_row(ws, 1, RowPitch, nullptr));

    // The first two headings are configurable cover texts 9 and 10; the rest are fixed.
    const QString headings[] = {coverText(settings, 9), coverText(settings, 10), QStringLiteral("数　量"),
                                QStringLiteral("単位"), QStringLiteral("単　価"), QStringLiteral("金　額"),
                                QStringLiteral("摘　要")};
    check(Xlsxwriter().worksheet_set_row(ws, 2, 20, nullptr));
    for (int c = 0; c < 7; ++c) text(ws, 2, c, headings[c], headingFormat(book, c == 0 ? Thick : Thin, c == 6 ? Thick : Thin));
}

// The breakdown's 39 rows; gives their total as the page sums it.
Currency writeBreakdownRows(Book &book, lxw_worksheet *ws, const std::array<InputLine, 40> &rows)
{
    // Every item cell has a thin bottom rule, and only the outer columns get thick sides.
    auto itemStyle = [&](int c, const char *num, uint8_t align) {
        Style s;
        s.size = 10;
        s.number = num;
        s.align = align;
        s.bottom = Thin;
        s.left = c == 0 ? Thick : Thin;
        s.right = c == 6 ? Thick : Thin;
        return book.format(s);
    };
    lxw_format *name = itemStyle(0, nullptr, LXW_ALIGN_LEFT);
    lxw_format *shape = itemStyle(1, nullptr, LXW_ALIGN_LEFT);
    lxw_format *quantity = itemStyle(2, "General", LXW_ALIGN_RIGHT);
    lxw_format *unit = itemStyle(3, nullptr, LXW_ALIGN_LEFT);
    lxw_format *price = itemStyle(4, ShowZero, LXW_ALIGN_RIGHT);
    lxw_format *amount = itemStyle(5, ShowZero, LXW_ALIGN_RIGHT);
    lxw_format *remark = itemStyle(6, nullptr, LXW_ALIGN_LEFT);

    // Rows keep the places they have on the page; a row whose amount is 0 is not printed there
    // and is left empty here too.
    Currency sum;
    // FirstItemRow counts from 1; element 0 of rows is never read, and item k goes on 0-based row
    // first + k - 1.
    const int first = L::FirstItemRow - 1;
    for (int k = 1; k <= 39; ++k) {
        const int r = first + k - 1;
        check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(r), RowPitch, nullptr));
        const InputLine &item = rows[size_t(k)];
        // Blank cells still carry their formats, so an empty row keeps its rules and adds nothing
        // to sum.
        if (item.金額.isZero()) {
            lxw_format *blank[] = {name, shape, quantity, unit, price, amount, remark};
            for (int c = 0; c < 7; ++c) check(Xlsxwriter().worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), blank[c]));
            continue;
        }
        text(ws, r, 0, item.名称, name);
        text(ws, r, 1, item.形状寸法.trimmed(), shape);
        number(ws, r, 2, item.数量, quantity);
        text(ws, r, 3, item.数量書式, unit);
        number(ws, r, 4, item.単価, price);
        // Excel recalculates the amount from quantity times price rounded down to whole yen; the
        // stored 金額 is given as the cached value.
        formula(ws, r, 5, QStringLiteral("=ROUNDDOWN(%1*%2,0)").arg(cell(r, 2), cell(r, 4)), item.金額, amount);
        text(ws, r, 6, item.備考.trimmed(), remark);
        // Only printed rows are added, which matches what the SUM over the 39 item rows gives.
        sum += item.金額;
    }
    return sum;
}

// A breakdown sheet; gives its total as the page sums it.
Currency writeBreakdown(Book &book, lxw_worksheet *ws, const EstimateState &state, const ProgramSettings &settings, qint16 line,
                        const std::array<InputLine, 40> &rows)
{
    writeBreakdownHeading(book, ws, state, settings, line);
    const Currency sum = writeBreakdownRows(book, ws, rows);

    const int first = L::FirstItemRow - 1;
    const int total = L::ItemTotalRow - 1;
    check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(total), RowPitch, nullptr));
    Style label;
    label.size = 10;
    label.align = LXW_ALIGN_CENTER;
    label.top = Medium;
    label.bottom = Thick;
    label.left = Thick;
    label.right = Thin;
    merge(ws, total, 0, 4, QStringLiteral("合　　　計"), book.format(label));
    Style figure = label;
    figure.number = ShowZero;
    figure.align = LXW_ALIGN_RIGHT;
    figure.left = Thin;
    formula(ws, total, 5,
            QStringLiteral("=SUM(%1:%2)").arg(cell(first, 5), cell(first + 38, 5)), sum, book.format(figure));
    Style after = label;
    after.left = Thin;
    after.right = Thick;
    text(ws, total, 6, QString(), book.format(after));

    // The print area ends at the total row and the remark column.
    pageSetUp(ws, total, 6);
    return sum;
}

// The estimate sheet's top: title, number and date, the customer, the captions and their texts,
// and the large figures.
void writeCover(Book &book, lxw_worksheet *ws, const EstimateState &state, const ProgramSettings &settings, const SheetTotals &totals)
{
    const EstimateHeader &h = state.HeaderRecord;
    const double widths[] = {21.6, 58.4, 25.5, 21.0, 12.0, 37.5, 10.0};
    for (int c = 0; c < 7; ++c) check(Xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnWidth(widths[c]), nullptr));

    // Title with the page's double rule under it.
    Style title;
    title.size = 24;
    title.bold = true;
    title.underline = LXW_UNDERLINE_DOUBLE;
    title.align = LXW_ALIGN_CENTER;
    check(Xlsxwriter().worksheet_set_row(ws, 0, 36, nullptr));
    merge(ws, 0, 0, 6, coverText(settings, 1), book.format(title));
    // Rows 1 and 4 are made thin spacers.
    check(Xlsxwriter().worksheet_set_row(ws, 1, 6, nullptr));
    Style plain;
    text(ws, 2, 5, QStringLiteral("見積番号：") + h.見積番号, book.format(plain));
    text(ws, 3, 5, h.日付, book.format(plain));
    check(Xlsxwriter().worksheet_set_row(ws, 4, 6, nullptr));

    // The customer, underlined to the honorific.
    Style customer;
    customer.size = 14;
    customer.bold = true;
    customer.bottom = Thin;
    check(Xlsxwriter().worksheet_set_row(ws, 5, 24, nullptr));
    // The customer's name spans the first two columns; the honorific gets its own cell in column
    // 2, under the same rule.
    merge(ws, 5, 0, 1, h.設置者名, book.format(customer));
    text(ws, 5, 2, HonorificFor(h.設置者名, h.敬称), book.format(customer));

    for (int r = 6; r <= 12; ++r) check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(r), RowPitch, nullptr));
    text(ws, 6, 0, coverText(settings, 2), book.format(plain));
    Style caption;
    Style value;
    // A header font size of zero or less falls back to 11 points.
    value.size = h.F_Size > 0 ? h.F_Size : 11;
    value.bottom = Thin;
    const QString values[] = {h.件名, h.現場名称, h.期限};
    // Rows 7 to 9 pair cover texts 3 to 5 with 件名, 現場名称 and 期限.
    for (int i = 0; i < 3; ++i) {
        caption.bottom = Thin;
        text(ws, 7 + i, 0, coverText(settings, 3 + i), book.format(caption));
        text(ws, 7 + i, 1, values[i], book.format(value));
    }
    // SumRow counts from 1; writeTotals puts 小計, 消費税 and 合計 on sumRow, sumRow + 1 and sumRow + 2,
    // which the two cover figures reference.
    const int sumRow = L::SumRow - 1;
    Style bigCaption;
    bigCaption.size = 14;
    bigCaption.bold = true;
    bigCaption.bottom = Thick;
    Style bigFigure = bigCaption;
    bigFigure.number = YenFigure;
    bigFigure.align = LXW_ALIGN_RIGHT;
    bigFigure.indent = 1;  // clear of the company particulars beside it
    text(ws, 10, 0, coverText(settings, 6), book.format(bigCaption));
    formula(ws, 10, 1, QStringLiteral("=%1").arg(cell(sumRow + 2, 5)), totals.total, book.format(bigFigure));
    Style taxCaption;
    taxCaption.size = 12;
    taxCaption.bottom = Thin;
    Style taxFigure = bigFigure;
    taxFigure.bottom = Thin;
    text(ws, 11, 0, coverText(settings, 7), book.format(taxCaption));
    formula(ws, 11, 1, QStringLiteral("=%1").arg(cell(sumRow + 1, 5)), totals.tax, book.format(taxFigure));
}

// The company particulars on the right, each in its own font; title and name share a row.
void writeCompany(Book &book, lxw_worksheet *ws, const std::vector<PrintSettingRow> &company)
{
    for (const PrintSettingRow &r : company) {
        // Only IDs 0 to 7 have a place; any other row is ignored.
        if (r.ID < 0 || r.ID >= 8) continue;
        Style s;
        s.font = r.フォント.isEmpty() ? PageFont() : r.フォント;
        s.size = r.サイズ > 0 ? r.サイズ : 11;
        s.bold = r.太文字;
        s.italic = r.斜体;
        // IDs 0 to 3 go on rows 6 to 9, ID 4 shares row 9 in column 4, and IDs 5 to 7 go on rows
        // 10 to 12, so ID 6 lands on row 11.
        const int row = 6 + (r.ID <= 3 ? r.ID : r.ID - 1);
        text(ws, row, r.ID == 4 ? 4 : 2, r.文字, book.format(s));
    }
    // Row 13 is a narrow gap above the table of lines.
    check(Xlsxwriter().worksheet_set_row(ws, 13, 8, nullptr));
}

// The formats of the table of lines: its name, quantity (as a number or as typed), unit and amount.
struct LineFormats {
    // quantityText is used for a quantity that does not parse as a number; it is right-aligned
    // like the figures but written as text.
    lxw_format *name, *quantity, *quantityText, *unit, *amount;
};

LineFormats lineTableHeading(Book &book, lxw_worksheet *ws, const ProgramSettings &settings)
{
    // The heading sits on the row directly above the first line.
    const int head = L::FirstLineRow - 2;
    check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(head), 20, nullptr));
    merge(ws, head, 0, 2, coverText(settings, 8), headingFormat(book, Thick, Thin));
    text(ws, head, 3, QStringLiteral("数　量"), headingFormat(book, Thin, Thin));
    text(ws, head, 4, QStringLiteral("単位"), headingFormat(book, Thin, Thin));
    text(ws, head, 5, QStringLiteral("金　　　額"), headingFormat(book, Thin, Thick));

    auto lineStyle = [&](const char *num, uint8_t align, uint8_t left, uint8_t right) {
        Style s;
        s.number = num;
        s.align = align;
        s.bottom = Thin;
        s.left = left;
        s.right = right;
        return book.format(s);
    };
    // The list follows the declaration order of LineFormats.
    return {lineStyle(nullptr, LXW_ALIGN_LEFT, Thick, Thin), lineStyle(BlankZero, LXW_ALIGN_RIGHT, Thin, Thin),
            lineStyle(nullptr, LXW_ALIGN_RIGHT, Thin, Thin), lineStyle(nullptr, LXW_ALIGN_LEFT, Thin, Thin),
            lineStyle(BlankZero, LXW_ALIGN_RIGHT, Thin, Thick)};
}

// The 23 lines; a work kind's line gets its breakdown sheet, and its amount refers to that
// sheet's total.
void writeLines(Book &book, lxw_worksheet *ws, const EstimateState &state, const ProgramSettings &settings, bool mixedTax)
{
    const LineFormats f = lineTableHeading(book, ws, settings);
    // An estimate not all at its own rate names the other lines' category beside their amount;
    // the tax's formula sums by it.
    if (mixedTax) text(ws, L::FirstLineRow - 2, L::LineTaxColumn - 1, QStringLiteral("税区分"), nullptr);
    // Seeded with the fixed sheets' names so that no breakdown sheet can take either of them.
    QStringList taken{QStringLiteral("見積書"), CostStatementSheetName()};
    const int first = L::FirstLineRow - 1;
    for (qint16 n = 1; n <= 23; ++n) {
        const int r = first + n - 1;
        check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(r), RowPitch, nullptr));
        const EstimateLine &line = state.LineTable[size_t(n)];
        // An unused line (種別 0) keeps its place as bordered blanks.
        if (line.種別 == 0) {
            merge(ws, r, 0, 2, QString(), f.name);
            for (int c = 3; c <= 5; ++c) text(ws, r, c, QString(), c == 5 ? f.amount : c == 3 ? f.quantity : f.unit);
            continue;
        }
        merge(ws, r, 0, 2, line.名称, f.name);
        Currency q;
        // An empty quantity stays blank, one that parses is written as a number, and anything else
        // is kept as typed.
        if (line.数量.trimmed().isEmpty()) text(ws, r, 3, QString(), f.quantity);
        else if (Currency::tryParse(line.数量, q)) number(ws, r, 3, q, f.quantity);
        else text(ws, r, 3, line.数量, f.quantityText);
        text(ws, r, 4, line.数量書式, f.unit);
        if (line.種別 == 3) {
            // A comment prints its name only.
            text(ws, r, 5, QString(), f.amount);
        } else if (line.種別 == 1) {
            // Sheets are created in line order here, matching the order EstimateWorkbookSheets
            // assumes.
            const QString sheet = sheetName(line.名称, n, taken);
            lxw_worksheet *bs = book.sheet(sheet);
            // The rows as stored, which the session keeps in memory.
            const BreakdownRows &rows = state.StoredBreakdowns[size_t(n)];
            writeBreakdown(book, bs, state, settings, n, rows);
            // A line with rows is what they add up to, as its page and the sheet have it; one
            // without keeps the amount it was given as an expense.
            const bool hasRows = std::any_of(rows.begin() + 1, rows.end(), [](const InputLine &r) { return !r.数量.isZero(); });
            if (hasRows)
                formula(ws, r, 5, QStringLiteral("=%1%2").arg(sheetReference(sheet), cell(L::ItemTotalRow - 1, 5)),
                        line.金額, f.amount);
            else
                number(ws, r, 5, line.金額, f.amount);
        } else {
            number(ws, r, 5, line.金額, f.amount);
        }
        // Only lines that carry an amount and are not at the standard category are labelled, and
        // the tax formula's SUMIF matches these labels.
        if (mixedTax && line.種別 != 3 && TaxCategoryOf(line.税区分) != TaxCategory::Standard)
            text(ws, r, L::LineTaxColumn - 1, TaxCategoryText(line.税区分), nullptr);
    }
}

// 小計, 消費税 (truncated to whole yen as the program does), 合計.
void writeTotals(Book &book, lxw_worksheet *ws, const EstimateState &state, const SheetTotals &totals)
{
    const int first = L::FirstLineRow - 1;
    const int sumRow = L::SumRow - 1;
    // The header's rate, a whole number of percent, is pasted into the formula.
    const QString rate = QString::number(state.HeaderRecord.消費税率);
    const QString labels[] = {QStringLiteral("小　　　計"), QStringLiteral("消　費　税"), QStringLiteral("合　　　計")};
    // The tax once per rate on that rate's sum, as the page computes it.
    QString tax = QStringLiteral("=ROUNDDOWN(%1*%2/100,0)").arg(cell(sumRow, 5), rate);
    if (totals.mixed()) {
        const QString amounts = QStringLiteral("%1:%2").arg(cell(first, 5), cell(first + 22, 5));
        const QString categories = QStringLiteral("%1:%2").arg(cell(first, L::LineTaxColumn - 1), cell(first + 22, L::LineTaxColumn - 1));
        auto sumOf = [&](TaxCategory c) {
            return QStringLiteral("SUMIF(%1,\"%2\",%3)").arg(categories, TaxCategoryText(qint16(c)), amounts);
        };
        // Example: with a 小計 of 100000, 20000 reduced, 10000 exempt and a rate of 10, this gives
        // ROUNDDOWN(70000*10/100) + ROUNDDOWN(20000*8/100) = 7000 + 1600 = 8600.
        tax = QStringLiteral("=ROUNDDOWN((%1-%2-%3)*%4/100,0)+ROUNDDOWN(%2*8/100,0)")
                  .arg(cell(sumRow, 5), sumOf(TaxCategory::Reduced), sumOf(TaxCategory::Exempt), rate);
    }
    // 小計 sums the 23 line amounts, and 合計 adds 小計 and 消費税 from the two rows above it.
    const QString formulas[] = {QStringLiteral("=SUM(%1:%2)").arg(cell(first, 5), cell(first + 22, 5)), tax,
                                QStringLiteral("=%1+%2").arg(cell(sumRow, 5), cell(sumRow + 1, 5))};
    const Currency cached[] = {totals.sum, totals.tax, totals.total};
    for (int i = 0; i < 3; ++i) {
        const int r = sumRow + i;
        check(Xlsxwriter().worksheet_set_row(ws, lxw_row_t(r), RowPitch, nullptr));
        Style label;
        label.align = LXW_ALIGN_CENTER;
        label.left = Thick;
        label.right = Thin;
        // Only 小計 has a medium rule above, and only 合計 has a thick rule below, which closes the
        // table.
        label.top = i == 0 ? Medium : None;
        label.bottom = i == 2 ? Thick : Thin;
        merge(ws, r, 0, 4, labels[i], book.format(label));
        Style figure = label;
        figure.number = BlankZero;
        figure.align = LXW_ALIGN_RIGHT;
        figure.left = Thin;
        figure.right = Thick;
        formula(ws, r, 5, formulas[i], cached[i], book.format(figure));
    }
    // The print area ends at the 合計 row.
    pageSetUp(ws, sumRow + 2, 6);
}
} // namespace

// Also used to seed and strip the list of taken sheet names.
QString CostStatementSheetName() { return QStringLiteral("材料費等内訳書"); }

QStringList EstimateWorkbookSheets(const EstimateState &state)
{
    QStringList taken{QStringLiteral("見積書"), CostStatementSheetName()};
    for (qint16 n = 1; n <= 23; ++n)
        if (state.LineTable[size_t(n)].種別 == 1) sheetName(state.LineTable[size_t(n)].名称, n, taken);
    // The result is 見積書 followed by the breakdown sheets in line order; the cost statement's name
    // is removed.
    taken.removeOne(CostStatementSheetName());
    return taken;
}

QByteArray EstimateWorkbookBytes(Store &store, const EstimateState &state, const ProgramSettings &settings)
{
    // The folder and the scratch file are removed when work goes out of scope, after the bytes
    // have been read.
    QTemporaryDir work;
    if (!work.isValid()) throw PrintError(Operation, QStringLiteral("作業用のフォルダを作れません。"));
    const QString scratch = work.filePath(QStringLiteral("見積書.xlsx"));

    const std::vector<PrintSettingRow> company = ReadPrintSettingRows(store);
    // Computed once: the cover and writeTotals use these as cached values, and mixed() decides
    // whether the tax-category column is written.
    const SheetTotals totals = ComputeSheetTotals(state.LineTable, state.HeaderRecord.消費税率);
    const EstimateHeader &h = state.HeaderRecord;
    {
        Book book(scratch);
        QString companyName;
        // The company name is taken from the particular with ID 2; if there are several, the last
        // one wins.
        for (const PrintSettingRow &r : company)
            if (r.ID == 2) companyName = r.文字;
        book.properties(h.見積番号.isEmpty() ? QStringLiteral("見積書") : QStringLiteral("見積書 ") + h.見積番号,
                        h.件名, companyName);
        // The estimate sheet is created before the breakdown sheets that writeLines adds, and the
        // cost statement sheet is created last.
        lxw_worksheet *ws = book.sheet(QStringLiteral("見積書"));
        writeCover(book, ws, state, settings, totals);
        writeCompany(book, ws, company);
        writeLines(book, ws, state, settings, totals.mixed());
        writeTotals(book, ws, state, totals);
        const StatementRates rates = EstimateStatementRates(store, state.HeaderRecord);
        const CostSettings &costs = rates.settings;
        const CostStatement statement = ComputeCostStatement(state.LineTable, state.StoredBreakdowns, state.WorkKindCosts,
                                                             costs, rates.design);
        WriteCostStatementSheet(book, book.sheet(CostStatementSheetName()), state, statement, costs, companyName.trimmed());
        // Makes the workbook open on the estimate sheet rather than the last one created.
        Xlsxwriter().worksheet_activate(ws);
        // The Book is closed and destroyed inside this block, so the file is complete before it is
        // read back.
        book.close();
    }

    return ReadBuiltWorkbook(scratch, Operation);
}

void WriteEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, const QString &fileName, const OutputRecorder &recorder)
{
    const QByteArray bytes = EstimateWorkbookBytes(store, state, settings);
    // The recorder gets the bytes before the save, so it is called even if saving then fails.
    if (recorder) recorder(bytes);
    SaveWorkbookBytes(bytes, fileName, Operation);
}

bool ExportEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &fileName,
                            const OutputRecorder &recorder)
{
    // Any error from writing or saving is handled by Attempt with the messenger, and its result is
    // returned.
    return Attempt(messenger, [&] { WriteEstimateWorkbook(store, state, settings, fileName, recorder); });
}

bool AskAndExportEstimateWorkbook(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger,
                                  const std::function<OutputRecorder(const QString &fileName)> &recorderFor)
{
    const QString suggested = QDir::home().filePath(EstimateFileName(state.HeaderRecord.見積番号, QStringLiteral("xlsx")));
    QString file = messenger.saveFileName(Operation, suggested, QStringLiteral("Excel ブック (*.xlsx)"));
    // An empty name means the dialog was cancelled, so nothing is written.
    if (file.isEmpty()) return false;
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) file += QStringLiteral(".xlsx");
    // Without recorderFor an empty OutputRecorder is passed, which WriteEstimateWorkbook skips.
    return ExportEstimateWorkbook(store, state, settings, messenger, file, recorderFor ? recorderFor(file) : OutputRecorder());
}
