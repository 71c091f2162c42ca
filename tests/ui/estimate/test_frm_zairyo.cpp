// 材料費等の内訳 as a person reads it: one row per line with an amount and the total, the amounts
// before tax, the days of each work kind and none summed, and the days entered for the selected
// work kind kept as a step of the estimate.

#include "../../core/estimate/cost_example.h"
#include "estimate/estimate_session.h"
#include "estimate/frm_zairyo.h"
#include "master/labour_rates.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

class TestFrmZairyo : public QObject {
    Q_OBJECT

    static void openExample(TestDataDir &d, EstimateSession &s, const CostExample &e)
    {
        s.prepareNew();
        QVERIFY(s.startNew(s.state().HeaderRecord));
        d.state.LineTable = e.lines;
        d.state.StoredBreakdowns = e.rows;
        d.state.WorkKindCosts = e.entries;
        SaveExampleTables(d.store(), e);
        d.state.HeaderRecord.都道府県 = e.design.都道府県;
    }

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void showsTheStatementAndKeepsTheDays()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        const CostExample e;
        openExample(d, s, e);
        frmZairyo w(s);
        w.show();
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("GRD_Zairyo"));
        QCOMPARE(grid->rowCount(), 5);  // four lines and the total
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("金額（税抜）"));
        QCOMPARE(grid->item(1, 10)->text(), QStringLiteral("3"));
        QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("合計"));
        QCOMPARE(grid->item(4, 10)->text(), QString());
        QCOMPARE(grid->item(4, 11)->text(), QString());
        SnapshotIfAsked(&w, QStringLiteral("frmZairyo"));

        grid->selectRow(0);
        w.findChild<QSpinBox *>(QStringLiteral("SPN_Sagyo"))->setValue(4);
        w.findChild<QPushButton *>(QStringLiteral("CMD_Set"))->click();
        QCOMPARE(s.state().WorkKindCosts[1].作業日数, 4);
        QCOMPARE(grid->item(0, 10)->text(), QStringLiteral("4"));
        QCOMPARE(grid->item(4, 10)->text(), QString());
        QVERIFY(s.undoStack().canUndo());
    }
};

QTEST_MAIN(TestFrmZairyo)
#include "test_frm_zairyo.moc"
