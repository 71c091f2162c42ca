/*
 * Print preview window that shows one page at a time in a PreviewPicture: page 0 is the estimate
 * page, 1 to 23 the breakdown page of that line, and CostStatementPage onward the cost statement
 * and its detail pages. The menus are built once, and rebuildLineEntries shows or hides their page
 * entries to match the estimate each time the window is activated or redrawn. Activation is
 * tracked in mActive through showEvent, hideEvent and the MDI area's activation signal, so that
 * Form_Activate runs once per activation and starts again at the estimate page. Every output
 * (print, PDF, workbook, mail) first asks confirmBelowCost, and the printed, PDF and workbook
 * outputs are recorded in the store through a recorder closure.
 */
#include "frm_vyu.h"
#include "archive/issued_archive.h"
#include "archive/issued_mail.h"
#include "archive/issued_unrecorded.h"
#include <QActionGroup>
#include "estimate/estimate_session.h"
#include "preview_widgets.h"
#include "printer_sink.h"
#include "print_queue.h"
#include "print/page_layout.h"
#include "export/estimate_workbook.h"
#include "export/internal_workbook.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/file_names.h"
#include "shell/messages.h"
#include "shell/menu_builder.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QUrl>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPushButton>
#include <QCloseEvent>
#include <QShowEvent>

namespace {
// Design places of a 96-dpi screen, in pixels (twips / 15).
constexpr int PictureLeft = 3;
constexpr int PictureTop = 2;
// Fixed rectangles (x, y, width, height) for the two buttons that move the picture between its
// upper and lower positions.
const QRect UpButton(752, 12, 33, 113);
const QRect DownButton(752, 280, 33, 109);
}

frmVyu::frmVyu(EstimateSession &session, QWidget *parent)
    : QMainWindow(parent), mSession(session), mStore(session.store()), mState(session.state()), mSettings(session.settings()),
      mMessenger(session.messenger())
{
    setObjectName(QStringLiteral("frmVyu"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));

    // Japanese users print on A4 portrait; the printer set-up can change it, and printing checks.
    mPrinter.setPageSize(QPageSize(QPageSize::A4));
    mPrinter.setPageOrientation(QPageLayout::Portrait);
    mPrinter.setResolution(PaperResolution);

    mPage = new QWidget(this);
    mPage->setObjectName(QStringLiteral("PreviewArea"));
    setCentralWidget(mPage);

    mPicture = new PreviewPicture(mPage);
    mPicture->setObjectName(QStringLiteral("Picture1"));
    mPicture->setAccessibleName(QStringLiteral("印刷プレビュー"));
    // Command1 brings the picture back to this upper position, and Command2 moves it up until its
    // lower edge shows.
    mPicture->move(PictureLeft, PictureTop);

    const QFont buttonFont(QStringLiteral("ＭＳ 明朝"), 9);
    mUp = new StackedTextButton(QStringLiteral("▲上部を表示"), mPage);
    mUp->setObjectName(QStringLiteral("Command1"));
    mUp->setGeometry(UpButton);
    mUp->setFont(buttonFont);
    connect(mUp, &QPushButton::clicked, this, &frmVyu::Command1);
    mDown = new StackedTextButton(QStringLiteral("下部を表示▼"), mPage);
    mDown->setObjectName(QStringLiteral("Command2"));
    mDown->setGeometry(DownButton);
    mDown->setFont(buttonFont);
    connect(mDown, &QPushButton::clicked, this, &frmVyu::Command2);

    buildMenus();
    // What the page shows was changed elsewhere: the header, a line (and with it the totals), the
    // particulars or the cover texts.
    connect(&mSession, &EstimateSession::headerChanged, this, &frmVyu::Redraw);
    connect(&mSession, &EstimateSession::totalsChanged, this, &frmVyu::Redraw);
    connect(&mSession, &EstimateSession::printSettingsChanged, this, &frmVyu::Redraw);
    connect(&mSession, &EstimateSession::coverTextsChanged, this, &frmVyu::Redraw);
    connect(&mSession, &EstimateSession::workKindCostChanged, this, &frmVyu::Redraw);
}

