/*
 * Drives the estimating program through its menus and dialogs as a person would, for end-to-end
 * journey tests. Journeys register by name, and RunJourneys runs one of them or all. Each Journey
 * shows the main window and starts a watchdog that closes modal dialogs left unanswered; its
 * destructor fails the test for awaited dialogs that never came, for unanswered dialogs and for
 * error boxes nobody took. Menu presses feed a process-wide coverage record that is written to a
 * file only when CORVASSA_JOURNEY_COVERAGE names a directory. Preview print jobs become numbered
 * PDFs that are read back with pdftotext and pdfinfo, and workbooks are read back as CSV through
 * LibreOffice.
 */
#include "journey.h"
#include "estimate/frm_bunrui.h"
#include "estimate/frm_kojiname.h"
#include "estimate/frm_kouji.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/class_grid.h"
#include "master/frm_sub3.h"
#include "print/printer_sink.h"
#include "shell/frm_splash.h"
#include "shell/frm_date.h"
#include "support/office.h"
#include "ui/estimate/estimate_test_helpers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <map>

namespace {

// How long a person waits for a dialog to appear, and for one nobody answers before the
// journey closes it: long enough for a loaded machine, short enough that a fault shows as one.
constexpr int ModalWaitMs = 20000;
// The watchdog checks every 100 ms from the moment it first sees a dialog, so an unanswered dialog
// is closed between 20.0 and about 20.1 seconds after it appears.
constexpr int UnansweredMs = 20000;

// The window that holds an item's menu: the nearest of its parents named as a window is.
const QWidget *OwningWindow(const QObject *o)
{
    // The walk checks o itself first, so a window passed in is its own owner. It returns null when
    // no ancestor's name starts with "frm", and MenuItemKey then shows "?".
    for (; o; o = o->parent())
        if (o->isWidgetType() && o->objectName().startsWith(QLatin1String("frm"))) return static_cast<const QWidget *>(o);
    return nullptr;
}

// covered holds the keys of items pressed without a new error box. seen holds every key of each
// window that an item was pressed from. Both are sets, so a repeated key is counted once.
struct Coverage {
    QSet<QString> covered, seen;
};
// A function-local static is built on first use, so it is ready whatever the order in which other
// files are initialized.
Coverage &TheCoverage()
{
    static Coverage c;
    return c;
}

// std::map keeps the journeys sorted by name, so a full run takes them in that order. A second
// registration under the same name replaces the first.
std::map<QString, JourneyRun> &Registry()
{
    static std::map<QString, JourneyRun> r;
    return r;
}

// Gives an empty string both when the tool fails and when it prints nothing, so callers cannot
// tell the two apart. A program that cannot start also fails waitForFinished and is reported the
// same way.
QString ToolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each job the preview sends becomes a PDF of its own, drawn through the program's printer sink
// as a printer that writes files would take it.
class JobFiles : public PageSink {
public:
    // mJobs refers to the caller's list, which must outlive this sink. Only finished documents are
    // appended to it.
    JobFiles(QStringList &jobs, const QString &dir) : mJobs(jobs), mDir(dir) {}
    DrawTarget &beginDocument(const QString &title) override
    {
        // A fresh printer for each document gives each job a file of its own.
        mPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        mPrinter->setOutputFormat(QPrinter::PdfFormat);
        // The number comes from the count of finished jobs: with two already listed, the next file
        // is job-03.pdf. An aborted job is never listed, so the job after it reuses the same name.
        mFile = QDir(mDir).filePath(QStringLiteral("job-%1.pdf").arg(mJobs.size() + 1, 2, 10, QLatin1Char('0')));
        mPrinter->setOutputFileName(mFile);
        mSink = std::make_unique<PrinterSink>(*mPrinter);
        return mSink->beginDocument(title);
    }
    void endDocument() override
    {
        // The inner sink finishes the PDF before the file is listed, so the list never names a
        // half-written file.
        mSink->endDocument();
        mSink.reset();
        mJobs << mFile;
    }
    void abortDocument() override
    {
        // The guard lets an abort arrive before any beginDocument, or after endDocument has
        // already reset the sink.
        if (mSink) mSink->abortDocument();
        mSink.reset();
    }

private:
    QStringList &mJobs;
    QString mDir, mFile;
    // The printer is declared before the sink that draws on it, so the sink is destroyed first.
    std::unique_ptr<QPrinter> mPrinter;
    std::unique_ptr<PrinterSink> mSink;
};

}  // namespace

