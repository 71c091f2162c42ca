/*
 * The main window: an MDI area holding the open estimate's sheet, its one breakdown, the print
 * preview and the master editor, under a menu bar whose items are switched on and off by the
 * session's state. The session's signals drive setMenuRow and the opening and closing of the
 * estimate's windows, so the menu handlers mostly call the session and let those signals update
 * the window. The child windows are held in members that are tested before each use. The window
 * keeps one fixed size and ignores its close box; the program ends only through MENU_F6, which
 * emits quitRequested.
 */
#include "frm_bg.h"
#include "estimate/frm_zairyo.h"
#include "archive/frm_hakko.h"
#include "backup_commands.h"
#include "frm_about.h"
#include "frm_database.h"
#include "frm_tantou.h"
#include "customer/frm_torihikisaki.h"
#include "server_wait_window.h"
#include "menu_builder.h"
#include "view_settings.h"
#include "estimate/estimate_session.h"
#include "estimate/frm_kouji.h"
#include "estimate/frm_reprice.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "invoice/frm_seikyu.h"
#include "invoice/frm_seikyu_list.h"
#include "master/frm_sub3.h"
#include "print/frm_kagami.h"
#include "print/frm_shogen.h"
#include "print/frm_vyu.h"
#include "print/page_layout.h"
#include "shell/estimate_state.h"
#include "shell/messages.h"
#include "store/database.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

frmBG::frmBG(EstimateSession &session, QWidget *parent)
    : QMainWindow(parent), mSession(session), mMdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("frmBG"));
    setWindowTitle(QStringLiteral("CorvassaVer7.1.0"));
    // A call on the server that keeps every window waiting says so after a second and can be stopped.
    new ServerWaitWindow(session.store(), this);
    mMdi->setObjectName(QStringLiteral("MdiArea"));
    mMdi->setBackground(QColor(0x80, 0x80, 0x80));
    setCentralWidget(mMdi);

    QMenuBar *bar = menuBar();
    QMenu *f = buildFileMenu(bar);
    buildEditMenu(bar);
    buildViewMenu(bar);
    buildVersionMenu(bar);

    // Before any estimate is open, only 新規作成 and 開く are on among the items setMenuRow manages.
    setMenuRow(MenuRow::Idle);
    // The backups are archives of this PC's files; a server's are made with its own tools.
    if (mSession.store().engine() == Engine::PostgreSQL) {
        // Qt menus do not show action tooltips unless asked, and the tooltip here is what explains
        // why the two items are off.
        f->setToolTipsVisible(true);
        for (const char *n : {"MENU_F7", "MENU_F8"}) {
            action(n)->setEnabled(false);
            action(n)->setToolTip(ServerBackupText());
            action(n)->setStatusTip(ServerBackupText());
        }
    }
    // The menus and the estimate's windows follow the open estimate.
    connect(&mSession, &EstimateSession::opened, this, [this] {
        // A new estimate gets 保存 and not 上書保存; one loaded from the store gets the reverse.
        setMenuRow(mSession.state().IsNewEstimate == 1 ? MenuRow::NewAccepted : MenuRow::Opened);
        openEstimateSheet();
    });
    connect(&mSession, &EstimateSession::closed, this, [this] {
        setMenuRow(MenuRow::Idle);
        closeEstimateWindows();
    });
    connect(&mSession, &EstimateSession::saved, this, [this] { setMenuRow(MenuRow::Saved); });
    connect(&mSession, &EstimateSession::copiedAsNew, this, [this] { setMenuRow(MenuRow::NewAccepted); });
    connect(&mSession, &EstimateSession::undoStateChanged, this, &frmBG::showUndoState);
    // Called once here so the two items carry their text and state before the session first
    // signals.
    showUndoState();
    // Equal minimum and maximum sizes keep the window from being resized by hand; keepFixedSize
    // undoes maximizing and minimizing.
    setMinimumSize(MainWindowWidth, MainWindowHeight);
    setMaximumSize(MainWindowWidth, MainWindowHeight);
    resize(MainWindowWidth, MainWindowHeight);
}