// The connection made in showEvent to the MDI area's activation signal is dropped here; when the
// window never sat in an MDI area, the connection is empty and nothing is disconnected.
frmVyu::~frmVyu() { disconnect(mActivation); }

void frmVyu::buildMenus()
{
    QMenu *p1 = AddMenu(menuBar(), "P_1", QStringLiteral("印刷"));
    QMenu *p2 = AddMenu(p1, "P_2", QStringLiteral("印刷"));
    AddItem(p2, "P_21", QStringLiteral("全　　頁"), this, &frmVyu::P_21);
    AddSeparator(p2, "L3");
    AddItem(p2, "P_22", QStringLiteral("表示中頁"), this, &frmVyu::P_22);
    // How far 全頁 and PDF出力 go: the statement of costs is handed over only when asked for.
    QMenu *scope = AddMenu(p1, "P_7", QStringLiteral("印刷の範囲"));
    // A QActionGroup is exclusive by default, so ticking one scope unticks the others; each action
    // only stores its scope in mScope, which P_21 and P_3 read.
    auto *scopes = new QActionGroup(scope);
    const std::pair<const char *, PrintScope> choices[] = {{"P_71", PrintScope::Estimate},
                                                           {"P_72", PrintScope::Breakdowns},
                                                           {"P_73", PrintScope::CostStatement}};
    const QString captions[] = {QStringLiteral("見積書のみ"), QStringLiteral("内訳書まで"), QStringLiteral("材料費等内訳書まで")};
    for (int i = 0; i < 3; ++i) {
        const PrintScope chosen = choices[i].second;
        QAction *a = AddItem(scope, choices[i].first, captions[i], this, [this, chosen] { mScope = chosen; });
        a->setCheckable(true);
        // The tick starts on whatever mScope holds when the menus are built.
        a->setChecked(chosen == mScope);
        scopes->addAction(a);
    }
    AddItem(p1, "P_3", QStringLiteral("PDF出力"), this, &frmVyu::P_3);
    AddItem(p1, "P_5", QStringLiteral("Excel出力"), this, &frmVyu::P_5);
    // The contractor's own copy with each row's cost and margin: never for the customer.
    AddItem(p1, "P_8", QStringLiteral("Excel出力（社内用・原価付き）"), this,
            [this] { AskAndExportInternalWorkbook(mState, mMessenger); });
    AddItem(p1, "P_6", QStringLiteral("メールで送る"), this, &frmVyu::P_6);
    AddSeparator(p1, "L2");
    AddItem(p1, "P_4", QStringLiteral("プリンタ設定"), this, &frmVyu::P_4);
    AddSeparator(p1, "L1");
    AddItem(p1, "Byu_2", QStringLiteral("閉じる"), this, &frmVyu::Byu_2);

    QMenu *view = AddMenu(menuBar(), "Byu_1", QStringLiteral("表示"));
    AddItem(view, "Vyu_1", QStringLiteral("見積書"), this, &frmVyu::Vyu_1);
    AddItem(view, "Vyu_2", QStringLiteral("材料費等内訳書"), this, [this] { showPage(CostStatementPage); });
    // The statement's detail takes as many pages as its composed rows fill: one entry each.
    for (int k = 1; k < int(mDetails.size()); ++k) {
        QAction *a = AddItem(view, QStringLiteral("Meisai_%1").arg(k).toLatin1().constData(),
                             QStringLiteral("材料費等内訳書 明細 %1").arg(k), this, [this, k] { showPage(qint16(CostStatementPage + k)); });
        a->setVisible(false);
        mDetails[size_t(k)] = a;
    }
    mSeparator = AddSeparator(view, "Utiwake_0");
    mSeparator->setVisible(false);
    // One hidden entry for each of the 23 lines, indexed from 1, and each opens that line's
    // breakdown page through Utiwake.
    for (int n = 1; n <= 23; ++n) {
        QAction *a = AddItem(view, QStringLiteral("Utiwake_%1").arg(n).toLatin1().constData(), QString::number(n), this,
                             [this, n] { Utiwake(n); });
        a->setVisible(false);
        mLines[n] = a;
    }
}

