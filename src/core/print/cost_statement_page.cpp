#include "cost_statement_page.h"

#include "page_plan.h"
#include "estimate/cost_statement.h"
#include "master/labour_rates.h"
#include "shell/app_state.h"
#include "shell/text_rules.h"
#include "shell/honorific.h"

namespace {
// Column edges in millimetres: 工種, 金額, 材料費, 労務費, 人工, 法定福利費, 安全衛生経費, 建退共掛金,
// その他, 区分なし, 作業日数, 準備日数, and the right edge.
constexpr double Edges[] = {15, 49, 67, 82, 97, 106, 120, 134, 147, 162, 177, 186, 195};
constexpr int Columns = 12;
constexpr double TableTop = 46, HeadHeight = 10, TableBottom = 222;
const QString Font = QStringLiteral("ＭＳ 明朝");

// Half-width characters a figure column holds at the figures' size (8 pt: 1.41 mm a character).
int fieldChars(int column) { return int((Edges[column + 1] - Edges[column] - 1.0) / 1.41); }

void textAt(PagePlan &t, double x, double y, const QString &text)
{
    t.setPosition(x, y);
    t.printText(text);
}

void figureIn(PagePlan &t, int column, double y, const QString &text)
{
    t.setPosition(Edges[column] + 0.5, y);
    t.printFigure(text, fieldChars(column));
}

void rule(PagePlan &t, double x1, double y1, double x2, double y2, int width)
{
    t.setDrawWidth(width);
    t.drawLine(x1, y1, x2, y2);
}

void drawHead(PagePlan &t, const AppState &state)
{
    const EstimateHeader &h = state.HeaderRecord;
    t.setFontName(Font);
    t.setFontSize(20);
    t.setFontBold(true);
    textAt(t, 72, 12, QStringLiteral("材料費等内訳書"));
    t.setFontBold(false);
    t.setFontSize(10);
    textAt(t, 150, 24, QStringLiteral("見積番号：") + h.見積番号);
    textAt(t, 150, 30, h.日付);
    textAt(t, 15, 24, AddressedName(h.設置者名, h.敬称));
    textAt(t, 15, 30, QStringLiteral("件名：") + h.件名);
    textAt(t, 15, 36, QStringLiteral("現場：") + h.現場名称);
}

void drawColumnHeads(PagePlan &t)
{
    static const char16_t *heads[Columns][2] = {{u"工種", u""},       {u"金額", u""},     {u"材料費", u""},
                                                {u"労務費", u""},     {u"人工", u""},     {u"法定", u"福利費"},
                                                {u"安全衛生", u"経費"}, {u"建退共", u"掛金"}, {u"その他", u"経費"},
                                                {u"区分なし", u""},   {u"作業", u"日数"}, {u"準備", u"日数"}};
    t.setFontSize(8);
    for (int c = 0; c < Columns; ++c) {
        const bool two = heads[c][1][0] != 0;
        textAt(t, Edges[c] + 1, TableTop + (two ? 1.2 : 3.2), QString::fromUtf16(heads[c][0]));
        if (two) textAt(t, Edges[c] + 1, TableTop + 5.2, QString::fromUtf16(heads[c][1]));
    }
}

void drawFigures(PagePlan &t, double y, const QStringList &cells)
{
    for (int c = 1; c < Columns; ++c)
        if (!cells.value(c).isEmpty()) figureIn(t, c, y, cells.value(c));
}

// One line of the statement and the trades of its labour under it; gives the next row's top.
double drawLine(PagePlan &t, const WorkKindCost &c, bool onTop, double y, double pitch, double tradePitch, bool withTrades = true)
{
    t.setFontSize(8);
    textAt(t, Edges[0] + 1, y + 0.8, c.名称);
    drawFigures(t, y + 0.8, CostStatementCells(c, onTop));
    y += pitch;
    t.setFontSize(7);
    for (const TradeLabour &trade : withTrades ? c.trades : std::vector<TradeLabour>()) {
        textAt(t, Edges[0] + 3, y + 0.4,
               QStringLiteral("%1 %2人工×%3").arg(trade.職種, WorkerDaysText(trade.人工),
                                                   FormatAmount(trade.労務単価, AmountPattern::Zero)));
        t.setPosition(Edges[3] + 0.5, y + 0.4);
        t.printFigure(FormatAmount(trade.労務費, AmountPattern::Zero) + (trade.below ? QStringLiteral("▲") : QString()),
                      int((Edges[4] - Edges[3] - 1.0) / 1.23));
        y += tradePitch;
    }
    return y;
}

void drawWelfareBlock(PagePlan &t, const CostStatement &s, const CostSettings &settings, double top, OutputMode mode)
{
    const int thin = mode == OutputMode::Printer ? 2 : 1;
    t.setFontSize(9);
    textAt(t, 15, top, QStringLiteral("法定福利費（事業主負担分）の内訳"));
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
        t.printFigure(FormatAmount(s.total.労務費, AmountPattern::Zero), 22);
        t.setPosition(x[3] + 1, y + 0.8);
        t.printFigure(FormatAmount(s.total.保険[size_t(i)], AmountPattern::Zero), 22);
        y += 5;
    }
    rule(t, x[0], y, x[4], y, thin);
    textAt(t, x[0] + 1, y + 0.8, QStringLiteral("計"));
    t.setPosition(x[3] + 1, y + 0.8);
    t.printFigure(FormatAmount(s.welfareComputed, AmountPattern::Zero), 22);
    y += 5;
    rule(t, x[0], y, x[4], y, thin);
    for (double edge : x) rule(t, edge, head, edge, y, thin);
}

