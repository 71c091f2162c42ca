#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "print/frm_vyu.h"
#include "print/preview_widgets.h"
#include "estimate_test_helpers.h"
#include "estimate/cost_statement.h"
#include "master/labour_rates.h"
#include "shell/frm_bg.h"
#include "shell/frm_date.h"
#include "store/input_lines.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"
#include "support/money.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTreeWidget>

// An estimate made, saved, closed and reopened through the main window's menus and the real
// estimate windows.
class TestEstimatePath : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void newSaveCloseOpenOverwrite();
    void cancelledNewEstimateChangesNothing();
    void copyFromTheListWithItsPricesMatched();
    void repricedCopyTakesTodaysTaxRateAndSaysSo();
    void cancelledOutlineRestoresTheHeader();
    void failedSaveKeepsTheEstimateOpenAndUnsaved_data();
    void failedSaveKeepsTheEstimateOpenAndUnsaved();
    void deletedLineCountsAsUnsavedChange();
    void saveWithBreakdownOpenStoresItsRows_data();
    void saveWithBreakdownOpenStoresItsRows();
    void previewWithBreakdownOpenShowsItsRows();
    void acceptedOutlineRedrawsAnOpenPreview();
    void closeKeepsTheEstimateWhenTheBreakdownCannotBeStored();
    void sheetCloseBoxClosesTheEstimate();
    void endingABreakdownThatChangesTheAmountIsAChange();
    void closeWithPreviewOpen_data();
    void closeWithPreviewOpen();

    // A dialog left unanswered was closed by the watchdog: it should not have been there.
    void cleanup()
    {
        const QStringList closed = std::exchange(mWatchdog.closed, {});
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u',')));
    }

private:
    ModalWatchdog mWatchdog;
};

namespace {
struct Program {
    TestDataDir d;
    ScriptedMessenger m;
    frmBG bg{d.session(m)};

    Program()
    {
        bg.show();
        if (!QTest::qWaitForWindowExposed(&bg)) qFatal("main window not shown");
    }
    QAction *menu(const char *name) { return Child<QAction>(&bg, name); }
    frmSub1 *sheet() { return bg.estimateSheet(); }
    int count(const QString &sql) { return TestDataDir::scalar(d.estimatesFor(sql), sql).toInt(); }

    // 新規作成 with the outline filled in and accepted.
    void newEstimate(const QString &customer)
    {
        OnModal(QStringLiteral("frmKouji"), [customer](QDialog *dlg) {
            Child<QLineEdit>(dlg, "Text1")->setText(customer);
            Child<QLineEdit>(dlg, "Text2")->setText(QStringLiteral("給排水設備工事"));
            Child<QLineEdit>(dlg, "Text3")->setText(QStringLiteral("見本町１－２"));
            QTest::keyClicks(Child<QLineEdit>(dlg, "Text4"), QStringLiteral("A0042"));
            Child<QLineEdit>(dlg, "Text5")->setText(QStringLiteral("３０日"));
            Child<QPushButton>(dlg, "Command1")->click();
        });
        menu("MENU_F1")->trigger();
    }

    // A double click on a name cell and the item settings dialog filled in and registered.
    void setLine(int row, int kind, const QString &name, const QString &amount = QString())
    {
        OnModal(QStringLiteral("frmKojiName"), [=](QDialog *dlg) {
            auto *option = Child<QRadioButton>(dlg, qPrintable(QStringLiteral("OptKoji_%1").arg(kind)));
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
            Child<QLineEdit>(dlg, "IN_te_1")->setText(name);
            Child<QLineEdit>(dlg, "IN_te_4")->setText(amount);
            Child<QPushButton>(dlg, "Com_Ok")->click();
        });
        DoubleClickCell(sheet()->grid(), row, 2);
    }