QMenu *frmBG::buildFileMenu(QMenuBar *bar)
{
    // Returned so the constructor can turn on its tooltips when the backup items are disabled.
    QMenu *f = AddMenu(bar, "MENU_F", QStringLiteral("ファイル"));
    AddItem(f, "MENU_F1", QStringLiteral("新規作成"), this, &frmBG::MENU_F1);
    AddItem(f, "MENU_F2", QStringLiteral("開く"), this, &frmBG::MENU_F2);
    AddItem(f, "MENU_F21", QStringLiteral("複製して新規作成"), this, &frmBG::MENU_F21);
    AddItem(f, "MENU_cl", QStringLiteral("閉じる"), this, &frmBG::MENU_cl);
    AddSeparator(f, "MENU_L1");
    AddItem(f, "MENU_F3", QStringLiteral("保存"), this, &frmBG::MENU_F3);
    AddItem(f, "MENU_F33", QStringLiteral("上書保存"), this, &frmBG::MENU_F33);
    AddSeparator(f, "MENU_L2");
    AddItem(f, "MENU_F4", QStringLiteral("印刷プレビュー"), this, &frmBG::MENU_F4);
    AddSeparator(f, "MENU_L7");
    AddItem(f, "MENU_F5", QStringLiteral("請求書作成"), this, &frmBG::MENU_F5);
    AddItem(f, "MENU_F51", QStringLiteral("請求一覧"), this, &frmBG::MENU_F51);
    AddItem(f, "MENU_F52", QStringLiteral("発行書類"), this, &frmBG::MENU_F52);
    AddSeparator(f, "MENU_L3");
    AddItem(f, "MENU_F7", QStringLiteral("バックアップ作成"), this, [this] { CreateBackupCommand(mSession); });
    // The master editor shows the master being replaced: it goes before the files do.
    AddItem(f, "MENU_F8", QStringLiteral("バックアップから復元"), this,
            [this] { RestoreBackupCommand(mSession, [this] { if (mEditor) mEditor->close(); }); });
    AddSeparator(f, "MENU_L6");
    AddItem(f, "MENU_F6", QStringLiteral("終了"), this, &frmBG::MENU_F6);
    return f;
}

void frmBG::buildEditMenu(QMenuBar *bar)
{
    QMenu *e = AddMenu(bar, "MENU_E", QStringLiteral("編集"));
    // Undo and redo go straight to the session; their enabled state and wording are set only by
    // showUndoState.
    QAction *undo = AddItem(e, "MENU_E01", QStringLiteral("元に戻す"), &mSession, &EstimateSession::undo);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = AddItem(e, "MENU_E02", QStringLiteral("やり直し"), &mSession, &EstimateSession::redo);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    AddSeparator(e, "MENU_L40");
    AddItem(e, "MENU_E0", QStringLiteral("工事概要"), this, &frmBG::MENU_E0);
    AddItem(e, "MENU_E4", QStringLiteral("材料費等の内訳..."), this, [this] {
        frmZairyo dialog(mSession, this);
        dialog.exec();
    });
    AddSeparator(e, "MENU_L4");
    QMenu *e2 = AddMenu(e, "MENU_E2", QStringLiteral("諸設定"));
    AddItem(e2, "MENU_E21", QStringLiteral("会社名の設定"), this, &frmBG::MENU_E21);
    AddSeparator(e2, "MENU_L41");
    AddItem(e2, "MENU_E22", QStringLiteral("鑑の文字"), this, &frmBG::MENU_E22);
    AddSeparator(e2, "MENU_L42");
    AddItem(e2, "MENU_E23", QStringLiteral("データベースの設定"), this, &frmBG::MENU_E23);
    AddSeparator(e2, "MENU_L43");
    AddItem(e2, "MENU_E24", QStringLiteral("担当者名..."), this, &frmBG::MENU_E24);
    AddSeparator(e, "MENU_L5");
    AddItem(e, "MENU_E3", QStringLiteral("材料の編集"), this, &frmBG::MENU_E3);
    AddItem(e, "MENU_E5", QStringLiteral("取引先の編集"), this, &frmBG::MENU_E5);
}

// Costs and margins on screen, or hidden for a screen the customer can see; remembered.
void frmBG::buildViewMenu(QMenuBar *bar)
{
    QMenu *v = AddMenu(bar, "MENU_V", QStringLiteral("表示"));
    // The stored setting is applied before the connect below, so restoring it does not write it
    // back; from then on the check mark and the setting follow the session whichever way it
    // changes.
    QAction *margins = AddItem(v, "MENU_V1", QStringLiteral("原価と粗利を表示"), &mSession, &EstimateSession::setMarginsShown);
    margins->setCheckable(true);
    mSession.setMarginsShown(MarginsShownSetting());
    margins->setChecked(mSession.marginsShown());
    connect(&mSession, &EstimateSession::marginsShownChanged, this, [margins](bool shown) {
        margins->setChecked(shown);
        SetMarginsShownSetting(shown);
    });
}

