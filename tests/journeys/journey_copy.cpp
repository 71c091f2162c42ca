// Copies of a saved estimate and the search of the saved list: 複製して新規作成 of the open
// estimate, the list's 複製, and the list's 複製 with the prices matched to the master after the
// user saw what would change; each copy numbered in its outline and saved as an estimate of its
// own, the source untouched; then the list searched as a person types.

#include "journey.h"
#include "estimate/frm_kouji.h"
#include "estimate/frm_reprice.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

class JourneyCopy : public QObject {
    Q_OBJECT
private slots:
    void copiedThreeWaysAndFoundInTheList();
};

namespace {
// The outline a copy opens on: a number of its own and, when given, another customer.
void numberTheCopy(Journey &j, const QString &number, const QString &customer = QString())
{
    j.onModal<frmKouji>([number, customer](frmKouji *dlg) {
        QLineEdit *no = Child<QLineEdit>(dlg, "Text4");
        QCOMPARE(no->text(), QString());  // a copy has no number yet
        QTest::keyClicks(no, number);
        if (!customer.isEmpty()) {
            Journey::retype(Child<QLineEdit>(dlg, "Text1"), customer);
        }
        QTest::mouseClick(Child<QPushButton>(dlg, "Command1"), Qt::LeftButton);
    });
}

QString amountOf(Journey &j, int row) { return j.sheet()->grid()->item(row, 5)->text(); }
}

void JourneyCopy::copiedThreeWaysAndFoundInTheList()
{
    Journey j;
    j.makeSmallEstimate();
    j.press("MENU_F3");
    const qint32 source = j.state().CurMSTID;

    // 複製して新規作成 of the open estimate, its prices as they were, for another customer.
    j.m.answers << Messenger::No;
    numberTheCopy(j, QStringLiteral("J0002"), QStringLiteral("見本　花子"));
    j.press("MENU_F21");
    QCOMPARE(j.m.questions.takeLast(), QStringLiteral("複製した見積の内訳の単価を、現在の単価マスタに合わせますか？"));
    QCOMPARE(j.state().IsNewEstimate, 1);
    QVERIFY(j.canPress("MENU_F3"));
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_oder_1")->text(), QStringLiteral("見本　花子"));
    QCOMPARE(amountOf(j, 1), QStringLiteral("20,800"));
    j.press("MENU_F3");
    QVERIFY(j.state().CurMSTID != source);
    j.press("MENU_cl");

    // The list's 複製 of 花子's estimate.
    j.onModal<frmSel>([&j](frmSel *list) {
        Journey::findInList(list, QStringLiteral("J0002"));
        numberTheCopy(j, QStringLiteral("J0003"));
        QTest::mouseClick(Child<QPushButton>(list, "Com_Dup"), Qt::LeftButton);
    });
    j.press("MENU_F2");
    QVERIFY(j.sheet());
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_oder_4")->text(), QStringLiteral("J0003"));
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_oder_1")->text(), QStringLiteral("見本　花子"));
    j.press("MENU_F3");
    j.press("MENU_cl");

    // The master's price of the φ13 pipe goes up; the list's 複製 of J0001 with its prices
    // matched shows the change first, and 適用 takes it.
    j.changeMasterPrice(1, 1, 1, QStringLiteral("1300"));
    j.onModal<frmSel>([&j](frmSel *list) {
        Journey::findInList(list, QStringLiteral("J0001"));
        QTest::mouseClick(Child<QCheckBox>(list, "Chk_Reprice"), Qt::LeftButton);
        j.onModal<frmReprice>([](frmReprice *changes) {
            Journey::snapshot(changes, QStringLiteral("copy_reprice"));
            QStringList rows;
            for (QTreeWidgetItemIterator it(changes->list()); *it; ++it) rows << (*it)->text(0) + u'|' + (*it)->text(3) + u'|' + (*it)->text(4);
            QVERIFY2(rows.join(u'\n').contains(QStringLiteral("1,300")), qPrintable(rows.join(u'\n')));
            QVERIFY2(rows.join(u'\n').contains(QStringLiteral("1,200")), qPrintable(rows.join(u'\n')));
            QTest::mouseClick(Child<QPushButton>(changes, "Com_Apply"), Qt::LeftButton);
        });
        numberTheCopy(j, QStringLiteral("J0004"));
        QTest::mouseClick(Child<QPushButton>(list, "Com_Dup"), Qt::LeftButton);
    });
    j.press("MENU_F2");
    QVERIFY(j.sheet());
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_oder_4")->text(), QStringLiteral("J0004"));
    QCOMPARE(amountOf(j, 1), QStringLiteral("22,050"));  // 12.5 m at 1,300 and 4 m at 1,450
    j.press("MENU_F3");
    j.press("MENU_cl");

    // The source stays as it was saved.
    j.openFromList(QStringLiteral("J0001"));
    QCOMPARE(j.state().CurMSTID, source);
    QCOMPARE(amountOf(j, 1), QStringLiteral("20,800"));
    j.press("MENU_cl");

    // The search, as typed: full-width letters and digits find the half-width number, a name
    // finds both estimates of that customer, and a word of neither finds nothing.
    j.onModal<frmSel>([](frmSel *list) {
        QLabel *count = Child<QLabel>(list, "Lbl_Count");
        QCOMPARE(count->text(), QStringLiteral("4 件"));
        Journey::findInList(list, QStringLiteral("ｊ０００３"));
        QCOMPARE(count->text(), QStringLiteral("4 件中 1 件"));
        Journey::findInList(list, QStringLiteral("花子"));
        QCOMPARE(count->text(), QStringLiteral("4 件中 2 件"));
        Journey::snapshot(list, QStringLiteral("copy_list_search"));
        Journey::findInList(list, QStringLiteral("見本　次郎"));
        QCOMPARE(list->shownCount(), 0);
        QTest::mouseClick(Child<QPushButton>(list, "Com_Sel_Can"), Qt::LeftButton);
    });
    j.press("MENU_F2");
    QVERIFY(!j.sheet());
}

CORVASSA_JOURNEY(JourneyCopy)
#include "journey_copy.moc"
