#include "frm_bg.h"
#include "frm_about.h"
#include "menu_builder.h"
#include "estimate/frm_kouji.h"
#include "estimate/frm_sel.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/frm_sub3.h"
#include "print/frm_kagami.h"
#include "print/frm_shogen.h"
#include "print/frm_vyu.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/store_error.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

frmBG::frmBG(Store &store, AppState &state, Messenger &messenger, QWidget *parent)
    : QMainWindow(parent), mStore(store), mState(state), mMessenger(messenger), mMdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("frmBG"));
    setWindowTitle(QStringLiteral("CorvassaVer7.1.0"));
    mMdi->setObjectName(QStringLiteral("MdiArea"));
    mMdi->setBackground(QColor(0x80, 0x80, 0x80));
    setCentralWidget(mMdi);

    QMenuBar *bar = menuBar();
    QMenu *f = AddMenu(bar, "MENU_F", QStringLiteral("ファイル"));
    AddItem(f, "MENU_F1", QStringLiteral("新規作成"), this, &frmBG::MENU_F1);
    AddItem(f, "MENU_F2", QStringLiteral("開く"), this, &frmBG::MENU_F2);
    AddItem(f, "MENU_cl", QStringLiteral("閉じる"), this, &frmBG::MENU_cl);
    AddSeparator(f, "MENU_L1");
    AddItem(f, "MENU_F3", QStringLiteral("保存"), this, &frmBG::MENU_F3);
    AddItem(f, "MENU_F33", QStringLiteral("上書保存"), this, &frmBG::MENU_F33);
    AddSeparator(f, "MENU_L2");
    AddItem(f, "MENU_F4", QStringLiteral("印刷プレビュー"), this, &frmBG::MENU_F4);
    AddSeparator(f, "MENU_L3");
    AddItem(f, "MENU_F6", QStringLiteral("終了"), this, &frmBG::MENU_F6);

    QMenu *e = AddMenu(bar, "MENU_E", QStringLiteral("編集"));
    AddItem(e, "MENU_E0", QStringLiteral("工事概要"), this, &frmBG::MENU_E0);
    AddSeparator(e, "MENU_L4");
    QMenu *e2 = AddMenu(e, "MENU_E2", QStringLiteral("諸設定"));
    AddItem(e2, "MENU_E21", QStringLiteral("会社名の設定"), this, &frmBG::MENU_E21);
    AddSeparator(e2, "MENU_L41");
    AddItem(e2, "MENU_E22", QStringLiteral("鑑の文字"), this, &frmBG::MENU_E22);
    AddSeparator(e, "MENU_L5");
    AddItem(e, "MENU_E3", QStringLiteral("材料の編集"), this, &frmBG::MENU_E3);

    QMenu *h = AddMenu(bar, "MENU_H1", QStringLiteral("ﾊﾞｰｼﾞｮﾝ"));
    AddItem(h, "MENU_H2", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), this, &frmBG::MENU_H2);

    setMenuRow(MenuRow::Idle);
    setMinimumSize(MainWindowWidth, MainWindowHeight);
    setMaximumSize(MainWindowWidth, MainWindowHeight);
    resize(MainWindowWidth, MainWindowHeight);
}

QAction *frmBG::action(const char *name) const { return findChild<QAction *>(QLatin1String(name)); }

void frmBG::setMenuRow(MenuRow row)
{
    auto set = [this](const char *name, bool on) { action(name)->setEnabled(on); };
    switch (row) {
    case MenuRow::Idle:
        for (const char *n : {"MENU_F1", "MENU_F2"}) set(n, true);
        for (const char *n : {"MENU_cl", "MENU_F3", "MENU_F33", "MENU_F4", "MENU_E0"}) set(n, false);
        break;
    case MenuRow::NewAccepted:
        for (const char *n : {"MENU_cl", "MENU_F3", "MENU_F4", "MENU_E0"}) set(n, true);
        for (const char *n : {"MENU_F1", "MENU_F2", "MENU_F33"}) set(n, false);
        break;
    case MenuRow::Opened:
        for (const char *n : {"MENU_cl", "MENU_F33", "MENU_F4", "MENU_E0"}) set(n, true);
        for (const char *n : {"MENU_F1", "MENU_F2", "MENU_F3"}) set(n, false);
        break;
    case MenuRow::Saved:
        set("MENU_F3", false);
        set("MENU_F33", true);
        break;
    }
}

