/*
 * Drives the main window, the start-up path and the program's dialogs and message boxes through Qt
 * Test. Each slot builds its own temporary data folder, messenger and session, so no state carries
 * between slots. Modal boxes are answered from inside their own event loop: answerNextBox queues
 * one zero-delay callback that reads and dismisses the next box, while BoxesOfAStart polls for
 * every box a whole start raises. ScriptedMessenger is used where only the asked texts and
 * scripted answers matter, and MessageBoxMessenger where the real QMessageBox layout is checked.
 * Named screens are passed to SnapshotIfAsked so pictures can be taken when requested.
 */
#include "estimate/estimate_session.h"
#include "shell/program_settings.h"
#include "corvassa_version.h"
#include "shell/application.h"
#include "shell/frm_about.h"
#include "shell/frm_bg.h"
#include "shell/frm_date.h"
#include "shell/frm_splash.h"
#include "shell/message_box_messenger.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"
#include "core/store/tmpfs.h"
#include "store/instance_lock.h"
#include "archive/issued_archive.h"
#include "archive/issued_unrecorded.h"
#include "shell/operation_error.h"
#include "store/data_file.h"
#include "store/save_space.h"
#include "store/old_installation.h"
#include "store/schema.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {
// Presses a key (or the button of that caption) on the next modal box that opens and records its
// title, text and buttons; with a picture name, its picture is kept when pictures are asked for,
// its 詳細 shown first.
struct BoxSnapshot {
    // Filled by the callback of answerNextBox and read only after the box's call has returned, so
    // it must live in the caller until then.
    QString title, text, detailedText;
    QStringList buttons;
    // Caption of the box's default button, left empty when the box has none.
    QString defaultButton;
};
void answerNextBox(BoxSnapshot &snap, int key, const QString &picture = QString(), const QString &press = QString())
{
    // A zero-delay single shot runs once control reaches an event loop, which is the nested loop
    // of the modal box opened by the caller's next line. snap is captured by reference, so the
    // caller must keep it alive until that box has been dismissed.
    QTimer::singleShot(0, [&snap, key, picture, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // With no modal message box at that moment the callback does nothing, and nothing presses
        // a box that opens later.
        if (!box) return;
        snap.title = box->windowTitle();
        snap.text = box->text();
        snap.detailedText = box->detailedText();
        // Captions are appended in the order QMessageBox reports its buttons, and tests compare
        // them as a list.
        for (QAbstractButton *b : box->buttons()) snap.buttons << b->text();
        if (box->defaultButton()) snap.defaultButton = box->defaultButton()->text();
        if (!picture.isEmpty()) {
            // The check on a non-empty detailedText keeps boxes without details from having their
            // other action-role buttons clicked.
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole && !box->detailedText().isEmpty()) b->click();
            SnapshotIfAsked(box, picture);
        }
        // A named press wins over the key: the first button whose caption matches is clicked and
        // the key is not sent. With no match, the key falls through.
        for (QAbstractButton *b : box->buttons())
            if (!press.isEmpty() && b->text() == press) return b->click();
        // The key goes to the box itself, so Return and Escape reach its default and escape
        // buttons.
        QTest::keyClick(box, Qt::Key(key));
    });
}

// Answers every message box of a start with Return (its default button) and keeps their texts.
class BoxesOfAStart : public QObject {
public:
    // Polling every 20 ms catches boxes that open one after another during a start, which a single
    // zero-delay answer could not follow.
    BoxesOfAStart()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box that is still visible after its Return was pressed is not pressed again, so
            // each box adds one text and one default.
            if (!box || !box->isVisible() || mSeen.contains(box)) return;
            mSeen << box;
            texts << box->text();
            defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
            QTest::keyClick(box, Qt::Key_Return);
        });
        mTimer.start(20);
    }
    // Texts and default-button captions are kept in the order the boxes appeared, and the two
    // lists stay the same length.
    QStringList texts, defaults;

