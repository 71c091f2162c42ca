// The statement of costs (材料費等内訳書) of the largest estimate: 23 work kinds of 39 rows, two rows
// in three priced with a composition among three trades. Computing it from the open estimate,
// reading the company's settings and rates with it, drawing its page, the page alone as a PDF, all
// pages up to it in one PDF, and the whole workbook with the statement's sheet.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/cost_statement.h"
#include "export/estimate_workbook.h"
#include "master/labour_rates.h"
#include "print/cost_statement_page.h"
#include "print/pdf_export.h"
#include "print/recording_target.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QTemporaryDir>
#include <memory>

namespace {

struct ComposedEstimate {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;

    ComposedEstimate()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_statement"));
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        FillFullEstimate(*store, state);
        const std::vector<LabourRate> rates = ReadLabourRates(*store);
        if (rates.size() < 3) throw std::runtime_error("the starter labour rates are missing");
        for (size_t n = 1; n <= 23; ++n) {
            for (size_t k = 1; k <= 39; ++k) {
                InputLine &r = state.StoredBreakdowns[n][k];
                if (k % 3 == 0) continue;  // priced without a composition: 区分なし
                const LabourRate &trade = rates[(k / 3) % 3];
                r.構成 = true;
                r.材料単価 = Currency::fromRaw(r.単価.raw() * 4 / 10);
                r.歩掛 = qint32(10 + k);
                r.職種 = trade.職種;
                r.労務単価 = trade.単価;
            }
            state.WorkKindCosts[n] = {qint32(n % 5 + 1), 1, 0, 0, 0, 0};
        }
        const CostTables read = ReadCostTables(*store);
        CostTables tables = read;
        for (CostRates &r : tables.rates) r.safetyRate = 1000;
        SaveCostTables(*store, read, tables);
    }
};

ComposedEstimate &estimate()
{
    static ComposedEstimate e;
    return e;
}

void BM_ComputeStatement(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    const StatementRates r = EstimateStatementRates(*e.store, e.state.HeaderRecord);
    const CostSettings &settings = r.settings;
    const DesignRates &rates = r.design;
    for (auto _ : st) {
        CostStatement s = ComputeCostStatement(e.state.LineTable, e.state.StoredBreakdowns, e.state.WorkKindCosts, settings, rates);
        benchmark::DoNotOptimize(s);
    }
    const CostStatement s = ComputeCostStatement(e.state.LineTable, e.state.StoredBreakdowns, e.state.WorkKindCosts, settings, rates);
    st.counters["lines"] = double(s.lines.size());
    st.counters["unclassified_rows"] = double(s.unclassifiedRows());
}
BENCHMARK(BM_ComputeStatement)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// What the window and the page do: the settings and rates read, then the statement.
void BM_StatementOfStore(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    for (auto _ : st) {
        CostStatement s = StatementOf(*e.store, e.state);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StatementOfStore)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DrawStatementPage(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    for (auto _ : st) {
        RecordingTarget r;
        DrawCostStatementPage(*e.store, e.state, e.settings, r, OutputMode::Printer);
        benchmark::DoNotOptimize(r.texts.size());
    }
}
BENCHMARK(BM_DrawStatementPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StatementPagePdf(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    qint64 bytes = 0;
    for (auto _ : st) bytes = EstimatePdfBytes(*e.store, e.state, e.settings, {CostStatementPage}).size();
    st.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StatementPagePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The estimate page, 23 breakdowns and the statement in one PDF, as 印刷の範囲 材料費等内訳書まで.
void BM_AllPagesWithStatementPdf(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    const QString file = e.dir.filePath(QStringLiteral("all.pdf"));
    for (auto _ : st) WriteEstimatePdf(*e.store, e.state, e.settings, file, {}, PrintScope::CostStatement);
    st.counters["pages"] = double(PrintedPages(e.state, PrintScope::CostStatement).size());
}
BENCHMARK(BM_AllPagesWithStatementPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WorkbookWithStatement(benchmark::State &st)
{
    ComposedEstimate &e = estimate();
    qint64 bytes = 0;
    for (auto _ : st) bytes = EstimateWorkbookBytes(*e.store, e.state, e.settings).size();
    st.counters["xlsx_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_WorkbookWithStatement)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

CORVASSA_BENCHMARK_MAIN();
