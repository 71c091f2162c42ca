#pragma once

// The shared steps of the journeys: the whole program started on a fresh data folder and driven
// as a person drives it, through the main window's menu items, the windows they open, the
// buttons pressed and the answers given. A journey file holds one capability's QtTest class and
// registers it with CORVASSA_JOURNEY; journey_main.cpp runs every journey linked into a program.

#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/frm_sub3.h"
#include "print/frm_vyu.h"
#include "shell/frm_bg.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class frmSel;

// --- Which menu items the journeys pressed ---

// An item's name for the coverage: the window that holds its menu and its own name
// ("frmSub2/MENU_V1"); a line's entry in the preview's 表示 menu is one item for all lines
// ("frmVyu/Utiwake_n"), since which lines exist depends on the estimate, and so is a detail page
// of the statement of costs ("frmVyu/Meisai_n").
QString MenuItemKey(const QAction *item);
// Every item of the menus of the window's menu bar (no separators, no menus of their own).
QList<QAction *> MenuActionsOf(const QWidget *window);
// The same by MenuItemKey.
QStringList MenuItemsOf(const QWidget *window);

// What the journeys of this program covered and saw; written where CORVASSA_JOURNEY_COVERAGE
// says, one line per item ("covered frmBG/MENU_F1", "seen frmSub2/MENU_E1"), for the check.
class MenuCoverage {
public:
    static void covered(const QString &key);
    static void seen(const QStringList &keys);
    // The program's file from an earlier run goes first, so a run that ends early leaves none.
    static void forget(const QString &program);
    static void write(const QString &program);
};

// Each journey file registers its class; the program's main runs them all.
using JourneyRun = int (*)(int argc, char **argv);
bool RegisterJourney(const char *name, JourneyRun run);
// Runs every registered journey, or the one named by the first argument; the count of failures.
int RunJourneys(int argc, char **argv);
#define CORVASSA_JOURNEY(Class)                                                                   \
    namespace {                                                                                   \
    const bool Class##Registered = RegisterJourney(#Class, [](int argc, char **argv) {          \
        Class journey;                                                                            \
        return QTest::qExec(&journey, argc, argv);                                                \
    });                                                                                           \
    }

// --- The program ---

// The preview as the program makes it, with a printer whose every job becomes a PDF file of its
// own and a printer set-up nobody has to answer (the only stand-in for a person of the journeys).
class JourneyPreview : public frmVyu {
public:
    JourneyPreview(EstimateSession &session, const QString &jobsDir);
    int setups = 0;         // プリンタ設定 shown and confirmed
    QStringList jobs;       // the PDF of every job sent, in order
    QStringList folders;    // folders shown in the file manager

protected:
    std::unique_ptr<PageSink> makePageSink() override;
    bool execPrinterSetup(QPrinter &printer) override;
    QString printServiceProblem() const override { return {}; }
    void openFolder(const QString &folder) override { folders << folder; }

private:
    QString mJobsDir;
};

// The main window as the program shows it, with that preview.
class JourneyMainWindow : public frmBG {
public:
    JourneyMainWindow(EstimateSession &session, const QString &jobsDir)
        : frmBG(session), mSession(session), mJobsDir(jobsDir)
    {
    }

protected:
    frmVyu *makePreview() override;

private:
    EstimateSession &mSession;
    QString mJobsDir;
};

// HOME and the XDG folders of a user of our own, so that the settings the program remembers
// (the database setting, the margins' view, the documents folder) start fresh and touch nobody's.
class FreshHome {
public:
    FreshHome();
    ~FreshHome();
    QString path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> mSaved;
};

// The header a person types into 工事概要.
struct Outline {
    QString customer = QStringLiteral("見本　太郎");
    QString subject = QStringLiteral("住宅給排水設備工事");
    QString site = QStringLiteral("見本市中央町１－２－３");
    QString number = QStringLiteral("J0001");
    QString validity = QStringLiteral("御見積後３０日");
    QString honorific = QStringLiteral("様");  // chosen after the name: 様, 御中, 殿 or empty for none
    QDate date;          // picked in the calendar of ▼; today's when not given
    QString prefecture;  // the work's, chosen by its name; the company's when not given
};

// One item picked from the master in the picker: its list positions (1 upwards) in the large,
// middle and small classes, and the quantity typed.
struct Pick {
    int large, middle, small;
    QString quantity;
};

// One run of the program on a fresh data folder (real files, or a fresh database of the tests'
// server with CORVASSA_TEST_SERVER), its main window shown. At its end it fails the journey for
// any dialog nobody answered, any dialog awaited that never came, and any error box the journey
// did not take as expected (takeErrors).
class Journey {
public:
    explicit Journey(TestDataDir::Place place = TestDataDir::Place::AsTheRunSays);
    // The program started on a folder that is there, through its splash, as a start on any
    // folder goes; whether it got as far as its main window is in `started`.
    explicit Journey(const StartOn &start);
    // On the server, connecting as `route` says (through a relay of the journey's own).
    explicit Journey(const TestDataDir::ServerRoute &route);
    ~Journey();
    Journey(const Journey &) = delete;
    Journey &operator=(const Journey &) = delete;

    FreshHome home;
    TestDataDir d;
    ScriptedMessenger m;
    QTemporaryDir out;  // files the journey writes: PDFs, workbooks, price lists, backups
    JourneyMainWindow bg;
    bool started = true;