void frmBG::buildVersionMenu(QMenuBar *bar)
{
    QMenu *h = AddMenu(bar, "MENU_H1", QStringLiteral("ﾊﾞｰｼﾞｮﾝ"));
    AddItem(h, "MENU_H2", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), this, &frmBG::MENU_H2);
}

// Finds the action by object name anywhere below this window; callers use the result directly, so
// each name passed must be one given to AddItem or AddSeparator above.
QAction *frmBG::action(const char *name) const { return findChild<QAction *>(QLatin1String(name)); }

// NewAccepted, Opened and Idle set every managed item; Saved touches only 保存 and 上書保存, leaving the
// rest as the earlier row set them, so a saved new estimate ends up like an opened one.
void frmBG::setMenuRow(MenuRow row)
{
    auto set = [this](const char *name, bool on) { action(name)->setEnabled(on); };
    switch (row) {
    case MenuRow::Idle:
        for (const char *n : {"MENU_F1", "MENU_F2"}) set(n, true);
        for (const char *n : {"MENU_cl", "MENU_F3", "MENU_F33", "MENU_F4", "MENU_E0", "MENU_F21", "MENU_E4"}) set(n, false);
        set("MENU_F5", false);
        break;
    case MenuRow::NewAccepted:
        for (const char *n : {"MENU_cl", "MENU_F3", "MENU_F4", "MENU_E0", "MENU_F21", "MENU_E4"}) set(n, true);
        set("MENU_F5", true);
        for (const char *n : {"MENU_F1", "MENU_F2", "MENU_F33"}) set(n, false);
        break;
    case MenuRow::Opened:
        for (const char *n : {"MENU_cl", "MENU_F33", "MENU_F4", "MENU_E0", "MENU_F21", "MENU_E4"}) set(n, true);
        set("MENU_F5", true);
        for (const char *n : {"MENU_F1", "MENU_F2", "MENU_F3"}) set(n, false);
        break;
    case MenuRow::Saved:
        set("MENU_F3", false);
        set("MENU_F33", true);
        break;
    }
}

void frmBG::showUndoState()
{
    // The items name the step they would undo or redo.
    auto show = [this](const char *name, const QString &verb, bool can, const QString &step) {
        QAction *a = action(name);
        a->setEnabled(can);
        // With an undo step named S the item reads "元に戻す: S"; when nothing can be undone, or the
        // step has no name, it reads just the verb.
        a->setText(can && !step.isEmpty() ? verb + QStringLiteral(": ") + step : verb);
    };
    show("MENU_E01", QStringLiteral("元に戻す"), mSession.canUndo(), mSession.undoText());
    show("MENU_E02", QStringLiteral("やり直し"), mSession.canRedo(), mSession.redoText());
}

frmSub1 *frmBG::estimateSheet() const { return mSheet; }
frmSub2 *frmBG::breakdownSheet() const { return mBreakdown; }
frmSub3 *frmBG::materialEditor() const { return mEditor; }
frmVyu *frmBG::preview() const { return mPreview; }

// Both the frame and the widget delete themselves on close; the destroyed connection closes the
// frame when the widget inside goes first, so no empty frame is left in the area. The frame is
// returned so a caller can filter its events.
QMdiSubWindow *frmBG::addChild(QWidget *window, bool maximized)
{
    QMdiSubWindow *sub = mMdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, sub, [sub] { sub->close(); });
    if (maximized) sub->showMaximized();
    else sub->show();
    sub->raise();
    mMdi->setActiveSubWindow(sub);
    return sub;
}

void frmBG::bringToFront(QWidget *child)
{
    // Only widgets placed by addChild sit in a QMdiSubWindow; any other widget is left as it is.
    auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    if (!sub) return;
    sub->show();
    sub->raise();
    mMdi->setActiveSubWindow(sub);
}

void frmBG::openEstimateSheet()
{
    mSheet = new frmSub1(mSession);
    connect(mSheet, &frmSub1::breakdownRequested, this, &frmBG::openBreakdown);
    // The filter goes on the frame, not the sheet, because the frame's close box sends its Close
    // event to the frame.
    addChild(mSheet)->installEventFilter(this);
}

