/*
 * Edits, issues and outputs one invoice held in an InvoiceDocument that the window owns. Widgets
 * feed the document through takeShown (header, then rows) or through the grid's rowsEdited. The
 * document's signals drive the display back: recordChanged and paymentsChanged redraw everything,
 * headerChanged and rowsChanged redraw their own part, and undoStateChanged updates the undo
 * buttons. mTaking is set while the window writes to the document, so the echoed signals leave the
 * widgets alone. Print, PDF and Excel output first call askBeforeOutput and stop when it gives no
 * DraftMark.
 */
#include "frm_seikyu.h"

#include "customer/customer_choice.h"
#include "archive/issued_archive.h"

#include "frm_nyukin.h"
#include "frm_seikyu_vyu.h"
#include "invoice_row_grid.h"
#include "print/printer_sink.h"

#include "invoice/invoice_rules.h"
#include "print/page_layout.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/invoice_store.h"

#include <QKeySequence>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// Builds the framed, right-aligned value label used for every total.
QLabel *figureLabel(const char *name, const QString &accessible)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(accessible);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(96);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

}

frmSeikyu::frmSeikyu(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger), mInvoice(store, messenger, std::move(record))
{
    setObjectName(QStringLiteral("frmSeikyu"));
    setWindowTitle(QStringLiteral("請求書"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    mPrinter.setPageSize(QPageSize(QPageSize::A4));
    mPrinter.setPageOrientation(QPageLayout::Portrait);
    // The printer starts as A4 portrait, and Com_Print refuses any other layout chosen in the
    // print dialog.
    mPrinter.setResolution(PaperResolution);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(buildHeader());
    mGrid = new InvoiceRowGrid(mMessenger, this);
    mGrid->setMinimumSize(900, 300);
    connect(mGrid, &InvoiceRowGrid::rowsEdited, this, [this] {
        // Grid edits go to the document at once. mTaking keeps the resulting rowsChanged from
        // calling setRows on the grid the edit came from, while showTotals still runs.
        mTaking = true;
        mInvoice.setRows(mGrid->rows());
        mTaking = false;
    });
    outer->addWidget(mGrid, 1);
    outer->addLayout(buildTotals());
    outer->addLayout(buildButtons());
    connect(&mInvoice, &InvoiceDocument::recordChanged, this, &frmSeikyu::showRecord);
    connect(&mInvoice, &InvoiceDocument::paymentsChanged, this, &frmSeikyu::showRecord);
    connect(&mInvoice, &InvoiceDocument::headerChanged, this, [this] {
        if (!mTaking) showHeader();
    });
    connect(&mInvoice, &InvoiceDocument::rowsChanged, this, [this](const std::vector<InvoiceRow> &rows) {
        if (!mTaking) mGrid->setRows(rows, mInvoice.isDraft());
        showTotals();
    });
    connect(&mInvoice, &Document::undoStateChanged, this, &frmSeikyu::showUndoState);
    showRecord();
    resize(960, 720);
}

frmSeikyu::~frmSeikyu() = default;

QGridLayout *frmSeikyu::buildTotals()
{
    auto *g = new QGridLayout;
    mBase10 = figureLabel("Lbl_Base10", QStringLiteral("10%対象"));
    mTax10 = figureLabel("Lbl_Tax10", QStringLiteral("10%の消費税"));
    mBase8 = figureLabel("Lbl_Base8", QStringLiteral("8%対象※"));
    mTax8 = figureLabel("Lbl_Tax8", QStringLiteral("8%の消費税"));
    mExempt = figureLabel("Lbl_Exempt", QStringLiteral("対象外"));
    mTotal = figureLabel("Lbl_Total", QStringLiteral("今回御請求額"));
    mTotal->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 11, QFont::Bold));
    mContract = figureLabel("Lbl_Contract", QStringLiteral("御契約金額"));
    mPrevious = figureLabel("Lbl_Previous", QStringLiteral("前回までの御請求額"));
    mNet = figureLabel("Lbl_Net", QStringLiteral("今回御請求額（税抜）"));
    mCumulative = figureLabel("Lbl_Cumulative", QStringLiteral("御請求累計"));
    mRemaining = figureLabel("Lbl_Remaining", QStringLiteral("残額"));
    mReceived = figureLabel("Lbl_Received", QStringLiteral("入金済"));
    const QList<QPair<QString, QLabel *>> left{{QStringLiteral("10%対象"), mBase10}, {QStringLiteral("消費税"), mTax10},
                                               {QStringLiteral("8%対象※"), mBase8},  {QStringLiteral("消費税"), mTax8},
                                               {QStringLiteral("対象外"), mExempt},   {QStringLiteral("今回御請求額"), mTotal}};
    for (int i = 0; i < left.size(); ++i) {
        // The six left figures go two per row, with entry i in row i/2 and its caption at column
        // (i%2)*2. So the fourth figure (8% tax) lands in row 1, columns 2 and 3.
        g->addWidget(new QLabel(left[i].first), i / 2, (i % 2) * 2);
        g->addWidget(left[i].second, i / 2, (i % 2) * 2 + 1);
    }
    const QList<QPair<QString, QLabel *>> right{{QStringLiteral("御契約金額（税抜）"), mContract},
                                                {QStringLiteral("前回までの御請求額"), mPrevious},
                                                {QStringLiteral("今回御請求額（税抜）"), mNet},
                                                {QStringLiteral("御請求累計"), mCumulative},
                                                {QStringLiteral("残額"), mRemaining},
                                                {QStringLiteral("入金済"), mReceived}};
    for (int i = 0; i < right.size(); ++i) {
        // The right block starts at column 5, leaving column 4 as a gap. Entry 3 (御請求累計) lands in
        // row 1, caption in column 7 and value in column 8.
        g->addWidget(new QLabel(right[i].first), i / 2, 5 + (i % 2) * 2);
        g->addWidget(right[i].second, i / 2, 6 + (i % 2) * 2);
    }
    g->setColumnMinimumWidth(4, 30);
    return g;
}

