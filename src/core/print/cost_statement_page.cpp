/*
 * Lays out the cost statement (材料費等内訳書) into a PagePlan and then draws it on a target. The first
 * page holds one row per work kind with its trades' labour under it, the bold total, the legal
 * welfare breakdown and the notes. The detail pages after it list each composed breakdown row.
 * Every call recomputes the figures with ComputeCostStatement. The split into detail pages is
 * worked out from the estimate rows alone, so CostStatementPageCount and the page drawn always
 * agree on the count. Page numbers up to CostStatementPage draw the first page, and each later
 * number selects one detail page.
 */
#include "cost_statement_page.h"

#include "page_plan.h"
#include "estimate/cost_statement.h"
#include "master/labour_rates.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/text_rules.h"
#include "shell/honorific.h"

namespace {
// Column edges in millimetres: 工種, 金額, 材料費, 労務費, 人工, 法定福利費, 安全衛生経費, 建退共掛金,
// その他, 区分なし, 作業日数, 準備日数, and the right edge.
constexpr double Edges[] = {15, 49, 67, 82, 97, 106, 120, 134, 147, 162, 177, 186, 195};
// Edges holds Columns + 1 values, the last being the right edge, so loops to Columns inclusive
// draw every vertical rule.
constexpr int Columns = 12;
constexpr double TableTop = 48, HeadHeight = 10, PageBottom = 285;
// The insurance block under the table: its caption, heads, one row per insurance and the sum.
constexpr double WelfareGap = 6, WelfareHeight = 5 + 5 + 5 * 6 + 5, NotePitch = 4.5;
const QString Font = QStringLiteral("ＭＳ 明朝");

// The detail's columns: 品名・形状寸法, 数量, 単位, 材料単価, 材料費, 職種, 歩掛, 人工, 労務単価,
// 労務費, and the right edge.
constexpr double DetailEdges[] = {15, 68, 82, 90, 106, 122, 142, 153, 165, 179, 195};
// DetailEdges likewise has DetailColumns + 1 entries, and DetailColumn's values index it.
constexpr int DetailColumns = 10;
// With these values a detail page holds int((282 - 40 - 9) / 5) = 46 entries.
constexpr double DetailTop = 40, DetailHeadHeight = 9, DetailBottom = 282, DetailPitch = 5;
enum DetailColumn { Item, Quantity, Unit, MaterialPrice, Material, Trade, Bukake, Days, Rate, Labour };

// Half-width characters a figure column holds at the figures' size (8 pt: 1.41 mm a character).
int fieldChars(const double *edges, int column) { return int((edges[column + 1] - edges[column] - 1.0) / 1.41); }

void textAt(PagePlan &t, double x, double y, const QString &text)
{
    t.setPosition(x, y);
    t.printText(text);
}

// Figures start 0.5 mm inside the column and get fieldChars of width; 金額 spans 49 to 67 mm, so (18
// - 1) / 1.41 gives 12 characters.
void figureIn(PagePlan &t, const double *edges, int column, double y, const QString &text)
{
    t.setPosition(edges[column] + 0.5, y);
    t.printFigure(text, fieldChars(edges, column));
}

// The width is set on every call because thin and thick rules alternate on one plan.
void rule(PagePlan &t, double x1, double y1, double x2, double y2, int width)
{
    t.setDrawWidth(width);
    t.drawLine(x1, y1, x2, y2);
}

QString figure(Currency v) { return FormatAmount(v, AmountPattern::Zero); }

// The company name as the company particulars give it to every page.
QString issuerName(Store &store)
{
    // The text of the print-setting row with ID 2; with no such row the head shows an empty name.
    for (const PrintSettingRow &r : ReadPrintSettingRows(store))
        if (r.ID == 2) return r.文字.trimmed();
    return {};
}

// What the detail pages list, in order: per work kind with composed rows, its heading, those rows,
// a line for its rows without a composition (when it has some) and its sums. Worked out from the
// rows alone, so that the count of pages is known without computing a figure.
struct DetailEntry {
    enum Kind { Heading, Row, Unclassified, Subtotal } kind;
    int line = 0;  // the estimate line
    int slot = 0;  // the breakdown row, for Row
};

std::vector<DetailEntry> detailEntries(const EstimateState &state)
{
    std::vector<DetailEntry> entries;
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &line = state.LineTable[size_t(n)];
        if (line.種別 != 1) continue;
        // A 行番号 from 1 to 23 chooses whose stored breakdown is listed; any other value falls back
        // to the line's own position. Entries always carry n, which drawDetailEntry matches
        // against the statement's rows.
        const int key = line.行番号 >= 1 && line.行番号 <= 23 ? line.行番号 : n;
        const BreakdownRows &rows = state.StoredBreakdowns[size_t(key)];
        std::vector<DetailEntry> own;
        bool unclassified = false;
        // Breakdown rows 1 to 39 are scanned, and zero-quantity rows are skipped. Composed rows
        // are listed one by one, while the others only switch on the single 区分なし line.
        for (int i = 1; i <= 39; ++i) {
            const InputLine &r = rows[size_t(i)];
            if (r.数量.isZero()) continue;
            if (r.構成) own.push_back({DetailEntry::Row, n, i});
            else unclassified = true;
        }
        // A work kind without composed rows gets no entries at all, even when it has uncomposed
        // ones.
        if (own.empty()) continue;
        entries.push_back({DetailEntry::Heading, n});
        entries.insert(entries.end(), own.begin(), own.end());
        if (unclassified) entries.push_back({DetailEntry::Unclassified, n});
        entries.push_back({DetailEntry::Subtotal, n});
    }
    return entries;
}

