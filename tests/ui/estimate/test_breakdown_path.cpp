#include "breakdown_test_support.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/class_grid.h"
#include "master/frm_sub3.h"
#include "shell/frm_bg.h"
#include "support/scripted_messenger.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

// A breakdown made through the real windows from the main window's menus: the estimate
// sheet's 内訳 cell opens it, items come from the master through the picker, ending it prices
// the line and the estimate, and after saving and reopening the same rows come back.
class TestBreakdownPath : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void cleanup() { QVERIFY2(mWatchdog.closed.isEmpty(), qPrintable(mWatchdog.closed.join(u','))); }
    void pickEndSaveReopen();
    void editorAndPickerKeepTheirOwnItems_data();
    void editorAndPickerKeepTheirOwnItems();
    void ctrlZAfterTypingAQuantity();

private:
    ModalWatchdog mWatchdog;
};

namespace {
Currency c(const char *text)
{
    Currency v;
    if (!Currency::tryParse(QString::fromLatin1(text), v)) qFatal("bad amount %s", text);
    return v;
}

// The picker, once it is up, walks to the first item of the small master and takes `quantity`.
void pickFirstItem(const QString &quantity)
{
    OnModal(QStringLiteral("frmBunrui"), [quantity](QDialog *dlg) {
        auto *picker = static_cast<frmBunrui *>(dlg);
        DoubleClickEntry(picker->list(), 1);
        DoubleClickEntry(picker->list(), 1);
        DoubleClickEntry(picker->list(), 1);
        QTest::keyClicks(Child<QLineEdit>(dlg, "Suu_0"), quantity);
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Sai_Ok"), Qt::LeftButton);
    });
}
}

