/*
 * Writes the statement of costs sheet: the heading block, then one row per work-kind line with a
 * row for each of its trades, the total row, the insurance block, the notes and the composed-row
 * detail. WriteCostStatementSheet calls the writers in that order and passes along the next free
 * row, which each writer returns. writeTotal needs the rows where the lines landed so that its SUM
 * formulas skip the trade rows in between. Formats come from lineFormats for each combination of
 * boldness and rules. Each formula cell is also given the computed figure as its cached value.
 */
#include "cost_statement_sheet.h"
#include "estimate_workbook.h"

#include "estimate/cost_statement.h"
#include "master/labour_rates.h"
#include "shell/estimate_state.h"
#include "shell/text_rules.h"
#include "shell/honorific.h"

using namespace workbook;

namespace {
// CostStatementHeadings() is indexed for every one of these columns in writeHead, so it must give
// at least this many headings.
constexpr int Columns = 12;  // 工種, 金額, 材料費, 労務費, 人工, 法定福利費, 安全衛生経費, 建退共掛金, その他, 区分なし, 作業日数, 準備日数
// writeFigures reads its money array at col - 1, so DaysColumn (4) lands on the empty slot at
// index 3, which it skips.
constexpr int DaysColumn = 4, WelfareColumn = 5, LabourColumn = 3;
const char *const Days = "0.00##";
// The marks are appended by the number format, so a marked cell still holds a figure that sums.
const char *const Below = "#,##0\"▲\"";      // labour below the standard
const char *const OnTop = "#,##0\"※\"";      // 法定福利費 beside the amount
const char *const Percent = "General\"％\"";

// Line formats and the 9-point trade-row variants; lineFormats fills the members positionally.
struct Formats {
    lxw_format *name, *trade, *money, *below, *onTop, *days, *count, *tradeMoney, *tradeBelow, *tradeDays;
};

// All ten formats share the same boldness and top and bottom rules; only the number pattern,
// alignment, size and side rules differ.
Formats lineFormats(Book &book, bool bold, uint8_t top, uint8_t bottom)
{
    auto make = [&](const char *num, uint8_t align, double size, uint8_t left, uint8_t right) {
        Style s;
        s.size = size;
        s.bold = bold;
        s.number = num;
        s.align = align;
        s.top = top;
        s.bottom = bottom;
        s.left = left;
        s.right = right;
        return book.format(s);
    };
    // Aggregate initialisation follows the declaration order of Formats, so reordering either the
    // struct or this list silently swaps formats.
    return {make(nullptr, LXW_ALIGN_LEFT, 10, Thick, Thin), make(nullptr, LXW_ALIGN_LEFT, 9, Thick, Thin),
            make(ShowZero, LXW_ALIGN_RIGHT, 10, Thin, Thin), make(Below, LXW_ALIGN_RIGHT, 10, Thin, Thin),
            make(OnTop, LXW_ALIGN_RIGHT, 10, Thin, Thin),    make(Days, LXW_ALIGN_RIGHT, 10, Thin, Thin),
            make("0", LXW_ALIGN_RIGHT, 10, Thin, Thin),      make(ShowZero, LXW_ALIGN_RIGHT, 9, Thin, Thin),
            make(Below, LXW_ALIGN_RIGHT, 9, Thin, Thin),     make(Days, LXW_ALIGN_RIGHT, 9, Thin, Thin)};
}

// Title, customer, subject, site, number and date; the columns' widths and headings.
void writeHead(Book &book, lxw_worksheet *ws, const EstimateState &state, const QString &issuer)
{
    const double widths[Columns] = {48, 22, 20, 20, 12, 20, 20, 18, 20, 20, 12, 12};
    for (int c = 0; c < Columns; ++c)
        check(Xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnWidth(widths[c]), nullptr));
    const EstimateHeader &h = state.HeaderRecord;
    Style title;
    title.size = 20;
    title.bold = true;
    title.align = LXW_ALIGN_CENTER;
    rowHeight(ws, 0, 30);
    merge(ws, 0, 0, Columns - 1, QStringLiteral("材料費等内訳書"), book.format(title));
    Style plain;
    plain.size = 10;
    lxw_format *f = book.format(plain);
    text(ws, 2, 0, AddressedName(h.設置者名, h.敬称), f);
    text(ws, 2, 8, QStringLiteral("見積番号：") + h.見積番号, f);
    text(ws, 3, 0, QStringLiteral("件名：") + h.件名, f);
    text(ws, 3, 8, h.日付, f);
    text(ws, 4, 0, QStringLiteral("現場：") + h.現場名称, f);
    Style company = plain;
    company.size = 11;
    text(ws, 4, 8, issuer, book.format(company));
    Style unit = plain;
    unit.size = 9;
    unit.align = LXW_ALIGN_RIGHT;
    // StatementHeadingRow counts from 1: the unit note goes two rows above the heading, the
    // heading goes on the 0-based row StatementHeadingRow - 1, and the first line goes directly
    // beneath it.
    text(ws, EstimateWorkbookLayout::StatementHeadingRow - 2, Columns - 1, QStringLiteral("（単位：円　金額は税抜）"), book.format(unit));