// The entries of each detail page. A work kind's heading never ends a page alone.
std::vector<std::vector<DetailEntry>> detailPages(const EstimateState &state)
{
    const int perPage = int((DetailBottom - DetailTop - DetailHeadHeight) / DetailPitch);
    std::vector<std::vector<DetailEntry>> pages;
    const std::vector<DetailEntry> entries = detailEntries(state);
    for (size_t i = 0; i < entries.size(); ++i) {
        // lastRoom marks a page with one slot left. For example, at 45 of 46 entries a Heading
        // opens a new page, but a Row still fills slot 46.
        const bool lastRoom = !pages.empty() && int(pages.back().size()) == perPage - 1;
        if (pages.empty() || int(pages.back().size()) >= perPage || (lastRoom && entries[i].kind == DetailEntry::Heading))
            pages.emplace_back();
        pages.back().push_back(entries[i]);
    }
    return pages;
}

void drawHead(PagePlan &t, const EstimateState &state, const QString &issuer, const QString &title, const QString &pageNote)
{
    const EstimateHeader &h = state.HeaderRecord;
    t.setFontName(Font);
    // "材料費等内訳書" has 7 characters and gets 20 pt at 72 mm. "材料費等内訳書（明細）" has 11 and gets 16 pt at
    // 62 mm.
    t.setFontSize(title.size() > 7 ? 16 : 20);
    t.setFontBold(true);
    textAt(t, title.size() > 7 ? 62 : 72, 12, title);
    t.setFontBold(false);
    t.setFontSize(10);
    textAt(t, 140, 22, QStringLiteral("見積番号：") + h.見積番号);
    textAt(t, 140, 27, QStringLiteral("日付：") + h.日付);
    textAt(t, 15, 22, AddressedName(h.設置者名, h.敬称));
    textAt(t, 15, 27, QStringLiteral("件名：") + h.件名);
    textAt(t, 15, 32, QStringLiteral("現場：") + h.現場名称);
    t.setFontSize(11);
    textAt(t, 140, 32.5, issuer);
    // Only the detail pages pass a page note; the first page passes an empty string.
    if (!pageNote.isEmpty()) {
        t.setFontSize(8);
        textAt(t, 180, 14, pageNote);
    }
}

// ---- the first page ----

void drawColumnHeads(PagePlan &t)
{
    static const char16_t *heads[Columns][2] = {{u"工種", u""},       {u"金額", u"（税抜）"}, {u"材料費", u""},
                                                {u"労務費", u""},     {u"人工", u""},         {u"法定", u"福利費"},
                                                {u"安全衛生", u"経費"}, {u"建退共", u"掛金"},   {u"その他", u"経費"},
                                                {u"区分なし", u""},   {u"作業", u"日数"},     {u"準備", u"日数"}};
    t.setFontSize(8);
    for (int c = 0; c < Columns; ++c) {
        // A head with no second line is drawn 2 mm lower, at 3.2 instead of 1.2.
        const bool two = heads[c][1][0] != 0;
        textAt(t, Edges[c] + 1, TableTop + (two ? 1.2 : 3.2), QString::fromUtf16(heads[c][0]));
        if (two) textAt(t, Edges[c] + (c == 1 ? 0.2 : 1), TableTop + 5.2, QString::fromUtf16(heads[c][1]));
    }
}