// --- Coverage ---

QString MenuItemKey(const QAction *item)
{
    const QWidget *window = OwningWindow(item);
    // Numbered entries collapse to one key, so coverage does not depend on how many lines an
    // estimate has: "Utiwake_12" becomes "Utiwake_n". "Utiwake_0" and "Utiwake_01" fail the
    // pattern and keep their own names.
    static const QRegularExpression lineEntry(QStringLiteral("^Utiwake_[1-9][0-9]*$"));
    static const QRegularExpression detailEntry(QStringLiteral("^Meisai_[1-9][0-9]*$"));
    const QString name = lineEntry.match(item->objectName()).hasMatch()     ? QStringLiteral("Utiwake_n")
                         : detailEntry.match(item->objectName()).hasMatch() ? QStringLiteral("Meisai_n")
                                                                           : item->objectName();
    // An item named MENU_F1 under a window named frmA gives the key "frmA/MENU_F1".
    return (window ? window->objectName() : QStringLiteral("?")) + u'/' + name;
}

QList<QAction *> MenuActionsOf(const QWidget *window)
{
    // Only what hangs from the window's own menu bar: not a child window's, nor Qt's own menus
    // (the system menu of a sub-window, a box's context menu).
    QList<QAction *> found;
    // Submenus are flattened recursively. Only leaf items are collected: separators and the
    // actions that open submenus are skipped.
    std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &actions) {
        for (QAction *a : actions) {
            if (a->isSeparator()) continue;
            if (a->menu()) walk(a->menu()->actions());
            else found << a;
        }
    };
    // findChildren also finds the menu bars of child windows, so each bar is kept only if its
    // nearest frm-named ancestor is this window.
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
        if (OwningWindow(bar) == window) walk(bar->actions());
    return found;
}

// Keeps the first-seen order and drops repeats, so several Utiwake items give one "…/Utiwake_n".
QStringList MenuItemsOf(const QWidget *window)
{
    QStringList keys;
    for (const QAction *a : MenuActionsOf(window))
        if (const QString key = MenuItemKey(a); !keys.contains(key)) keys << key;
    return keys;
}

void MenuCoverage::covered(const QString &key) { TheCoverage().covered.insert(key); }

void MenuCoverage::seen(const QStringList &keys)
{
    for (const QString &k : keys) TheCoverage().seen.insert(k);
}

namespace {
// Returns an empty path when the variable is unset, and that turns both forget and write into
// no-ops.
QString CoverageFile(const QString &program)
{
    const QString dir = qEnvironmentVariable("CORVASSA_JOURNEY_COVERAGE");
    return dir.isEmpty() ? QString() : QDir(dir).filePath(program + QStringLiteral(".covered"));
}
}

// Deletes the old file, so a run that never writes leaves no stale coverage behind.
void MenuCoverage::forget(const QString &program)
{
    if (const QString file = CoverageFile(program); !file.isEmpty()) QFile::remove(file);
}

void MenuCoverage::write(const QString &program)
{
    const QString file = CoverageFile(program);
    if (file.isEmpty()) return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // qFatal ends the process, so a coverage file that cannot be written stops the run instead of
    // passing silently.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) qFatal("cannot write %s", qPrintable(f.fileName()));
    QStringList lines;
    for (const QString &k : TheCoverage().covered) lines << QStringLiteral("covered ") + k;
    for (const QString &k : TheCoverage().seen) lines << QStringLiteral("seen ") + k;
    // Sorting makes the file identical from run to run. A key can appear twice, once as "covered"
    // and once as "seen".
    lines.sort();
    f.write((lines.join(u'\n') + u'\n').toUtf8());
}