void TestBreakdownPath::pickEndSaveReopen()
{
    TestDataDir d;
    ScriptedMessenger m;
    PutSmallMaster(d.store());
    d.settings.TaxRate = 10;
    frmBG bg(d.session(m));
    bg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bg));
    auto menu = [&](const char *name) { return Child<QAction>(&bg, name); };

    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("見本様"));
        Child<QPushButton>(dlg, "Command1")->click();
    });
    menu("MENU_F1")->trigger();
    frmSub1 *sheet = bg.estimateSheet();
    QVERIFY(sheet);
    auto setLine = [&](int row, int kind, const QString &name, const QString &amount) {
        OnModal(QStringLiteral("frmKojiName"), [=](QDialog *dlg) {
            auto *option = Child<QRadioButton>(dlg, qPrintable(QStringLiteral("OptKoji_%1").arg(kind)));
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
            Child<QLineEdit>(dlg, "IN_te_1")->setText(name);
            Child<QLineEdit>(dlg, "IN_te_4")->setText(amount);
            Child<QPushButton>(dlg, "Com_Ok")->click();
        });
        DoubleClickCell(sheet->grid(), row, 2);
    };
    setLine(1, 1, QStringLiteral("給水工事"), QString());
    setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("1000"));
    QCOMPARE(d.state.LineTable[1].種別, 1);

    // The breakdown of line 1: one item picked from the master, one typed in full.
    DoubleClickCell(sheet->grid(), 1, 1);
    auto *breakdown = qobject_cast<frmSub2 *>(bg.breakdownSheet());
    QVERIFY(breakdown);
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_Name")->text(), QStringLiteral("給水工事"));
    pickFirstItem(QStringLiteral("2.5"));
    DoubleClickCell(breakdown->grid(), 1, 1);
    QCOMPARE(breakdown->grid()->item(1, 6)->text(), QStringLiteral("832"));
    OnModal(QStringLiteral("frmBunrui"), [](QDialog *dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("Com_IN")), Qt::LeftButton);
        Child<QLineEdit>(dlg, "IN_te_0")->setText(QStringLiteral("特殊継手"));
        Child<QLineEdit>(dlg, "IN_te_2")->setText(QStringLiteral("1,000"));
        Child<QLineEdit>(dlg, "IN_te_3")->setText(QStringLiteral("個"));
        Child<QLineEdit>(dlg, "IN_te_4")->setText(QStringLiteral("12.5"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Te_Ok"), Qt::LeftButton);
    });
    DoubleClickCell(breakdown->grid(), 2, 4);
    QCOMPARE(breakdown->grid()->item(2, 6)->text(), QStringLiteral("12,500"));
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_TTL")->text(), QStringLiteral("13,332"));

    Child<QAction>(breakdown, "MENU_V1")->trigger();
    QTRY_VERIFY(!bg.breakdownSheet());
    QCOMPARE(d.state.LineTable[1].金額, c("13332"));
    QCOMPARE(sheet->grid()->item(1, 5)->text(), QStringLiteral("13,332"));
    QCOMPARE(d.state.SheetSum, c("14332"));
    QCOMPARE(d.state.SheetTax, c("1433"));
    QCOMPARE(Child<QLabel>(sheet, "Lbl_TTL_2")->text(), QStringLiteral("14,332"));
    QCOMPARE(Child<QLabel>(sheet, "Lbl_TTL_0")->text(), QStringLiteral("15,765円"));
    QCOMPARE(PriceOf(d.store(), 1, 1, 1), c("333").raw());

    // Saved, closed and opened again: the same rows, the entered row at the yen amount it
    // showed when entered (2.5 × 333 = 832.5 → 832), so the line and the breakdown agree.
    menu("MENU_F3")->trigger();
    QVERIFY(d.state.CurMSTID > 0);
    menu("MENU_cl")->trigger();
    QVERIFY(!bg.estimateSheet());
    OnModal(QStringLiteral("frmSel"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Com_Sel")->click(); });
    menu("MENU_F2")->trigger();
    sheet = bg.estimateSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->grid()->item(1, 5)->text(), QStringLiteral("13,332"));
    DoubleClickCell(sheet->grid(), 1, 1);
    breakdown = qobject_cast<frmSub2 *>(bg.breakdownSheet());
    QVERIFY(breakdown);
    const QStringList row1{QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), QStringLiteral("2.5"),
                           QStringLiteral("ｍ"), QStringLiteral("333"), QStringLiteral("832")};
    for (int col = 1; col <= 6; ++col) QCOMPARE(breakdown->grid()->item(1, col)->text(), row1[col - 1]);
    QCOMPARE(breakdown->grid()->item(2, 1)->text(), QStringLiteral("特殊継手"));
    QCOMPARE(breakdown->grid()->item(2, 3)->text(), QStringLiteral("1000"));
    QCOMPARE(breakdown->grid()->item(2, 6)->text(), QStringLiteral("12,500"));
    QVERIFY(breakdown->grid()->item(3, 1)->text().isEmpty());
    QCOMPARE(d.state.BreakdownTotal, c("13332"));
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_TTL")->text(), QStringLiteral("13,332"));

    Child<QAction>(breakdown, "MENU_V1")->trigger();
    QTRY_VERIFY(!bg.breakdownSheet());
    QCOMPARE(d.state.LineTable[1].金額, c("13332"));
    QCOMPARE(d.state.SheetSum, c("14332"));
}

void TestBreakdownPath::editorAndPickerKeepTheirOwnItems_data()
{
    QTest::addColumn<bool>("picked");
    QTest::newRow("an item picked meanwhile") << true;
    QTest::newRow("the picker cancelled meanwhile") << false;
}