void drawFigures(PagePlan &t, double y, const QStringList &cells)
{
    // Column 0 holds the name, which drawLine prints itself. QStringList::value gives an empty
    // string past the list's end, so short cell lists leave their last columns blank.
    for (int c = 1; c < Columns; ++c)
        if (!cells.value(c).isEmpty()) figureIn(t, Edges, c, y, cells.value(c));
}

// One line of the statement and the trades of its labour under it (each at the rate its rows were
// priced with, as stored); gives the next row's top.
double drawLine(PagePlan &t, const WorkKindCost &c, bool onTop, double y, double pitch, double tradePitch, bool withTrades = true)
{
    t.setFontSize(8);
    textAt(t, Edges[0] + 1, y + 0.8, c.名称);
    drawFigures(t, y + 0.8, CostStatementCells(c, onTop));
    y += pitch;
    t.setFontSize(7);
    // withTrades false loops over an empty vector; the total row uses this so it prints only its
    // own figures.
    for (const TradeLabour &trade : withTrades ? c.trades : std::vector<TradeLabour>()) {
        textAt(t, Edges[0] + 3, y + 0.4,
               QStringLiteral("%1 %2人工×%3円").arg(trade.職種, WorkerDaysText(trade.人工), GroupedDecimalText(trade.労務単価)));
        t.setPosition(Edges[3] + 0.5, y + 0.4);
        // The trade's labour sits in the 労務費 column at 7 pt, which is 1.23 mm a character, giving
        // (15 - 1) / 1.23 = 11 characters; ▲ marks labour whose rate is below the standard.
        t.printFigure(figure(trade.労務費) + (trade.below ? QStringLiteral("▲") : QString()), int((Edges[4] - Edges[3] - 1.0) / 1.23));
        y += tradePitch;
    }
    return y;
}

void drawWelfareBlock(PagePlan &t, const CostStatement &s, const CostSettings &settings, double top, OutputMode mode)
{
    // Rules are drawn at width 2 on a printer and width 1 on a preview.
    const int thin = mode == OutputMode::Printer ? 2 : 1;
    t.setFontSize(9);
    textAt(t, 15, top, QStringLiteral("法定福利費（事業主負担分）の内訳"));
    t.setFontSize(8);
    textAt(t, 95, top + 0.6, QStringLiteral("料率：") + TableDateCaption(settings.ratesFrom));
    const double x[] = {15, 60, 90, 125, 160};
    t.setFontSize(8);
    const double head = top + 5;
    const char16_t *heads[] = {u"保険", u"事業主負担率", u"対象の労務費", u"法定福利費"};
    for (int c = 0; c < 4; ++c) textAt(t, x[c] + 1, head + 0.8, QString::fromUtf16(heads[c]));
    rule(t, x[0], head, x[4], head, thin);
    double y = head + 5;
    rule(t, x[0], y, x[4], y, thin);
    for (int i = 0; i < InsuranceCount; ++i) {
        textAt(t, x[0] + 1, y + 0.8, InsuranceName(Insurance(i)));
        t.setPosition(x[1] + 1, y + 0.8);
        t.printFigure(RateText(settings.insuranceRates[size_t(i)]) + QStringLiteral("％"), 16);
        t.setPosition(x[2] + 1, y + 0.8);
        // The care insurance (Insurance::Care) is charged on 介護対象; every other insurance is
        // charged on the whole 労務費.
        t.printFigure(figure(Insurance(i) == Insurance::Care ? s.total.介護対象 : s.total.労務費), 22);
        t.setPosition(x[3] + 1, y + 0.8);
        t.printFigure(figure(s.total.保険[size_t(i)]), 22);
        y += 5;
    }
    rule(t, x[0], y, x[4], y, thin);
    textAt(t, x[0] + 1, y + 0.8, QStringLiteral("計"));
    t.setPosition(x[3] + 1, y + 0.8);
    t.printFigure(figure(s.welfareComputed), 22);
    y += 5;
    rule(t, x[0], y, x[4], y, thin);
    // The vertical rules run from the head's top rule down to the rule under the sum.
    for (double edge : x) rule(t, edge, head, edge, y, thin);
}