bool frmBG::eventFilter(QObject *watched, QEvent *event)
{
    // The sheet's close box is 閉じる: the estimate goes with its window, after the same question.
    if (mSheet && watched == mSheet->parentWidget() && event->type() == QEvent::Close && !mClosingSheet) {
        // The close is refused and MENU_cl runs from the event loop, outside this event; when the
        // session does close, closeEstimateWindows sets mClosingSheet so that second close passes
        // through.
        event->ignore();
        QTimer::singleShot(0, this, &frmBG::MENU_cl);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmBG::openBreakdown(int row)
{
    // One breakdown at a time: while one is open it only comes to the front. A sheet whose
    // breakdown has ended is on its way out even while it still exists.
    if (mSession.hasOpenBreakdown()) {
        // The session, not mBreakdown, decides whether a breakdown is open; mBreakdown only says
        // whether its window still exists to raise.
        if (mBreakdown) bringToFront(mBreakdown);
        return;
    }
    mSession.beginBreakdown(row);
    mBreakdown = new frmSub2(mSession);
    connect(mBreakdown, &frmSub2::materialEditorRequested, this, &frmBG::MENU_E3);
    addChild(mBreakdown);
}

// The breakdown and the preview go before the sheet; mClosingSheet is raised only around the
// sheet's own close so the event filter lets it through.
void frmBG::closeEstimateWindows()
{
    // Windows that belong to the open estimate go with it; the master editor stays.
    if (mBreakdown) mBreakdown->close();
    if (mPreview) mPreview->close();
    if (mSheet) {
        mClosingSheet = true;
        QWidget *sub = mSheet->parentWidget();
        mSheet->close();
        if (sub) sub->close();
        mClosingSheet = false;
    }
    // Cleared even when the sheet was already gone, so a later estimate's sheet starts from
    // nothing.
    mSheet = nullptr;
}

// Run when the preview closes: brings back the sheet that MENU_F4 hid.
void frmBG::showEstimateSheetAgain()
{
    if (mSheet) {
        auto *sub = qobject_cast<QMdiSubWindow *>(mSheet->parentWidget());
        if (!sub) return;
        sub->showMaximized();
        mMdi->setActiveSubWindow(sub);
    }
}

void frmBG::MENU_F1()
{
    mSession.prepareNew();
    // The estimate is started only when the outline dialog returns a header; an empty result
    // leaves nothing begun after prepareNew.
    if (const std::optional<EstimateHeader> header = ShowWorkOutline(mSession, this)) mSession.startNew(*header);
}

void frmBG::MENU_F2()
{
    // Read inside the block so the list dialog is destroyed before the estimate is opened or an
    // invoice is made.
    qint32 chosen = -1;
    bool copy = false, reprice = false, invoice = false;
    {
        frmSel list(mSession, this);
        if (list.exec() != QDialog::Accepted) return;
        chosen = list.chosenId();
        copy = list.copyChosen();
        reprice = list.repriceChosen();
        invoice = list.invoiceChosen();
    }
    // An invoice is made from the chosen stored estimate without opening it.
    if (invoice) {
        CreateInvoiceOfEstimate(mSession.store(), mSession.messenger(), chosen, this);
        return;
    }
    // Copying runs only when opening succeeded.
    if (mSession.open(chosen) && copy) copyOpenEstimate(reprice);
}

void frmBG::MENU_F21()
{
    const bool reprice =
        mSession.messenger().questionBox(QStringLiteral("複製した見積の内訳の単価を、現在の単価マスタに合わせますか？"))
        == Messenger::Yes;
    copyOpenEstimate(reprice);
}

void frmBG::copyOpenEstimate(bool reprice)
{
    if (!mSession.copyAsNew()) return;
    RepricePlan plan;
    // The repricing dialog appears only when the session found a plan, and the plan is applied
    // only on acceptance.
    if (reprice && mSession.planRepricing(plan)) {
        frmReprice dialog(plan, mSession.state().LineTable, this);
        if (dialog.exec() == QDialog::Accepted) mSession.applyRepricing(plan);
    }
    // A copy has no number of its own yet: the outline opens on it so that one is given before
    // it is saved (ｷｬﾝｾﾙ leaves it without, as before).
    MENU_E0();
}

void frmBG::MENU_cl() { mSession.close(); }

void frmBG::MENU_F3() { mSession.save(); }

void frmBG::MENU_F33() { mSession.overwrite(); }

void frmBG::MENU_F4()
{
    // An open breakdown must be stored first; if that fails, no preview is shown.
    if (mSession.hasOpenBreakdown() && !mSession.storeBreakdown()) return;
    showNormal();
    resize(MainWindowWidth, MainWindowHeight);
    // Hidden, not closed, so the estimate stays open and showEstimateSheetAgain can bring the
    // sheet back.
    if (mSheet && mSheet->parentWidget()) mSheet->parentWidget()->hide();
    // The preview is made once per open estimate and afterwards only hidden and shown again, so
    // the printer chosen in it stays chosen.
    if (mPreview) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(mPreview->parentWidget())) {
            sub->showMaximized();
            mMdi->setActiveSubWindow(sub);
        }
        return;
    }
    mPreview = makePreview();
    // Not on destroyed: that also fires while this window itself is being torn down.
    connect(mPreview, &frmVyu::closed, this, &frmBG::showEstimateSheetAgain);
    addChild(mPreview, true);
}

