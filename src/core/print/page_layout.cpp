#include "page_layout.h"
#include "cost_statement_page.h"
#include "pdf_export.h"
#include "draw_target.h"
#include "estimate/estimate_totals.h"
#include "page_plan.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/honorific.h"
#include "shell/messages.h"
#include "shell/text_rules.h"
#include "store/store_error.h"


namespace {

const QString DefaultFont = QStringLiteral("ＭＳ 明朝");

void printAt(DrawTarget &t, double x, double y, const QString &text)
{
    t.setPosition(x, y);
    t.printText(text);
}

// A figure right-aligned in a field of `chars` characters; never cut (see PagePlan::printFigure).
void figureAt(PagePlan &t, double x, double y, const QString &text, int chars)
{
    t.setPosition(x, y);
    t.printFigure(text, chars);
}

bool printPage(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, PageSink &printer, qint16 page)
{
    return Attempt(messenger, [&] {
        DrawTarget &target = printer.beginDocument(PageTitle(state, page));
        try {
            DrawPage(store, state, settings, target, page, OutputMode::Printer);
        } catch (...) {
            // Nothing of a page that could not be drawn to the end goes to the printer.
            printer.abortDocument();
            throw;
        }
        printer.endDocument();
    });
}

const EstimateLine &lineOf(const EstimateState &state, qint16 n)
{
    static const EstimateLine none;
    return n >= 1 && n <= 23 ? state.LineTable[n] : none;
}

} // namespace

void ResetTextStyle(DrawTarget &t)
{
    t.setForeColor(Qt::black);
    t.setFontName(DefaultFont);
    t.setFontSize(11);
    t.setFontBold(false);
    t.setFontItalic(false);
    t.setFontUnderline(false);
    t.setFontStrikethru(false);
}

namespace {

// A line not at the estimate's own rate is marked at the end of its name's column, and under the
// table the page says what each rate comes to. An estimate all at its own rate shows neither.
void drawTaxCategories(const EstimateState &state, const EstimateHeader &h, PagePlan &t)
{
    const SheetTotals totals = ComputeSheetTotals(state.LineTable, h.消費税率);
    if (!totals.mixed()) return;
    t.setFontSize(9);
    t.setFontBold(false);
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &l = state.LineTable[size_t(n)];
        const TaxCategory category = TaxCategoryOf(l.税区分);
        if (l.種別 == 0 || l.種別 == 3 || category == TaxCategory::Standard) continue;
        const QString mark = category == TaxCategory::Reduced ? QStringLiteral("※") : QStringLiteral("対象外");
        printAt(t, 118.6 - 3.175 * mark.size(), 119.6 + 6.0 * (n - 1), mark);
    }
    auto yen = [](Currency c) { return FormatAmount(c, AmountPattern::Zero) + QStringLiteral("円"); };
    QStringList parts{QStringLiteral("%1%対象 %2（消費税 %3）").arg(h.消費税率).arg(yen(totals.standardBase), yen(totals.standardTax))};
    if (totals.hasReduced)
        parts << QStringLiteral("8%※対象 %1（消費税 %2）").arg(yen(totals.reducedBase), yen(totals.reducedTax));
    if (totals.hasExempt) parts << QStringLiteral("対象外 %1").arg(yen(totals.exempt));
    printAt(t, 15.0, 276.0, parts.join(QStringLiteral("　")));
    if (totals.hasReduced) printAt(t, 15.0, 280.2, QStringLiteral("※印は軽減税率（8%）の対象です。"));
    t.setFontSize(11);
}