QStringList pageNotes(const CostStatement &s, int detailPages)
{
    QStringList notes = CostStatementNotes(s);
    // This note is added only when detail pages exist, and it states how many there are.
    if (detailPages > 0)
        notes << QStringLiteral("・各行の材料費と、労務費の歩掛・職種・労務単価は、次頁からの明細（%1頁）にあります。").arg(detailPages);
    return notes;
}

void drawNotes(PagePlan &t, const QStringList &notes, double top)
{
    t.setFontSize(8);
    double y = top;
    for (const QString &n : notes) {
        textAt(t, 15, y, n);
        y += NotePitch;
    }
}

void drawStatement(PagePlan &t, Store &store, const EstimateState &state, const ProgramSettings &program, const CostStatement &s, const CostSettings &settings,
                   int detailPages, OutputMode mode)
{
    const int thin = mode == OutputMode::Printer ? 2 : 1;
    // On a printer the thick width is program.ThickLineWidth but never less than 4; on a preview
    // it is always 2.
    const int thick = mode == OutputMode::Printer ? std::max<int>(program.ThickLineWidth, 4) : 2;
    drawHead(t, state, issuerName(store), QStringLiteral("材料費等内訳書"), QString());
    t.setFontSize(8);
    textAt(t, 150, TableTop - 4.5, QStringLiteral("（単位：円　金額は税抜）"));
    drawColumnHeads(t);

    // Rows close up when there are many, so the statement always stays on its page.
    int trades = 0;
    for (const WorkKindCost &c : s.lines) trades += int(c.trades.size());
    // The table, the insurance block and the notes share the page: the table's rows close up so
    // that the other two always fit under it.
    const QStringList notes = pageNotes(s, detailPages);
    // With 3 notes: 285 - 13.5 - 3 - 45 - 6 = 217.5 mm, which leaves room = 217.5 - 58 - 7 = 152.5
    // mm for the rows.
    const double tableBottom = PageBottom - NotePitch * notes.size() - 3 - WelfareHeight - WelfareGap;
    const double room = tableBottom - (TableTop + HeadHeight) - 7;
    // 20 lines and 10 trades need 110 + 40 = 150 mm, so the scale stays 1. 30 lines and 5 trades
    // need 185 mm, giving a scale of 0.824 and a 4.5 mm pitch. The 0.01 keeps the division defined
    // when there are no lines.
    const double scale = std::min(1.0, room / (5.5 * double(s.lines.size()) + 4.0 * trades + 0.01));
    const double pitch = 5.5 * scale, tradePitch = 4.0 * scale;
    double y = TableTop + HeadHeight;
    std::vector<double> separators;
    for (const WorkKindCost &c : s.lines) {
        y = drawLine(t, c, s.welfareOnTop, y, pitch, tradePitch);
        // Each line's bottom is recorded as a separator; the last one is not drawn, because the
        // thick rule at totalTop lies there.
        separators.push_back(y);
    }
    // Even with no lines the total stands one row below the head.
    const double totalTop = std::max(y, TableTop + HeadHeight + 5.5);
    t.setFontBold(true);
    // The total row keeps a fixed 6 mm pitch, whatever the scale.
    drawLine(t, s.total, s.welfareOnTop, totalTop, 6, 0, false);
    t.setFontBold(false);
    const double bottom = totalTop + 6;

    rule(t, Edges[0], TableTop, Edges[Columns], TableTop, thick);
    rule(t, Edges[0], TableTop + HeadHeight, Edges[Columns], TableTop + HeadHeight, thin);
    for (size_t i = 0; i + 1 < separators.size(); ++i) rule(t, Edges[0], separators[i], Edges[Columns], separators[i], 1);
    rule(t, Edges[0], totalTop, Edges[Columns], totalTop, thick);
    rule(t, Edges[0], bottom, Edges[Columns], bottom, thick);
    for (int c = 0; c <= Columns; ++c)
        rule(t, Edges[c], TableTop, Edges[c], bottom, c == 0 || c == Columns ? thick : thin);

    drawWelfareBlock(t, s, settings, bottom + WelfareGap, mode);
    // The notes normally end at PageBottom; they move down only if the welfare block reaches
    // further.
    drawNotes(t, notes, std::max(bottom + WelfareGap + WelfareHeight + 3, PageBottom - NotePitch * notes.size()));
}

// ---- the detail pages ----