    const int head = EstimateWorkbookLayout::StatementHeadingRow - 1;
    rowHeight(ws, head, 20);
    Style heading;
    heading.size = 9;
    heading.align = LXW_ALIGN_CENTER;
    heading.top = Thick;
    heading.bottom = Medium;
    const QStringList heads = CostStatementHeadings();
    for (int c = 0; c < Columns; ++c) {
        // Only the outer columns get thick side rules, so the heading row is boxed as one piece.
        heading.left = c == 0 ? Thick : Thin;
        heading.right = c == Columns - 1 ? Thick : Thin;
        text(ws, head, c, heads[c], book.format(heading));
    }
}

// One line's figures on row r; zero worker-days and days are left empty, as on the page.
void writeFigures(lxw_worksheet *ws, int r, const WorkKindCost &c, bool onTop, const Formats &f)
{
    // One entry per column from 1 to 9; the default Currency at index 3 stands in for the days
    // column, which is written separately below.
    const Currency money[] = {c.金額, c.材料費, c.労務費, {}, c.法定福利費, c.安全衛生経費, c.建退共掛金, c.その他, c.区分なし};
    for (int col = 1; col <= 9; ++col) {
        if (col == DaysColumn) continue;
        lxw_format *fmt = f.money;
        if (col == LabourColumn && c.below) fmt = f.below;
        // The ※ mark appears only when the statement adds welfare on top, the line is a work kind
        // and its welfare figure is not zero.
        if (col == WelfareColumn && onTop && c.workKind && !c.法定福利費.isZero()) fmt = f.onTop;
        number(ws, r, col, money[col - 1], fmt);
    }
    // An empty text cell keeps the format, and with it the cell's rules, while showing nothing.
    if (c.人工.isZero()) text(ws, r, DaysColumn, QString(), f.days);
    else number(ws, r, DaysColumn, c.人工, f.days);
    const qint32 days[] = {c.作業日数, c.準備日数};
    for (int i = 0; i < 2; ++i) {
        // The day counts are plain integers rather than Currency, so they are written through the
        // library directly with the whole-number format.
        if (days[i]) check(Xlsxwriter().worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(10 + i), days[i], f.count));
        else text(ws, r, 10 + i, QString(), f.count);
    }
}

// A trade of a line's labour: its name and rate per worker-day, its labour cost and worker-days.
void writeTrade(lxw_worksheet *ws, int r, const TradeLabour &t, const Formats &f)
{
    text(ws, r, 0, QStringLiteral("　%1（%2円／人工）").arg(t.職種, GroupedDecimalText(t.労務単価)), f.trade);
    // A trade row carries only labour cost and worker-days; the other columns are blank but
    // formatted, so the table's rules continue through the row.
    for (int col = 1; col < Columns; ++col) {
        if (col == LabourColumn) number(ws, r, col, t.労務費, t.below ? f.tradeBelow : f.tradeMoney);
        else if (col == DaysColumn) number(ws, r, col, t.人工, f.tradeDays);
        else text(ws, r, col, QString(), f.tradeMoney);
    }
}

