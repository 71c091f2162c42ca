// The classification editor on a large master: 200 large classes, 200 middle classes in the first
// and 2,000 small classes in its first middle class, the lists the editor shows on activation.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/estimate_session.h"

#include "master/class_grid.h"
#include "master/frm_sub3.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/database.h"
#include "store/print_settings.h"
#include "store/transaction.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace {
struct LargeMaster {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    SilentMessenger messenger;
    std::unique_ptr<EstimateSession> session;
    QMdiArea area;
    frmSub3 *window = nullptr;

    LargeMaster()
    {
        store = std::make_unique<Store>(dir.path());
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        FillWideMaster(*store);

        area.resize(900, 700);
        area.show();
        session = std::make_unique<EstimateSession>(*store, state, settings, messenger);
        window = new frmSub3(*session);
        QMdiSubWindow *sub = area.addSubWindow(window);
        sub->show();
        area.setActiveSubWindow(sub);
        QTest::qWait(20);
        if (window->findChild<ClassGrid *>(QStringLiteral("Grid3"))->rowCount() != 2001)
            throw std::runtime_error("the small-class list is not the expected one");
    }
};

LargeMaster &master()
{
    static LargeMaster m;
    return m;
}

// Activation: the three lists filled from the file and the window painted.
void BM_EditorActivation(benchmark::State &state)
{
    LargeMaster &m = master();
    for (auto _ : state) {
        m.window->Form_Activate();
        m.window->repaint();
    }
}
BENCHMARK(BM_EditorActivation)->Unit(benchmark::kMillisecond);

// A press on the first large class: the middle and small lists filled again and painted.
void BM_PressLargeClass(benchmark::State &state)
{
    LargeMaster &m = master();
    ClassGrid *grid = m.window->findChild<ClassGrid *>(QStringLiteral("Grid1"));
    const QPoint first = grid->visualItemRect(grid->item(0, 0)).center();
    for (auto _ : state) {
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, first);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, first);
        m.window->repaint();
    }
}
BENCHMARK(BM_PressLargeClass)->Unit(benchmark::kMillisecond);
}

CORVASSA_BENCHMARK_MAIN()