void frmVyu::rebuildLineEntries()
{
    // Every line that is a work kind now gets its entry under its present name; others hide.
    bool any = false;
    for (int n = 1; n <= 23; ++n) {
        const EstimateLine &line = mState.LineTable[n];
        const bool workKind = line.種別 == 1;
        any = any || workKind;
        if (workKind) {
            QString caption = line.名称.isEmpty() ? QString::number(n) : line.名称;
            // A lone & in a menu text marks a shortcut letter, so each one is doubled to show
            // literally; the replace acts on the caption copy, not on the line's name.
            mLines[n]->setText(caption.replace(u'&', QStringLiteral("&&")));
        }
        mLines[n]->setVisible(workKind);
    }
    mSeparator->setVisible(any);
    // The statement's first page is CostStatementPage itself, so a count of 3 shows detail entries
    // 1 and 2, and a count of 1 shows none.
    const int details = CostStatementPageCount(mState) - 1;
    for (int k = 1; k < int(mDetails.size()); ++k) mDetails[size_t(k)]->setVisible(k <= details);
}

// Each activation starts again at the estimate page with fresh entries; unlike showPage, it leaves
// the picture at the position where it stands.
void frmVyu::Form_Activate()
{
    rebuildLineEntries();
    mPageShown = 0;
    mPicture->drawPage([this](DrawTarget &t) { return PreviewEstimatePage(mStore, mState, mSettings, t, mMessenger); });
}

void frmVyu::Redraw()
{
    // A hidden window is not redrawn; Form_Activate rebuilds and draws when it is activated again.
    if (!isVisible()) return;
    rebuildLineEntries();
    // A breakdown page whose line is no longer a work kind (undone, say) gives way to the estimate page.
    const bool gone = mPageShown >= 1 && mPageShown <= 23 && mState.LineTable[size_t(mPageShown)].種別 != 1;
    // So does a detail page of the statement that the rows no longer fill, to the statement.
    const bool detailGone = mPageShown > CostStatementPage && mPageShown - CostStatementPage >= CostStatementPageCount(mState);
    // For example, with mPageShown = CostStatementPage + 2 and a page count that has dropped to 2,
    // 2 >= 2 holds, so the statement's first page is shown.
    showPage(gone ? 0 : detailGone ? CostStatementPage : mPageShown);
}

void frmVyu::showPage(qint16 page)
{
    // Set before drawing, because P_22 prints whichever page mPageShown names.
    mPageShown = page;
    mPicture->drawPage([this, page](DrawTarget &t) {
        // The statement is tested first because its page numbers lie above the breakdown range;
        // otherwise 0 is the estimate page and any other number is a breakdown page.
        if (IsCostStatementPage(page)) return PreviewCostStatementPage(mStore, mState, mSettings, t, mMessenger, page);
        return page == 0 ? PreviewEstimatePage(mStore, mState, mSettings, t, mMessenger)
                         : PreviewBreakdownPage(mStore, mState, mSettings, t, mMessenger, page);
    });
    // Every newly shown page starts at its top.
    Command1();
}

void frmVyu::Vyu_1() { showPage(0); }

void frmVyu::Utiwake(int n)
{
    // Only the 23 breakdown pages are reachable through this entry point.
    if (n < 1 || n > 23) return;
    showPage(qint16(n));
}

void frmVyu::Command1() { mPicture->move(PictureLeft, PictureTop); }