    // Opens the breakdown of a work-kind row, puts these rows in through the session as the item
    // picker does, and ends it with "内訳編集終了".
    void fillBreakdown(int row, const QList<InputLine> &rows)
    {
        DoubleClickCell(sheet()->grid(), row, 1);
        auto *breakdown = qobject_cast<frmSub2 *>(bg.breakdownSheet());
        QVERIFY(breakdown);
        for (InputLine r : rows) {
            r.金額 = (r.数量 * r.単価).truncated();
            QVERIFY(d.session(m).setBreakdownRow(r.行番号, r));
        }
        Child<QAction>(breakdown, "MENU_V1")->trigger();
        QTRY_VERIFY(!bg.breakdownSheet());
    }

    // 開く with the list's first (newest) entry chosen.
    void openNewest()
    {
        OnModal(QStringLiteral("frmSel"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Com_Sel")->click(); });
        menu("MENU_F2")->trigger();
    }
};

InputLine item(qint16 no, const QString &name, const char *qty, const char *price)
{
    InputLine l;
    l.行番号 = no;
    l.名称 = name;
    l.数量 = yen(qty);
    l.数量書式 = QStringLiteral("個");
    l.単価 = yen(price);
    return l;
}
}

void TestEstimatePath::newSaveCloseOpenOverwrite()
{
    Program p;
    p.d.settings.TaxRate = 10;
    p.newEstimate(QStringLiteral("見本　花子"));
    QVERIFY(p.sheet());
    QVERIFY(p.menu("MENU_F3")->isEnabled());
    QVERIFY(!p.menu("MENU_F33")->isEnabled());
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_oder_1")->text(), QStringLiteral("見本　花子"));

    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    p.setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("5000"));
    p.setLine(3, 3, QStringLiteral("※ 残土処分は別途"));
    p.setLine(5, 1, QStringLiteral("排水設備工事"));
    QCOMPARE(p.d.state.DataChanged, 1);
    p.fillBreakdown(1, {item(1, QStringLiteral("塩ビ管"), "2.5", "1200"), item(3, QStringLiteral("継手"), "4", "250")});
    p.fillBreakdown(5, {item(2, QStringLiteral("汚水桝"), "1", "18000")});
    QCOMPARE(p.sheet()->grid()->item(1, 5)->text(), QStringLiteral("4,000"));
    QCOMPARE(p.d.state.SheetSum, yen("27000"));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("29,700円"));
    const auto lines = p.d.state.LineTable;
    const EstimateHeader header = p.d.state.HeaderRecord;

    p.menu("MENU_F3")->trigger();
    QVERIFY(p.m.informations.isEmpty());
    QCOMPARE(p.d.state.CurMSTID, 1);
    QCOMPARE(p.d.state.DataChanged, 0);
    const QString identity = p.d.state.HeaderRecord.識別;  // given by the save
    QVERIFY(!identity.isEmpty());
    QVERIFY(!p.menu("MENU_F3")->isEnabled());
    QVERIFY(p.menu("MENU_F33")->isEnabled());

    p.menu("MENU_cl")->trigger();
    QVERIFY(p.m.questions.isEmpty());
    QVERIFY(!p.sheet());
    QTRY_COMPARE(p.bg.mdiArea()->subWindowList().size(), 0);
    QVERIFY(p.menu("MENU_F1")->isEnabled());

    // Another new estimate starts empty and is not saved.
    p.newEstimate(QStringLiteral("別の客"));
    QCOMPARE(p.sheet()->grid()->item(1, 2)->text(), QString());
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")), 0);
    p.menu("MENU_cl")->trigger();

    p.openNewest();
    QVERIFY(p.sheet());
    QVERIFY(p.menu("MENU_F33")->isEnabled());
    QVERIFY(!p.menu("MENU_F3")->isEnabled());
    QCOMPARE(p.d.state.LineTable, lines);
    EstimateHeader expected = header;
    expected.MSTID = 1;
    expected.識別 = identity;
    // The rates the delivered tables give its date, kept at 保存.
    expected.材料費等設定 = StatementRatesText(ReadStatementRatesAt(p.d.store(), header.都道府県, EstimateRatesDate(header)));
    QCOMPARE(p.d.state.HeaderRecord, expected);
    QCOMPARE(p.sheet()->grid()->item(5, 1)->text(), QStringLiteral("○"));
    QCOMPARE(p.sheet()->grid()->item(2, 5)->text(), QStringLiteral("5,000"));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_oder_4")->text(), QStringLiteral("A0042"));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("29,700円"));
    for (InputLine &l : p.d.state.BreakdownTable) l = InputLine();
    ReadBreakdown(p.d.store(), p.d.state, 1);
    QCOMPARE(p.d.state.BreakdownTable[3].名称, QStringLiteral("継手"));
    QCOMPARE(p.d.state.BreakdownTable[1].金額, yen("3000"));

