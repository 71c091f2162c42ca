// The estimate windows on the large data set (10,000 saved estimates of 23 lines and 80
// breakdown rows) plus one full estimate: 23 work-kind lines of 39 breakdown rows each.
#include "bench_fixtures.h"
#include "bench_main.h"
#include "dataset.h"

#include "estimate/estimate_session.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "store/transaction.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>
#include <stdexcept>

namespace {
struct Fixture {
    QTemporaryDir dir;
    LargeDataSet data;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    SilentMessenger messenger;
    std::unique_ptr<EstimateSession> session;
    qint32 fullId = 0;

    Fixture()
    {
        data = CopyDataSet(CachedLargeDataSet(), dir.path());
        store = std::make_unique<Store>(dir.path());
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        session = std::make_unique<EstimateSession>(*store, state, settings, messenger);
        fullId = SaveTypedFullEstimate(*store, state);
        // Today's master prices every one of those rows differently.
        Transaction t(store->PriceMasterDb(), QStringLiteral("benchmark prices"));
        for (qint16 r = 1; r <= 39; ++r)
            t.exec(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (99, 1, ?, ?, 'ｍ', ?, ?, ?)"),
                   {r, QStringLiteral("ＶＰ%1").arg(r), Currency::fromYen(r * 350).raw(),
                    QStringLiteral("硬質塩化ビニル管　ＶＰ%1").arg(r), QStringLiteral("φ%1").arg(r * 5)});
        t.commit();
    }

    // 開く of the full estimate, as the main window does it once the list closed.
    void openFull()
    {
        state.CurMSTID = fullId;
        ReplaceInputTempWithStored(*store, state);
        state.LineTable.fill(EstimateLine());
        state.HeaderRecord = EstimateHeader();
        ReadEstimateHeader(*store, state);
        ReadEstimateLines(*store, state);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// "開く": the list of every saved estimate filled, newest first, and painted. Its search texts are
// made meanwhile on another thread; waiting for them is left out here (see BM_ListFirstSearch).
void BM_ListShown(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        auto list = std::make_unique<frmSel>(*f.session);
        list->show();
        list->list()->viewport()->repaint();
        if (list->list()->model()->rowCount() != f.data.lastMSTID + 1) state.SkipWithError("wrong list");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

// The same with the desktop's accessibility on (a screen reader, or a desktop that turns it on for
// everyone): Qt then reports to the accessibility bridge what the list shows and whatever changes in
// it, so a list that reports each of its 10,000 rows one by one takes many times as long.
void BM_ListShownAccessible(benchmark::State &state)
{
    Fixture &f = fixture();
    QAccessible::setActive(true);
    for (auto _ : state) {
        auto list = std::make_unique<frmSel>(*f.session);
        list->show();
        auto *view = list->findChild<QAbstractItemView *>(QStringLiteral("ListView1"));
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        if (view->model()->rowCount() != f.data.lastMSTID + 1) state.SkipWithError("wrong list");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    QAccessible::setActive(false);
}

// The list opened and the first character typed at once: the search texts of every estimate
// (line names read on their own connection, everything folded) are waited for.
void BM_ListFirstSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        frmSel list(*f.session);
        list.show();
        list.findChild<QLineEdit *>(QStringLiteral("Txt_Find"))->setText(QStringLiteral("み"));
        list.list()->viewport()->repaint();
    }
}

// One keystroke in the list's search box over every saved estimate: the list narrowed and the
// count shown.
void BM_ListFilterKeystroke(benchmark::State &state)
{
    Fixture &f = fixture();
    frmSel list(*f.session);
    list.show();
    auto *find = list.findChild<QLineEdit *>(QStringLiteral("Txt_Find"));
    const QString typed[] = {QStringLiteral("み"), QStringLiteral("みほ"), QStringLiteral("みほん"), QStringLiteral("ミホン町")};
    int i = 0;
    for (auto _ : state) {
        find->setText(typed[i++ % 4]);
        list.list()->viewport()->repaint();
    }
}

// 複製 of the full estimate with its 897 rows matched to the master and the changes applied.
void BM_CopyWithRepricing(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.session->open(f.fullId);
        state.ResumeTiming();
        RepricePlan plan;
        if (!f.session->copyAsNew() || !f.session->planRepricing(plan)) state.SkipWithError("copy failed");
        if (plan.rows.size() != 897) state.SkipWithError("wrong plan");
        if (!f.session->applyRepricing(plan)) state.SkipWithError("not applied");
    }
}

// Opening the chosen estimate: its 897 breakdown rows copied to the work table, header and
// lines read, the estimate sheet built and painted.
void BM_OpenEstimate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.openFull();
        frmSub1 sheet(*f.session);
        sheet.show();
        sheet.repaint();
        if (sheet.grid()->item(23, 2)->text().isEmpty()) state.SkipWithError("lines not read");
    }
}

// "保存" of the full estimate as a new one (removed again outside the timing).
void BM_SaveNew(benchmark::State &state)
{
    Fixture &f = fixture();
    f.openFull();
    for (auto _ : state) {
        SaveNewEstimate(*f.store, f.state);
        state.PauseTiming();
        if (f.state.CurMSTID <= f.fullId) state.SkipWithError("unexpected identifier");
        DeleteEstimate(*f.store, f.state);
        state.ResumeTiming();
    }
    f.openFull();
}

// "上書保存" of the full estimate.
void BM_Overwrite(benchmark::State &state)
{
    Fixture &f = fixture();
    f.openFull();
    for (auto _ : state) OverwriteEstimate(*f.store, f.state);
}
}

BENCHMARK(BM_ListShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListShownAccessible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWithRepricing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEstimate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overwrite)->Unit(benchmark::kMillisecond);

CORVASSA_BENCHMARK_MAIN();