private:
    QTimer mTimer;
    // QPointer entries become null when their box is deleted, so a later box at a reused address
    // is not matched by a stale pointer.
    QList<QPointer<QMessageBox>> mSeen;
};
}

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first slot, so the font checks and every snapshot see the substituted
    // families.
    void initTestCase() { InstallFontSubstitutions(); }

    void japaneseFontsAndDialogs()
    {
        // Each requested family must resolve to an IPA font, and the family actually found is
        // printed on failure.
        for (const char *name : {"ＭＳ 明朝", "ＭＳ ゴシック"}) {
            const QFont f(QString::fromUtf8(name), 11);
            QVERIFY2(QFontInfo(f).family().startsWith(QStringLiteral("IPA")), qPrintable(QFontInfo(f).family()));
            // right-aligning with spaces needs every half-width character to be as wide as a digit
            const QFontMetricsF fm(f);
            QCOMPARE(fm.horizontalAdvance(QStringLiteral(" ")), fm.horizontalAdvance(QStringLiteral("0")));
            QCOMPARE(fm.horizontalAdvance(QStringLiteral(",")), fm.horizontalAdvance(QStringLiteral("8")));
            QCOMPARE(fm.horizontalAdvance(QStringLiteral("\\")), fm.horizontalAdvance(QStringLiteral("0")));
        }
        // Checks that Qt's own dialog captions are translated to Japanese, so standard buttons
        // read in the same language as the program.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    void menusInOrderWithStartStates()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        QCOMPARE(w.windowTitle(), QStringLiteral("CorvassaVer7.1.0"));
        // enabled is the state straight after construction, before any estimate is open.
        // Separators are listed with an empty caption.
        struct Item { const char *name, *caption, *parent; bool enabled; };
        const Item items[] = {
            {"MENU_F1", "新規作成", "MENU_F", true},      {"MENU_F2", "開く", "MENU_F", true},
            {"MENU_F21", "複製して新規作成", "MENU_F", false},
            {"MENU_cl", "閉じる", "MENU_F", false},        {"MENU_L1", "", "MENU_F", true},
            {"MENU_F3", "保存", "MENU_F", false},          {"MENU_F33", "上書保存", "MENU_F", false},
            {"MENU_L2", "", "MENU_F", true},              {"MENU_F4", "印刷プレビュー", "MENU_F", false},
            {"MENU_L7", "", "MENU_F", true},              {"MENU_F5", "請求書作成", "MENU_F", false},
            {"MENU_F51", "請求一覧", "MENU_F", true},      {"MENU_F52", "発行書類", "MENU_F", true},
            {"MENU_L3", "", "MENU_F", true},              {"MENU_F7", "バックアップ作成", "MENU_F", true},
            {"MENU_F8", "バックアップから復元", "MENU_F", true}, {"MENU_L6", "", "MENU_F", true},
            {"MENU_F6", "終了", "MENU_F", true},
            {"MENU_E01", "元に戻す", "MENU_E", false},     {"MENU_E02", "やり直し", "MENU_E", false},
            {"MENU_L40", "", "MENU_E", true},
            {"MENU_E0", "工事概要", "MENU_E", false},      {"MENU_E4", "材料費等の内訳...", "MENU_E", false},
            {"MENU_L4", "", "MENU_E", true},
            {"MENU_E2", "諸設定", "MENU_E", true},         {"MENU_E21", "会社名の設定", "MENU_E2", true},
            {"MENU_L41", "", "MENU_E2", true},            {"MENU_E22", "鑑の文字", "MENU_E2", true},
            {"MENU_L42", "", "MENU_E2", true},            {"MENU_E23", "データベースの設定", "MENU_E2", true},
            {"MENU_L43", "", "MENU_E2", true},            {"MENU_E24", "担当者名...", "MENU_E2", true},
            {"MENU_L5", "", "MENU_E", true},              {"MENU_E3", "材料の編集", "MENU_E", true},
            {"MENU_V1", "原価と粗利を表示", "MENU_V", true},
            {"MENU_H2", "ﾊﾞｰｼﾞｮﾝ情報", "MENU_H1", true},
        };
        // Counts, per parent menu, how many of its actions have been matched, so the table's order
        // must equal each menu's action order. For example, the third MENU_F row must be the third
        // action of MENU_F, whatever rows of other menus lie between.
        QHash<QString, int> nextIndex;
        for (const Item &it : items) {
            auto *parent = w.findChild<QMenu *>(QLatin1String(it.parent));
            QVERIFY2(parent, it.parent);
            QList<QAction *> acts = parent->actions();
            const int i = nextIndex.value(QLatin1String(it.parent));
            // Fails with the action's name when a menu has fewer actions than the table expects.
            QVERIFY2(i < acts.size(), it.name);
            QAction *a = acts[i];
            nextIndex[QLatin1String(it.parent)] = i + 1;
            QCOMPARE(a->objectName(), QLatin1String(it.name));
            // A separator's text is not compared; the table's empty caption only marks it.
            if (a->isSeparator()) QCOMPARE(QString::fromUtf8(it.caption), QString());
            else QCOMPARE(a->text(), QString::fromUtf8(it.caption));
            QCOMPARE(a->isEnabled(), it.enabled);
        }
        const QList<QAction *> top = w.menuBar()->actions();
        // Only four top-level menus exist; sub-menus such as MENU_E2 are reached through
        // findChild, not the bar.
        QCOMPARE(top.size(), 4);
        QCOMPARE(top[0]->text(), QStringLiteral("ファイル"));
        QCOMPARE(top[1]->text(), QStringLiteral("編集"));
        QCOMPARE(top[2]->text(), QStringLiteral("表示"));
        QCOMPARE(top[3]->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ"));
    }

    void closeBoxIsRefusedAndSizeStaysFixed()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        SnapshotIfAsked(&w, QStringLiteral("frmBG"));
        // close() returns false when the window ignores its close event, and the window must stay
        // shown.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        w.resize(1000, 700);
        // QTRY waits for the window to undo the resize, which may only happen after further
        // events.
        QTRY_COMPARE(w.size(), QSize(MainWindowWidth, MainWindowHeight));
        w.showMaximized();
        // Maximizing must be undone as well, leaving the fixed size.
        QTRY_VERIFY(!(w.windowState() & Qt::WindowMaximized));
        QTRY_COMPARE(w.size(), QSize(MainWindowWidth, MainWindowHeight));
    }

    void endAsksOnlyWithUnsavedChanges_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ends");
        // answer is queued in every row but only read when the question is asked. With no changes
        // nothing is asked and the quit signal fires at once.
        QTest::newRow("no changes ends at once") << 0 << int(Messenger::No) << false << true;
        QTest::newRow("changes, no") << 1 << int(Messenger::No) << true << false;
        QTest::newRow("changes, yes") << 1 << int(Messenger::Yes) << true << true;
    }
    void endAsksOnlyWithUnsavedChanges()
    {
        QFETCH(int, changed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, ends);
        TestDataDir d;
        ScriptedMessenger m;
        m.answers << answer;
        frmBG w(d.session(m));
        // The flag is set after the window is built, on the state object shared through the test
        // data directory.
        d.state.DataChanged = qint16(changed);
        QSignalSpy quit(&w, &frmBG::quitRequested);
        // Triggering the action runs the same path as the menu, and quitRequested is counted
        // rather than letting the application exit.
        w.findChild<QAction *>(QStringLiteral("MENU_F6"))->trigger();
        QCOMPARE(m.questions.size(), asked ? 1 : 0);
        if (asked) QCOMPARE(m.questions.first(), QStringLiteral("MSG02 編集中の見積が有ります。終了しますか？"));
        QCOMPARE(quit.size(), ends ? 1 : 0);
    }

    void closeWithChangesAnsweredNoKeepsTheEstimate()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        d.state.IsNewEstimate = 1;
        d.state.DataChanged = 1;
        // The action starts disabled, as the menu test shows, so it is enabled by hand to mirror
        // an open estimate.
        w.findChild<QAction *>(QStringLiteral("MENU_cl"))->setEnabled(true);
        m.answers << Messenger::No;
        // Answering No must leave both flags and the action untouched.
        w.MENU_cl();
        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG01 データが変更されています。編集中の見積を閉じますか？")});
        QCOMPARE(d.state.IsNewEstimate, qint16(1));
        QCOMPARE(d.state.DataChanged, qint16(1));
        QVERIFY(w.findChild<QAction *>(QStringLiteral("MENU_cl"))->isEnabled());
        m.answers << Messenger::Yes;
        // Answering Yes clears both flags and returns the menu to its no-estimate state.
        w.MENU_cl();
        QCOMPARE(d.state.IsNewEstimate, qint16(0));
        QCOMPARE(d.state.DataChanged, qint16(0));
        QVERIFY(!w.findChild<QAction *>(QStringLiteral("MENU_cl"))->isEnabled());
        QVERIFY(w.findChild<QAction *>(QStringLiteral("MENU_F1"))->isEnabled());
    }

    void secondCopyOnTheSameDataDirectoryIsRefused()
    {
        QTemporaryDir a, b;
        // Locks are per data directory: two applications on the same path conflict, while one on
        // another path does not. All three objects stay alive, so the first lock is still held
        // when the others try.
        CorvassaApplication first(a.path()), second(a.path()), elsewhere(b.path());
        QVERIFY(first.acquireInstanceLock());
        QVERIFY(!second.acquireInstanceLock());
        QVERIFY(elsewhere.acquireInstanceLock());
    }

    // Another PC's copy holds the shared folder: the start names it and asks, and Return (the
    // default, いいえ) ends the start with the other PC's lock as it was.
    void anotherPcsLockIsAskedAboutAndReturnDoesNotStart()
    {
        QTemporaryDir dir;
        const LockHost here = LockHost::current();
        // The lock is taken under another host's name and id but with this machine's boot time.
        InstanceLock kitchen(dir.path(), LockHost{"pc-kitchen", "0123456789kitchen", "boot-1", here.bootedAt});
        QCOMPARE(kitchen.acquire(), InstanceLock::Outcome::Acquired);
        QFile lock(QDir(dir.path()).filePath(QStringLiteral("corvassa.lock")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        // The lock file's bytes are kept to prove afterwards that the start neither rewrote nor
        // removed it.
        const QByteArray theirs = lock.readAll();
        lock.close();
        // What the start learns of other PCs goes to a cache of this test's own.
        QTemporaryDir cache;
        // The previous value is saved so the variable can be put back after the start.
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        BoxesOfAStart boxes;
        {
            // Scoped so the application is destroyed before the environment is restored and the
            // lock file is reread.
            CorvassaApplication app(dir.path());
            // A start the user declines returns 1 and never builds a main window.
            QCOMPARE(app.start(), 1);
            QVERIFY(!app.mainWindow());
        }
        // An empty saved value is treated as unset, so the variable is removed rather than set to
        // an empty path.
        if (cacheHome.isEmpty()) qunsetenv("XDG_CACHE_HOME");
        else qputenv("XDG_CACHE_HOME", cacheHome);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("「pc-kitchen」")) && boxes.texts[0].contains(QStringLiteral("起動しますか？")),
                 qPrintable(boxes.texts[0]));
        // The default button must be the refusing one, which is why Return does not start the
        // program.
        QVERIFY(boxes.defaults[0].startsWith(QStringLiteral("いいえ")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), theirs);
        // No database file was made or compacted meanwhile.
        QVERIFY(!QFile::exists(DataPathsFor(dir.path()).estimate));
    }

    // A data folder that cannot be written: the program starts read-only and says so once.
    void readOnlyFolderStartsReadOnlyWithOneMessage()
    {
        // An 8 MiB filesystem (8 << 20 bytes) whose read-only switch the test controls.
        Tmpfs fs(8 << 20);
        REQUIRE_TMPFS(fs);
        {
            // The databases are made first in their own scope, so their files exist and are closed
            // before the folder turns read-only.
            Store made(fs.path(), QStringLiteral("-made"));
            made.OpenDatabases();
        }
        QVERIFY(fs.makeReadOnly());
        BoxesOfAStart boxes;
        CorvassaApplication app(fs.path());
        // Unlike a refused start, a read-only start returns 0 and shows the main window.
        QCOMPARE(app.start(), 0);
        QVERIFY(app.mainWindow() && app.mainWindow()->isVisible());
        QVERIFY(app.store()->readOnly());
        // Exactly one box is expected: the notice must not be repeated by later steps of the
        // start.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("読み取り専用で開きます")), qPrintable(boxes.texts[0]));
    }

    void splashOpensTheDatabasesAndCloses()
    {
        QTemporaryDir dir;
        Store store(dir.path(), QStringLiteral("-splash"));
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblProductName"))->text(), QStringLiteral("Corvassa"));
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version ") + QLatin1String(CorvassaVersion));
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblWarning"))->text(),
                 QStringLiteral("Warning このソフトについてのお問い合わせはＭａｌｖｅｘまで！！"));
        // Shown and hidden only for the snapshot; exec() then runs the opening itself.
        splash.show();
        SnapshotIfAsked(&splash, QStringLiteral("frmSplash"));
        splash.hide();
        QCOMPARE(splash.exec(), int(QDialog::Accepted));
        QVERIFY(splash.succeeded());
        QVERIFY(store.EstimateDb().isOpen());
        // Settings and state are filled by the opening: on a fresh folder the tax rate comes out
        // as 10 and CurMSTID as -1.
        QCOMPARE(settings.TaxRate, qint16(10));
        QCOMPARE(state.CurMSTID, -1);
    }

    void splashReportsAnUnreadableFile()
    {
        QTemporaryDir dir;
        // A master file of non-database bytes makes the opening fail.
        QFile f(DataPathsFor(dir.path()).master);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage");
        f.close();
        Store store(dir.path(), QStringLiteral("-splash-bad"));
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(store, state, settings, m);
        frmSplash splash(session);
        // The failure rejects the dialog and is reported exactly once through the messenger,
        // naming the file.
        QCOMPARE(splash.exec(), int(QDialog::Rejected));
        QVERIFY(!splash.succeeded());
        QCOMPARE(m.informations.size(), 1);
        QVERIFY(m.informations.first().contains(QStringLiteral("単価マスタ.dat")));
    }

    void versionDialog()
    {
        frmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QLatin1String(CorvassaVersion));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Corvassa"));
        // picIcon is only required to exist; its widget type is not checked.
        QVERIFY(about.findChild<QWidget *>(QStringLiteral("picIcon")));
        about.show();
        SnapshotIfAsked(&about, QStringLiteral("frmAbout"));
    }

    void datePickerGivesTheDayAndRemembersIt()
    {
        QWidget owner;
        // instance() hands back the same picker for an owner until that picker is closed with its
        // close box.
        frmDate *picker = frmDate::instance(&owner);
        QCOMPARE(picker->windowTitle(), QStringLiteral("日付の設定"));
        QCOMPARE(picker->calendar()->selectedDate(), QDate::currentDate());
        picker->show();
        SnapshotIfAsked(picker, QStringLiteral("frmDate"));
        picker->calendar()->setSelectedDate(QDate(2002, 4, 21));
        // setSelectedDate does not emit clicked, so the click is emitted by hand. It picks the
        // day, hides the picker and accepts.
        emit picker->calendar()->clicked(QDate(2002, 4, 21));
        QVERIFY(!picker->isVisible());
        QCOMPARE(picker->result(), int(QDialog::Accepted));
        // YY is the two-digit era year that also appears in the display string, not the Western
        // year.
        QCOMPARE(picker->chosen().YY, QStringLiteral("14"));
        QCOMPARE(picker->chosen().MM, QStringLiteral("04"));
        QCOMPARE(picker->chosen().DD, QStringLiteral("21"));
        QCOMPARE(picker->chosen().display, QStringLiteral("平成１４年０４月２１日"));
        // the same picker comes back showing the day picked last
        QCOMPARE(frmDate::instance(&owner), picker);
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2002, 4, 21));
        // closed with its close box, it starts afresh next time
        picker->show();
        // close() here takes the close-box path, after which instance() builds a new picker set to
        // today.
        picker->close();
        frmDate *fresh = frmDate::instance(&owner);
        QVERIFY(fresh != picker);
        QCOMPARE(fresh->calendar()->selectedDate(), QDate::currentDate());
    }

    void questionBoxDefaultsToNo()
    {
        MessageBoxMessenger m;
        BoxSnapshot snap;
        answerNextBox(snap, Qt::Key_Return);
        // Return presses the default button, so an unanswered question yields No.
        QCOMPARE(m.AskQuestion(5), int(Messenger::No));
        QCOMPARE(snap.title, QStringLiteral("操作確認"));
        QCOMPARE(snap.text, QStringLiteral("MSG05 項目が工事種別名称から変更になりました。\n内訳は削除されますが、よろしいですか？"));
        QCOMPARE(snap.buttons.size(), 2);
        QVERIFY(snap.defaultButton.startsWith(QStringLiteral("いいえ")));
        BoxSnapshot yes;
        // A separate snapshot is used because answerNextBox appends to snap.buttons, and a reused
        // one would mix the buttons of two boxes.
        answerNextBox(yes, Qt::Key_Y);
        QCOMPARE(m.AskQuestion(3), int(Messenger::Yes));
    }

    void errorBoxHasThreeButtonsAndUnknownCodesAreEmpty()
    {
        MessageBoxMessenger m;
        BoxSnapshot snap;
        answerNextBox(snap, Qt::Key_Escape);
        // Code 22 has no text, yet the box is still shown with its title and three buttons.
        m.ShowError(22);
        QCOMPARE(snap.title, QStringLiteral("操作エラー"));
        QCOMPARE(snap.text, QString());
        // The buttons are compared in the order QMessageBox lays them out.
        QCOMPARE(snap.buttons, QStringList({QStringLiteral("キャンセル"), QStringLiteral("再試行"), QStringLiteral("続行")}));
        BoxSnapshot err;
        answerNextBox(err, Qt::Key_Escape);
        m.ShowError(30);
        QCOMPARE(err.text, QStringLiteral("ERR30 印刷用紙はＡ４縦に設定してから実行して下さい。"));
    }

    // A failure says what happened in words; what the engine said is kept under 詳細, behind
    // Qt's own button.
    void failureKeepsTheEnginesTextUnderItsDetails()
    {
        MessageBoxMessenger m;
        BoxSnapshot snap;
        // The picture name makes the callback expand the details before the snapshot.
        answerNextBox(snap, Qt::Key_Return, QStringLiteral("box_failure_details"));
        // 282624 bytes needed is 282624 / 1024 = 276 KB, the figure the main text must state. The
        // engine's own words travel separately as the detail.
        ReportFailure(m, StoreError(QStringLiteral("見積の保存"), RoomNeededWords(QDir::tempPath() + QStringLiteral("/見積情報.dat"), 282624),
                                    QStringLiteral("database or disk is full (SQLite 13)"), StoreCause::DiskFull));
        QVERIFY2(snap.text.startsWith(QStringLiteral("見積の保存に失敗しました。\nディスクの空きが足りません（")), qPrintable(snap.text));
        QVERIFY(snap.text.contains(QStringLiteral("少なくとも約276KBの空きが要ります")));
        // The engine's English wording must not leak into the main text.
        QVERIFY(!snap.text.contains(QStringLiteral("full")));
        QCOMPARE(snap.detailedText, QStringLiteral("database or disk is full (SQLite 13)"));
        // Exactly one 詳細 button, which is Qt's own details toggle.
        QVERIFY2(snap.buttons.filter(QStringLiteral("詳細")).size() == 1, qPrintable(snap.buttons.join(u',')));
    }

    // The boxes that tell of where the data lives, as the program shows them.
    void boxesOfAReadOnlyOrFullDataFolder()
    {
        MessageBoxMessenger m;
        BoxSnapshot start;
        answerNextBox(start, Qt::Key_Return, QStringLiteral("box_read_only_start"));
        // EROFS gives the read-only reason in plain words, and the notice must say what cannot be
        // done.
        m.information(QStringLiteral("Corvassa"), ReadOnlyStartNotice(QStringLiteral("/media/usb/Corvassa"), PlainReason(EROFS)));
        QVERIFY(start.text.contains(QStringLiteral("できないこと")));

        TestDataDir made;
        EstimateState state;
        state.HeaderRecord.見積番号 = QStringLiteral("J0001");
        state.HeaderRecord.設置者名 = QStringLiteral("見本　太郎");
        Store readOnly(made.path(), QStringLiteral("-boxes"));
        // The store is marked read-only before opening, so RecordOutput raises the choice box
        // instead of recording.
        readOnly.setReadOnly(ReadOnlyStartNotice(made.path(), PlainReason(EROFS)));
        readOnly.OpenDatabases();
        BoxSnapshot choice;
        // The press argument clicks 保存しない by caption, even though Return would pick the default
        // フォルダに保存.
        answerNextBox(choice, Qt::Key_Return, QStringLiteral("box_unrecorded_output"), QStringLiteral("保存しない"));
        const IssuedDocument d = RecordOutput(readOnly, m, EstimateParticulars(state), IssuedHow::Pdf, QStringLiteral("/home/taro/見積書.pdf"),
                                              QByteArray("%PDF"), QStringLiteral(".pdf"));
        // With 保存しない chosen, the returned document carries record id 0.
        QCOMPARE(d.記録ID, qint64(0));
        QCOMPARE(choice.buttons, (QStringList{QStringLiteral("保存しない"), QStringLiteral("フォルダに保存")}));
        QCOMPARE(choice.defaultButton, QStringLiteral("フォルダに保存"));

        BoxSnapshot room;
        answerNextBox(room, Qt::Key_Return, QStringLiteral("box_no_room_for_new"));
        // 53248 bytes is 53248 / 1024 = 52 KB, and the box keeps the caller's title.
        m.information(QStringLiteral("新規作成"), NoRoomToSaveWords(QDir::tempPath() + QStringLiteral("/見積情報.dat"), 53248));
        QCOMPARE(room.title, QStringLiteral("新規作成"));

        // narrowed and leftAlone are two lists whose text() is appended to the upgrade notice
        // after a blank line. The combined box must name the modes 0700 for folders and 0600 for
        // files.
        Narrowing narrowing;
        narrowing.narrowed << QStringLiteral("データフォルダ /home/taro/.local/share/Corvassa") << QStringLiteral("単価マスタ.dat、見積情報.dat")
                           << QStringLiteral("バックアップのフォルダ /home/taro/.local/share/Corvassa/backup")
                           << QStringLiteral("自動バックアップ 10 個");
        narrowing.leftAlone << QStringLiteral("データフォルダ /srv/share/Corvassa（グループ「office」で共有しています）");
        BoxSnapshot upgrade;
        answerNextBox(upgrade, Qt::Key_Return, QStringLiteral("box_upgrade_private"));
        m.information(QStringLiteral("Corvassa"),
                      UpgradedNotice(8, QStringLiteral("/home/taro/.local/share/Corvassa/backup/Corvassa-auto-20261214-0930.zip")) +
                          QStringLiteral("\n\n") + narrowing.text());
        QVERIFY(upgrade.text.contains(QStringLiteral("フォルダ 0700、ファイル 0600")));
    }
};

// Builds the QApplication and runs every private slot in order. The moc include below is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