    // Fewer lines, overwritten, reopened.
    p.m.answers << Messenger::Yes;
    OnModal(QStringLiteral("frmKojiName"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Com_DEL")->click(); });
    DoubleClickCell(p.sheet()->grid(), 5, 2);
    QCOMPARE(p.m.questions, QStringList{QuestionText(6)});
    QCOMPARE(p.d.state.DataChanged, 1);
    QCOMPARE(p.sheet()->grid()->item(5, 2)->text(), QString());
    p.menu("MENU_F33")->trigger();
    QCOMPARE(p.d.state.DataChanged, 0);
    p.menu("MENU_cl")->trigger();
    p.openNewest();
    QCOMPARE(p.d.state.LineTable[5], EstimateLine());
    QCOMPARE(p.d.state.LineTable[1], lines[1]);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = 1")), 3);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = 1 AND 工事種別 = 5")), 0);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = 1 AND 工事種別 = 1")), 2);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1);
}

void TestEstimatePath::cancelledNewEstimateChangesNothing()
{
    Program p;
    TestDataDir::exec(p.d.store().WorkDb(), QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (9, 1, 1, '残り', '  ', 1, '個', 1, '   ')"));
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("やめる"));
        Child<QPushButton>(dlg, "Command2")->click();
    });
    p.menu("MENU_F1")->trigger();
    QVERIFY(!p.sheet());
    QCOMPARE(p.bg.mdiArea()->subWindowList().size(), 0);
    for (const char *on : {"MENU_F1", "MENU_F2"}) QVERIFY(p.menu(on)->isEnabled());
    for (const char *off : {"MENU_cl", "MENU_F3", "MENU_F33", "MENU_F4", "MENU_E0"}) QVERIFY(!p.menu(off)->isEnabled());
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")), 1);
    QCOMPARE(p.d.state.IsNewEstimate, 0);
}

void TestEstimatePath::cancelledOutlineRestoresTheHeader()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    QVERIFY(p.sheet());
    const EstimateHeader before = p.d.state.HeaderRecord;
    QCOMPARE(before.F_Size, 11);

    // Another date and size are picked, then the dialog is cancelled.
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        OnModal(QStringLiteral("frmDate"), [](QDialog *picker) {
            emit static_cast<frmDate *>(picker)->calendar()->clicked(QDate(2002, 4, 21));
        });
        Child<QPushButton>(dlg, "CmdDAY")->click();
        auto *big = Child<QRadioButton>(dlg, "Option1_12");
        QTest::mouseClick(big, Qt::LeftButton, {}, QPoint(8, big->height() / 2));
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("捨てる名前"));
        Child<QPushButton>(dlg, "Command2")->click();
    });
    p.menu("MENU_E0")->trigger();
    QCOMPARE(p.d.state.HeaderRecord, before);
    QCOMPARE(p.d.state.DataChanged, 0);
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_oder_0")->text(), before.日付);
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_oder_2")->font().pointSize(), 11);

    // OK marks the estimate changed even with nothing altered, and the sheet shows the header.
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        auto *small = Child<QRadioButton>(dlg, "Option1_10");
        QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(8, small->height() / 2));
        Child<QPushButton>(dlg, "Command1")->click();
    });
    p.menu("MENU_E0")->trigger();
    QCOMPARE(p.d.state.DataChanged, 1);
    QCOMPARE(p.d.state.HeaderRecord.F_Size, 10);
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_oder_2")->font().pointSize(), 10);
}