bool frmBG::runStore(const std::function<void()> &operation)
{
    try {
        operation();
        return true;
    } catch (const StoreError &e) {
        mMessenger.failure(e.operation(), e.detail());
    } catch (const CurrencyOverflow &e) {
        mMessenger.failure(QStringLiteral("金額の計算"), QString::fromUtf8(e.what()));
    }
    return false;
}

frmSub1 *frmBG::estimateSheet() const
{
    return mSheetWindow ? qobject_cast<frmSub1 *>(mSheetWindow->widget()) : nullptr;
}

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

void frmBG::openEstimateSheet()
{
    auto *sheet = new frmSub1(mStore, mState, mMessenger);
    mSheetWindow = addChild(sheet);
    mSheetWindow->installEventFilter(this);
}

bool frmBG::eventFilter(QObject *watched, QEvent *event)
{
    // The sheet's close box is 閉じる: the estimate goes with its window, after the same question.
    if (watched == mSheetWindow && event->type() == QEvent::Close && !mClosingSheet) {
        event->ignore();
        QTimer::singleShot(0, this, &frmBG::MENU_cl);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmBG::closeEstimateSheet()
{
    // Windows that belong to the open estimate go with it; the master editor stays.
    for (QMdiSubWindow *sub : mMdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        if (name == QLatin1String("frmSub2") || name == QLatin1String("frmVyu")) sub->widget()->close();
    }
    if (mSheetWindow) {
        mClosingSheet = true;
        mSheetWindow->widget()->close();
        mSheetWindow->close();
        mClosingSheet = false;
    }
    mSheetWindow = nullptr;
}

// The rows of an open breakdown are part of the estimate the user sees: they reach the work
// table and their line before the estimate is stored or previewed.
bool frmBG::storeOpenBreakdown()
{
    frmSub1 *sheet = estimateSheet();
    auto *open = sheet ? qobject_cast<frmSub2 *>(sheet->openBreakdownSheet()) : nullptr;
    return !open || open->finishBreakdown();
}

void frmBG::showEstimateSheetAgain()
{
    if (mSheetWindow) {
        mSheetWindow->showMaximized();
        mMdi->setActiveSubWindow(mSheetWindow);
    }
}

void frmBG::MENU_F1()
{
    for (EstimateLine &l : mState.LineTable) l = EstimateLine();
    SetTodayDate(mState);
    EstimateHeader &h = mState.HeaderRecord;
    h.現場名称.clear();
    h.件名.clear();
    h.設置者名.clear();
    h.見積番号.clear();
    h.期限.clear();
    h.F_Size = 11;
    ShowWorkOutline(mState, this, nullptr);
    if (mState.OutlineAccepted != 1) return;
    if (!runStore([&] { ClearInputTemp(mStore); })) return;
    setMenuRow(MenuRow::NewAccepted);
    mState.DataChanged = 0;
    mState.IsNewEstimate = 1;
    openEstimateSheet();
}

void frmBG::MENU_F2()
{
    mState.EstimateChosen = 0;
    {
        frmSel list(mStore, mState, mMessenger, this);
        list.exec();
    }
    if (mState.EstimateChosen != 1) return;
    const bool ok = runStore([&] {
        ReplaceInputTempWithStored(mStore, mState);
        for (EstimateLine &l : mState.LineTable) l = EstimateLine();
        EstimateHeader &h = mState.HeaderRecord;
        h = EstimateHeader();
        ReadEstimateHeader(mStore, mState);
        ReadEstimateLines(mStore, mState);
    });
    if (!ok) return;
    setMenuRow(MenuRow::Opened);
    mState.DataChanged = 0;
    mState.IsOpenedEstimate = 1;
    openEstimateSheet();
}

void frmBG::MENU_cl()
{
    // An open breakdown is ended first, so its rows reach the estimate before the question; one
    // that cannot store them stays open with its estimate.
    for (QMdiSubWindow *sub : mMdi->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmSub2") && !sub->widget()->close()) return;
    if (mState.DataChanged == 1 && mMessenger.AskQuestion(1) != Messenger::Yes) return;
    setMenuRow(MenuRow::Idle);
    mState.IsNewEstimate = 0;
    mState.IsOpenedEstimate = 0;
    mState.DataChanged = 0;
    closeEstimateSheet();
}

void frmBG::MENU_F3()
{
    if (!storeOpenBreakdown()) return;
    if (!runStore([&] { SaveNewEstimate(mStore, mState); })) return;
    setMenuRow(MenuRow::Saved);
    mState.DataChanged = 0;
}

void frmBG::MENU_F33()
{
    if (!storeOpenBreakdown()) return;
    if (!runStore([&] { OverwriteEstimate(mStore, mState); })) return;
    mState.DataChanged = 0;
}

void frmBG::MENU_F4()
{
    if (!storeOpenBreakdown()) return;
    mState.OutputMode = 2;
    showNormal();
    resize(MainWindowWidth, MainWindowHeight);
    if (mSheetWindow) mSheetWindow->hide();
    // The preview is made once per open estimate and afterwards only hidden and shown again, so
    // the printer chosen in it stays chosen.
    if (QMdiSubWindow *sub = previewWindow()) {
        sub->showMaximized();
        mMdi->setActiveSubWindow(sub);
        return;
    }
    auto *preview = new frmVyu(mStore, mState, mMessenger);
    // Not on destroyed: that also fires while this window itself is being torn down.
    connect(preview, &frmVyu::closed, this, &frmBG::showEstimateSheetAgain);
    addChild(preview, true);
}

void frmBG::MENU_F6()
{
    if (mState.DataChanged == 1 && mMessenger.AskQuestion(2) != Messenger::Yes) return;
    emit quitRequested();
}

void frmBG::MENU_E0()
{
    mState.HeaderBackup = mState.HeaderRecord;
    ShowWorkOutline(mState, this, estimateSheet());
    if (mState.OutlineAccepted != 0) mState.DataChanged = 1;
    else mState.HeaderRecord = mState.HeaderBackup;
    redrawPreview();
}

QMdiSubWindow *frmBG::previewWindow() const
{
    for (QMdiSubWindow *sub : mMdi->subWindowList())
        if (qobject_cast<frmVyu *>(sub->widget())) return sub;
    return nullptr;
}

void frmBG::redrawPreview()
{
    if (QMdiSubWindow *sub = previewWindow()) static_cast<frmVyu *>(sub->widget())->Redraw();
}

void frmBG::MENU_E21()
{
    {
        frmShogen dlg(mStore, mState, mMessenger, this);
        dlg.exec();
    }
    if ((mState.IsNewEstimate == 1 || mState.IsOpenedEstimate == 1) && estimateSheet()) {
        estimateSheet()->ShowCompanyTexts();
        estimateSheet()->ComputeTotals();
    }
    redrawPreview();
}

void frmBG::MENU_E22()
{
    {
        FrmKagami dlg(mStore, mState, mMessenger, this);
        dlg.exec();
    }
    if ((mState.IsNewEstimate == 1 || mState.IsOpenedEstimate == 1) && estimateSheet())
        estimateSheet()->ShowCoverTexts();
    redrawPreview();
}

void frmBG::MENU_E3()
{
    for (QMdiSubWindow *sub : mMdi->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmSub3")) {
            mMdi->setActiveSubWindow(sub);
            return;
        }
    }
    addChild(new frmSub3(mStore, mState, mMessenger));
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
    if (event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, &frmBG::keepFixedSize);
}

void frmBG::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (size() != QSize(MainWindowWidth, MainWindowHeight))
        QTimer::singleShot(0, this, &frmBG::keepFixedSize);
}
