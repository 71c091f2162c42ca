// An estimate's life from the main window: made (新規作成, 工事概要, lines through the item
// settings dialog, a breakdown from the master), saved, closed, found in the list and opened,
// changed and overwritten, undone and redone, its outline changed, and the program ended.

#include "journey.h"
#include "estimate/frm_kouji.h"
#include "estimate/frm_sub1.h"
#include "store/archive_file.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

class JourneyEstimate : public QObject {
    Q_OBJECT
private slots:
    void madeSavedOpenedChangedUndoneAndEnded();
};

namespace {
QString cell(frmSub1 *sheet, int row, int column) { return sheet->grid()->item(row, column)->text(); }
QString label(frmSub1 *sheet, const char *name) { return Child<QLabel>(sheet, name)->text(); }
}

void JourneyEstimate::madeSavedOpenedChangedUndoneAndEnded()
{
    Journey j;
    j.makeSmallEstimate();
    QVERIFY(j.sheet());
    QCOMPARE(label(j.sheet(), "Lbl_oder_1"), QStringLiteral("見本　太郎"));
    QCOMPARE(cell(j.sheet(), 1, 5), QStringLiteral("20,800"));
    QCOMPARE(cell(j.sheet(), 2, 5), QStringLiteral("5,000"));
    QCOMPARE(cell(j.sheet(), 3, 2), QStringLiteral("※ 残土処分は別途"));
    QCOMPARE(label(j.sheet(), "Lbl_TTL_0"), QStringLiteral("28,380円"));
    Journey::snapshot(&j.bg, QStringLiteral("estimate_new"));

    j.press("MENU_F3");
    QVERIFY(j.state().CurMSTID > 0);
    QCOMPARE(j.state().DataChanged, 0);
    QVERIFY(j.canPress("MENU_F33"));
    QVERIFY(!j.canPress("MENU_F3"));
    j.press("MENU_cl");
    QVERIFY(j.m.questions.isEmpty());  // saved: closed without asking
    QTRY_VERIFY(!j.sheet());

    // Found by its customer in the list and opened: as it was saved.
    j.openFromList(QStringLiteral("見本"));
    QVERIFY(j.sheet());
    QCOMPARE(label(j.sheet(), "Lbl_oder_4"), QStringLiteral("J0001"));
    QCOMPARE(cell(j.sheet(), 1, 2), QStringLiteral("給水設備工事"));
    QCOMPARE(cell(j.sheet(), 1, 1), QStringLiteral("○"));
    QCOMPARE(label(j.sheet(), "Lbl_TTL_0"), QStringLiteral("28,380円"));

    // The expense changed and overwritten; undone and redone from 編集.
    j.setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("6000"));
    QCOMPARE(label(j.sheet(), "Lbl_TTL_0"), QStringLiteral("29,480円"));
    j.press("MENU_F33");
    QCOMPARE(j.state().DataChanged, 0);
    QCOMPARE(j.item("MENU_E01")->text(), QStringLiteral("元に戻す: 項目 2 の金額"));
    j.press("MENU_E01");
    QCOMPARE(cell(j.sheet(), 2, 5), QStringLiteral("5,000"));
    QCOMPARE(label(j.sheet(), "Lbl_TTL_0"), QStringLiteral("28,380円"));
    QCOMPARE(j.state().DataChanged, 1);
    j.press("MENU_E02");
    QCOMPARE(cell(j.sheet(), 2, 5), QStringLiteral("6,000"));
    QCOMPARE(j.state().DataChanged, 0);

    // 工事概要: another subject, shown on the sheet, overwritten.
    j.onModal<frmKouji>([](frmKouji *dlg) {
        QLineEdit *subject = Child<QLineEdit>(dlg, "Text2");
        QCOMPARE(subject->text(), QStringLiteral("住宅給排水設備工事"));
        subject->selectAll();
        TypeText(subject, QStringLiteral("住宅給排水設備改修工事"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Command1"), Qt::LeftButton);
    });
    j.press("MENU_E0");
    QCOMPARE(label(j.sheet(), "Lbl_oder_2"), QStringLiteral("住宅給排水設備改修工事"));
    QCOMPARE(j.item("MENU_E01")->text(), QStringLiteral("元に戻す: 工事概要"));
    j.press("MENU_F33");
    j.press("MENU_cl");
    QTRY_VERIFY(!j.sheet());
    j.openFromList(QStringLiteral("改修"));
    QVERIFY(j.sheet());
    QCOMPARE(label(j.sheet(), "Lbl_oder_2"), QStringLiteral("住宅給排水設備改修工事"));
    QCOMPARE(cell(j.sheet(), 2, 5), QStringLiteral("6,000"));
    QCOMPARE(label(j.sheet(), "Lbl_TTL_0"), QStringLiteral("29,480円"));

    // 終了 with a change not saved: asked, いいえ keeps the program; はい ends it, leaving a
    // generation of the data behind on the files.
    j.setLine(4, 3, QStringLiteral("※ 夜間作業は別途"));
    QSignalSpy quit(&j.bg, &frmBG::quitRequested);
    j.m.answers << Messenger::No;
    j.press("MENU_F6");
    QCOMPARE(j.m.questions.value(0), QStringLiteral("MSG02 編集中の請求書が有ります。終了しますか？"));
    QCOMPARE(quit.size(), 0);
    QVERIFY(j.sheet());
    j.m.answers << Messenger::Yes;
    j.press("MENU_F6");
    QCOMPARE(j.m.questions.size(), 2);
    QCOMPARE(quit.size(), 1);
    if (!TestDataDir::onServer()) {
        const QStringList generations = QDir(j.d.path() + QStringLiteral("/backup"))
                                            .entryList({ArchiveNames::GenerationPrefix + QStringLiteral("*.zip")}, QDir::Files);
        QCOMPARE(generations.size(), 1);
    }
}

CORVASSA_JOURNEY(JourneyEstimate)
#include "journey_estimate.moc"