void TestEstimatePath::failedSaveKeepsTheEstimateOpenAndUnsaved_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("保存") << false;
    QTest::newRow("上書保存") << true;
}

void TestEstimatePath::failedSaveKeepsTheEstimateOpenAndUnsaved()
{
    QFETCH(bool, overwrite);
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    p.fillBreakdown(1, {item(1, QStringLiteral("管"), "1", "100")});
    if (overwrite) {
        p.menu("MENU_F3")->trigger();
        p.setLine(1, 1, QStringLiteral("給水設備工事（変更）"));
    }
    p.setLine(2, 2, QStringLiteral("壊れる行"), QStringLiteral("1"));
    const qint32 id = p.d.state.CurMSTID;
    const int stored = p.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容"));
    const int storedRows = p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA"));
    TestDataDir::failOn(p.d.store().EstimateDb(), QStringLiteral("fail_line"), QStringLiteral("BEFORE INSERT ON 見積内容"),
                        QStringLiteral("NEW.種別 = 2"), QStringLiteral("disk full"));
    p.menu(overwrite ? "MENU_F33" : "MENU_F3")->trigger();

    QCOMPARE(p.m.informations.size(), 1);
    QVERIFY(p.m.details[0].contains(QStringLiteral("disk full")));
    QVERIFY(p.m.informations[0].contains(overwrite ? QStringLiteral("上書保存") : QStringLiteral("保存")));
    QCOMPARE(p.d.state.DataChanged, 1);
    QCOMPARE(p.d.state.CurMSTID, id);
    QVERIFY(p.sheet());
    QCOMPARE(p.menu("MENU_F3")->isEnabled(), !overwrite);
    QCOMPARE(p.menu("MENU_F33")->isEnabled(), overwrite);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM マスタ")), overwrite ? 1 : 0);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容")), stored);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), storedRows);
    if (overwrite)
        QCOMPARE(TestDataDir::scalar(p.d.store().EstimateDb(), QStringLiteral("SELECT 名称 FROM 見積内容 WHERE 行番号 = 1")).toString(),
                 QStringLiteral("給水設備工事"));

    // Once the cause is gone, the same command stores it.
    TestDataDir::stopFailing(p.d.store().EstimateDb(), QStringLiteral("fail_line"), QStringLiteral("BEFORE INSERT ON 見積内容"));
    p.menu(overwrite ? "MENU_F33" : "MENU_F3")->trigger();
    QCOMPARE(p.d.state.DataChanged, 0);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 2);
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), 1);
}

void TestEstimatePath::deletedLineCountsAsUnsavedChange()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(4, 3, QStringLiteral("消す行"));
    p.menu("MENU_F3")->trigger();
    QCOMPARE(p.d.state.DataChanged, 0);
    p.m.answers << Messenger::Yes;
    OnModal(QStringLiteral("frmKojiName"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Com_DEL")->click(); });
    DoubleClickCell(p.sheet()->grid(), 4, 2);
    QCOMPARE(p.d.state.DataChanged, 1);

    // Closing now warns; "no" keeps the estimate open.
    p.m.clear();
    p.m.answers << Messenger::No;
    p.menu("MENU_cl")->trigger();
    QCOMPARE(p.m.questions, QStringList{QuestionText(1)});
    QVERIFY(p.sheet());
    QVERIFY(p.menu("MENU_cl")->isEnabled());
}

void TestEstimatePath::saveWithBreakdownOpenStoresItsRows_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("保存") << false;
    QTest::newRow("上書保存") << true;
}