// The bool return lets a registration stand as the initializer of a variable.
bool RegisterJourney(const char *name, JourneyRun run)
{
    Registry()[QString::fromLatin1(name)] = run;
    return true;
}

// Each journey's return value is added up as a failure count, so 0 means every journey passed.
int RunJourneys(int argc, char **argv)
{
    // "program Class [QtTest arguments]" runs that journey alone.
    if (argc > 1 && Registry().count(QString::fromLocal8Bit(argv[1]))) {
        const JourneyRun run = Registry()[QString::fromLocal8Bit(argv[1])];
        // The journey's name is replaced by the program name and the array is shifted by one. So
        // "prog Class -v2" reaches the journey as "prog -v2", with QTest arguments in the
        // positions it expects. This changes the caller's argv.
        argv[1] = argv[0];
        return run(argc - 1, argv + 1);
    }
    int failed = 0;
    // With no journey named first, every journey gets all the arguments unchanged.
    for (const auto &[name, run] : Registry()) failed += run(argc, argv);
    return failed;
}

// --- The program ---

JourneyPreview::JourneyPreview(EstimateSession &session, const QString &jobsDir) : frmVyu(session), mJobsDir(jobsDir) {}

// Each document sink appends to the same jobs list, so numbering runs on across every print from
// this preview.
std::unique_ptr<PageSink> JourneyPreview::makePageSink() { return std::make_unique<JobFiles>(jobs, mJobsDir); }

// Counts the calls and returns true without showing any dialog.
bool JourneyPreview::execPrinterSetup(QPrinter &)
{
    ++setups;
    return true;
}

frmVyu *JourneyMainWindow::makePreview() { return new JourneyPreview(mSession, mJobsDir); }