// 合計: each figure the sum of the lines' cells, except 法定福利費 added on top, which the estimate
// carries once as its own line (the statement's figure). Gives the row after it.
int writeTotal(Book &book, lxw_worksheet *ws, int r, const CostStatement &s, const QList<int> &lineRows)
{
    // A bold row ruled thick above and below.
    const Formats f = lineFormats(book, true, Thick, Thick);
    rowHeight(ws, r, RowPitch);
    text(ws, r, 0, s.total.名称, f.name);
    const WorkKindCost &t = s.total;
    // Cached figures indexed by col - 1; the two trailing defaults line up with the day columns,
    // which are never read.
    const Currency cached[] = {t.金額, t.材料費, t.労務費, t.人工, t.法定福利費, t.安全衛生経費, t.建退共掛金, t.その他, t.区分なし, {}, {}};
    for (int col = 1; col < Columns; ++col) {
        // Days use the days format, columns 10 and up the count format, labour below the standard
        // the ▲ format, and everything else money.
        lxw_format *fmt = col == DaysColumn ? f.days : col >= 10 ? f.count : col == LabourColumn && t.below ? f.below : f.money;
        if (col >= 10) {  // the days of the work kinds do not add up to anything
            text(ws, r, col, QString(), fmt);
            continue;
        }
        // With no line rows there is nothing to sum, and welfare on top is the statement's own
        // figure rather than a sum of the line cells, so both are written as plain numbers.
        if (lineRows.isEmpty() || (col == WelfareColumn && s.welfareOnTop)) {
            number(ws, r, col, cached[col - 1], fmt);
            continue;
        }
        QStringList cells;
        // The references are listed one by one rather than as a range, because trade rows sit
        // between the line rows and a range would count them again.
        for (int row : lineRows) cells << cell(row, col);
        formula(ws, r, col, QStringLiteral("=SUM(%1)").arg(cells.join(u',')), cached[col - 1], fmt);
    }
    return r + 1;
}

// The employer's share of each insurance on the labour of the whole estimate. Gives the row after it.
int writeWelfareBlock(Book &book, lxw_worksheet *ws, int r, const CostStatement &s, const CostSettings &settings)
{
    Style caption;
    caption.size = 10;
    text(ws, r, 0, QStringLiteral("法定福利費（事業主負担分）の内訳"), book.format(caption));
    // The caption and the date the rates apply from share one row; r then moves to the table
    // heading.
    text(ws, r++, 2, QStringLiteral("料率：") + TableDateCaption(settings.ratesFrom), book.format(caption));
    Style cellStyle;
    cellStyle.size = 9;
    cellStyle.left = cellStyle.right = cellStyle.top = cellStyle.bottom = Thin;
    lxw_format *name = book.format(cellStyle);
    Style pct = cellStyle;
    pct.number = Percent;
    lxw_format *rate = book.format(pct);
    Style fig = cellStyle;
    fig.number = ShowZero;
    lxw_format *money = book.format(fig);
    const char16_t *heads[] = {u"保険", u"事業主負担率", u"対象の労務費", u"法定福利費"};
    for (int c = 0; c < 4; ++c) text(ws, r, c, QString::fromUtf16(heads[c]), name);
    ++r;
    for (int i = 0; i < InsuranceCount; ++i, ++r) {
        text(ws, r, 0, InsuranceName(Insurance(i)), name);
        // The stored rate is divided by 1000 before it is written under the Percent format.
        check(Xlsxwriter().worksheet_write_number(ws, lxw_row_t(r), 1, settings.insuranceRates[size_t(i)] / 1000.0, rate));
        // Care insurance is charged on 介護対象; every other insurance is charged on the whole labour
        // cost.
        number(ws, r, 2, Insurance(i) == Insurance::Care ? s.total.介護対象 : s.total.労務費, money);
        number(ws, r, 3, s.total.保険[size_t(i)], money);
    }
    text(ws, r, 0, QStringLiteral("計"), name);
    text(ws, r, 1, QString(), name);
    text(ws, r, 2, QString(), name);
    // The total is the statement's computed welfare, not a formula over the cells above.
    number(ws, r, 3, s.welfareComputed, money);
    return r + 1;
}
// The composed rows of each work kind: 品名・形状寸法, 数量, 単位, 材料単価, 材料費, 職種, 歩掛,
// 人工, 労務単価, 労務費, and the work kind's sums as formulas over its rows. Gives the row after it.
int writeDetail(Book &book, lxw_worksheet *ws, int r, const CostStatement &s)
{
    // When no line has composed rows, the section is left out and r is returned unchanged, so the
    // print area ends at the notes.
    bool any = false;
    for (const WorkKindCost &c : s.lines) any = any || !c.rows.empty();
    if (!any) return r;
    Style caption;
    caption.size = 10;
    text(ws, r++, 0, QStringLiteral("労務費・材料費の明細（行ごとに円未満切り捨て）"), book.format(caption));
    Style boxed;
    boxed.size = 9;
    boxed.left = boxed.right = boxed.top = boxed.bottom = Thin;
    lxw_format *plain = book.format(boxed);
    Style bold = boxed;
    bold.bold = true;
    lxw_format *heading = book.format(bold);
    auto numberFormat = [&](const char *pattern, bool strong) {
        Style n = strong ? bold : boxed;
        n.number = pattern;
        n.align = LXW_ALIGN_RIGHT;
        return book.format(n);
    };
    lxw_format *money = numberFormat(ShowZero, false), *price = numberFormat("#,##0.####", false),
               *bukake = numberFormat("0.000", false), *days = numberFormat(Days, false), *below = numberFormat(Below, false),
               *sumMoney = numberFormat(ShowZero, true), *sumDays = numberFormat(Days, true), *sumBelow = numberFormat(Below, true);
    const char16_t *heads[] = {u"品名・形状寸法", u"数量", u"単位", u"材料単価", u"材料費", u"職種", u"歩掛（人工/単位）", u"人工", u"労務単価", u"労務費"};
    for (int col = 0; col < 10; ++col) text(ws, r, col, QString::fromUtf16(heads[col]), heading);
    ++r;
    for (const WorkKindCost &c : s.lines) {
        if (c.rows.empty()) continue;
        // A caption row is written for each work kind that has rows; kinds without rows were
        // skipped above, so first <= last always holds below.
        text(ws, r++, 0, QStringLiteral("項目 %1　%2").arg(c.row).arg(c.名称.trimmed()), heading);
        const int first = r;
        for (const ComposedRow &row : c.rows) {
            const QString shape = row.形状寸法.trimmed();
            text(ws, r, 0, QStringLiteral("　") + row.名称.trimmed() + (shape.isEmpty() ? QString() : QStringLiteral("　") + shape), plain);
            // The quantity uses the unit-price format, which allows up to four decimal places.
            number(ws, r, 1, row.数量, price);
            text(ws, r, 2, row.数量書式, plain);
            number(ws, r, 3, row.材料単価, price);
            number(ws, r, 4, row.材料費, money);
            // A row with no 歩掛 has no labour, so its five labour cells are bordered blanks.
            if (row.歩掛 != 0) {
                text(ws, r, 5, row.職種, plain);
                number(ws, r, 6, Currency::fromRaw(qint64(row.歩掛) * 10), bukake);
                number(ws, r, 7, row.人工, days);
                number(ws, r, 8, row.労務単価, price);
                number(ws, r, 9, row.労務費, row.below ? below : money);
            } else {
                for (int col = 5; col <= 9; ++col) text(ws, r, col, QString(), plain);
            }
            ++r;
        }
        const int last = r - 1;
        // The 区分なし summary row comes after last, so it stays outside the SUM ranges of the 計 row.
        if (!c.区分なし行.isEmpty())
            text(ws, r++, 0,
                 QStringLiteral("　区分なし %1 行 %2 円").arg(c.区分なし行.size()).arg(FormatAmount(c.区分なし, AmountPattern::Zero)),
                 plain);
        text(ws, r, 0, QStringLiteral("　計"), heading);
        // The detail rows of a work kind are contiguous, so a single range from first to last
        // covers them.
        auto sum = [&](int col) { return QStringLiteral("=SUM(%1:%2)").arg(cell(first, col), cell(last, col)); };
        formula(ws, r, 4, sum(4), c.材料費, sumMoney);
        formula(ws, r, 7, sum(7), c.人工, sumDays);
        formula(ws, r, 9, sum(9), c.労務費, c.below ? sumBelow : sumMoney);
        ++r;
    }
    return r;
}
}  // namespace

