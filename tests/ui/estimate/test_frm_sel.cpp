#include "estimate/frm_sel.h"
#include "estimate_test_helpers.h"
#include "store/estimate_records.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

// The saved-estimate list: newest first, choosing, cancelling and deleting.
class TestFrmSel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void listsNewestFirstAndSelectsIt();
    void choosingSetsTheEstimate_data();
    void choosingSetsTheEstimate();
    void cancelNeverChooses();
    void emptyListOffersNothing();
    void deleteAsksWithDateAndSite();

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
// Three saved estimates, 1 to 3, and one header row without texts as 5.
void saveSome(TestDataDir &d)
{
    for (int i = 1; i <= 3; ++i) {
        d.state.HeaderRecord = EstimateHeader();
        d.state.HeaderRecord.見積番号 = QStringLiteral("N%1").arg(i);
        d.state.HeaderRecord.日付 = QStringLiteral("令和０６年０%1月０１日").arg(QChar(0xFF10 + i));
        d.state.HeaderRecord.現場名称 = QStringLiteral("現場%1").arg(i);
        d.state.LineTable[1] = {1, 3, QStringLiteral("行"), {}, {}, {}};
        SaveNewEstimate(d.store(), d.state);
    }
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, F_Size) VALUES (5, 11)"));
}

int rows(TestDataDir &d, const char *table, int id)
{
    return TestDataDir::scalar(d.store().EstimateDb(),
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MSTID = ?").arg(QString::fromUtf8(table)), {id})
        .toInt();
}
}

void TestFrmSel::listsNewestFirstAndSelectsIt()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    frmSel dlg(d.session(m));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("作成済み見積書選択"));
    QTreeWidget *list = dlg.list();
    QCOMPARE(list->objectName(), QStringLiteral("ListView1"));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("No."));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("請求書番号"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("施工日"));
    QCOMPARE(list->headerItem()->text(3), QStringLiteral("場所"));
    QCOMPARE(list->columnWidth(0), 33);
    QCOMPARE(list->columnWidth(1), 73);
    QCOMPARE(list->columnWidth(2), 167);
    QCOMPARE(list->topLevelItemCount(), 4);
    const QStringList ids{"5", "3", "2", "1"};
    for (int i = 0; i < 4; ++i) QCOMPARE(list->topLevelItem(i)->text(0), ids[i]);
    QTreeWidgetItem *five = list->topLevelItem(0);
    for (int c = 1; c <= 3; ++c) QCOMPARE(five->text(c), QString());
    QTreeWidgetItem *three = list->topLevelItem(1);
    QCOMPARE(three->text(1), QStringLiteral("N3"));
    QCOMPARE(three->text(2), QStringLiteral("令和０６年０３月０１日"));
    QCOMPARE(three->text(3), QStringLiteral("現場3"));
    QCOMPARE(list->currentItem(), five);
    QVERIFY(five->isSelected());
}

void TestFrmSel::choosingSetsTheEstimate_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("選択") << false;
    QTest::newRow("double click") << true;
}

void TestFrmSel::choosingSetsTheEstimate()
{
    QFETCH(bool, doubleClick);
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    d.state.CurMSTID = -1;
    frmSel dlg(d.session(m));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidget *list = dlg.list();
    QTreeWidgetItem *two = list->topLevelItem(2);
    const QPoint at = list->visualItemRect(two).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else Child<QPushButton>(&dlg, "Com_Sel")->click();
    QCOMPARE(d.state.CurMSTID, 2);
    QCOMPARE(d.state.EstimateChosen, 1);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.isHidden());
}

void TestFrmSel::cancelNeverChooses()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    for (const char *how : {"Com_Sel_Can", "closeBox"}) {
        d.state.EstimateChosen = 1;
        frmSel dlg(d.session(m));
        dlg.show();
        dlg.list()->setCurrentItem(dlg.list()->topLevelItem(3));
        if (QLatin1String(how) == QLatin1String("closeBox")) dlg.close();
        else Child<QPushButton>(&dlg, how)->click();
        QCOMPARE(d.state.EstimateChosen, 0);
        QVERIFY(dlg.isHidden());
    }
}

void TestFrmSel::emptyListOffersNothing()
{
    TestDataDir d;
    ScriptedMessenger m;
    d.state.CurMSTID = 7;
    frmSel dlg(d.session(m));
    dlg.show();
    QCOMPARE(dlg.list()->topLevelItemCount(), 0);
    for (const char *b : {"Com_Sel", "Com_Del"}) Child<QPushButton>(&dlg, b)->click();
    QTest::mouseDClick(dlg.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(dlg.isVisible());
    QVERIFY(m.questions.isEmpty());
    QCOMPARE(d.state.EstimateChosen, 0);
    QCOMPARE(d.state.CurMSTID, 7);
}

void TestFrmSel::deleteAsksWithDateAndSite()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    {
        frmSel dlg(d.session(m));
        dlg.show();
        dlg.list()->setCurrentItem(dlg.list()->topLevelItem(1));
        m.answers << Messenger::No;
        Child<QPushButton>(&dlg, "Com_Del")->click();
        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG05 【令和０６年０３月０１日 現場3】を削除します。よろしいですか？")});
        QVERIFY(dlg.isVisible());
        QCOMPARE(rows(d, "マスタ", 3), 1);
        QCOMPARE(dlg.list()->topLevelItemCount(), 4);

        m.answers << Messenger::Yes;
        Child<QPushButton>(&dlg, "Com_Del")->click();
        QVERIFY(dlg.isHidden());
        QCOMPARE(d.state.EstimateChosen, 0);
    }
    for (const char *table : {"マスタ", "見積内容", "入力DATA"}) QCOMPARE(rows(d, table, 3), 0);
    QCOMPARE(rows(d, "見積内容", 2), 1);
    frmSel again(d.session(m));
    QCOMPARE(again.list()->topLevelItemCount(), 3);

    // A header without texts still gets its question.
    m.clear();
    m.answers << Messenger::No;
    again.list()->setCurrentItem(again.list()->topLevelItem(0));
    Child<QPushButton>(&again, "Com_Del")->click();
    QCOMPARE(m.questions, QStringList{QStringLiteral("MSG05 【 】を削除します。よろしいですか？")});
}

QTEST_MAIN(TestFrmSel)
#include "test_frm_sel.moc"
