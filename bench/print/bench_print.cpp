// The estimate page and 23 full breakdown pages (39 items each) into one PDF through the layout
// engine, beside a bare QPdfWriter drawing the same texts and lines from a prepared list: the
// engine's own cost is the difference (store reads, page items, the DrawTarget layer).
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/estimate_totals.h"
#include "print/page_layout.h"
#include "print/pdf_export.h"
#include "print/recording_target.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

// An open estimate of 23 work-kind lines, each with a breakdown of 39 items.
struct FullEstimate {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;

    // OpenDatabases must come before the reset and the fill, which both work through the store.
    FullEstimate()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_print"));
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        FillFullEstimate(*store, state);
    }
};

// What the engine draws, recorded once and turned into plain painter work in device pixels.
struct BareOp {
    // Each font op carries its ascent, measured once while preparing, so drawing needs no font
    // metrics.
    struct Font { QFont font; double ascent; };
    struct Text { QPointF at; QString text; };
    struct Line { QPen pen; QLineF line; };
    std::variant<Font, Text, Line> op;
};
using BarePage = std::vector<BareOp>;

// Every coordinate is multiplied by the same factor, PaperResolution / 25.4; at a resolution of
// 600, 10 recorded units become about 236 pixels.
std::vector<BarePage> prepareBarePages(FullEstimate &e)
{
    const double px = PaperResolution / 25.4;
    // Nothing is drawn on the probe; it exists only so QFontMetricsF measures the ascent at the
    // resolution the real writer uses.
    QPdfWriter probe(QStringLiteral("/dev/null"));
    probe.setResolution(PaperResolution);
    std::vector<BarePage> pages;
    EstimateState &s = e.state;
    for (qint16 page : PrintedPages(s)) {
        RecordingTarget r;
        DrawPage(*e.store, s, e.settings, r, page, OutputMode::Printer);
        BarePage ops;
        // Texts first in drawing order, then the lines: the order within each kind is kept.
        RecordingTarget::Font current{QString(), -1};
        for (const RecordingTarget::Text &t : r.texts) {
            // A font op is emitted only when the font changes, so a run of texts in one font
            // shares a single op.
            if (!(t.font == current)) {
                QFont f(t.font.name);
                f.setPointSizeF(t.font.size);
                f.setBold(t.font.bold);
                f.setItalic(t.font.italic);
                f.setUnderline(t.font.underline);
                f.setHintingPreference(QFont::PreferNoHinting);
                f.setKerning(false);
                ops.push_back({BareOp::Font{f, QFontMetricsF(f, &probe).ascent()}});
                current = t.font;
            }
            ops.push_back({BareOp::Text{QPointF(t.x * px, t.y * px), t.text}});
        }
        for (const RecordingTarget::Line &l : r.lines)
            ops.push_back({BareOp::Line{QPen(Qt::black, l.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin),
                                        QLineF(l.x1 * px, l.y1 * px, l.x2 * px, l.y2 * px)}});
        pages.push_back(std::move(ops));
    }
    return pages;
}

// QSaveFile replaces the target only on commit, so an interrupted run leaves no half-written PDF.
void writeBarePdf(const std::vector<BarePage> &pages, const QString &fileName)
{
    QSaveFile file(fileName);
    file.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and the writer, which completes the PDF, before
        // commit; committing inside it would save an unfinished file.
        QPdfWriter writer(&file);
        writer.setResolution(PaperResolution);
        // Zero margins put the coordinate origin at the page's corner, so the converted
        // coordinates are used as they are.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        QPainter p(&writer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        bool first = true;
        for (const BarePage &page : pages) {
            // newPage is called only between pages, so 24 pages take 23 calls and no blank page is
            // left at the end.
            if (!first) writer.newPage();
            first = false;
            double ascent = 0;
            for (const BareOp &op : page) {
                if (const auto *f = std::get_if<BareOp::Font>(&op.op)) {
                    p.setFont(f->font);
                    // The pen goes back to black because a line op before it may have set another
                    // width.
                    p.setPen(Qt::black);
                    ascent = f->ascent;
                } else if (const auto *t = std::get_if<BareOp::Text>(&op.op)) {
                    // drawText takes the baseline, so the ascent moves the recorded point down to
                    // it.
                    p.drawText(t->at + QPointF(0, ascent), t->text);
                } else if (const auto *l = std::get_if<BareOp::Line>(&op.op)) {
                    p.setPen(l->pen);
                    p.drawLine(l->line);
                }
            }
        }
    }
    file.commit();
}

FullEstimate &estimate()
{
    // Built on first use and shared by all three benchmarks, so they draw the same store and
    // estimate.
    static FullEstimate e;
    return e;
}

void BM_EnginePdf(benchmark::State &st)
{
    FullEstimate &e = estimate();
    const QString file = e.dir.filePath(QStringLiteral("engine.pdf"));
    // Every iteration goes through the whole engine: store reads, page items and the PDF.
    for (auto _ : st) WriteEstimatePdf(*e.store, e.state, e.settings, file);
    st.counters["pages"] = double(PrintedPages(e.state).size());
}
BENCHMARK(BM_EnginePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BarePdfWriter(benchmark::State &st)
{
    FullEstimate &e = estimate();
    // The pages are recorded and converted before the loop, so only the painter work is timed.
    const std::vector<BarePage> pages = prepareBarePages(e);
    const QString file = e.dir.filePath(QStringLiteral("bare.pdf"));
    for (auto _ : st) writeBarePdf(pages, file);
    st.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_BarePdfWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both in turn within every iteration, so they share the machine's state; reports each one's
// mean and their ratio.
void BM_EngineOverBare(benchmark::State &st)
{
    FullEstimate &e = estimate();
    const std::vector<BarePage> pages = prepareBarePages(e);
    const QString engineFile = e.dir.filePath(QStringLiteral("engine2.pdf"));
    const QString bareFile = e.dir.filePath(QStringLiteral("bare2.pdf"));
    qint64 engineNs = 0, bareNs = 0;
    QElapsedTimer t;
    for (auto _ : st) {
        // start() restarts the same timer, so each sum holds only its own call's time.
        t.start();
        WriteEstimatePdf(*e.store, e.state, e.settings, engineFile);
        engineNs += t.nsecsElapsed();
        t.start();
        writeBarePdf(pages, bareFile);
        bareNs += t.nsecsElapsed();
    }
    const double n = double(st.iterations());
    st.counters["engine_ms"] = engineNs / n / 1e6;
    st.counters["bare_ms"] = bareNs / n / 1e6;
    // A ratio of sums, e.g. 3,000 ms of engine time over 1,000 ms of bare time gives 3.0.
    st.counters["ratio"] = double(engineNs) / double(bareNs);
}
BENCHMARK(BM_EngineOverBare)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

CORVASSA_BENCHMARK_MAIN();