frmVyu *frmBG::makePreview() { return new frmVyu(mSession); }

void frmBG::MENU_F5()
{
    if (!mSession.isOpen()) return;
    // An invoice copies the estimate as stored: what is on the screen is saved first.
    if (mSession.state().DataChanged || mSession.state().CurMSTID <= 0) {
        if (mSession.messenger().questionBox(QStringLiteral("見積に保存していない変更があります。請求書は保存した見積から作ります。\n"
                                                            "保存してから請求書を作成しますか？")) != Messenger::Yes)
            return;
        // If overwriting fails, no invoice is made from an older stored copy.
        if (!mSession.overwrite()) return;
    }
    CreateInvoiceOfEstimate(mSession.store(), mSession.messenger(), mSession.state().CurMSTID, this);
}

void frmBG::MENU_F51()
{
    frmSeikyuList list(mSession.store(), mSession.messenger(), this);
    list.exec();
}

void frmBG::MENU_F52()
{
    frmHakko archive(mSession.store(), mSession.messenger(), this);
    archive.exec();
}

void frmBG::MENU_F6()
{
    // When the session refuses to quit, nothing else happens; otherwise the generation is written
    // before the quit is requested, and its failure is reported without stopping the quit.
    if (!mSession.mayQuit()) return;
    WriteGenerationAtExit(mSession);
    emit quitRequested();
}

void frmBG::MENU_E0()
{
    // The outline edit is bracketed by the session, and endOutlineEdit receives whatever the
    // dialog returns, including an empty result.
    mSession.beginOutlineEdit();
    mSession.endOutlineEdit(ShowWorkOutline(mSession, this));
}

void frmBG::MENU_E21()
{
    {
        // The block destroys the dialog before the session is told the print settings changed.
        frmShogen dlg(mSession, this);
        dlg.exec();
    }
    mSession.printSettingsEdited();
}

void frmBG::MENU_E22()
{
    {
        // Same order as MENU_E21: the dialog is gone before the session hears that the cover texts
        // changed.
        FrmKagami dlg(mSession, this);
        dlg.exec();
    }
    mSession.coverTextsEdited();
}

void frmBG::MENU_E23()
{
    frmDatabase dlg(mSession.store(), mSession.messenger(), this);
    dlg.exec();
}

void frmBG::MENU_E5()
{
    // The dialog is made and shown inside Attempt, so a failure while building or running it goes
    // through the messenger like the backup commands' failures.
    Attempt(mSession.messenger(), [this] {
        frmTorihikisaki customers(mSession.store(), mSession.messenger(), this);
        customers.exec();
    });
}

void frmBG::MENU_E24()
{
    frmTantou dlg(mSession.messenger(), this);
    dlg.exec();
}

void frmBG::MENU_E3()
{
    // One master editor at a time; a second request, from the menu or from a breakdown, only
    // raises it.
    if (mEditor) {
        bringToFront(mEditor);
        return;
    }
    mEditor = new frmSub3(mSession);
    addChild(mEditor);
}

void frmBG::MENU_H2()
{
    frmAbout dlg(this);
    dlg.exec();
}

void frmBG::closeEvent(QCloseEvent *event)
{
    // The program ends only through 終了.
    event->ignore();
}

void frmBG::keepFixedSize()
{
    // setWindowState and resize raise the very events that schedule this, so the flag stops it
    // from running again inside itself.
    if (mFixing) return;
    mFixing = true;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(Qt::WindowNoState);
    resize(MainWindowWidth, MainWindowHeight);
    mFixing = false;
}

void frmBG::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Deferred to the event loop so the state change is undone after Qt has finished handling it.
    if (event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, &frmBG::keepFixedSize);
}

void frmBG::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Any size other than the fixed one is put back the same deferred way.
    if (size() != QSize(MainWindowWidth, MainWindowHeight))
        QTimer::singleShot(0, this, &frmBG::keepFixedSize);
}