QHBoxLayout *frmSeikyu::buildButtons()
{
    auto *row = new QHBoxLayout;
    auto button = [this, row](const char *name, const QString &caption, auto slot) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    mUndo = button("Com_Undo", QStringLiteral("元に戻す"), [this] { Com_Undo(); });
    // The standard undo and redo keys act through the buttons, so they follow the buttons' enabled
    // state.
    mUndo->setShortcut(QKeySequence::Undo);
    mRedo = button("Com_Redo", QStringLiteral("やり直し"), [this] { Com_Redo(); });
    mRedo->setShortcut(QKeySequence::Redo);
    row->addSpacing(16);
    mSave = button("Com_Save", QStringLiteral("保存"), [this] { Com_Save(); });
    mIssue = button("Com_Issue", QStringLiteral("発行"), [this] { Com_Issue(); });
    mCancel = button("Com_Cancel", QStringLiteral("取消"), [this] { Com_Cancel(); });
    mCorrect = button("Com_Correct", QStringLiteral("訂正"), [this] { Com_Correct(); });
    mPayment = button("Com_Payment", QStringLiteral("入金登録"), [this] { Com_Payment(); });
    row->addSpacing(16);
    button("Com_Preview", QStringLiteral("印刷プレビュー"), [this] { Com_Preview(); });
    button("Com_Print", QStringLiteral("印刷"), [this] { Com_Print(); });
    button("Com_Pdf", QStringLiteral("PDF出力"), [this] { Com_Pdf(); });
    button("Com_Excel", QStringLiteral("Excel出力"), [this] { Com_Excel(); });
    row->addStretch(1);
    button("Com_Close", QStringLiteral("閉じる"), [this] { Com_Close(); });
    return row;
}