// The rows on an open breakdown sheet are what the user sees: saving stores them and the line's
// amount, and closing afterwards has nothing left to lose.
void TestEstimatePath::saveWithBreakdownOpenStoresItsRows()
{
    QFETCH(bool, overwrite);
    Program p;
    p.d.settings.TaxRate = 10;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    if (overwrite) p.menu("MENU_F3")->trigger();

    DoubleClickCell(p.sheet()->grid(), 1, 1);
    auto *breakdown = qobject_cast<frmSub2 *>(p.bg.breakdownSheet());
    QVERIFY(breakdown);
    InputLine pipe = item(1, QStringLiteral("塩ビ管"), "2.5", "1200");
    pipe.金額 = yen("3000");
    QVERIFY(p.d.session(p.m).setBreakdownRow(1, pipe));  // as the item picker does
    QCOMPARE(p.d.state.DataChanged, 1);

    p.menu(overwrite ? "MENU_F33" : "MENU_F3")->trigger();
    QVERIFY(p.m.informations.isEmpty());
    QCOMPARE(p.d.state.DataChanged, 0);
    QCOMPARE(p.bg.breakdownSheet(), breakdown);  // still open for more rows
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = 1 AND 工事種別 = 1")), 1);
    QCOMPARE(TestDataDir::scalar(p.d.store().EstimateDb(),
                                 QStringLiteral("SELECT 金額 FROM 見積内容 WHERE MSTID = 1 AND 行番号 = 1")).toLongLong(),
             yen("3000").raw());
    QCOMPARE(p.sheet()->grid()->item(1, 5)->text(), QStringLiteral("3,000"));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("3,300円"));

    // Nothing changed since the save: closing asks nothing and the reopened estimate has the row.
    p.menu("MENU_cl")->trigger();
    QVERIFY(p.m.questions.isEmpty());
    QVERIFY(!p.sheet());
    p.openNewest();
    QCOMPARE(p.d.state.LineTable[1].金額, yen("3000"));
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE 工事種別 = 1")), 1);
}

// The preview draws the estimate from the line table and the breakdown pages from the work table:
// rows on an open breakdown sheet reach both first.
void TestEstimatePath::previewWithBreakdownOpenShowsItsRows()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    DoubleClickCell(p.sheet()->grid(), 1, 1);
    auto *breakdown = qobject_cast<frmSub2 *>(p.bg.breakdownSheet());
    QVERIFY(breakdown);
    InputLine pipe = item(2, QStringLiteral("塩ビ管"), "3", "1200");
    pipe.金額 = yen("3600");
    QVERIFY(p.d.session(p.m).setBreakdownRow(2, pipe));
    SnapshotIfAsked(&p.bg, QStringLiteral("frmBG_breakdown"));

    p.menu("MENU_F4")->trigger();
    QVERIFY(p.bg.findChild<frmVyu *>(QStringLiteral("frmVyu")));
    SnapshotIfAsked(&p.bg, QStringLiteral("frmBG_preview"));
    QCOMPARE(p.d.state.LineTable[1].金額, yen("3600"));
    QCOMPARE(p.count(QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE 工事種別 = 1 AND 行番号 = 2")), 1);

    // 閉じる of the preview brings the estimate sheet back, maximized.
    auto *preview = p.bg.findChild<frmVyu *>(QStringLiteral("frmVyu"));
    preview->findChild<QAction *>(QStringLiteral("Byu_2"))->trigger();
    auto *sheetWindow = qobject_cast<QMdiSubWindow *>(p.sheet()->parentWidget());
    QVERIFY(sheetWindow);
    QVERIFY(sheetWindow->isVisible());
    QVERIFY(sheetWindow->isMaximized());
}

// The outline is changed while the preview is open: the page in view shows the new header at
// once, not only after another page was picked.
void TestEstimatePath::acceptedOutlineRedrawsAnOpenPreview()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.menu("MENU_F4")->trigger();
    auto *preview = p.bg.findChild<frmVyu *>(QStringLiteral("frmVyu"));
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    const QImage before = preview->picture()->image();
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("別の設置者"));
        Child<QPushButton>(dlg, "Command1")->click();
    });
    p.menu("MENU_E0")->trigger();
    QCOMPARE(p.d.state.HeaderRecord.設置者名, QStringLiteral("別の設置者"));
    const QImage after = preview->picture()->image();
    QVERIFY(after != before);
    preview->Redraw();
    QCOMPARE(preview->picture()->image(), after);
}

