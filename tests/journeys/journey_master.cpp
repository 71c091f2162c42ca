// The unit-price master kept in 材料の編集: a new large, middle and small class typed into its
// frames (the item with its cost and what its price is made of), its price changed, a slip of
// the price undone and redone from 編集, 単価の履歴 read, 単価の一括変更 over its middle class after
// 確認, undone and done again; then the item picked into a breakdown at the price the master now has.

#include "journey.h"
#include "master/class_grid.h"
#include "master/frm_bulk_price.h"
#include "master/frm_price_history.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>

class JourneyMaster : public QObject {
    Q_OBJECT
private slots:
    void classesAddedPricedChangedInBulkAndUsed();
};

namespace {
ClassGrid *grid(frmSub3 *editor, int level) { return Child<ClassGrid>(editor, qPrintable(QStringLiteral("Grid%1").arg(level))); }

// A press on a row of a list, with Ctrl to open the frame of a large or middle class.
void clickRow(frmSub3 *editor, int level, int row, Qt::KeyboardModifiers modifiers = {})
{
    ClassGrid *g = grid(editor, level);
    g->scrollToItem(g->item(row, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, modifiers, g->visualItemRect(g->item(row, 0)).center());
}

// The first blank row of a list, where a new entry is typed.
int blankRow(frmSub3 *editor, int level)
{
    ClassGrid *g = grid(editor, level);
    int row = 0;
    while (g->codeAt(row) != 0) ++row;
    return row;
}

// The history of the item open in the frame, newest first: "項目|変更前|変更後|方法" per entry.
QStringList history(Journey &j, frmSub3 *editor)
{
    QStringList rows;
    j.onModal<frmPriceHistory>([&rows](frmPriceHistory *dlg) {
        Journey::snapshot(dlg, QStringLiteral("master_history"));
        QTreeWidget *list = Child<QTreeWidget>(dlg, "List_History");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *e = list->topLevelItem(i);
            rows << QStringList{e->text(1), e->text(2), e->text(3), e->text(4)}.join(u'|');
        }
        QTest::mouseClick(Child<QPushButton>(dlg, "cmdClose"), Qt::LeftButton);
    });
    j.press("SUB_7", editor);
    return rows;
}
}