// The classification editor's frame shows one item while the picker of a breakdown walks to
// another: 登録 and 削除 in the editor act on the item its frame shows, and on no other.
void TestBreakdownPath::editorAndPickerKeepTheirOwnItems()
{
    QFETCH(bool, picked);
    TestDataDir d;
    ScriptedMessenger m;
    PutSmallMaster(d.store());
    frmBG bg(d.session(m));
    bg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bg));
    QVERIFY(d.session(m).startNew(d.state.HeaderRecord));
    d.state.LineTable[1] = {1, 1, QStringLiteral("給水工事"), QStringLiteral("1"), QStringLiteral("式"), {}};

    // The editor's frame on VP20 (1, 1, 2).
    bg.MENU_E3();
    frmSub3 *editor = bg.materialEditor();
    QVERIFY(editor);
    auto grid = [&](int n) { return editor->findChild<ClassGrid *>(QStringLiteral("Grid%1").arg(n)); };
    auto at = [&](int n, int row) { return grid(n)->visualItemRect(grid(n)->item(row, 0)).center(); };
    QTest::mouseClick(grid(1)->viewport(), Qt::LeftButton, {}, at(1, 0));
    QTest::mouseClick(grid(2)->viewport(), Qt::LeftButton, {}, at(2, 0));
    QTest::mouseClick(grid(3)->viewport(), Qt::LeftButton, {}, at(3, 1));
    auto *price = editor->findChild<QLineEdit *>(QStringLiteral("IN_Sho_4"));
    QVERIFY(price && price->isVisible());
    QCOMPARE(editor->findChild<QLineEdit *>(QStringLiteral("IN_Sho_0"))->text(), QStringLiteral("VP20"));

    // Meanwhile the picker of line 1's breakdown walks to VU100 (3, 2, 1).
    bg.openBreakdown(1);
    frmSub2 *breakdown = bg.breakdownSheet();
    QVERIFY(breakdown);
    OnModal(QStringLiteral("frmBunrui"), [picked](QDialog *dlg) {
        auto *picker = static_cast<frmBunrui *>(dlg);
        DoubleClickEntry(picker->list(), 2);
        DoubleClickEntry(picker->list(), 1);
        if (!picked) {
            QTest::mouseClick(Child<QPushButton>(dlg, "Com_Can"), Qt::LeftButton);
            return;
        }
        DoubleClickEntry(picker->list(), 1);
        QTest::keyClicks(Child<QLineEdit>(dlg, "Suu_0"), QStringLiteral("2"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Sai_Ok"), Qt::LeftButton);
    });
    DoubleClickCell(breakdown->grid(), 1, 1);
    QCOMPARE(d.state.BreakdownTable[1].名称.isEmpty(), !picked);

    // Back in the editor: a new price for the item the frame shows.
    const auto rowsBefore = TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類小")).toInt();
    price->setText(QStringLiteral("999"));
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("Cmd_Sho_Toroku")), Qt::LeftButton);
    QVERIFY(m.errors.isEmpty());
    QCOMPARE(PriceOf(d.store(), 1, 1, 2), c("999").raw());
    QCOMPARE(PriceOf(d.store(), 3, 2, 1), c("2500").raw());
    QCOMPARE(PriceOf(d.store(), 1, 1, 1), c("333").raw());
    QCOMPARE(TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類小")).toInt(), rowsBefore);
}