void drawDetailHeads(PagePlan &t)
{
    static const char16_t *heads[DetailColumns][2] = {{u"品名・形状寸法", u""}, {u"数量", u""},     {u"単位", u""},
                                                      {u"材料", u"単価"},     {u"材料費", u""},   {u"職種", u""},
                                                      {u"歩掛", u"人工/単位"}, {u"人工", u""},   {u"労務", u"単価"},
                                                      {u"労務費", u""}};
    for (int c = 0; c < DetailColumns; ++c) {
        const bool two = heads[c][1][0] != 0;
        t.setFontSize(8);
        textAt(t, DetailEdges[c] + 1, DetailTop + (two ? 0.8 : 2.8), QString::fromUtf16(heads[c][0]));
        if (two) {
            t.setFontSize(c == Bukake ? 6 : 8);
            textAt(t, DetailEdges[c] + (c == Bukake ? 0.5 : 1), DetailTop + 4.8, QString::fromUtf16(heads[c][1]));
        }
    }
}

// Gives null when no statement line has that row, and drawDetailEntry then draws nothing for the
// entry.
const WorkKindCost *statementLine(const CostStatement &s, int line)
{
    for (const WorkKindCost &c : s.lines)
        if (c.row == line) return &c;
    return nullptr;
}

void drawDetailEntry(PagePlan &t, const CostStatement &s, const DetailEntry &e, double y)
{
    const WorkKindCost *c = statementLine(s, e.line);
    if (!c) return;
    t.setFontSize(8);
    switch (e.kind) {
    case DetailEntry::Heading:
        t.setFontBold(true);
        textAt(t, DetailEdges[Item] + 1, y + 0.8, QStringLiteral("項目 %1　%2").arg(c->row).arg(c->名称.trimmed()));
        t.setFontBold(false);
        return;
    case DetailEntry::Row: {
        // Entries keep only the slot number, so the composed row is found by it; when none
        // matches, nothing is drawn.
        const auto r = std::find_if(c->rows.begin(), c->rows.end(), [&](const ComposedRow &k) { return k.row == e.slot; });
        if (r == c->rows.end()) return;
        const QString shape = r->形状寸法.trimmed();
        textAt(t, DetailEdges[Item] + 2, y + 0.8, r->名称.trimmed() + (shape.isEmpty() ? QString() : QStringLiteral("　") + shape));
        figureIn(t, DetailEdges, Quantity, y + 0.8, GroupedDecimalText(r->数量));
        textAt(t, DetailEdges[Unit] + 0.8, y + 0.8, r->数量書式);
        figureIn(t, DetailEdges, MaterialPrice, y + 0.8, GroupedDecimalText(r->材料単価));
        figureIn(t, DetailEdges, Material, y + 0.8, figure(r->材料費));
        // A row with no 歩掛 shows only its material columns.
        if (r->歩掛 == 0) return;
        textAt(t, DetailEdges[Trade] + 1, y + 0.8, r->職種);
        figureIn(t, DetailEdges, Bukake, y + 0.8, BukakeText(r->歩掛));
        figureIn(t, DetailEdges, Days, y + 0.8, WorkerDaysText(r->人工));
        figureIn(t, DetailEdges, Rate, y + 0.8, GroupedDecimalText(r->労務単価));
        figureIn(t, DetailEdges, Labour, y + 0.8, figure(r->労務費) + (r->below ? QStringLiteral("▲") : QString()));
        return;
    }
    case DetailEntry::Unclassified:
        textAt(t, DetailEdges[Item] + 2, y + 0.8,
               QStringLiteral("区分なし %1 行 %2 円").arg(c->区分なし行.size()).arg(figure(c->区分なし)));
        return;
    case DetailEntry::Subtotal:
        t.setFontBold(true);
        textAt(t, DetailEdges[Item] + 2, y + 0.8, QStringLiteral("計"));
        figureIn(t, DetailEdges, Material, y + 0.8, figure(c->材料費));
        figureIn(t, DetailEdges, Days, y + 0.8, WorkerDaysText(c->人工));
        figureIn(t, DetailEdges, Labour, y + 0.8, figure(c->労務費) + (c->below ? QStringLiteral("▲") : QString()));
        t.setFontBold(false);
        return;
    }
}