    EstimateSession &session() { return d.session(m); }
    const EstimateState &state() const { return d.state; }

    // --- Menus ---
    // The item `name` of `window`'s menus (the main window's when none); fails when it is
    // missing, disabled or hidden, or one of the menus it hangs from is. Pressed, it counts as
    // covered unless it ended in an error box.
    void press(const char *name, QWidget *window = nullptr);
    // An item pressed where it is meant to refuse: never counted as covered.
    void pressRefused(const char *name, QWidget *window = nullptr);
    // Whether the item can be pressed now (present, enabled and shown, and so are its menus).
    bool canPress(const char *name, QWidget *window = nullptr);
    QAction *item(const char *name, QWidget *window = nullptr);

    // --- Dialogs ---
    // Acts on the next modal dialog of class T once the program has exec()'d it (polled on a
    // timer, as a person waits for it to appear). A dialog awaited that does not come within
    // the time fails the journey at its end.
    template <class T> void onModal(std::function<void(T *)> act)
    {
        awaitModal(T::staticMetaObject.className(),
                   [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
                   [act](QWidget *w) { act(static_cast<T *>(w)); });
    }
    // Error boxes shown since the last call, taken as expected.
    QStringList takeErrors();

    // --- The estimate ---
    frmSub1 *sheet() const;
    // 新規作成 with the outline typed in and accepted.
    void newEstimate(const Outline &outline = Outline());
    // A double click on line `row`'s name and the item settings dialog filled in and registered:
    // kind 1 work kind, 2 expense (with its amount), 3 comment.
    void setLine(int row, int kind, const QString &name, const QString &amount = QString(),
                 TaxCategory tax = TaxCategory::Standard);
    // A double click on line `row`'s breakdown mark: its breakdown sheet.
    frmSub2 *openBreakdown(int row);
    // A double click on breakdown row `row` and the picker walked to the item, its quantity typed.
    void pick(frmSub2 *breakdown, int row, const Pick &item);
    // 内訳編集終了, and the sheet gone.
    void endBreakdown(frmSub2 *breakdown);
    // The small estimate of the journeys: line 1 給水設備工事 with two pipes from the master
    // (ポリエチレン管 φ13 12.5 m at 1,200 and φ20 4 m at 1,450: 20,800), line 2 諸経費 5,000,
    // line 3 a comment; 25,800 before tax.
    void makeSmallEstimate(const Outline &outline = Outline());
    // 開く, the list searched for `find` (all when empty), the first entry shown chosen.
    void openFromList(const QString &find = QString());
    // In the list of saved estimates: `find` typed into its search box, the first entry shown
    // selected.
    static void findInList(frmSel *list, const QString &find);
    // A breakdown row as shown, its cells 名称 to 金額 joined by '|' (a blank is stored padded,
    // as the system's files hold it, and shown trimmed).
    static QString breakdownRow(frmSub2 *breakdown, int row);
    // What is in a box replaced by `text`, typed key by key.
    static void retype(QLineEdit *box, const QString &text);

    // --- The master ---
    // 材料の編集: the classification editor, shown.
    frmSub3 *openMasterEditor();
    // In the editor, the lists clicked down to the item at these positions (1 upwards) and its
    // frame open.
    void clickMasterItem(frmSub3 *editor, int large, int middle, int small);
    // The item's price typed in its frame and registered (登録), the editor closed (編集終了).
    void changeMasterPrice(int large, int middle, int small, const QString &price);

    // --- The preview and its outputs ---
    // 印刷プレビュー: the preview, shown.
    JourneyPreview *openPreview();
    JourneyPreview *preview() const;
    QString outFile(const QString &name) const { return out.filePath(name); }
    // The text of a PDF (every page, or one page counted from 1) as pdftotext reads it.
    static QString pdfText(const QString &pdf, int page = 0);
    static int pdfPages(const QString &pdf);
    // The first sheet of a workbook as LibreOffice reads it, one string per row; empty without
    // LibreOffice (the reason given as a warning).
    QStringList workbookRows(const QString &xlsx);
    // An xdg-email of our own on PATH that keeps its arguments, one per line, in the file it
    // returns; `exitCode` is what it answers.
    QString fakeMailProgram(int exitCode = 0);

    // A picture of a window when CORVASSA_SNAPSHOT_DIR is set (journey_<name>.png), and a copy of
    // a file written (journey_<name>), for looking at them.
    static void snapshot(QWidget *window, const QString &name);
    static void keepOutput(const QString &file, const QString &name);
    // Controls of the window drawn over one another: pairs of shown siblings whose places cross.
    static QStringList overlaps(QWidget *window);

private:
    void begin();
    void awaitModal(const char *className, std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act);
    void pressItem(const char *name, QWidget *window, bool record);
    QStringList reachProblems(QAction *action) const;

    struct Waiter {
        QString className;
        bool done = false;
        bool late = false;
    };
    QList<std::shared_ptr<Waiter>> mWaiters;
    QTimer mWatchdog;  // closes a dialog nobody answers, so that a journey never hangs
    QPointer<QWidget> mLastModal;
    QElapsedTimer mModalSince;
    QStringList mUnanswered;
    QByteArray mPath;  // PATH as it was, when fakeMailProgram changed it
    QTemporaryDir mBin;
    int mErrorsTaken = 0;
};