// The 編集 menu's undo through the keyboard: a quantity typed in a breakdown row is undone and
// redone with Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, the items naming the step, and once the breakdown is
// ended the whole of it is one step of the estimate.
void TestBreakdownPath::ctrlZAfterTypingAQuantity()
{
    TestDataDir d;
    ScriptedMessenger m;
    PutSmallMaster(d.store());
    frmBG bg(d.session(m));
    bg.show();
    bg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bg));
    auto menu = [&](const char *name) { return Child<QAction>(&bg, name); };
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Command1")->click(); });
    menu("MENU_F1")->trigger();
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す"));
    QVERIFY(!menu("MENU_E01")->isEnabled());
    QVERIFY(!menu("MENU_E02")->isEnabled());
    OnModal(QStringLiteral("frmKojiName"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "IN_te_1")->setText(QStringLiteral("給水工事"));
        Child<QPushButton>(dlg, "Com_Ok")->click();
    });
    DoubleClickCell(bg.estimateSheet()->grid(), 1, 2);
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す: 項目 1 の登録"));

    DoubleClickCell(bg.estimateSheet()->grid(), 1, 1);
    auto *breakdown = qobject_cast<frmSub2 *>(bg.breakdownSheet());
    QVERIFY(breakdown);
    QVERIFY(!menu("MENU_E01")->isEnabled());  // the breakdown's own edits come first
    pickFirstItem(QStringLiteral("2.5"));
    DoubleClickCell(breakdown->grid(), 3, 1);
    QCOMPARE(breakdown->grid()->item(3, 6)->text(), QStringLiteral("832"));
    OnModal(QStringLiteral("frmBunrui"), [](QDialog *dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("Com_IN")), Qt::LeftButton);
        QLineEdit *quantity = Child<QLineEdit>(dlg, "IN_te_2");
        quantity->selectAll();
        QTest::keyClicks(quantity, QStringLiteral("4"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Te_Ok"), Qt::LeftButton);
    });
    DoubleClickCell(breakdown->grid(), 3, 1);
    QCOMPARE(breakdown->grid()->item(3, 3)->text(), QStringLiteral("4"));
    QCOMPARE(breakdown->grid()->item(3, 6)->text(), QStringLiteral("1,332"));
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す: 行 3 の数量"));
    QVERIFY(menu("MENU_E01")->isEnabled());
    QVERIFY(!menu("MENU_E02")->isEnabled());

    // The keys reach the main window's menu from the breakdown sheet, as a person types them there.
    bg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bg));
    QWidget *focus = breakdown->grid();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(breakdown->grid()->item(3, 3)->text(), QStringLiteral("2.5"));
    QCOMPARE(breakdown->grid()->item(3, 6)->text(), QStringLiteral("832"));
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_TTL")->text(), QStringLiteral("832"));
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す: 行 3 の入力"));
    QCOMPARE(menu("MENU_E02")->text(), QStringLiteral("やり直し: 行 3 の数量"));
    QVERIFY(menu("MENU_E02")->isEnabled());
    QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(breakdown->grid()->item(3, 3)->text(), QStringLiteral("4"));
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(breakdown->grid()->item(3, 3)->text(), QStringLiteral("4"));
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_TTL")->text(), QStringLiteral("1,332"));
    QMenu *edit = bg.menuBar()->findChild<QMenu *>(QStringLiteral("MENU_E"), Qt::FindDirectChildrenOnly);
    QVERIFY(edit);
    // Drawn as it would drop down, without taking the keyboard from the main window.
    edit->ensurePolished();
    edit->resize(edit->sizeHint());
    SnapshotIfAsked(edit, QStringLiteral("frmBG_edit_menu_undo"));

    // Ended, the breakdown is one step: undoing it empties the work table and the line again.
    Child<QAction>(breakdown, "MENU_V1")->trigger();
    QTRY_VERIFY(!bg.breakdownSheet());
    QCOMPARE(d.state.LineTable[1].金額, c("1332"));
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す: 項目 1 の内訳"));
    bg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bg));
    QTest::keyClick(bg.estimateSheet()->grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(d.state.LineTable[1].金額, Currency());
    QCOMPARE(bg.estimateSheet()->grid()->item(1, 5)->text(), QString());
    QCOMPARE(TestDataDir::scalar(d.store().WorkDb(), QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")).toInt(), 0);
    QCOMPARE(menu("MENU_E01")->text(), QStringLiteral("元に戻す: 項目 1 の登録"));
    QCOMPARE(menu("MENU_E02")->text(), QStringLiteral("やり直し: 項目 1 の内訳"));
    QTest::keyClick(bg.estimateSheet()->grid(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(bg.estimateSheet()->grid()->item(1, 5)->text(), QStringLiteral("1,332"));
    QCOMPARE(TestDataDir::scalar(d.store().WorkDb(), QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")).toInt(), 1);
    QVERIFY(m.errors.isEmpty() && m.informations.isEmpty());
}

QTEST_MAIN(TestBreakdownPath)
#include "test_breakdown_path.moc"