// For example, an area 600 high and a picture 1100 high give 600 - 1100 - 2 = -502, so the
// picture's bottom sits 2 pixels above the area's edge; a picture 400 high gives 198, and qMin
// keeps it at 2.
int frmVyu::lowerPictureTop() const
{
    // The lower edge of the page just in view; never below the upper position.
    return qMin(PictureTop, mPage->height() - mPicture->height() - PictureTop);
}

void frmVyu::Command2() { mPicture->move(PictureLeft, lowerPictureTop()); }

// Refuses any other page shape with a stored error message, because the set-up dialog can change
// the size and orientation set in the constructor.
bool frmVyu::PrinterIsA4Portrait()
{
    const QPageLayout layout = mPrinter.pageLayout();
    if (layout.pageSize().id() == QPageSize::A4 && layout.orientation() == QPageLayout::Portrait) return true;
    mMessenger.ShowError(30);
    return false;
}

// Each print gets a new sink over mPrinter, and the sink is freed when the print call returns.
std::unique_ptr<PageSink> frmVyu::makePageSink() { return std::make_unique<PrinterSink>(mPrinter); }

void frmVyu::P_21()
{
    // The page shape is checked before the below-cost question, so the user is not asked to
    // confirm a print that would then be refused.
    if (!PrinterIsA4Portrait() || !mSession.confirmBelowCost()) return;
    const std::unique_ptr<PageSink> sink = makePageSink();
    // Stays 0 unless the recorder runs, so WithdrawUnfinishedPrint learns both whether a record
    // was made and whether printing finished.
    qint64 recorded = 0;
    const bool printed =
        PrintAllPages(mStore, mState, mSettings, mMessenger, *sink, recorder(IssuedHow::Printed, mPrinter.printerName(), QStringLiteral(".pdf"), &recorded),
                      mScope);
    WithdrawUnfinishedPrint(mStore, mMessenger, recorded, printed);
}

void frmVyu::P_22()
{
    if (!PrinterIsA4Portrait() || !mSession.confirmBelowCost()) return;
    const std::unique_ptr<PageSink> sink = makePageSink();
    qint64 recorded = 0;
    // Prints the page in view, whether that is the estimate, a breakdown or a statement page.
    const bool printed = PrintCurrentPage(mStore, mState, mSettings, mMessenger, *sink, mPageShown,
                                          recorder(IssuedHow::Printed, mPrinter.printerName(), QStringLiteral(".pdf"), &recorded));
    WithdrawUnfinishedPrint(mStore, mMessenger, recorded, printed);
}

void frmVyu::P_3()
{
    if (!mSession.confirmBelowCost()) return;
    const QString suggested = QDir::home().filePath(EstimateFileName(mState.HeaderRecord.見積番号, QStringLiteral("pdf")));
    QString file = mMessenger.saveFileName(QStringLiteral("PDF出力"), suggested, QStringLiteral("PDF (*.pdf)"));
    // An empty name means the save dialog was cancelled.
    if (file.isEmpty()) return;
    // Matched case-insensitively: a name ending in ".PDF" is kept as typed, while a bare "見積"
    // becomes "見積.pdf".
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    ExportEstimatePdf(mStore, mState, mSettings, mMessenger, file, recorder(IssuedHow::Pdf, file, QStringLiteral(".pdf")), mScope);
}

void frmVyu::P_5()
{
    if (!mSession.confirmBelowCost()) return;
    // A recorder is made for each file the export settles on, so the record names the file that
    // was actually written.
    AskAndExportEstimateWorkbook(mStore, mState, mSettings, mMessenger, [this](const QString &file) {
        return recorder(IssuedHow::Workbook, file, QStringLiteral(".xlsx"));
    });
}