FreshHome::FreshHome()
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "CORVASSA_DATABASE",
                             "CORVASSA_DATA_DIR"}) {
        const QByteArray n(name);
        // std::optional tells an unset variable apart from one set to an empty value, so the
        // destructor can restore either state exactly.
        mSaved.append({n, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
    }
    const QByteArray home = QFile::encodeName(mDir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    // Both variables are removed, so no value from the outer environment carries into the run.
    qunsetenv("CORVASSA_DATABASE");
    qunsetenv("CORVASSA_DATA_DIR");
}

FreshHome::~FreshHome()
{
    for (const auto &[name, value] : mSaved) {
        // Variables that were set get their old values back; the others are unset again.
        if (value) qputenv(name.constData(), *value);
        else qunsetenv(name.constData());
    }
}

// --- One run ---

Journey::Journey(TestDataDir::Place place) : d(place), bg(d.session(m), out.filePath(QStringLiteral("jobs"))) { begin(); }

// When the splash does not succeed, begin is skipped: no window is shown and no watchdog runs, and
// started stays false for the test to check.
Journey::Journey(const StartOn &start) : d(start), bg(d.session(m), out.filePath(QStringLiteral("jobs")))
{
    // As the program starts: the splash prepares and opens the files, and tells in one box what
    // it had to leave undone.
    frmSplash splash(session());
    splash.exec();
    started = splash.succeeded();
    if (started) begin();
}

Journey::Journey(const TestDataDir::ServerRoute &route) : d(route), bg(d.session(m), out.filePath(QStringLiteral("jobs"))) { begin(); }

void Journey::begin()
{
    // The jobs directory must exist before any preview writes a PDF into it.
    QDir().mkpath(out.filePath(QStringLiteral("jobs")));
    bg.show();
    // qFail records the failure but does not leave the constructor, so the watchdog is still set
    // up.
    if (!QTest::qWaitForWindowExposed(&bg)) QTest::qFail("the main window was not shown", __FILE__, __LINE__);
    // A dialog that stays up with nobody answering it is closed and named at the end.
    mWatchdog.setInterval(100);
    QObject::connect(&mWatchdog, &QTimer::timeout, [this] {
        QWidget *w = QApplication::activeModalWidget();
        // A new modal widget, or none, restarts the clock. The timeout therefore counts only how
        // long the same dialog has stayed on top.
        if (w != mLastModal) {
            mLastModal = w;
            mModalSince.start();
            return;
        }
        if (w && mModalSince.elapsed() > UnansweredMs) {
            // The dialog is named by its objectName, or by its class when it has none.
            mUnanswered << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
            if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
            else w->close();
            // The clock restarts, so a dialog that ignores reject or close is recorded again after
            // another 20 seconds.
            mModalSince.start();
        }
    });
    mWatchdog.start();
}

Journey::~Journey()
{
    // Stopping the watchdog first keeps a late close from adding to the lists being read below.
    mWatchdog.stop();
    // Puts back the PATH that fakeMailProgram saved before changing it.
    if (!mPath.isEmpty()) qputenv("PATH", mPath);
    QStringList faults;
    for (const auto &w : mWaiters)
        if (!w->done) faults << QStringLiteral("the dialog %1 was awaited but never came").arg(w->className);
    for (const QString &u : std::as_const(mUnanswered)) faults << QStringLiteral("the dialog %1 stayed up unanswered").arg(u);
    // Only the errors not already handed out by takeErrors count as faults.
    for (int i = mErrorsTaken; i < m.errors.size(); ++i) faults << QStringLiteral("error box: ") + m.errors[i];
    // All faults are joined into a single failure, so one run reports every problem together.
    if (!faults.isEmpty()) QTest::qFail(qPrintable(faults.join(QStringLiteral("; "))), __FILE__, __LINE__);
}

QStringList Journey::takeErrors()
{
    // Returns the errors that came since the last call and moves the mark past them, so the
    // destructor no longer reports them.
    const QStringList shown = m.errors.mid(mErrorsTaken);
    mErrorsTaken = int(m.errors.size());
    return shown;
}

// Looks only at the window's own menu bar, via MenuActionsOf, and returns the first item with a
// matching objectName.
QAction *Journey::item(const char *name, QWidget *window)
{
    if (!window) window = &bg;
    for (QAction *a : MenuActionsOf(window))
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

QStringList Journey::reachProblems(QAction *action) const
{
    QStringList problems;
    if (!action->isEnabled()) problems << QStringLiteral("it is disabled");
    if (!action->isVisible()) problems << QStringLiteral("it is hidden");
    // The walk climbs the item's parents, so a disabled or hidden enclosing menu at any level
    // blocks an item that is itself enabled.
    for (const QObject *o = action->parent(); o; o = o->parent()) {
        if (const auto *menu = qobject_cast<const QMenu *>(o)) {
            if (!menu->menuAction()->isEnabled()) problems << QStringLiteral("its menu %1 is disabled").arg(menu->objectName());
            if (!menu->menuAction()->isVisible()) problems << QStringLiteral("its menu %1 is hidden").arg(menu->objectName());
        }
    }
    if (const QWidget *window = OwningWindow(action); window && !window->isVisible())
        problems << QStringLiteral("its window %1 is not shown").arg(window->objectName());
    return problems;
}

bool Journey::canPress(const char *name, QWidget *window)
{
    QAction *a = item(name, window);
    return a && reachProblems(a).isEmpty();
}

void Journey::pressItem(const char *name, QWidget *window, bool record)
{
    if (!window) window = &bg;
    QAction *a = item(name, window);
    if (!a) {
        QTest::qFail(qPrintable(QStringLiteral("%1 has no menu item %2").arg(window->objectName(), QLatin1String(name))), __FILE__, __LINE__);
        return;
    }
    if (const QStringList problems = reachProblems(a); !problems.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 「%2」 cannot be pressed: %3")
                                    .arg(MenuItemKey(a), a->text(), problems.join(QStringLiteral(", ")))),
                     __FILE__, __LINE__);
        return;
    }
    // The window's keys are taken before triggering, because the press may close the window.
    MenuCoverage::seen(MenuItemsOf(window));
    const QString key = MenuItemKey(a);
    const auto errorsBefore = m.errors.size();
    a->trigger();
    // An item counts as covered only when it is recorded and no new error box appeared while it
    // ran. trigger returns only after any dialogs opened inside it have been answered.
    if (record && m.errors.size() == errorsBefore) MenuCoverage::covered(key);
}

void Journey::press(const char *name, QWidget *window) { pressItem(name, window, true); }

// The item is still pressed and its window's keys still count as seen, but this item is never
// marked covered.
void Journey::pressRefused(const char *name, QWidget *window) { pressItem(name, window, false); }

void Journey::awaitModal(const char *className, std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act)
{
    // The waiter sits in mWaiters, so the destructor reports a dialog that never came.
    auto waiter = std::make_shared<Waiter>();
    waiter->className = QString::fromLatin1(className);
    mWaiters << waiter;
    // Parenting the timer to the watchdog deletes it with the Journey if it is still polling then.
    auto *poll = new QTimer(&mWatchdog);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    poll->setInterval(10);
    // The timer keeps firing inside a dialog's own event loop, which is how a handler reaches a
    // dialog opened by a blocking call.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, since, waiter, matches, act] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible() && matches(w)) {
            poll->stop();
            poll->deleteLater();
            // The waiter is marked done before act runs, because act may open further dialogs and
            // not return for a while.
            waiter->done = true;
            act(w);
            return;
        }
        // After 20 seconds the timer gives up. The waiter stays not done, which the destructor
        // reports.
        if (since->elapsed() > ModalWaitMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

// --- The estimate ---

frmSub1 *Journey::sheet() const { return bg.estimateSheet(); }

void Journey::retype(QLineEdit *box, const QString &text)
{
    // Selecting all and pressing Delete clears the box. The text is then typed key by key, so the
    // box handles it as typed input.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    TypeText(box, text);
}

QString Journey::breakdownRow(frmSub2 *breakdown, int row)
{
    QStringList cells;
    // Joins columns 1 to 6, trimmed, with '|', for example "a|b|||c|d" when two cells are empty.
    for (int c = 1; c <= 6; ++c) cells << breakdown->grid()->item(row, c)->text().trimmed();
    return cells.join(u'|');
}

void Journey::newEstimate(const Outline &o)
{
    // The handler is registered before the menu press, because the dialog opens and must be
    // answered while the press is still running.
    onModal<frmKouji>([this, o](frmKouji *dlg) {
        if (o.date.isValid()) {
            onModal<frmDate>([o](frmDate *picker) { emit picker->calendar()->clicked(o.date); });
            QTest::mouseClick(Child<QPushButton>(dlg, "CmdDAY"), Qt::LeftButton);
        }
        if (!o.prefecture.isEmpty()) {
            auto *prefecture = Child<QComboBox>(dlg, "Cmb_Ken");
            // findText gives -1 for a name that is not listed, and that leaves the box with no
            // current item.
            prefecture->setCurrentIndex(prefecture->findText(o.prefecture));
        }
        retype(Child<QLineEdit>(dlg, "Text4"), o.number);
        retype(Child<QLineEdit>(dlg, "Text1"), o.customer);
        auto *honorific = Child<QComboBox>(dlg, "Cmb_Keisho");
        honorific->setCurrentIndex(honorific->findData(o.honorific));
        retype(Child<QLineEdit>(dlg, "Text2"), o.subject);
        retype(Child<QLineEdit>(dlg, "Text3"), o.site);
        retype(Child<QLineEdit>(dlg, "Text5"), o.validity);
        snapshot(dlg, QStringLiteral("outline"));
        QTest::mouseClick(Child<QPushButton>(dlg, "Command1"), Qt::LeftButton);
    });
    press("MENU_F1");
    QVERIFY2(sheet(), "新規作成 opened no estimate sheet");
}

void Journey::setLine(int row, int kind, const QString &name, const QString &amount, TaxCategory tax)
{
    onModal<frmKojiName>([=](frmKojiName *dlg) {
        auto *option = Child<QRadioButton>(dlg, qPrintable(QStringLiteral("OptKoji_%1").arg(kind)));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
        retype(Child<QLineEdit>(dlg, "IN_te_1"), name);
        if (!amount.isEmpty()) retype(Child<QLineEdit>(dlg, "IN_te_4"), amount);
        // Line kind 3 sets no tax category, so it is the only kind whose dialog is not given one.
        if (kind != 3) {
            auto *category = Child<QComboBox>(dlg, "Cmb_Zei");
            category->setCurrentIndex(category->findData(qint16(tax)));
        }
        snapshot(dlg, QStringLiteral("item_settings_%1").arg(kind));
        QTest::mouseClick(Child<QPushButton>(dlg, "Com_Ok"), Qt::LeftButton);
    });
    QVERIFY(sheet());
    // Double-clicking column 2 of the row opens the dialog answered above. The line's name is then
    // checked in the stored table.
    DoubleClickCell(sheet()->grid(), row, 2);
    QCOMPARE(state().LineTable[size_t(row)].名称, name);
}

frmSub2 *Journey::openBreakdown(int row)
{
    // Returns null without a failure of its own when no estimate sheet is open.
    if (!sheet()) return nullptr;
    DoubleClickCell(sheet()->grid(), row, 1);
    frmSub2 *breakdown = bg.breakdownSheet();
    if (!breakdown) QTest::qFail(qPrintable(QStringLiteral("no breakdown sheet opened for line %1").arg(row)), __FILE__, __LINE__);
    return breakdown;
}

void Journey::pick(frmSub2 *breakdown, int row, const Pick &p)
{
    QVERIFY(breakdown);
    onModal<frmBunrui>([p](frmBunrui *picker) {
        // Positions are 1-based. A position with no item is skipped silently, and the later steps
        // then act on whatever list is showing.
        auto entry = [picker](int position) {
            QTreeWidgetItem *item = picker->list()->topLevelItem(position - 1);
            if (!item) return;
            // The item is scrolled into view first, so the click point lies inside the viewport.
            picker->list()->scrollToItem(item);
            const QPoint at = picker->list()->visualItemRect(item).center();
            QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(picker->list()->viewport(), Qt::LeftButton, {}, at);
        };
        entry(p.large);
        entry(p.middle);
        snapshot(picker, QStringLiteral("picker_small_classes"));
        entry(p.small);
        QLineEdit *quantity = Child<QLineEdit>(picker, "Suu_0");
        quantity->setFocus();
        QTest::keyClicks(quantity, p.quantity);
        snapshot(picker, QStringLiteral("picker_quantity"));
        QTest::mouseClick(Child<QPushButton>(picker, "Com_Sai_Ok"), Qt::LeftButton);
    });
    DoubleClickCell(breakdown->grid(), row, 1);
}

void Journey::endBreakdown(frmSub2 *breakdown)
{
    QVERIFY(breakdown);
    press("MENU_V1", breakdown);
    QTRY_VERIFY2(!bg.breakdownSheet(), "内訳編集終了 left the breakdown sheet open");
}

void Journey::makeSmallEstimate(const Outline &outline)
{
    newEstimate(outline);
    setLine(1, 1, QStringLiteral("給水設備工事"));
    setLine(2, 2, QStringLiteral("諸経費"), QStringLiteral("5000"));
    setLine(3, 3, QStringLiteral("※ 残土処分は別途"));
    frmSub2 *breakdown = openBreakdown(1);
    pick(breakdown, 1, {1, 1, 1, QStringLiteral("12.5")});
    pick(breakdown, 2, {1, 1, 2, QStringLiteral("4")});
    endBreakdown(breakdown);
}

void Journey::openFromList(const QString &find)
{
    onModal<frmSel>([find](frmSel *list) {
        findInList(list, find);
        snapshot(list, QStringLiteral("list"));
        QTest::mouseClick(Child<QPushButton>(list, "Com_Sel"), Qt::LeftButton);
    });
    // The list handler is registered before the press for the same reason as in newEstimate.
    press("MENU_F2");
}

// --- The master ---

frmSub3 *Journey::openMasterEditor()
{
    press("MENU_E3");
    frmSub3 *editor = bg.materialEditor();
    if (!editor || !editor->isVisible()) QTest::qFail("材料の編集 showed no editor", __FILE__, __LINE__);
    return editor;
}

void Journey::clickMasterItem(frmSub3 *editor, int large, int middle, int small)
{
    QVERIFY(editor);
    const int rows[3] = {large, middle, small};
    // Grid1 to Grid3 hold the three levels. Each row is 1-based, and the row must hold text before
    // it is clicked.
    for (int level = 0; level < 3; ++level) {
        auto *grid = editor->findChild<ClassGrid *>(QStringLiteral("Grid%1").arg(level + 1));
        QVERIFY(grid);
        QTableWidgetItem *item = grid->item(rows[level] - 1, 0);
        QVERIFY(item && !item->text().isEmpty());
        grid->scrollToItem(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
    }
    // The test fails unless Frame_Sho is visible after the third click.
    QVERIFY(Child<QWidget>(editor, "Frame_Sho")->isVisible());
}

void Journey::changeMasterPrice(int large, int middle, int small, const QString &price)
{
    frmSub3 *editor = openMasterEditor();
    clickMasterItem(editor, large, middle, small);
    retype(Child<QLineEdit>(editor, "IN_Sho_4"), price);
    QTest::mouseClick(Child<QPushButton>(editor, "Cmd_Sho_Toroku"), Qt::LeftButton);
    // The price is registered before SUB_2 is pressed, and the editor must then be gone.
    press("SUB_2", editor);
    QTRY_VERIFY(!bg.materialEditor());
}

void Journey::findInList(frmSel *list, const QString &find)
{
    if (!find.isEmpty()) retype(Child<QLineEdit>(list, "Txt_Find"), find);
    QTreeView *entries = list->list();
    // An empty list, for example when nothing matches the search, leaves nothing selected.
    if (entries->model()->rowCount() == 0) return;
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, entries->visualRect(entries->model()->index(0, 0)).center());
}

// --- The preview and its outputs ---

JourneyPreview *Journey::preview() const { return dynamic_cast<JourneyPreview *>(bg.preview()); }

JourneyPreview *Journey::openPreview()
{
    press("MENU_F4");
    JourneyPreview *p = preview();
    if (!p || !p->isVisible()) QTest::qFail("印刷プレビュー showed no preview", __FILE__, __LINE__);
    return p;
}

QString Journey::pdfText(const QString &pdf, int page)
{
    QStringList args;
    // A page above 0 limits the text to that page with -f and -l. Page 0 takes the whole document.
    // "-" sends the text to standard output.
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    return ToolOutput(QStringLiteral("pdftotext"), args);
}

int Journey::pdfPages(const QString &pdf)
{
    // Reads the "Pages:" line, so "Pages:  3" gives 3. A failed tool gives 0.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto match = pages.match(ToolOutput(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QStringList Journey::workbookRows(const QString &xlsx)
{
    // A missing LibreOffice only logs a warning and returns no rows, while a failed conversion
    // fails the test.
    if (Office::program().isEmpty()) {
        qWarning("LibreOffice (soffice) is not installed: the workbook %s is not read back", qPrintable(xlsx));
        return {};
    }
    const QString dir = out.filePath(QStringLiteral("csv-") + QFileInfo(xlsx).completeBaseName());
    QDir().mkpath(dir);
    // Comma, quote, UTF-8, from line 1, values as their formats show them, the first sheet.
    const QString failure =
        Office().convert({xlsx}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false"), dir);
    if (!failure.isEmpty()) {
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
        return {};
    }
    QStringList rows;
    // The CSV is named after the workbook: "report.xlsx" is read from csv-report/report.csv. Each
    // row's cells are joined with '|'.
    for (const QStringList &r : OfficeCsvSheet(QDir(dir).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".csv"))))
        rows << r.join(u'|');
    return rows;
}

QString Journey::fakeMailProgram(int exitCode)
{
    const QString args = mBin.filePath(QStringLiteral("xdg-email.args"));
    QFile script(mBin.filePath(QStringLiteral("xdg-email")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the mail program");
    // The script writes each argument it gets on its own line to the .args file, then exits with
    // the given code.
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                     .arg(args)
                     .arg(exitCode)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The original PATH is saved only once. Every call sets PATH to the bin folder plus that saved
    // value, so repeated calls do not stack entries.
    if (mPath.isEmpty()) mPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(mBin.path()) + ':' + mPath);
    return args;
}

void Journey::snapshot(QWidget *window, const QString &name)
{
    SnapshotIfAsked(window, QStringLiteral("journey_") + name);
    // Every snapshot also checks the layout, so a snapshot point fails the test when controls
    // overlap.
    if (const QStringList found = overlaps(window); !found.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("%1 draws controls over one another: %2").arg(name, found.join(QStringLiteral("; ")))),
                     __FILE__, __LINE__);
}

QStringList Journey::overlaps(QWidget *window)
{
    auto label = [](const QWidget *w) {
        QString text;
        if (const auto *l = qobject_cast<const QLabel *>(w)) text = l->text();
        else if (const auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
        return QStringLiteral("%1 %2「%3」").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(20));
    };
    auto shownChildren = [](const QWidget *parent) {
        QList<QWidget *> shown;
        for (QObject *o : parent->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && !w->isHidden()) shown << w;
        return shown;
    };
    // Where a control draws, in its parent: a label's text where its glyphs stand, a bare holder
    // of controls (a plain widget without a frame) where those controls draw, anything else its
    // whole place.
    std::function<QRegion(const QWidget *)> drawn = [&](const QWidget *w) -> QRegion {
        // For a label, the region is the box of its text within its margins, not its whole
        // rectangle.
        if (const auto *l = qobject_cast<const QLabel *>(w); l && l->pixmap().isNull() && !l->text().isEmpty()) {
            const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            const QFontMetrics fm = l->fontMetrics();
            QRect text = fm.boundingRect(inside, int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
            // A single line is narrowed to its glyphs, measured from the baseline. With top 0,
            // ascent 12 and glyph top -9, height 11, the region covers rows 3 to 13.
            if (!l->wordWrap() && !l->text().contains(u'\n')) {
                const QRect glyphs = fm.tightBoundingRect(l->text());
                const int baseline = text.top() + fm.ascent();
                text = QRect(text.left(), baseline + glyphs.top(), text.width(), glyphs.height());
            }
            return QRegion(text.intersected(inside).translated(l->pos()));
        }
        const auto *frame = qobject_cast<const QFrame *>(w);
        // A plain widget, or one of ours made of other controls (none paints on its own).
        const bool bare = (QLatin1String(w->metaObject()->className()) == QLatin1String("QWidget") ||
                           w->metaObject()->superClass() == &QWidget::staticMetaObject ||
                           (frame && frame->frameShape() == QFrame::NoFrame && !qobject_cast<const QAbstractScrollArea *>(w))) &&
                          !qobject_cast<const QLabel *>(w) && !w->autoFillBackground();
        const QList<QWidget *> inside = shownChildren(w);
        if (bare && !inside.isEmpty()) {
            QRegion all;
            for (const QWidget *c : inside) all += drawn(c);
            return all.translated(w->pos());
        }
        // Any other control takes its whole rectangle shrunk by one pixel on each side, so
        // neighbours that only share an edge do not count.
        return QRegion(w->geometry().adjusted(1, 1, -1, -1));
    };
    QStringList found;
    std::function<void(QWidget *)> look = [&](QWidget *parent) {
        const QList<QWidget *> shown = shownChildren(parent);
        // Nested containers are checked first. Then each pair of shown siblings is compared once,
        // a before b.
        for (QWidget *w : shown) look(w);
        // Qt's own parts of a scrolling view, and the sub-windows of an MDI area, lie over one
        // another by design.
        if (qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QAbstractScrollArea *>(parent->parentWidget())) return;
        for (int a = 0; a < shown.size(); ++a)
            for (int b = a + 1; b < shown.size(); ++b)
                if (drawn(shown[a]).intersects(drawn(shown[b]))) found << label(shown[a]) + QStringLiteral(" / ") + label(shown[b]);
    };
    look(window);
    return found;
}

void Journey::keepOutput(const QString &file, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    const QString kept = QDir(dir).filePath(QStringLiteral("journey_") + name);
    // The old copy is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(kept);
    QFile::copy(file, kept);
}