void WriteCostStatementSheet(Book &book, lxw_worksheet *ws, const EstimateState &state, const CostStatement &s,
                             const CostSettings &settings, const QString &issuer)
{
    // The header must be written first: it sets the column widths and the heading row that the
    // lines start under.
    writeHead(book, ws, state, issuer);
    const Formats f = lineFormats(book, false, None, Thin);
    int r = EstimateWorkbookLayout::StatementHeadingRow;
    QList<int> lineRows;
    for (const WorkKindCost &c : s.lines) {
        rowHeight(ws, r, RowPitch);
        text(ws, r, 0, c.名称, f.name);
        // The line's name row is written with the non-bold formats, which have no top rule and a
        // thin bottom rule.
        writeFigures(ws, r, c, s.welfareOnTop, f);
        lineRows << r++;
        for (const TradeLabour &t : c.trades) writeTrade(ws, r++, t, f);
    }
    r = writeTotal(book, ws, r, s, lineRows);
    // r + 1 leaves one empty row between the total and the insurance block.
    r = writeWelfareBlock(book, ws, r + 1, s, settings);
    Style note;
    note.size = 9;
    // Leaves one empty row between the insurance block and the notes.
    ++r;
    for (const QString &n : CostStatementNotes(s)) text(ws, r++, 0, n, book.format(note));
    r = writeDetail(book, ws, r + 1, s);
    // The print area runs to r - 1, the last row written, and to the last column.
    pageSetUp(ws, r - 1, Columns - 1);
}