// `header` is drawn in place of the state's own, so that a header still being typed can be tried;
// `headerTexts`, when given, receives the number of the customer's text on the plan (the subject,
// the site and the validity follow it).
void drawEstimateContent(Store &store, const EstimateState &state, const ProgramSettings &settings, const EstimateHeader &h, PagePlan &t, OutputMode mode,
                         int *headerTexts = nullptr)
{
    ResetTextStyle(t);

    // Company particulars: the eight text settings, each in its own font and place.
    for (const PrintSettingRow &r : ReadPrintSettingRows(store)) {
        if (r.ID >= 8) continue;
        t.setFontName(r.フォント);
        t.setFontSize(r.サイズ);
        t.setFontBold(r.太文字);
        t.setFontItalic(r.斜体);
        t.setFontUnderline(false);
        t.setFontStrikethru(false);
        printAt(t, r.X1, r.Y1, r.文字);
    }

    // Header: only size and weight change, the face stays as the last company row left it.
    t.setFontSize(11);
    printAt(t, 154.6, 32.2, QStringLiteral("見積番号：") + h.見積番号);
    printAt(t, 150.6, 38.2, h.日付);
    t.setFontBold(true);
    t.setFontSize(14);
    if (headerTexts) *headerTexts = t.textCount();
    printAt(t, 15.6, 53.2, h.設置者名);
    t.setFontBold(false);
    t.setFontSize(h.F_Size);
    printAt(t, 35.6, 70.2, h.件名);
    printAt(t, 35.6, 76.2, h.現場名称);
    printAt(t, 35.6, 82.2, h.期限);

    ResetTextStyle(t);

    // The 23 lines on a 6 mm pitch; empty lines keep their place.
    t.setFontSize(11);
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &l = state.LineTable[n];
        if (l.種別 == 0) continue;
        const double y = 119.0 + 6.0 * (n - 1);
        printAt(t, 16.6, y, l.名称);
        figureAt(t, 121.6, y, FormatAmount(l.数量, AmountPattern::Blank), 8);
        printAt(t, 143.2, y, l.数量書式);
        figureAt(t, 148.5, y, FormatAmount(l.金額, AmountPattern::Blank), 20);
    }
    drawTaxCategories(state, h, t);
    figureAt(t, 148.5, 257.0, FormatAmount(state.SheetTotal - state.SheetTax, AmountPattern::Blank), 20);
    figureAt(t, 148.5, 263.0, FormatAmount(state.SheetTax, AmountPattern::Blank), 20);
    figureAt(t, 148.5, 269.0, FormatAmount(state.SheetTotal, AmountPattern::Blank), 20);

    // The large figures beside their captions.
    t.setFontSize(14);
    t.setFontBold(true);
    figureAt(t, 25.6, 90.2, FormatAmount(state.SheetTotal, AmountPattern::Yen), 20);
    figureAt(t, 25.6, 96.2, FormatAmount(state.SheetTax, AmountPattern::Yen), 20);

    DrawPageItems(store, settings, t, PageTable::Cover, mode, HonorificFor(h.設置者名, h.敬称));
}

void drawBreakdownContent(Store &store, const EstimateState &state, const ProgramSettings &settings, PagePlan &t, qint16 line, OutputMode mode)
{
    ResetTextStyle(t);

    const EstimateHeader &h = state.HeaderRecord;
    t.setFontSize(22);
    printAt(t, 65, 15, lineOf(state, line).名称 + QStringLiteral(" 内訳書"));
    t.setFontSize(11);
    printAt(t, 15.6, 24.2, h.日付);
    printAt(t, 154.6, 23.2, QStringLiteral("見積番号：") + h.見積番号);

    ResetTextStyle(t);

    // The rows as stored, kept in memory by the session: the breakdown being edited stays as it is.
    static const BreakdownRows none{};
    const BreakdownRows &rows = line >= 1 && line <= 23 ? state.StoredBreakdowns[size_t(line)] : none;
    t.setFontSize(10);
    Currency sum;
    for (int k = 1; k <= 39; ++k) {
        const InputLine &r = rows[k];
        if (r.金額.isZero()) continue;
        const double y = 35.6 + 6.0 * (k - 1);
        printAt(t, 15.6, y, r.名称);
        printAt(t, 60.6, y, r.形状寸法);
        figureAt(t, 88.6, y, CurrencyText(r.数量), 11);
        printAt(t, 110.6, y, r.数量書式);
        figureAt(t, 116.6, y, FormatAmount(r.単価, AmountPattern::Zero), 11);
        figureAt(t, 138.1, y, FormatAmount(r.金額, AmountPattern::Zero), 13);
        printAt(t, 163.6, y, r.備考);
        sum += r.金額;
    }
    figureAt(t, 138.1, 269.6, FormatAmount(sum, AmountPattern::Zero), 13);

    ResetTextStyle(t);
    DrawPageItems(store, settings, t, PageTable::Breakdown, mode);
}

} // namespace

// Both pages are collected first, so that every text is fitted to its room before it is drawn.
void DrawEstimatePage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, OutputMode mode)
{
    PagePlan page;
    drawEstimateContent(store, state, settings, state.HeaderRecord, page, mode);
    page.drawOn(target);
}

bool HeaderTextFit::cut() const { return shown.trimmed() != text.trimmed(); }

bool HeaderTextFit::legible() const { return !cut() && size * stretch >= MinLegiblePoints - 0.005; }

QString HeaderTextFit::lostEnd() const
{
    const QString whole = text.trimmed(), kept = shown.trimmed();
    return cut() && whole.startsWith(kept) ? whole.mid(kept.size()) : QString();
}

std::array<HeaderTextFit, 4> FitHeaderTexts(Store &store, const EstimateState &state, const ProgramSettings &settings, const EstimateHeader &header)
{
    PagePlan page;
    int first = 0;
    drawEstimateContent(store, state, settings, header, page, OutputMode::Printer, &first);
    const std::vector<PagePlan::Outcome> outcomes = page.outcomes();
    const QString texts[4] = {header.設置者名, header.件名, header.現場名称, header.期限};
    std::array<HeaderTextFit, 4> fits;
    for (size_t i = 0; i < fits.size(); ++i) {
        const PagePlan::Outcome &o = outcomes[size_t(first) + i];
        fits[i] = {texts[i], o.shown, o.size, o.stretch};
    }
    return fits;
}

void DrawBreakdownPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, qint16 line, OutputMode mode)
{
    PagePlan page;
    drawBreakdownContent(store, state, settings, page, line, mode);
    page.drawOn(target);
}

void DrawPageItems(Store &store, const ProgramSettings &settings, DrawTarget &t, PageTable table, OutputMode mode,
                   const std::optional<QString> &honorific)
{
    constexpr qint16 HonorificItem = 11;
    for (const PageItem &it : ReadPageItems(store, table)) {
        if (it.種別 == QLatin1String("TEXT")) {
            if (it.Text1.isNull()) continue;
            QString text = it.Text1;
            double x = it.X1;
            if (honorific && table == PageTable::Cover && it.LINE_NO == HonorificItem && text.trimmed() == QStringLiteral("様")) {
                if (honorific->isEmpty()) continue;
                // A longer word ends where 様 ends, on the rule the name stands on.
                x -= (honorific->size() - text.size()) * it.FontSize * 25.4 / 72;
                text = *honorific;
            }
            t.setFontName(it.FontName);
            t.setFontSize(it.FontSize);
            t.setFontBold(it.FontBold);
            t.setFontItalic(it.FontItalic);
            t.setFontUnderline(it.FontUnderline);
            printAt(t, x, it.Y1, text);
            continue;
        }
        // The width code is screen pixels on the preview; on paper 3 means the thick line of the
        // company settings and anything else a normal line of 2 dots.
        t.setDrawStyle(0);
        if (mode == OutputMode::Printer) t.setDrawWidth(it.FontSize == 3 ? settings.ThickLineWidth : 2);
        else t.setDrawWidth(qRound(it.FontSize));
        t.drawLine(float(it.X1), float(it.Y1), float(it.X2), float(it.Y2));
    }
}

void DrawPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &target, qint16 page, OutputMode mode)
{
    if (page == 0) DrawEstimatePage(store, state, settings, target, mode);
    else if (IsCostStatementPage(page)) DrawCostStatementPage(store, state, settings, target, mode, page);
    else DrawBreakdownPage(store, state, settings, target, page, mode);
}

std::vector<qint16> PrintedPages(const EstimateState &state)
{
    std::vector<qint16> pages{0};
    for (qint16 n = 1; n <= 23; ++n)
        if (state.LineTable[n].種別 == 1) pages.push_back(n);
    return pages;
}

QString PageTitle(const EstimateState &state, qint16 page)
{
    if (page == 0) {
        const QString number = state.HeaderRecord.見積番号;
        return number.isEmpty() ? QStringLiteral("見積書") : QStringLiteral("見積書 ") + number;
    }
    if (page == CostStatementPage) return QStringLiteral("材料費等内訳書");
    if (IsCostStatementPage(page)) return QStringLiteral("材料費等内訳書 明細 %1").arg(page - CostStatementPage);
    return lineOf(state, page).名称 + QStringLiteral(" 内訳書");
}

bool PreviewEstimatePage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &surface, Messenger &messenger)
{
    return Attempt(messenger, [&] {
        surface.clear();
        surface.setForeColor(Qt::black);
        DrawEstimatePage(store, state, settings, surface, OutputMode::Preview);
    });
}

bool PreviewBreakdownPage(Store &store, const EstimateState &state, const ProgramSettings &settings, DrawTarget &surface, Messenger &messenger, qint16 line)
{
    return Attempt(messenger, [&] {
        surface.clear();
        surface.setForeColor(Qt::black);
        DrawBreakdownPage(store, state, settings, surface, line, OutputMode::Preview);
    });
}

namespace {
// The PDF of the pages about to be printed goes to the recorder first; failing, nothing is printed.
bool recordPages(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const std::vector<qint16> &pages,
                 const OutputRecorder &recorder)
{
    if (!recorder) return true;
    return Attempt(messenger, [&] { recorder(EstimatePdfBytes(store, state, settings, pages)); });
}
}

bool PrintAllPages(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, PageSink &printer, const OutputRecorder &recorder,
                   PrintScope scope)
{
    if (messenger.AskQuestion(8) != Messenger::Yes) return false;
    if (!recordPages(store, state, settings, messenger, PrintedPages(state, scope), recorder)) return false;
    for (qint16 page : PrintedPages(state, scope))
        if (!printPage(store, state, settings, messenger, printer, page)) return false;
    return true;
}

bool PrintCurrentPage(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, PageSink &printer, qint16 page,
                      const OutputRecorder &recorder)
{
    if (messenger.AskQuestion(3) != Messenger::Yes) return false;
    if (!recordPages(store, state, settings, messenger, {page}, recorder)) return false;
    return printPage(store, state, settings, messenger, printer, page);
}