// A breakdown whose rows cannot be stored stays open, and so does its estimate: closing the
// sheet under it would leave the rows with no line to go to.
void TestEstimatePath::closeKeepsTheEstimateWhenTheBreakdownCannotBeStored()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    DoubleClickCell(p.sheet()->grid(), 1, 1);
    auto *breakdown = qobject_cast<frmSub2 *>(p.bg.breakdownSheet());
    QVERIFY(breakdown);
    p.d.state.BreakdownTable[1] = item(1, QStringLiteral("塩ビ管"), "1", "100");
    TestDataDir::failOn(p.d.store().WorkDb(), QStringLiteral("fail_row"), QStringLiteral("BEFORE INSERT ON 入力TEMP"), {},
                        QStringLiteral("disk full"));
    p.menu("MENU_cl")->trigger();

    QCOMPARE(p.m.informations.size(), 1);
    QVERIFY(p.m.questions.isEmpty());
    QVERIFY(p.sheet());
    QCOMPARE(p.bg.breakdownSheet(), breakdown);
    QVERIFY(p.menu("MENU_cl")->isEnabled());
    QVERIFY(!p.menu("MENU_F1")->isEnabled());

    // Once the cause is gone, closing ends the breakdown and asks about the unsaved estimate.
    TestDataDir::stopFailing(p.d.store().WorkDb(), QStringLiteral("fail_row"), QStringLiteral("BEFORE INSERT ON 入力TEMP"));
    p.m.answers << Messenger::Yes;
    p.menu("MENU_cl")->trigger();
    QCOMPARE(p.m.questions, QStringList{QuestionText(1)});
    QVERIFY(!p.sheet());
}

// The estimate sheet's close box is 閉じる: the estimate does not stay open without its window.
void TestEstimatePath::sheetCloseBoxClosesTheEstimate()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 2, QStringLiteral("諸経費"), QStringLiteral("5000"));
    QMdiSubWindow *sub = p.bg.mdiArea()->activeSubWindow();
    QVERIFY(sub && sub->widget() == p.sheet());

    p.m.answers << Messenger::No;
    sub->close();
    QTRY_COMPARE(p.m.questions, QStringList{QuestionText(1)});
    QVERIFY(p.sheet());
    QVERIFY(sub->isVisible());
    QVERIFY(p.menu("MENU_cl")->isEnabled());
    QCOMPARE(p.d.state.DataChanged, 1);

    p.m.clear();
    p.m.answers << Messenger::Yes;
    sub->close();
    QTRY_VERIFY(!p.sheet());
    QCOMPARE(p.m.questions, QStringList{QuestionText(1)});
    QTRY_COMPARE(p.bg.mdiArea()->subWindowList().size(), 0);
    QVERIFY(p.menu("MENU_F1")->isEnabled());
    QVERIFY(!p.menu("MENU_cl")->isEnabled());
    QCOMPARE(p.d.state.IsNewEstimate, 0);
}

// An expense turned into a work kind keeps its typed amount until its breakdown is ended; the
// amount the ending puts on the line is then an unsaved change like any other.
void TestEstimatePath::endingABreakdownThatChangesTheAmountIsAChange()
{
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 2, QStringLiteral("給水設備工事"), QStringLiteral("5000"));
    OnModal(QStringLiteral("frmKojiName"), [](QDialog *dlg) {
        auto *option = Child<QRadioButton>(dlg, "OptKoji_1");
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
        Child<QPushButton>(dlg, "Com_Ok")->click();
    });
    DoubleClickCell(p.sheet()->grid(), 1, 2);
    QCOMPARE(p.d.state.LineTable[1].金額, yen("5000"));
    p.menu("MENU_F3")->trigger();
    QCOMPARE(p.d.state.DataChanged, 0);

    // Opened and ended with no rows: the line is now worth nothing.
    p.fillBreakdown(1, {});
    QCOMPARE(p.d.state.LineTable[1].金額, Currency());
    QCOMPARE(p.d.state.DataChanged, 1);

    // Ending it again changes nothing more, and saving clears the mark.
    p.menu("MENU_F33")->trigger();
    p.fillBreakdown(1, {});
    QCOMPARE(p.d.state.DataChanged, 0);
}

