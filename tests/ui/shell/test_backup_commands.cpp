/*
 * Tests the file menu's backup, restore and quit commands of the main window, with a scripted
 * messenger that supplies file names and answers and records every caption, question and
 * information. Most tests build a temporary data directory, wrap its session in frmBG, trigger
 * actions by object name, and then check the databases, the print settings in memory, the
 * generation folder and the messages. archiveThenChange sets the usual starting point: an archive
 * taken before a company rename and one saved estimate, so a restore shows in both. Recorded texts
 * are also put into real message boxes to check that they fit.
 */
#include "estimate/estimate_session.h"
#include "master/frm_sub3.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/backup_commands.h"
#include "shell/frm_bg.h"
#include "shell/frm_splash.h"
#include "shell/message_box_messenger.h"
#include "shell/messages.h"
#include "store/backup.h"
#include "store/restore.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QTimer>

namespace {
// The two names differ so that PrintSettings[2].文字 shows which data the settings in memory were
// loaded from: the archived data or the later data.
const QString Company = QStringLiteral("バックアップ時の工務店");
const QString LaterCompany = QStringLiteral("後で変えた工務店");

// Writes the name into row ID 2 of 緒言 and then reloads the print settings, so d.settings matches
// the database; the tests read the name back from the settings, not from the table.
void setCompany(TestDataDir &d, const QString &name)
{
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {name});
    LoadPrintSettings(d.store(), d.settings);
}

// The row count of マスタ in the estimate database, which the tests treat as the number of saved
// estimates.
int estimates(TestDataDir &d) { return TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT count(*) FROM マスタ")).toInt(); }

// A plain box as the program shows it, with a text the scripted messenger recorded
// ("title|text"), pictured for looking at; the whole text must fit inside.
void showAsTheProgramWould(const QString &recorded, const QString &name)
{
    // The recorded form is "title|text", split at the first bar, so a bar inside the text stays in
    // the text.
    const qsizetype bar = recorded.indexOf(u'|');
    MessageBoxMessenger messenger;
    bool fits = false;
    // A zero-delay timer runs once information() has opened its modal box; it measures the label,
    // takes the snapshot and presses Escape so information() returns. If no modal box is found,
    // fits stays false and the check below fails.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        // Long lines wrap; what counts is that every wrapped line is inside the label.
        fits = label && (label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height()) <= label->height();
        SnapshotIfAsked(box, name);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Blocks in the box's own event loop until the timer's Escape closes it.
    messenger.information(recorded.left(bar), recorded.mid(bar + 1));
    QVERIFY2(fits, qPrintable(recorded));
}

// Fires the action found by object name, the same as choosing it from the menu.
void trigger(frmBG &w, const char *name) { w.findChild<QAction *>(QLatin1String(name))->trigger(); }

// An archive of the data as it is now (company `Company`, no estimates), then the data changed:
// another company name and one saved estimate.
QString archiveThenChange(TestDataDir &d, ScriptedMessenger &m)
{
    // Set before the backup, so this name is what the archive holds.
    setCompany(d, Company);
    const QString archive = QDir(d.path()).filePath(QStringLiteral("usb/Corvassa-backup-test.zip"));
    CreateBackup(d.store().paths(), archive);
    // Everything from here happens after the archive was taken: the archive has 0 estimates and
    // the old name, while the live data has 1 estimate and LaterCompany.
    setCompany(d, LaterCompany);
    EstimateSession &s = d.session(m);
    s.prepareNew();
    s.startNew(s.state().HeaderRecord);
    d.state.HeaderRecord.件名 = QStringLiteral("保存した見積");
    s.save();
    return archive;
}
}

class TestBackupCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void menuItemsInTheFileMenu()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        auto *file = w.findChild<QMenu *>(QStringLiteral("MENU_F"));
        QStringList names;
        for (QAction *a : file->actions()) names << a->objectName();
        const int at = names.indexOf(QStringLiteral("MENU_F7"));
        // The tail of the file menu, starting one entry before MENU_F7: separator-like L3, create,
        // restore, L6, then MENU_F6 last.
        QCOMPARE(names.mid(at - 1), (QStringList{QStringLiteral("MENU_L3"), QStringLiteral("MENU_F7"), QStringLiteral("MENU_F8"),
                                                 QStringLiteral("MENU_L6"), QStringLiteral("MENU_F6")}));
        w.show();
        // Pops the menu up just under the menu bar so the snapshot shows it the way a user opens
        // it.
        file->popup(w.mapToGlobal(QPoint(0, w.menuBar()->height())));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        SnapshotIfAsked(file, QStringLiteral("backup_file_menu"));
        file->hide();
    }

    void createAsksWhereAndTellsWhatItHolds()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        // Cancelled: nothing written, nothing said.
        trigger(w, "MENU_F7");
        QCOMPARE(m.fileCaptions, QStringList{QStringLiteral("バックアップ作成")});
        QVERIFY(m.informations.isEmpty());

        const QString chosen = QDir(d.path()).filePath(QStringLiteral("stick/mine"));
        QDir().mkpath(QFileInfo(chosen).absolutePath());
        // The name has no extension; the check below expects ".zip" to be added to it.
        m.fileNames << chosen;
        trigger(w, "MENU_F7");
        QVERIFY(QFileInfo::exists(chosen + QStringLiteral(".zip")));
        QCOMPARE(m.informations.size(), 1);
        const qint64 items = TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT count(*) FROM 分類小")).toLongLong();
        // The counts come from the data: 0 estimates, and materials equal to the rows of 分類小. For
        // example, 120 rows give "見積：0 件\n材料：120 件".
        QVERIFY2(m.informations[0].contains(QStringLiteral("見積：0 件\n材料：%1 件").arg(items)), qPrintable(m.informations[0]));
        showAsTheProgramWould(m.informations[0], QStringLiteral("backup_created"));
        QVERIFY(m.errors.isEmpty());
    }

    // Through the menu: the archive's date and counts are asked about, the open estimate closed
    // after its own question, the data replaced and the settings in memory are the restored ones.
    void restoreReplacesTheDataAndGoesOn()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        frmBG w(s);
        const QString archive = archiveThenChange(d, m);
        QCOMPARE(estimates(d), 1);
        // Marks unsaved edits, so the restore asks a second question about them after the restore
        // question; both answers are Yes.
        d.state.DataChanged = 1;  // an edit not saved
        // Opens the material editor, which must be gone after the restore; QTRY waits because it
        // may close later.
        trigger(w, "MENU_E3");
        QVERIFY(w.materialEditor());
        // The spies are made before the restore, so each count of 1 means one emission caused by
        // the restore.
        QSignalSpy settings(&s, &EstimateSession::printSettingsChanged);
        QSignalSpy covers(&s, &EstimateSession::coverTextsChanged);

        m.openNames << archive;
        m.answers << Messenger::Yes << Messenger::Yes;
        trigger(w, "MENU_F8");
        QCOMPARE(m.fileCaptions, QStringList{QStringLiteral("バックアップから復元")});
        QCOMPARE(m.questions.size(), 2);
        // Reads the manifest back from the same archive to build the exact question text expected.
        const BackupManifest manifest = PrepareRestore(d.store().paths(), archive).manifest();
        QCOMPARE(m.questions[0], RestoreQuestion(manifest));
        QVERIFY(m.questions[0].contains(QStringLiteral("見積：0 件")));
        QVERIFY(m.questions[0].contains(manifest.created.toString(QStringLiteral("yyyy年M月d日 H:mm"))));
        QCOMPARE(m.questions[1], QuestionText(1));

        QVERIFY(!s.isOpen());
        QVERIFY(w.findChild<QAction *>(QStringLiteral("MENU_F1"))->isEnabled());
        QTRY_VERIFY(!w.materialEditor());
        QCOMPARE(estimates(d), 0);
        QCOMPARE(d.settings.PrintSettings[2].文字, Company);
        // -1 here means no estimate is current once the open one is closed.
        QCOMPARE(d.state.CurMSTID, -1);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(covers.count(), 1);
        QCOMPARE(m.informations.size(), 1);
        QVERIFY(m.informations[0].contains(QStringLiteral("復元しました")));
        showAsTheProgramWould(m.informations[0], QStringLiteral("backup_restored"));
        // The data as it was before is kept.
        const QStringList kept = QDir(GenerationFolder(d.store().paths())).entryList({QStringLiteral("*.zip")});
        QCOMPARE(kept.size(), 1);

        // And the program works on the restored data: a new estimate is saved into it.
        s.prepareNew();
        QVERIFY(s.startNew(s.state().HeaderRecord));
        QVERIFY(s.save());
        QCOMPARE(estimates(d), 1);
    }

    void restoreDeclinedChangesNothing_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        // Declining the first question stops before the second is asked; in the other row, the
        // restore is accepted and the unsaved-changes question declined, so two are asked.
        QTest::newRow("the restore question") << QList<int>{Messenger::No} << 1;
        QTest::newRow("the unsaved changes question") << QList<int>{Messenger::Yes, Messenger::No} << 2;
    }
    void restoreDeclinedChangesNothing()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        frmBG w(s);
        const QString archive = archiveThenChange(d, m);
        d.state.DataChanged = 1;
        m.openNames << archive;
        m.answers = answers;
        trigger(w, "MENU_F8");
        QCOMPARE(m.questions.size(), questions);
        QVERIFY(s.isOpen());
        QVERIFY(w.estimateSheet());
        QCOMPARE(estimates(d), 1);
        QCOMPARE(d.settings.PrintSettings[2].文字, LaterCompany);
        QVERIFY(m.informations.isEmpty());
        // A declined restore leaves no generation folder and no leftover .restore files in the
        // data folder.
        QVERIFY(!QFileInfo::exists(GenerationFolder(d.store().paths())));
        QVERIFY(QDir(d.path()).entryList({QStringLiteral("*.restore")}).isEmpty());
    }

    // A damaged archive is refused before anything is asked or closed.
    void damagedArchiveRefusedWithItsReason()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        frmBG w(s);
        const QString archive = archiveThenChange(d, m);
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Cutting the file to half its size truncates the zip.
        f.resize(f.size() / 2);
        f.close();
        m.openNames << archive;
        // Every question would be answered Yes, so an empty question list proves the archive was
        // refused before anything was asked.
        m.defaultAnswer = Messenger::Yes;
        trigger(w, "MENU_F8");
        QVERIFY(m.questions.isEmpty());
        QCOMPARE(m.informations.size(), 1);
        // The title recorded before the bar is Corvassa; the reason follows the first line.
        QVERIFY2(m.informations[0].startsWith(QStringLiteral("Corvassa|バックアップの確認に失敗しました。\n")), qPrintable(m.informations[0]));
        QVERIFY(m.informations[0].contains(QStringLiteral("途中で切れています")));
        showAsTheProgramWould(m.informations[0], QStringLiteral("backup_refused"));
        QVERIFY(s.isOpen());
        QCOMPARE(estimates(d), 1);
    }

    // 終了 leaves a generation when the data changed since the last one.
    void quitLeavesAGenerationWhenTheDataChanged()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        frmBG w(s);
        QSignalSpy quit(&w, &frmBG::quitRequested);
        const DataPaths &p = d.store().paths();
        // No generation exists yet, so this first quit leaves one and emits quitRequested.
        trigger(w, "MENU_F6");
        QCOMPARE(quit.count(), 1);
        QCOMPARE(Generations(p).size(), 1);
        // Nothing changed since that generation, so this quit (count 2) adds none.
        trigger(w, "MENU_F6");
        QCOMPARE(Generations(p).size(), 1);
        s.prepareNew();
        s.startNew(s.state().HeaderRecord);
        s.save();
        // Declined: no end, no generation.
        d.state.DataChanged = 1;
        // Declining the unsaved-changes question cancels the quit: the count stays 2 and no
        // generation is added.
        m.answers << Messenger::No;
        trigger(w, "MENU_F6");
        QCOMPARE(quit.count(), 2);
        QCOMPARE(Generations(p).size(), 1);
        m.answers << Messenger::Yes;
        trigger(w, "MENU_F6");
        QCOMPARE(quit.count(), 3);
        QCOMPARE(Generations(p).size(), 2);
        // The new generation holds the estimate saved above.
        QCOMPARE(PrepareRestore(p, Generations(p).last()).manifest().estimates, 1);
        QVERIFY(m.informations.isEmpty());
    }

    // A restore stopped after its mark, with one file replaced and the other not, is completed
    // by the splash window before the files are opened.
    void startFinishesAnInterruptedRestore()
    {
        // Works on a bare Store in its own folder rather than a TestDataDir, so a second Store can
        // be opened on the same files later.
        QTemporaryDir dir;
        const QString archive = QDir(dir.path()).filePath(QStringLiteral("a.zip"));
        {
            Store store(dir.path(), QUuid::createUuid().toString());
            store.OpenDatabases();
            TestDataDir::exec(store.EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (1, 'archived', 11)"));
            TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {Company});
            CreateBackup(store.paths(), archive);
            // After the backup both databases differ from the archive: title 'current' and
            // LaterCompany.
            TestDataDir::exec(store.EstimateDb(), QStringLiteral("UPDATE マスタ SET 件名 = 'current'"));
            TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {LaterCompany});
            PreparedRestore p = PrepareRestore(store.paths(), archive);
            bool stopped = false;
            try {
                // The step callback throws when the estimate file is about to be replaced, which
                // leaves the restore half done.
                CommitRestore(store, p, [](RestoreStep s) {
                    if (s == RestoreStep::ReplaceEstimate) throw StoreError(QStringLiteral("test"), QStringLiteral("stopped"));
                });
            } catch (const StoreError &e) {
                stopped = true;
                QVERIFY(e.detail().contains(QStringLiteral("もう一度起動してください")));
            }
            QVERIFY(stopped);
        }
        // A fresh Store on the same folder; the splash window must find the unfinished restore and
        // complete it.
        Store store(dir.path(), QUuid::createUuid().toString());
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        splash.show();
        QTRY_VERIFY(splash.succeeded());
        QCOMPARE(TestDataDir::scalar(store.EstimateDb(), QStringLiteral("SELECT 件名 FROM マスタ")).toString(), QStringLiteral("archived"));
        QCOMPARE(settings.PrintSettings[2].文字, Company);
        // Completing the restore removes its working files and its pending mark.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.restore"), QStringLiteral("restore.pending")}).isEmpty());
    }

    // The question as the real message box shows it: every line of it inside the box.
    void restoreQuestionAsShown()
    {
        BackupManifest manifest;
        manifest.created = QDateTime(QDate(2026, 12, 13), QTime(9, 30));
        // Large counts check the thousands separators: 10000 is shown as "10,000" and 5000 as
        // "5,000".
        manifest.estimates = 10000;
        manifest.masterItems = 5000;
        const QString text = RestoreQuestion(manifest);
        QCOMPARE(text, QStringLiteral("このバックアップで今のデータを置き換えます。\n\n作成日時：2026年12月13日 9:30\n"
                                      "見積：10,000 件\n材料：5,000 件\n\n今のデータはデータフォルダの backup に残します。\nよろしいですか？"));
        MessageBoxMessenger messenger;
        QString shownText;
        bool fits = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            shownText = box->text();
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            // Stricter than showAsTheProgramWould: both the width and the height of the label's
            // size hint must fit.
            fits = label && label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
            SnapshotIfAsked(box, QStringLiteral("backup_restore_question"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // Escape closes the question as No.
        QCOMPARE(messenger.questionBox(text), int(Messenger::No));
        QCOMPARE(shownText, text);
        QVERIFY(fits);
    }
};

QTEST_MAIN(TestBackupCommands)
#include "test_backup_commands.moc"