void JourneyMaster::classesAddedPricedChangedInBulkAndUsed()
{
    Journey j;
    frmSub3 *editor = j.openMasterEditor();
    QVERIFY(editor);

    // A large class, a middle class under it, and an item with its cost and composition.
    const int large = blankRow(editor, 1);
    clickRow(editor, 1, large, Qt::ControlModifier);
    Journey::retype(Child<QLineEdit>(editor, "IN_Dai"), QStringLiteral("空調設備"));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Dai_Toroku"), Qt::LeftButton);
    QCOMPARE(grid(editor, 1)->item(large, 0)->text(), QStringLiteral("空調設備"));
    clickRow(editor, 1, large);
    clickRow(editor, 2, 0, Qt::ControlModifier);
    Journey::retype(Child<QLineEdit>(editor, "IN_Chu"), QStringLiteral("エアコン配管"));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Chu_Toroku"), Qt::LeftButton);
    QCOMPARE(grid(editor, 2)->item(0, 0)->text(), QStringLiteral("エアコン配管"));
    clickRow(editor, 2, 0);
    clickRow(editor, 3, 0);
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_0"), QStringLiteral("冷媒管 2分3分"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_1"), QStringLiteral("冷媒配管"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_2"), QStringLiteral("2分3分"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_3"), QStringLiteral("m"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_4"), QStringLiteral("4500"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_Cost"), QStringLiteral("3200"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Zairyo"), QStringLiteral("1800"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Bukake"), QStringLiteral("0.08"));
    QComboBox *trade = Child<QComboBox>(editor, "CMB_Shokushu");
    trade->setCurrentIndex(trade->findText(QStringLiteral("配管工")));
    QCOMPARE(Child<QLabel>(editor, "LBL_Kosei")->text(), QStringLiteral("労務費 1,904円　その他 796円"));
    Journey::snapshot(&j.bg, QStringLiteral("master_new_item"));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);
    QCOMPARE(grid(editor, 3)->item(0, 0)->text(), QStringLiteral("冷媒管 2分3分"));

    // Its price changed, and the history says so, newest first.
    clickRow(editor, 3, 0);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("4500"));
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_4"), QStringLiteral("4800"));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);
    clickRow(editor, 3, 0);
    QStringList rows = history(j, editor);
    QVERIFY2(rows.size() >= 2, qPrintable(rows.join(u'\n')));
    QCOMPARE(rows[0], QStringLiteral("単価|4500|4800|材料の編集"));

    // A slip: the price typed as 48,000, taken back with 編集 → 元に戻す, then done again and
    // taken back once more.
    Journey::retype(Child<QLineEdit>(editor, "IN_Sho_4"), QStringLiteral("48000"));
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);
    QCOMPARE(j.item("SUB_8", editor)->text(), QStringLiteral("元に戻す: 小分類「冷媒管 2分3分」の単価"));
    auto priceShown = [&] {
        clickRow(editor, 3, 0);
        return Child<QLineEdit>(editor, "IN_Sho_4")->text();
    };
    j.press("SUB_8", editor);
    QCOMPARE(priceShown(), QStringLiteral("4800"));
    j.press("SUB_9", editor);
    QCOMPARE(priceShown(), QStringLiteral("48000"));
    j.press("SUB_8", editor);
    clickRow(editor, 3, 0);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("4800"));

    // 単価の一括変更 of the middle class: price and cost up 10 %, to 10 yen; 確認, then 実行.
    j.onModal<frmBulkPrice>([](frmBulkPrice *dlg) {
        QVERIFY(Child<QRadioButton>(dlg, "Opt_Chu")->isChecked());
        QTest::keyClicks(Child<QLineEdit>(dlg, "Txt_Value"), QStringLiteral("10"));
        Child<QComboBox>(dlg, "Cmb_Target")->setCurrentIndex(2);
        Child<QComboBox>(dlg, "Cmb_Unit")->setCurrentIndex(1);
        QTest::mouseClick(Child<QPushButton>(dlg, "Cmd_Preview"), Qt::LeftButton);
        QTreeWidget *preview = Child<QTreeWidget>(dlg, "List_Preview");
        QCOMPARE(preview->topLevelItemCount(), 1);
        const QTreeWidgetItem *r = preview->topLevelItem(0);
        QCOMPARE(QStringList({r->text(3), r->text(4), r->text(5), r->text(6)}).join(u'|'), QStringLiteral("4800|5280|3200|3520"));
        Journey::snapshot(dlg, QStringLiteral("master_bulk"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Cmd_Apply"), Qt::LeftButton);
    });
    j.press("SUB_6", editor);
    clickRow(editor, 3, 0);
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_4")->text(), QStringLiteral("5280"));
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_Cost")->text(), QStringLiteral("3520"));
    rows = history(j, editor);
    QVERIFY2(rows.join(u'\n').contains(QStringLiteral("単価|4800|5280|単価の一括変更")), qPrintable(rows.join(u'\n')));

    // The whole bulk change taken back with 元に戻す and done again with やり直し.
    QCOMPARE(j.item("SUB_8", editor)->text(), QStringLiteral("元に戻す: 単価の一括変更（1件）"));
    j.press("SUB_8", editor);
    QCOMPARE(priceShown(), QStringLiteral("4800"));
    QCOMPARE(Child<QLineEdit>(editor, "IN_Sho_Cost")->text(), QStringLiteral("3200"));
    j.press("SUB_9", editor);
    QCOMPARE(priceShown(), QStringLiteral("5280"));
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());

    // The new item in a breakdown, at the master's price now.
    j.newEstimate();
    j.setLine(1, 1, QStringLiteral("空調配管工事"));
    frmSub2 *breakdown = j.openBreakdown(1);
    j.pick(breakdown, 1, {large + 1, 1, 1, QStringLiteral("20")});
    QCOMPARE(breakdown->grid()->item(1, 1)->text(), QStringLiteral("冷媒配管"));
    QCOMPARE(breakdown->grid()->item(1, 5)->text(), QStringLiteral("5,280"));
    QCOMPARE(breakdown->grid()->item(1, 6)->text(), QStringLiteral("105,600"));
    j.endBreakdown(breakdown);
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QStringLiteral("105,600"));
}

CORVASSA_JOURNEY(JourneyMaster)
#include "journey_master.moc"