void TestEstimatePath::closeWithPreviewOpen_data()
{
    QTest::addColumn<bool>("breakdownOpen");
    QTest::addColumn<bool>("previewHidden");
    QTest::newRow("preview shown") << false << false;
    QTest::newRow("preview hidden by its 閉じる") << false << true;
    QTest::newRow("breakdown and preview open") << true << false;
}

// 閉じる takes the preview and the breakdown with the sheet, and the program goes on.
void TestEstimatePath::closeWithPreviewOpen()
{
    QFETCH(bool, breakdownOpen);
    QFETCH(bool, previewHidden);
    Program p;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    p.setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("5000"));
    if (breakdownOpen) DoubleClickCell(p.sheet()->grid(), 1, 1);
    p.menu("MENU_F4")->trigger();
    auto *preview = p.bg.findChild<frmVyu *>(QStringLiteral("frmVyu"));
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    if (previewHidden) Child<QAction>(preview, "Byu_2")->trigger();

    p.m.answers << Messenger::Yes;
    p.menu("MENU_cl")->trigger();
    QCOMPARE(p.m.questions, QStringList{QuestionText(1)});
    QVERIFY(!p.sheet());
    QTRY_COMPARE(p.bg.mdiArea()->subWindowList().size(), 0);
    QVERIFY(p.bg.findChildren<frmVyu *>().isEmpty());
    QVERIFY(p.menu("MENU_F1")->isEnabled());

    // The next estimate gets a preview of its own.
    p.newEstimate(QStringLiteral("次の客"));
    p.menu("MENU_F4")->trigger();
    QCOMPARE(p.bg.findChildren<frmVyu *>().size(), 1);
}

// 開く's list copies a saved estimate as a new one and matches its prices to the master after
// showing what changes; the copy is new to the menus and the source stays as it was.
void TestEstimatePath::copyFromTheListWithItsPricesMatched()
{
    Program p;
    TestDataDir::exec(p.d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小"));
    TestDataDir::exec(p.d.store().PriceMasterDb(),
                      QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (1, 1, 1, 'VP13', '個', ?, '硬質塩ビ管', NULL)"),
                      {yen("350").raw()});
    // The master's price was last changed by a price list on this day.
    TestDataDir::exec(p.d.store().PriceMasterDb(),
                      QStringLiteral("INSERT INTO 単価履歴 (連番, DCODE, CCODE, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法) "
                                     "VALUES (9001, 1, 1, 1, 'VP13', '2026-04-01 10:00:00', '単価', ?, ?, '単価表の読込み')"),
                      {yen("333").raw(), yen("350").raw()});
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 1, QStringLiteral("給水設備工事"));
    p.fillBreakdown(1, {item(1, QStringLiteral("硬質塩ビ管"), "2", "333"), item(2, QStringLiteral("特注品"), "1", "900")});
    p.menu("MENU_F3")->trigger();
    const qint32 source = p.d.state.CurMSTID;
    p.menu("MENU_cl")->trigger();
    QVERIFY(!p.sheet());

    QStringList shown;
    OnModal(QStringLiteral("frmSel"), [](QDialog *dlg) {
        Child<QCheckBox>(dlg, "Chk_Reprice")->setChecked(true);
        Child<QPushButton>(dlg, "Com_Dup")->click();
    });
    QStringList changedOn;
    OnModal(QStringLiteral("frmReprice"), [&shown, &changedOn](QDialog *dlg) {
        SnapshotIfAsked(dlg, QStringLiteral("frmReprice"));
        auto *list = Child<QTreeWidget>(dlg, "ListView1");
        for (QTreeWidgetItemIterator it(list); *it; ++it) {
            shown << (*it)->text(0) + u'|' + (*it)->text(4) + u'|' + (*it)->text(5);
            changedOn << (*it)->text(6);
        }
        Child<QPushButton>(dlg, "Com_Apply")->click();
    });
    // The outline opens on the copy, its number empty, for one to be given.
    QString offeredNumber = QStringLiteral("(not asked)");
    OnModal(QStringLiteral("frmKouji"), [&offeredNumber](QDialog *dlg) {
        auto *number = Child<QLineEdit>(dlg, "Text4");
        offeredNumber = number->text();
        number->setText(QStringLiteral("R8-2"));
        Child<QPushButton>(dlg, "Command1")->click();
    }, 2000);
    p.menu("MENU_F2")->trigger();
    QVERIFY(p.sheet());
    QCOMPARE(offeredNumber, QString());
    QCOMPARE(shown, (QStringList{QStringLiteral("1 給水設備工事||+34"), QStringLiteral("硬質塩ビ管|350|+34"),
                                 QStringLiteral("単価を合わせられない行（そのまま残ります）||"),
                                 QStringLiteral("1 給水設備工事：特注品|該当なし|")}));
    // Each matched row says when the master's price last changed; a row left alone says nothing.
    QCOMPARE(changedOn, (QStringList{QString(), QStringLiteral("2026/04/01"), QString(), QString()}));
    QCOMPARE(p.d.state.LineTable[1].金額, yen("1600"));
    QCOMPARE(p.sheet()->grid()->item(1, 5)->text(), QStringLiteral("1,600"));
    QCOMPARE(p.d.state.HeaderRecord.見積番号, QStringLiteral("R8-2"));
    QVERIFY(p.menu("MENU_F3")->isEnabled());
    QVERIFY(!p.menu("MENU_F33")->isEnabled());
    p.menu("MENU_F3")->trigger();
    QVERIFY(p.d.state.CurMSTID != source);
    QCOMPARE(p.count(QStringLiteral("SELECT SUM(金額) FROM 見積内容 WHERE MSTID = %1").arg(source)), int(yen("1566").raw()));
}