void drawDetail(PagePlan &t, Store &store, const EstimateState &state, const ProgramSettings &program, const CostStatement &s,
                const std::vector<std::vector<DetailEntry>> &pages, int index, OutputMode mode)
{
    const int thin = mode == OutputMode::Printer ? 2 : 1;
    const int thick = mode == OutputMode::Printer ? std::max<int>(program.ThickLineWidth, 4) : 2;
    drawHead(t, state, issuerName(store), QStringLiteral("材料費等内訳書（明細）"),
             QStringLiteral("明細 %1／%2").arg(index + 1).arg(pages.size()));
    drawDetailHeads(t);
    double y = DetailTop + DetailHeadHeight;
    // An index outside the plan draws the head and an empty frame.
    if (index >= 0 && index < int(pages.size()))
        for (const DetailEntry &e : pages[size_t(index)]) {
            // A work kind after the page's first entry is separated from the one above by a thin
            // rule.
            if (e.kind == DetailEntry::Heading && y > DetailTop + DetailHeadHeight) rule(t, DetailEdges[0], y, DetailEdges[DetailColumns], y, thin);
            // The subtotal rule spans only the figure columns from 材料費 to the right edge.
            if (e.kind == DetailEntry::Subtotal) rule(t, DetailEdges[Material], y, DetailEdges[DetailColumns], y, 1);
            drawDetailEntry(t, s, e, y);
            y += DetailPitch;
        }
    rule(t, DetailEdges[0], DetailTop, DetailEdges[DetailColumns], DetailTop, thick);
    rule(t, DetailEdges[0], DetailTop + DetailHeadHeight, DetailEdges[DetailColumns], DetailTop + DetailHeadHeight, thin);
    // The frame's bottom follows the last entry, so a short page gets a short table.
    rule(t, DetailEdges[0], y, DetailEdges[DetailColumns], y, thick);
    for (int c = 0; c <= DetailColumns; ++c)
        rule(t, DetailEdges[c], DetailTop, DetailEdges[c], y, c == 0 || c == DetailColumns ? thick : thin);
    t.setFontSize(8);
    textAt(t, 15, y + 3, QStringLiteral("・労務費は 数量×歩掛×労務単価、材料費は 数量×材料単価 を行ごとに円未満切り捨て。金額は税抜。▲は労務単価が基準を下回る行。"));
}
}  // namespace

// One first page plus as many detail pages as detailPages plans.
int CostStatementPageCount(const EstimateState &state) { return 1 + int(detailPages(state).size()); }

std::vector<qint16> PrintedPages(const EstimateState &state, PrintScope scope)
{
    std::vector<qint16> pages = PrintedPages(state);
    // The estimate scope cuts the list to a single entry. The cost statement scope appends
    // CostStatementPage, CostStatementPage + 1, and so on, one per statement page.
    if (scope == PrintScope::Estimate) pages.resize(1);
    if (scope == PrintScope::CostStatement)
        for (int k = 0; k < CostStatementPageCount(state); ++k) pages.push_back(qint16(CostStatementPage + k));
    return pages;
}

CostStatement StatementOf(Store &store, const EstimateState &state) { return ComputeEstimateStatement(store, state); }

void DrawCostStatementPage(Store &store, const EstimateState &state, const ProgramSettings &program, DrawTarget &target, OutputMode mode, qint16 page)
{
    // Rates and settings are read from the store for this header every time a page is drawn.
    const StatementRates rates = EstimateStatementRates(store, state.HeaderRecord);
    const CostSettings &settings = rates.settings;
    const CostStatement s = ComputeCostStatement(state.LineTable, state.StoredBreakdowns, state.WorkKindCosts, settings, rates.design);
    const std::vector<std::vector<DetailEntry>> details = detailPages(state);
    PagePlan t;
    ResetTextStyle(t);
    t.setDrawStyle(0);
    // Page CostStatementPage + 1 is detail index 0. Every page passes details.size() or the plan
    // to its drawer, so the "（%1頁）" note and "明細 k／n" use the same count.
    if (page <= CostStatementPage) drawStatement(t, store, state, program, s, settings, int(details.size()), mode);
    else drawDetail(t, store, state, program, s, details, page - CostStatementPage - 1, mode);
    // Nothing reaches the target until the whole page is laid out.
    t.drawOn(target);
}

bool PreviewCostStatementPage(Store &store, const EstimateState &state, const ProgramSettings &program, DrawTarget &surface, Messenger &messenger, qint16 page)
{
    // The surface is cleared and set to black before the page is drawn in preview mode; the result
    // is whatever Attempt returns.
    return Attempt(messenger, [&] {
        surface.clear();
        surface.setForeColor(Qt::black);
        DrawCostStatementPage(store, state, program, surface, OutputMode::Preview, page);
    });
}