void frmSeikyu::showRecord()
{
    const InvoiceRecord &r = mInvoice.record();
    const InvoiceState state = r.state();
    const bool draft = state == InvoiceState::Draft;
    showHeader();
    mGrid->setRows(r.rows, draft);
    // Save and Issue are enabled only for a draft. Cancel is enabled for a record that is neither
    // new nor cancelled. Correct and Payment are enabled only for an issued invoice.
    mSave->setEnabled(draft);
    mIssue->setEnabled(draft);
    mCancel->setEnabled(state != InvoiceState::Cancelled && !r.isNew());
    mCorrect->setEnabled(state == InvoiceState::Issued);
    mPayment->setEnabled(state == InvoiceState::Issued);
    showTotals();
    showUndoState();
}

void frmSeikyu::showUndoState()
{
    const bool draft = mInvoice.isDraft();
    // Undo and redo are enabled only for a draft, but their tooltips name the step whenever the
    // stack has one.
    mUndo->setEnabled(draft && mInvoice.canUndo());
    mRedo->setEnabled(draft && mInvoice.canRedo());
    mUndo->setToolTip(mInvoice.canUndo() ? QStringLiteral("元に戻す: ") + mInvoice.undoText() : QString());
    mRedo->setToolTip(mInvoice.canRedo() ? QStringLiteral("やり直し: ") + mInvoice.redoText() : QString());
}

void frmSeikyu::showTotals()
{
    const InvoiceTotals t = mInvoice.totals();
    mBase10->setText(money(t.base10));
    mTax10->setText(money(t.tax10));
    mBase8->setText(money(t.base8));
    mTax8->setText(money(t.tax8));
    mExempt->setText(money(t.exempt));
    // total() and net() are worked out by InvoiceTotals from its parts, and the received figure
    // comes from the document's payments.
    mTotal->setText(money(t.total()));
    mContract->setText(money(t.contract));
    mPrevious->setText(money(t.previous));
    mNet->setText(money(t.net()));
    mCumulative->setText(money(t.cumulative));
    mRemaining->setText(money(t.remaining));
    mReceived->setText(money(mInvoice.received()));
}

void frmSeikyu::takeShown()
{
    // A non-draft is never rewritten from the widgets.
    if (!mInvoice.isDraft()) return;
    mTaking = true;
    // The header is taken before the rows, both under mTaking, so the document's own signals do
    // not redraw the widgets being read.
    mInvoice.setHeader(headerShown(), QStringLiteral("見出し"));
    mInvoice.setRows(mGrid->rows());
    mTaking = false;
}

bool frmSeikyu::Com_Save()
{
    if (!mInvoice.isDraft()) return false;
    // A name of no customer is offered as a new one; the invoice then names it.
    CustomerCodeFor(mStore, mMessenger, *mCustomer, mKeisho->currentData().toString());
    takeShown();
    return mInvoice.save();
}

bool frmSeikyu::Com_Issue()
{
    if (!mInvoice.isDraft()) return false;
    // What the window shows is written to the document before issuing, so the issued invoice is
    // the one on screen.
    takeShown();
    return mInvoice.issue();
}

void frmSeikyu::Com_Cancel() { mInvoice.cancel(); }

void frmSeikyu::Com_Correct() { mInvoice.correct(); }

void frmSeikyu::Com_Undo() { mInvoice.undo(); }

void frmSeikyu::Com_Redo() { mInvoice.redo(); }

void frmSeikyu::Com_Payment()
{
    if (mInvoice.record().state() != InvoiceState::Issued) return;
    // The payment window works on this window's document, so payments it records reach showRecord
    // through paymentsChanged.
    frmNyukin dialog(mInvoice, this);
    runDialog(dialog);
}

void frmSeikyu::Com_Preview()
{
    // A draft goes out as the window shows it; an issued or cancelled invoice exactly as stored.
    takeShown();
    // For a draft no preparation is asked. For any other state, a failed prepareOutput stops the
    // preview.
    if (!mInvoice.isDraft() && !mInvoice.prepareOutput()) return;
    frmSeikyuVyu preview(mStore, mMessenger, mInvoice.record(), this);
    runDialog(preview);
}

