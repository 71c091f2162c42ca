// The windows of costs and margins: the cost beside the price in the classification editor and
// an item's history, the bulk change's preview and 実行, and the breakdown sheet with its costs,
// margins and below-cost mark (and the same sheet with them hidden, as it always was).
#include "estimate/estimate_session.h"
#include "estimate/frm_sub2.h"
#include "master/classification_store.h"
#include "master/frm_bulk_price.h"
#include "master/frm_price_history.h"
#include "master/frm_sub3.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"
#include "breakdown_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {
// Currency from a whole number of yen.
Currency yen(qint64 v) { return Currency::fromYen(v); }

InputLine pricedRow(const QString &name, const char *quantity, qint64 price, std::optional<qint64> cost)
{
    InputLine l;
    l.名称 = name;
    // The quantity is parsed from Latin-1 text, so "1.5" gives one and a half.
    Currency::tryParse(QString::fromLatin1(quantity), l.数量);
    l.数量書式 = QStringLiteral("ｍ");
    l.単価 = yen(price);
    // The amount is quantity times price, truncated to whole yen: 1.5 × 333 = 499.5 gives 499.
    l.金額 = (l.数量 * l.単価).truncated();
    // Without a cost, 原価単価 keeps its default, which the sheet shows as 不明.
    if (cost) l.原価単価 = yen(*cost);
    return l;
}
}

class TestCostWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    // 登録 with a cost writes it beside the price; a cost that is no number is refused, naming
    // it; 表示 → 単価の履歴 lists the open item's changes newest first.
    void editorCostAndHistory()
    {
        TestDataDir d;
        ScriptedMessenger m;
        PutSmallMaster(d.store());
        QMdiArea area;
        area.resize(900, 700);
        // The area takes ownership of the editor, so it is created with new and not deleted here.
        auto *editor = new frmSub3(d.session(m));
        QMdiSubWindow *sub = area.addSubWindow(editor);
        area.show();
        sub->show();
        area.setActiveSubWindow(sub);
        auto *grid1 = editor->findChild<QTableWidget *>(QStringLiteral("Grid1"));
        auto *grid2 = editor->findChild<QTableWidget *>(QStringLiteral("Grid2"));
        auto *grid3 = editor->findChild<QTableWidget *>(QStringLiteral("Grid3"));
        // Clicking the first item of each grid opens a major, then a middle, then a minor class,
        // the one read below as (1, 1, 1).
        QTest::mouseClick(grid1->viewport(), Qt::LeftButton, {}, grid1->visualItemRect(grid1->item(0, 0)).center());
        QTest::mouseClick(grid2->viewport(), Qt::LeftButton, {}, grid2->visualItemRect(grid2->item(0, 0)).center());
        QTest::mouseClick(grid3->viewport(), Qt::LeftButton, {}, grid3->visualItemRect(grid3->item(0, 0)).center());
        auto *cost = editor->findChild<QLineEdit *>(QStringLiteral("IN_Sho_Cost"));
        QVERIFY(cost && cost->isVisible());
        QCOMPARE(cost->accessibleName(), QStringLiteral("原価単価(円)"));
        QCOMPARE(cost->text(), QString());
        auto *price = editor->findChild<QLineEdit *>(QStringLiteral("IN_Sho_4"));
        price->setText(QStringLiteral("350"));
        // A cost that is no number is refused before anything is written, so even the valid new
        // price stays 333.
        cost->setText(QStringLiteral("abc"));
        auto *save = editor->findChild<QPushButton *>(QStringLiteral("Cmd_Sho_Toroku"));
        save->click();
        QCOMPARE(m.errors.size(), 1);
        QVERIFY(m.errors[0].contains(QStringLiteral("原価単価")));
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->単価, yen(333));
        cost->setText(QStringLiteral("250"));
        save->click();
        // Still one error: the second 登録 writes the price and the cost together.
        QCOMPARE(m.errors.size(), 1);
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->単価, yen(350));
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->原価単価, std::optional<Currency>(yen(250)));

        // Clicking the item again reloads it, and the stored cost comes back into the box.
        QTest::mouseClick(grid3->viewport(), Qt::LeftButton, {}, grid3->visualItemRect(grid3->item(0, 0)).center());
        QCOMPARE(cost->text(), QStringLiteral("250"));
        SnapshotIfAsked(editor, QStringLiteral("editor-with-cost"));
        bool shown = false;
        // The handler is set before the action opens the modal dialog; shown proves that it ran.
        OnModal(QStringLiteral("frmPriceHistory"), [&](QDialog *dlg) {
            auto *list = Child<QTreeWidget>(dlg, "List_History");
            QCOMPARE(list->topLevelItemCount(), 2);
            // Newest first: the cost went from nothing, shown as ―, to 250.
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("原価単価"));
            QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("―"));
            QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("250"));
            // The older change is the price, from 333, with its source in column 4.
            QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("333"));
            QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("材料の編集"));
            SnapshotIfAsked(dlg, QStringLiteral("price-history"));
            shown = true;
            dlg->accept();
        });
        editor->findChild<QAction *>(QStringLiteral("SUB_7"))->trigger();
        QVERIFY(shown);
    }

    // The preview lists every item with old and new values; changing a choice asks for 確認
    // again; 実行 writes what was shown.
    void bulkChangeDialog()
    {
        TestDataDir d;
        ScriptedMessenger m;
        PutSmallMaster(d.store());
        BulkScopeChoice choice;
        choice.dcode = 1;
        choice.ccode = 1;
        choice.majorName = QStringLiteral("給水工事");
        choice.middleName = QStringLiteral("管材");
        // The scope holds middle class 1 of major class 1 with its items as now stored.
        choice.middleItems = ReadMinorClasses(d.store(), 1, 1);
        MasterDocument master(d.store(), m);
        frmBulkPrice dlg(master, choice);
        dlg.show();
        QVERIFY(Child<QRadioButton>(&dlg, "Opt_Chu")->isChecked());
        Child<QLineEdit>(&dlg, "Txt_Value")->setText(QStringLiteral("8"));
        Child<QComboBox>(&dlg, "Cmb_Unit")->setCurrentIndex(1);  // 10 円
        Child<QComboBox>(&dlg, "Cmb_Rule")->setCurrentIndex(1);  // 切り上げ
        auto *apply = Child<QPushButton>(&dlg, "Cmd_Apply");
        // 実行 stays disabled until a preview has been made.
        QVERIFY(!apply->isEnabled());
        Child<QPushButton>(&dlg, "Cmd_Preview")->click();
        auto *preview = Child<QTreeWidget>(&dlg, "List_Preview");
        QCOMPARE(preview->topLevelItemCount(), 2);
        QCOMPARE(preview->topLevelItem(0)->text(3), QStringLiteral("333"));
        // 333 × 1.08 = 359.64 is rounded up to a multiple of 10.
        QCOMPARE(preview->topLevelItem(0)->text(4), QStringLiteral("360"));  // 359.64 up to 10
        QCOMPARE(preview->topLevelItem(1)->text(4), QStringLiteral("490"));  // 486
        QCOMPARE(preview->topLevelItem(0)->text(5), QStringLiteral("不明"));
        QVERIFY(apply->isEnabled());
        SnapshotIfAsked(&dlg, QStringLiteral("bulk-change"));

        // Any change to the choices disables 実行 until 確認 is pressed again.
        Child<QComboBox>(&dlg, "Cmb_Rule")->setCurrentIndex(2);  // 切り捨て: the preview no longer holds
        QVERIFY(!apply->isEnabled());
        Child<QPushButton>(&dlg, "Cmd_Preview")->click();
        // Rounded down now: 359.64 gives 350.
        QCOMPARE(preview->topLevelItem(0)->text(4), QStringLiteral("350"));
        apply->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->単価, yen(350));
        // 486 rounded down to 10 gives 480.
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 2)->単価, yen(480));
        // An item outside middle class 1, the chosen scope.
        QCOMPARE(ReadMinorClass(d.store(), 1, 3, 4)->単価, yen(120));
        QVERIFY(m.errors.isEmpty());
    }

    // The breakdown sheet shows each row's cost and margin ("不明" without a cost), marks a row
    // below its cost, and sums them up under the total; hidden, the sheet is as it always was.
    void breakdownSheetMargins()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        // The sheet's figures below are computed with a 10 % tax rate.
        d.settings.TaxRate = 10;
        s.prepareNew();
        QVERIFY(s.startNew(d.state.HeaderRecord));
        s.pickSheetCell(1, 2);
        s.beginLineEdit(1);
        s.registerLine(1, {1, 1, QStringLiteral("給水設備工事"), QString(), QString(), Currency()}, false);
        // Margins are switched on before the breakdown opens, so the sheet starts with them
        // visible.
        s.setMarginsShown(true);
        s.beginBreakdown(1);
        QVERIFY(s.setBreakdownRow(1, pricedRow(QStringLiteral("管"), "2", 1000, 700)));
        QVERIFY(s.setBreakdownRow(2, pricedRow(QStringLiteral("継手"), "1.5", 333, 400)));
        // Row 5 has no cost; rows 3 and 4 stay empty.
        QVERIFY(s.setBreakdownRow(5, pricedRow(QStringLiteral("手間"), "3", 500, std::nullopt)));
        QVERIFY(s.computeBreakdownTotal());
        frmSub2 sheet(s);
        sheet.show();
        QTableWidget *grid = sheet.grid();
        // Logical column indexes; their visual order can differ, as checked below.
        const int costColumn = 8, marginColumn = 9;
        QVERIFY(!grid->isColumnHidden(costColumn));
        QCOMPARE(grid->horizontalHeaderItem(costColumn)->text(), QStringLiteral("原価"));
        // Beside the amount, before the remarks.
        QCOMPARE(grid->horizontalHeader()->visualIndex(costColumn), 7);
        QCOMPARE(grid->item(1, costColumn)->text(), QStringLiteral("1,400"));
        // Row 1: cost 2 × 700 = 1,400 against an amount of 2,000, so the margin is 600.
        QCOMPARE(grid->item(1, marginColumn)->text(), QStringLiteral("600"));
        // Row 2: 499 − 1.5 × 400 = −101, below cost.
        QCOMPARE(grid->item(2, marginColumn)->text(), QStringLiteral("-101"));
        // A row below its cost gets a coloured, non-white background.
        QVERIFY(grid->item(2, marginColumn)->background().color() != QColor(Qt::white));
        QVERIFY(grid->item(2, marginColumn)->background().style() != Qt::NoBrush);
        QCOMPARE(grid->item(5, costColumn)->text(), QStringLiteral("不明"));
        QCOMPARE(grid->item(5, marginColumn)->text(), QString());
        // Empty row 3 shows no cost at all, not 不明.
        QCOMPARE(grid->item(3, costColumn)->text(), QString());
        auto *summary = sheet.findChild<QLabel *>(QStringLiteral("Lbl_Margin"));
        QVERIFY(summary->isVisible());
        // The cost 2,000 is 1,400 + 600 from rows 1 and 2; row 5, whose cost is unknown, is left
        // out and counted.
        QCOMPARE(summary->text(), QStringLiteral("原価 2,000　粗利 500　粗利率 20.0%（原価不明 1 行を除く）"));
        // Every figure stands whole in its cell.
        for (int r : {1, 2, 5})
            for (int c : {costColumn, marginColumn})
                QVERIFY(QFontMetrics(grid->font()).horizontalAdvance(grid->item(r, c)->text()) < grid->columnWidth(c));
        SnapshotIfAsked(&sheet, QStringLiteral("breakdown-with-margins"));

        // 表示 → 原価と粗利を表示 off: the columns and the line go, the widths are the old ones.
        QAction *toggle = sheet.findChild<QAction *>(QStringLiteral("MENU_V2"));
        QVERIFY(toggle && toggle->isChecked());
        toggle->trigger();
        QVERIFY(!s.marginsShown());
        QVERIFY(grid->isColumnHidden(costColumn) && grid->isColumnHidden(marginColumn));
        QVERIFY(!summary->isVisible());
        // Adding 7 before dividing by 15 rounds to the nearest whole: 2607 / 15 gives 173, and
        // 1727 / 15 gives 115 where 1720 / 15 alone would truncate to 114.
        QCOMPARE(grid->columnWidth(1), (2600 + 7) / 15);
        QCOMPARE(grid->columnWidth(7), (1720 + 7) / 15);
        SnapshotIfAsked(&sheet, QStringLiteral("breakdown-without-margins"));
    }
};

QTEST_MAIN(TestCostWindows)
#include "test_cost_windows.moc"
