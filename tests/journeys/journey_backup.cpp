// A backup of the files and its restore: バックアップ作成 into a folder of the user's choice, work
// done after it, バックアップから復元 of that archive (the open estimate closed first, the data
// before kept), and the list as it was at the backup. On a server both items are off and say why.

#include "journey.h"
#include "estimate/frm_sel.h"
#include "shell/backup_commands.h"
#include "store/archive_file.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

class JourneyBackup : public QObject {
    Q_OBJECT
private slots:
    void backedUpAndRestored();
    void offOnAServer();
};

void JourneyBackup::backedUpAndRestored()
{
    if (TestDataDir::onServer()) QSKIP("a server's backups are made with its own tools");
    Journey j;
    j.makeSmallEstimate();
    j.press("MENU_F3");

    // Written where the user says, under the name typed (".zip" added).
    j.m.fileNames << j.outFile(QStringLiteral("見積のバックアップ"));
    j.press("MENU_F7");
    QVERIFY2(QRegularExpression(QStringLiteral("/Corvassa-backup-\\d{8}-\\d{4}\\.zip$")).match(j.m.fileSuggestions.value(0)).hasMatch(),
             qPrintable(j.m.fileSuggestions.value(0)));
    const QString archive = j.outFile(QStringLiteral("見積のバックアップ.zip"));
    QVERIFY(QFileInfo::exists(archive));
    QCOMPARE(j.m.informations.size(), 1);
    QVERIFY2(j.m.informations[0].contains(QStringLiteral("見積：1 件")), qPrintable(j.m.informations[0]));

    // Work after the backup: a second estimate, saved and left open.
    j.press("MENU_cl");
    j.makeSmallEstimate(Outline{QStringLiteral("見本　花子"), QStringLiteral("浴室改修工事"), QStringLiteral("見本市南町５－６"),
                                QStringLiteral("J0002"), QStringLiteral("御見積後３０日")});
    j.press("MENU_F3");

    // Restored: asked with the archive's counts, the open estimate closed, the data before kept.
    j.m.openNames << archive;
    j.m.answers << Messenger::Yes;
    j.press("MENU_F8");
    QVERIFY2(j.m.questions.value(0).contains(QStringLiteral("見積：1 件")), qPrintable(j.m.questions.value(0)));
    QTRY_VERIFY(!j.sheet());
    QVERIFY(j.canPress("MENU_F1"));
    QCOMPARE(j.m.informations.size(), 2);
    QVERIFY2(j.m.informations[1].startsWith(QStringLiteral("Corvassa|バックアップから復元しました")), qPrintable(j.m.informations[1]));
    const QStringList kept =
        QDir(j.d.path() + QStringLiteral("/backup")).entryList({ArchiveNames::KeptPrefix + QStringLiteral("*.zip")}, QDir::Files);
    QCOMPARE(kept.size(), 1);

    // The list is as it was at the backup, and the estimate in it opens as saved.
    j.onModal<frmSel>([](frmSel *list) {
        QCOMPARE(Child<QLabel>(list, "Lbl_Count")->text(), QStringLiteral("1 件"));
        QTest::mouseClick(Child<QPushButton>(list, "Com_Sel"), Qt::LeftButton);
    });
    j.press("MENU_F2");
    QVERIFY(j.sheet());
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_oder_4")->text(), QStringLiteral("J0001"));
    QCOMPARE(Child<QLabel>(j.sheet(), "Lbl_TTL_0")->text(), QStringLiteral("28,380円"));
}

void JourneyBackup::offOnAServer()
{
    if (!TestDataDir::onServer()) QSKIP("on the files both items work");
    Journey j;
    for (const char *name : {"MENU_F7", "MENU_F8"}) {
        QAction *item = j.item(name);
        QVERIFY(item);
        QVERIFY(!item->isEnabled());
        QCOMPARE(item->toolTip(), ServerBackupText());
    }
}

CORVASSA_JOURNEY(JourneyBackup)
#include "journey_backup.moc"