std::optional<DraftMark> frmSeikyu::askBeforeOutput()
{
    takeShown();
    // An empty result means output must not go ahead. Otherwise its DraftMark is passed to the
    // print, PDF or Excel step.
    return mInvoice.prepareOutput();
}
std::unique_ptr<PageSink> frmSeikyu::makePageSink() { return std::make_unique<PrinterSink>(mPrinter); }

bool frmSeikyu::execPrinterSetup(QPrinter &printer)
{
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    // Printing to a file and page ranges are turned off in the dialog.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

// Every child window of this one is run through this call.
int frmSeikyu::runDialog(QDialog &dialog) { return dialog.exec(); }

void frmSeikyu::Com_Print()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark || !execPrinterSetup(mPrinter)) return;
    const QPageLayout layout = mPrinter.pageLayout();
    // The page is checked after the dialog, because the user can change paper and orientation
    // there. On a mismatch, message 30 is shown and nothing prints.
    if (layout.pageSize().id() != QPageSize::A4 || layout.orientation() != QPageLayout::Portrait) {
        mMessenger.ShowError(30);
        return;
    }
    const std::unique_ptr<PageSink> sink = makePageSink();
    qint64 recorded = 0;
    // The recorder writes into recorded through its pointer. WithdrawUnfinishedPrint is then given
    // that value and whether PrintInvoice succeeded.
    const bool printed =
        PrintInvoice(mStore, mInvoice.record(), *mark, *sink, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, mPrinter.printerName(), QString(), &recorded));
    WithdrawUnfinishedPrint(mStore, mMessenger, recorded, printed);
}

QString frmSeikyu::askFile(const QString &caption, const QString &suffix, const QString &filter)
{
    // The offered name is InvoiceFileName in the home directory, and an empty result makes the
    // callers do nothing.
    QString file = mMessenger.saveFileName(caption, QDir::home().filePath(InvoiceFileName(mInvoice.record(), suffix)), filter);
    // The suffix is appended only when it is missing in any letter case, so "a" becomes "a.pdf"
    // while "a.PDF" stays as it is.
    if (!file.isEmpty() && !file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
    return file;
}

void frmSeikyu::Com_Pdf()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark) return;
    const QString file = askFile(QStringLiteral("PDF出力"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    // The recorder gets the file name and no printer name.
    if (!file.isEmpty()) ExportInvoicePdf(mStore, mInvoice.record(), *mark, file, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, QString(), file));
}

void frmSeikyu::Com_Excel()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark) return;
    const QString file = askFile(QStringLiteral("Excel出力"), QStringLiteral(".xlsx"), QStringLiteral("Excel ブック (*.xlsx)"));
    if (!file.isEmpty()) ExportInvoiceWorkbook(mStore, mInvoice.record(), *mark, file, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, QString(), file));
}

void frmSeikyu::Com_Close()
{
    // The question appears only when changed() is true, and any answer but Yes keeps the window
    // open.
    if (changed() &&
        mMessenger.questionBox(QStringLiteral("請求書が変更されています。保存せずに閉じますか？")) != Messenger::Yes)
        return;
    // A record that is still new gives Rejected and any other gives Accepted, so the caller can
    // tell the two apart.
    done(mInvoice.record().isNew() ? QDialog::Rejected : QDialog::Accepted);
}

// Esc and the window's close control go through the same unsaved-changes question.
void frmSeikyu::reject() { Com_Close(); }

int CreateInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, QWidget *parent)
{
    // No window opens when NewInvoiceOfEstimate gives no record, and the new invoice is dated
    // today.
    std::optional<InvoiceRecord> record = NewInvoiceOfEstimate(store, messenger, mstid, QDate::currentDate());
    if (!record) return QDialog::Rejected;
    frmSeikyu window(store, messenger, std::move(*record), parent);
    // Returns the result that Com_Close chose.
    return window.exec();
}