void drawNotes(PagePlan &t, const CostStatement &s, double top)
{
    t.setFontSize(8);
    const QStringList notes = CostStatementNotes(s);
    double y = top;
    for (const QString &n : notes) {
        textAt(t, 15, y, n);
        y += 4.5;
    }
}
}

std::vector<qint16> PrintedPages(const AppState &state, PrintScope scope)
{
    std::vector<qint16> pages = PrintedPages(state);
    if (scope == PrintScope::Estimate) pages.resize(1);
    if (scope == PrintScope::CostStatement) pages.push_back(CostStatementPage);
    return pages;
}

CostStatement StatementOf(Store &store, const AppState &state)
{
    return ComputeCostStatement(state.LineTable, state.StoredBreakdowns, state.WorkKindCosts, EstimateCostSettings(store, state.HeaderRecord),
                                ReadLabourRates(store));
}

void DrawCostStatementPage(Store &store, const AppState &state, DrawTarget &target, OutputMode mode)
{
    const CostSettings settings = EstimateCostSettings(store, state.HeaderRecord);
    const CostStatement s = ComputeCostStatement(state.LineTable, state.StoredBreakdowns, state.WorkKindCosts, settings,
                                                 ReadLabourRates(store));
    PagePlan t;
    ResetTextStyle(t);
    t.setDrawStyle(0);
    const int thin = mode == OutputMode::Printer ? 2 : 1;
    const int thick = mode == OutputMode::Printer ? std::max<int>(state.ThickLineWidth, 4) : 2;
    drawHead(t, state);
    drawColumnHeads(t);

    // Rows close up when there are many, so the statement always stays on its page.
    int trades = 0;
    for (const WorkKindCost &c : s.lines) trades += int(c.trades.size());
    const double room = TableBottom - (TableTop + HeadHeight) - 7;
    const double scale = std::min(1.0, room / (5.5 * double(s.lines.size()) + 4.0 * trades + 0.01));
    const double pitch = 5.5 * scale, tradePitch = 4.0 * scale;
    double y = TableTop + HeadHeight;
    std::vector<double> separators;
    for (const WorkKindCost &c : s.lines) {
        y = drawLine(t, c, s.welfareOnTop, y, pitch, tradePitch);
        separators.push_back(y);
    }
    const double totalTop = std::max(y, TableTop + HeadHeight + 5.5);
    t.setFontBold(true);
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

    drawWelfareBlock(t, s, settings, bottom + 6, mode);
    drawNotes(t, s, 272);
    t.drawOn(target);
}

bool PreviewCostStatementPage(Store &store, const AppState &state, DrawTarget &surface, Messenger &messenger)
{
    return Attempt(messenger, [&] {
        surface.clear();
        surface.setForeColor(Qt::black);
        DrawCostStatementPage(store, state, surface, OutputMode::Preview);
    });
}
