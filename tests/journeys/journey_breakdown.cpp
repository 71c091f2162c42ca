// A breakdown filled from the master: the estimate sheet's mark opens it, the picker walks down
// the large, middle and small classes to priced items, one row is typed in full, the master's
// editor is looked at from the breakdown, 内訳編集終了 prices the line; after saving and reopening
// the rows are there, and 入力データの全消去 empties them.

#include "journey.h"
#include "estimate/frm_bunrui.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/frm_sub3.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class JourneyBreakdown : public QObject {
    Q_OBJECT
private slots:
    void filledFromTheMasterStoredAndCleared();
};

namespace {
QString total(frmSub2 *breakdown) { return Child<QLabel>(breakdown, "Lbl_TTL")->text(); }
}

void JourneyBreakdown::filledFromTheMasterStoredAndCleared()
{
    Journey j;
    j.newEstimate();
    j.setLine(1, 1, QStringLiteral("屋外排水設備工事"));
    frmSub2 *breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);
    QCOMPARE(Child<QLabel>(breakdown, "Lbl_Name")->text(), QStringLiteral("屋外排水設備工事"));

    // 排水継手・器具 → 排水管（定尺） → VU100×4m, and 排水桝・下水道接続 → 塩ビ小口径桝 φ150 → ストレート.
    j.pick(breakdown, 1, {3, 3, 4, QStringLiteral("3")});
    j.pick(breakdown, 2, {4, 1, 1, QStringLiteral("2")});
    QCOMPARE(Journey::breakdownRow(breakdown, 1), QStringLiteral("硬質塩化ビニル管ＶＵ|VU100×4m|3|本|5,800|17,400"));
    QCOMPARE(Journey::breakdownRow(breakdown, 2), QStringLiteral("塩ビ小口径桝 ストレート|φ150×100|2|ヶ所|13,500|27,000"));
    // A row the master does not hold, typed in full.
    j.onModal<frmBunrui>([](frmBunrui *picker) {
        QTest::mouseClick(Child<QPushButton>(picker, "Com_IN"), Qt::LeftButton);
        TypeText(Child<QLineEdit>(picker, "IN_te_0"), QStringLiteral("残土処分"));
        QTest::keyClicks(Child<QLineEdit>(picker, "IN_te_2"), QStringLiteral("1"));
        Child<QLineEdit>(picker, "IN_te_3")->setText(QStringLiteral("式"));
        QTest::keyClicks(Child<QLineEdit>(picker, "IN_te_4"), QStringLiteral("8000"));
        QTest::mouseClick(Child<QPushButton>(picker, "Com_Te_Ok"), Qt::LeftButton);
    });
    DoubleClickCell(breakdown->grid(), 3, 1);
    QCOMPARE(Journey::breakdownRow(breakdown, 3), QStringLiteral("残土処分||1|式|8,000|8,000"));
    QCOMPARE(total(breakdown), QStringLiteral("52,400"));
    Journey::snapshot(&j.bg, QStringLiteral("breakdown_filled"));

    // 材料の編集 from the breakdown brings the master's editor up beside it; 編集終了 closes it.
    j.press("MENU_E3", breakdown);
    frmSub3 *editor = j.bg.materialEditor();
    QVERIFY(editor && editor->isVisible());
    Journey::snapshot(&j.bg, QStringLiteral("breakdown_with_editor"));
    j.press("SUB_2", editor);
    QTRY_VERIFY(!j.bg.materialEditor());
    QVERIFY(j.bg.breakdownSheet());

    j.endBreakdown(breakdown);
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QStringLiteral("52,400"));
    j.press("MENU_F3");
    j.press("MENU_cl");
    j.openFromList();
    breakdown = j.openBreakdown(1);
    QVERIFY(breakdown);
    QCOMPARE(Journey::breakdownRow(breakdown, 1), QStringLiteral("硬質塩化ビニル管ＶＵ|VU100×4m|3|本|5,800|17,400"));
    QCOMPARE(Journey::breakdownRow(breakdown, 3), QStringLiteral("残土処分||1|式|8,000|8,000"));
    QCOMPARE(total(breakdown), QStringLiteral("52,400"));

    // 入力データの全消去, asked first: the rows go, and with the breakdown ended the line's amount.
    j.m.answers << Messenger::Yes;
    j.press("MENU_E1", breakdown);
    QCOMPARE(j.m.questions.takeLast(), QStringLiteral("MSG07 表示中の項目全てを削除します。\n項目を元に戻すことは出来ません、よろしいですか？"));
    for (int r = 1; r <= 3; ++r) QCOMPARE(Journey::breakdownRow(breakdown, r), QStringLiteral("|||||"));
    QCOMPARE(total(breakdown), QStringLiteral("0"));
    j.endBreakdown(breakdown);
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QString());
    j.press("MENU_F33");
    j.press("MENU_cl");
    j.openFromList();
    QCOMPARE(j.sheet()->grid()->item(1, 2)->text(), QStringLiteral("屋外排水設備工事"));
    QCOMPARE(j.sheet()->grid()->item(1, 5)->text(), QString());
}

CORVASSA_JOURNEY(JourneyBreakdown)
#include "journey_breakdown.moc"