// A saved estimate keeps its own rate; copied from the list with its prices matched it takes the
// company's rate of today, and the list of changes says so even when no price differs.
void TestEstimatePath::repricedCopyTakesTodaysTaxRateAndSaysSo()
{
    Program p;
    p.d.settings.TaxRate = 8;
    p.newEstimate(QStringLiteral("見本　花子"));
    p.setLine(1, 2, QStringLiteral("諸経費"), QStringLiteral("10000"));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_1")->text(), QStringLiteral("800円"));
    p.menu("MENU_F3")->trigger();
    p.menu("MENU_cl")->trigger();
    p.d.settings.TaxRate = 10;  // the company's rate since

    p.openNewest();
    QCOMPARE(p.d.state.HeaderRecord.消費税率, qint16(8));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_1")->text(), QStringLiteral("800円"));
    p.menu("MENU_cl")->trigger();

    QStringList shown;
    bool applicable = false;
    OnModal(QStringLiteral("frmSel"), [](QDialog *dlg) {
        Child<QCheckBox>(dlg, "Chk_Reprice")->setChecked(true);
        Child<QPushButton>(dlg, "Com_Dup")->click();
    });
    OnModal(QStringLiteral("frmReprice"), [&](QDialog *dlg) {
        SnapshotIfAsked(dlg, QStringLiteral("frmReprice-rate"));
        auto *list = Child<QTreeWidget>(dlg, "ListView1");
        for (QTreeWidgetItemIterator it(list); *it; ++it) shown << (*it)->text(0);
        applicable = Child<QPushButton>(dlg, "Com_Apply")->isEnabled();
        Child<QPushButton>(dlg, "Com_Apply")->click();
    });
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) { Child<QPushButton>(dlg, "Command2")->click(); }, 2000);
    p.menu("MENU_F2")->trigger();
    QVERIFY(applicable);
    QCOMPARE(shown.value(0), QStringLiteral("消費税率：8％ → 10％（現在の会社の消費税率）"));
    QCOMPARE(p.d.state.HeaderRecord.消費税率, qint16(10));
    QCOMPARE(Child<QLabel>(p.sheet(), "Lbl_TTL_1")->text(), QStringLiteral("1,000円"));
}

QTEST_MAIN(TestEstimatePath)
#include "test_estimate_path.moc"