void frmVyu::P_6()
{
    if (!mSession.confirmBelowCost()) return;
    const std::optional<QString> address =
        mMessenger.textBox(QStringLiteral("メールで送る"), QStringLiteral("宛先のメールアドレス（空欄のままなら、メールのプログラムで入力します）"));
    // Only a cancel stops here; an empty address goes on, and the mail program asks for it.
    if (!address) return;
    const MailOutcome out = MailEstimate(mStore, mState, mSettings, mMessenger, *address);
    // The folder is opened and the user told only when the PDF was archived but could not be
    // handed to a mail program.
    if (!out.archived || out.handedOver) return;
    openFolder(QFileInfo(out.file).absolutePath());
    mMessenger.information(QStringLiteral("メールで送る"),
                           out.why + QStringLiteral("\n見積書のPDFを「%1」に保存し、そのフォルダを開きました。"
                                                    "お使いのメールに添付して送ってください（発行書類には記録してあります）。")
                                         .arg(QDir::toNativeSeparators(out.file)));
}

void frmVyu::openFolder(const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

// The closure holds this, so it must not outlive the window; when recorded is null, the new
// record's ID is not passed back.
OutputRecorder frmVyu::recorder(const QString &how, const QString &to, const QString &suffix, qint64 *recorded)
{
    // The particulars are taken when the bytes are, from the estimate as it is then.
    return [this, how, to, suffix, recorded](const QByteArray &bytes) {
        const IssuedDocument made = RecordOutput(mStore, mMessenger, EstimateParticulars(mState), how, to, bytes, suffix);
        if (recorded) *recorded = made.記録ID;
    };
}

bool frmVyu::execPrinterSetup(QPrinter &printer)
{
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("プリンタ設定"));
    // Only the printer and its settings are chosen here, so printing to a file and choosing a page
    // range are turned off; pages are picked with 全頁 and 表示中頁.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // The dialog only chooses the printer and its settings; its button must not promise a print.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("設定"));
    return dialog.exec() == QDialog::Accepted;
}

// Empty when the print scheduler can be reached; otherwise holds text that P_4 puts before its own
// message.
QString frmVyu::printServiceProblem() const { return SchedulerProblem(); }

void frmVyu::P_4()
{
    // Without the service the set-up would show an empty list and not say why.
    if (const QString why = printServiceProblem(); !why.isEmpty()) {
        mMessenger.information(QStringLiteral("プリンタ設定"),
                               why + QStringLiteral("そのため、プリンタを選べません。PDF出力は使えます。"));
        return;
    }
    // The result is not used: on acceptance the dialog writes its choices into mPrinter itself.
    execPrinterSetup(mPrinter);
}

// Closing only hides the window, or its MDI subwindow when it has one, so the window and its
// printer settings stay for the next time it is opened.
void frmVyu::Byu_2()
{
    if (mSubWindow) mSubWindow->hide();
    else hide();
    emit closed();
}

void frmVyu::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!mSubWindow) {
        // The MDI parent is looked up once, at the first show; a window without one leaves
        // mSubWindow null and makes no connection.
        mSubWindow = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (mSubWindow && mSubWindow->mdiArea())
            mActivation = connect(mSubWindow->mdiArea(), &QMdiArea::subWindowActivated, this, &frmVyu::subWindowActivated);
    }
    // A spontaneous show, such as a restore from the window system, is not a new activation, and
    // mActive stops a second Form_Activate while the window is already active.
    if (!event->spontaneous() && !mActive) {
        mActive = true;
        Form_Activate();
    }
}

void frmVyu::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Only a hide made by the program clears mActive, so minimising and restoring keeps the page
    // that was in view.
    if (!event->spontaneous()) mActive = false;
}

void frmVyu::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // closed is emitted only if the base class accepted the close.
    if (event->isAccepted()) emit closed();
}

void frmVyu::subWindowActivated(QMdiSubWindow *window)
{
    // A null window only means the whole application lost the focus (a message box, another
    // program); coming back from it is no new activation.
    if (!window) return;
    // Another subwindow taking the focus ends this activation, so coming back to this window
    // counts as a new one.
    if (window != mSubWindow) {
        mActive = false;
        return;
    }
    // The isVisible test keeps a hidden window from drawing when it is reactivated.
    if (!mActive && isVisible()) {
        mActive = true;
        Form_Activate();
    }
}
