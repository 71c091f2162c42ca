// The breakdown sheet and the item picker on a large master: 200 large classes, 200 middle
// classes in the first and 2,000 small classes in its first middle class; and a breakdown of
// 39 rows opened and ended.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/estimate_session.h"
#include "estimate/frm_bunrui.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/print_settings.h"
#include "store/transaction.h"

#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>

namespace {
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    SilentMessenger messenger;
    std::unique_ptr<EstimateSession> session;
    std::unique_ptr<frmSub1> sheet;

    Fixture()
    {
        store = std::make_unique<Store>(dir.path());
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        FillWideMaster(*store);
        state.CurMSTID = 1;
        state.CurLine.行番号 = 1;
        state.CurLine.種別 = 1;
        state.CurLine.名称 = QStringLiteral("給水設備工事");
        state.LineTable[1] = state.CurLine;
        state.SavedSheetRow = 1;
        session = std::make_unique<EstimateSession>(*store, state, settings, messenger);
        sheet = std::make_unique<frmSub1>(*session);
        writeBreakdownRows();
    }

    // 39 rows of line 1 in the work table, as a finished breakdown leaves them.
    void writeBreakdownRows()
    {
        Transaction t(store->EstimateDb(), QStringLiteral("benchmark breakdown"));
        t.exec(QStringLiteral("DELETE FROM 入力TEMP"));
        for (int r = 1; r <= 39; ++r)
            t.exec(QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (1, 1, ?, ?, 'VP 100', ?, 'ｍ', ?, '１階')"),
                   {r, QStringLiteral("硬質塩化ビニル管%1").arg(r), qint64(r) * 25000, qint64(r) * 3330000});
        t.commit();
    }

    frmSub2 *openSheet()
    {
        session->beginBreakdown(1);
        auto *s = new frmSub2(*session);
        s->show();
        s->repaint();
        if (s->grid()->item(39, 1)->text().isEmpty()) throw std::runtime_error("the breakdown was not read");
        return s;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Showing the picker: the 200 large classes listed and painted.
void BM_PickerLargeLevel(benchmark::State &state)
{
    Fixture &f = fixture();
    const int row = 1;
    for (auto _ : state) {
        frmBunrui picker(*f.session, row);
        picker.show();
        picker.list()->viewport()->repaint();
        if (picker.list()->topLevelItemCount() != 200) state.SkipWithError("wrong large level");
    }
}

// Walking down from a large class to its 200 middle classes.
void BM_PickerMiddleLevel(benchmark::State &state)
{
    Fixture &f = fixture();
    const int row = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = std::make_unique<frmBunrui>(*f.session, row);
        picker->show();
        state.ResumeTiming();
        picker->ChooseEntry(1);
        picker->list()->viewport()->repaint();
        state.PauseTiming();
        if (picker->list()->topLevelItemCount() != 200) state.SkipWithError("wrong middle level");
        picker.reset();
        state.ResumeTiming();
    }
}

// Walking down from a middle class to its 2,000 small classes.
void BM_PickerSmallLevel(benchmark::State &state)
{
    Fixture &f = fixture();
    const int row = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = std::make_unique<frmBunrui>(*f.session, row);
        picker->show();
        picker->ChooseEntry(1);
        state.ResumeTiming();
        picker->ChooseEntry(1);
        picker->list()->viewport()->repaint();
        state.PauseTiming();
        if (picker->list()->topLevelItemCount() != 2000) state.SkipWithError("wrong small level");
        picker.reset();
        state.ResumeTiming();
    }
}

// Opening a breakdown of 39 rows: read, grid filled, window painted.
void BM_OpenBreakdown39(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QPointer<frmSub2> sheet = f.openSheet();
        state.PauseTiming();
        delete sheet;
        state.ResumeTiming();
    }
}

// Ending a breakdown of 39 rows after one of them was changed: written back in one transaction,
// the line's amount set, the edit one step of the estimate. (A breakdown ended unchanged writes
// nothing.)
void BM_EndBreakdown39(benchmark::State &state)
{
    Fixture &f = fixture();
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<frmSub2> sheet = f.openSheet();
        InputLine row = f.state.BreakdownTable[1];
        row.数量 = Currency::fromRaw(25000 + (++n % 2) * 10000);
        row.金額 = (row.数量 * row.単価).truncated();
        f.session->setBreakdownRow(1, row);
        state.ResumeTiming();
        sheet->MENU_V1();
        state.PauseTiming();
        flushDeletes();
        if (sheet) state.SkipWithError("the breakdown did not close");
        state.ResumeTiming();
    }
}

// The floor under ending a breakdown: one committed transaction that changes one row of the
// same file, which is what the disk's flushes cost on this machine.
void BM_OneRowCommitFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    qint64 n = 0;
    for (auto _ : state) {
        Transaction t(f.store->EstimateDb(), QStringLiteral("benchmark floor"));
        t.exec(QStringLiteral("UPDATE 入力TEMP SET 単価 = ? WHERE MSTID = 1 AND 工事種別 = 1 AND 行番号 = 1"), {++n});
        t.commit();
    }
}
}

BENCHMARK(BM_PickerLargeLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerMiddleLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSmallLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBreakdown39)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndBreakdown39)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRowCommitFloor)->Unit(benchmark::kMillisecond);

CORVASSA_BENCHMARK_MAIN();
