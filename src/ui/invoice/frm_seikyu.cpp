#include "frm_seikyu.h"
#include "archive/issued_archive.h"

#include "frm_nyukin.h"
#include "frm_seikyu_vyu.h"
#include "invoice_row_grid.h"
#include "print/printer_sink.h"

#include "invoice/invoice_rules.h"
#include "print/page_layout.h"
#include "shell/honorific.h"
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

QDate dateOf(const QString &iso) { return QDate::fromString(iso, Qt::ISODate); }

// The choices of 取引年月日, in the order of the box.
enum TransactionDates { AsInvoiceDate = 0, Period = 1, Completed = 2 };
}

frmSeikyu::frmSeikyu(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger), mInvoice(store, messenger, std::move(record))
{
    setObjectName(QStringLiteral("frmSeikyu"));
    setWindowTitle(QStringLiteral("請求書"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    mPrinter.setPageSize(QPageSize(QPageSize::A4));
    mPrinter.setPageOrientation(QPageLayout::Portrait);
    mPrinter.setResolution(PaperResolution);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(buildHeader());
    mGrid = new InvoiceRowGrid(mMessenger, this);
    mGrid->setMinimumSize(900, 300);
    connect(mGrid, &InvoiceRowGrid::rowsEdited, this, [this] {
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

QGridLayout *frmSeikyu::buildHeader()
{
    auto *g = new QGridLayout;
    auto caption = [g](int row, int col, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        g->addWidget(l, row, col);
        buddy->setAccessibleName(text);
    };
    mNumber = new QLabel;
    mNumber->setObjectName(QStringLiteral("Lbl_No"));
    mNumber->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12, QFont::Bold));
    mState = new QLabel;
    mState->setObjectName(QStringLiteral("Lbl_State"));
    mCorrects = new QLabel;
    mCorrects->setObjectName(QStringLiteral("Lbl_Teisei"));
    auto dateBox = [](const char *name) {
        auto *d = new QDateEdit;
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        return d;
    };
    mDate = dateBox("Dat_Seikyu");
    mDue = dateBox("Dat_Kigen");
    auto textBox = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        return e;
    };
    mAtena = textBox("Txt_Atena");
    mKeisho = new QComboBox;
    mKeisho->setObjectName(QStringLiteral("Cmb_Keisho"));
    mKeisho->setAccessibleName(QStringLiteral("敬称"));
    for (const QString &h : HonorificChoices()) mKeisho->addItem(HonorificCaption(h), h);
    mTorihiki = new QComboBox;
    mTorihiki->setObjectName(QStringLiteral("Cmb_Torihiki"));
    mTorihiki->addItems({QStringLiteral("請求日のとおり"), QStringLiteral("取引期間"), QStringLiteral("完成日")});
    mFrom = dateBox("Dat_From");
    mFrom->setAccessibleName(QStringLiteral("取引期間の始め"));
    mTo = dateBox("Dat_To");
    mTo->setAccessibleName(QStringLiteral("取引期間の終わり"));
    mKansei = dateBox("Dat_Kansei");
    mKansei->setAccessibleName(QStringLiteral("完成日"));
    mFromTo = new QLabel(QStringLiteral("～"));
    mKenmei = textBox("Txt_Kenmei");
    mGenba = textBox("Txt_Genba");
    mBiko = textBox("Txt_Biko");
    mNumber->setAccessibleName(QStringLiteral("請求番号"));
    mState->setAccessibleName(QStringLiteral("状態"));
    g->addWidget(new QLabel(QStringLiteral("請求番号")), 0, 0);
    g->addWidget(mNumber, 0, 1);
    g->addWidget(mState, 0, 2, 1, 2);
    g->addWidget(mCorrects, 0, 4, 1, 2);
    caption(1, 0, QStringLiteral("宛名"), mAtena);
    g->addWidget(mAtena, 1, 1, 1, 2);
    g->addWidget(mKeisho, 1, 3);
    caption(1, 4, QStringLiteral("請求日"), mDate);
    g->addWidget(mDate, 1, 5);
    caption(2, 0, QStringLiteral("件名"), mKenmei);
    g->addWidget(mKenmei, 2, 1, 1, 3);
    caption(2, 4, QStringLiteral("支払期限"), mDue);
    g->addWidget(mDue, 2, 5);
    caption(3, 0, QStringLiteral("工事場所"), mGenba);
    g->addWidget(mGenba, 3, 1, 1, 3);
    caption(3, 4, QStringLiteral("備考"), mBiko);
    g->addWidget(mBiko, 3, 5);
    caption(4, 0, QStringLiteral("取引年月日"), mTorihiki);
    auto *dates = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{mTorihiki, mFrom, mFromTo, mTo, mKansei}) dates->addWidget(w);
    dates->addStretch(1);
    g->addLayout(dates, 4, 1, 1, 5);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    const std::pair<QLineEdit *, QString> texts[] = {{mAtena, QStringLiteral("宛名")}, {mKenmei, QStringLiteral("件名")},
                                                     {mGenba, QStringLiteral("工事場所")}, {mBiko, QStringLiteral("備考")}};
    for (const auto &[box, field] : texts) connect(box, &QLineEdit::textEdited, this, [this, field] { headerEdited(field); });
    // A name typed with its own honorific is printed with no other.
    connect(mAtena, &QLineEdit::textEdited, this, [this](const QString &name) {
        if (EndsWithHonorific(name)) mKeisho->setCurrentIndex(mKeisho->findData(QString()));
    });
    connect(mKeisho, &QComboBox::currentIndexChanged, this, [this] { headerEdited(QStringLiteral("敬称")); });
    connect(mTorihiki, &QComboBox::currentIndexChanged, this, [this] {
        showTransactionDates();
        headerEdited(QStringLiteral("取引年月日"));
    });
    for (QDateEdit *d : {mFrom, mTo, mKansei})
        connect(d, &QDateEdit::dateChanged, this, [this] { headerEdited(QStringLiteral("取引年月日")); });
    connect(mDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (mShowing) return;
        // The due date follows the invoice date by the company's term, in the same step.
        mShowing = true;
        mDue->setDate(DueDate(d, mInvoice.settings().支払月, mInvoice.settings().支払日));
        mShowing = false;
        headerEdited(QStringLiteral("請求日"));
    });
    connect(mDue, &QDateEdit::dateChanged, this, [this] { headerEdited(QStringLiteral("支払期限")); });
    return g;
}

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
    mSave->setEnabled(draft);
    mIssue->setEnabled(draft);
    mCancel->setEnabled(state != InvoiceState::Cancelled && !r.isNew());
    mCorrect->setEnabled(state == InvoiceState::Issued);
    mPayment->setEnabled(state == InvoiceState::Issued);
    showTotals();
    showUndoState();
}

void frmSeikyu::showHeader()
{
    mShowing = true;
    const InvoiceRecord &r = mInvoice.record();
    const InvoiceHeader &h = r.header;
    const InvoiceState state = r.state();
    const bool draft = state == InvoiceState::Draft;
    mNumber->setText(h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（保存時に採番）"));
    QString stateText = InvoiceStateText(state);
    if (state == InvoiceState::Issued) stateText += QStringLiteral("・") + PaymentStateText(PaymentStateOf(h.請求額, mInvoice.received()));
    if (state == InvoiceState::Cancelled) stateText += QStringLiteral("（%1）").arg(h.取消理由);
    mState->setText(stateText);
    mCorrects->setText(h.訂正元ID ? QStringLiteral("請求書 %1 の訂正").arg(InvoiceNumberText(h.訂正元ID)) : QString());
    mDate->setDate(dateOf(h.請求日));
    mDue->setDate(dateOf(h.支払期限));
    mAtena->setText(h.宛名);
    mKeisho->setCurrentIndex(std::max(0, mKeisho->findData(HonorificFor(h.宛名, h.敬称))));
    // A date not given starts from the invoice date, so that choosing it needs the fewest steps.
    const QDate invoiceDate = dateOf(h.請求日);
    mTorihiki->setCurrentIndex(!h.取引期間自.isEmpty() ? Period : !h.完成日.isEmpty() ? Completed : AsInvoiceDate);
    mFrom->setDate(h.取引期間自.isEmpty() ? QDate(invoiceDate.year(), invoiceDate.month(), 1) : dateOf(h.取引期間自));
    mTo->setDate(h.取引期間至.isEmpty() ? invoiceDate : dateOf(h.取引期間至));
    mKansei->setDate(h.完成日.isEmpty() ? invoiceDate : dateOf(h.完成日));
    showTransactionDates();
    mKenmei->setText(h.件名);
    mGenba->setText(h.現場名称);
    mBiko->setText(h.備考);
    for (QWidget *w : std::initializer_list<QWidget *>{mDate, mDue, mAtena, mKeisho, mKenmei, mGenba, mBiko, mTorihiki, mFrom, mTo, mKansei})
        w->setEnabled(draft);
    setWindowTitle(QStringLiteral("請求書 ") + (h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（新規）")));
    mShowing = false;
}

void frmSeikyu::showUndoState()
{
    const bool draft = mInvoice.isDraft();
    mUndo->setEnabled(draft && mInvoice.canUndo());
    mRedo->setEnabled(draft && mInvoice.canRedo());
    mUndo->setToolTip(mInvoice.canUndo() ? QStringLiteral("元に戻す: ") + mInvoice.undoText() : QString());
    mRedo->setToolTip(mInvoice.canRedo() ? QStringLiteral("やり直し: ") + mInvoice.redoText() : QString());
}

void frmSeikyu::showTransactionDates()
{
    const int chosen = mTorihiki->currentIndex();
    for (QWidget *w : std::initializer_list<QWidget *>{mFrom, mFromTo, mTo}) w->setVisible(chosen == Period);
    mKansei->setVisible(chosen == Completed);
}

void frmSeikyu::showTotals()
{
    const InvoiceTotals t = mInvoice.totals();
    mBase10->setText(money(t.base10));
    mTax10->setText(money(t.tax10));
    mBase8->setText(money(t.base8));
    mTax8->setText(money(t.tax8));
    mExempt->setText(money(t.exempt));
    mTotal->setText(money(t.total()));
    mContract->setText(money(t.contract));
    mPrevious->setText(money(t.previous));
    mNet->setText(money(t.net()));
    mCumulative->setText(money(t.cumulative));
    mRemaining->setText(money(t.remaining));
    mReceived->setText(money(mInvoice.received()));
}

InvoiceHeader frmSeikyu::headerShown() const
{
    InvoiceHeader h = mInvoice.record().header;
    h.請求日 = mDate->date().toString(Qt::ISODate);
    h.支払期限 = mDue->date().toString(Qt::ISODate);
    h.宛名 = mAtena->text();
    h.敬称 = HonorificFor(h.宛名, mKeisho->currentData().toString());
    h.件名 = mKenmei->text();
    h.現場名称 = mGenba->text();
    h.備考 = mBiko->text();
    const int chosen = mTorihiki->currentIndex();
    h.取引期間自 = chosen == Period ? mFrom->date().toString(Qt::ISODate) : QString();
    h.取引期間至 = chosen == Period ? mTo->date().toString(Qt::ISODate) : QString();
    h.完成日 = chosen == Completed ? mKansei->date().toString(Qt::ISODate) : QString();
    return h;
}

void frmSeikyu::headerEdited(const QString &field)
{
    if (mShowing || !mInvoice.isDraft()) return;
    mTaking = true;
    mInvoice.setHeader(headerShown(), field);
    mTaking = false;
}

void frmSeikyu::takeShown()
{
    if (!mInvoice.isDraft()) return;
    mTaking = true;
    mInvoice.setHeader(headerShown(), QStringLiteral("見出し"));
    mInvoice.setRows(mGrid->rows());
    mTaking = false;
}

bool frmSeikyu::Com_Save()
{
    if (!mInvoice.isDraft()) return false;
    takeShown();
    return mInvoice.save();
}

bool frmSeikyu::Com_Issue()
{
    if (!mInvoice.isDraft()) return false;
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
    frmNyukin dialog(mInvoice, this);
    runDialog(dialog);
}

void frmSeikyu::Com_Preview()
{
    // A draft goes out as the window shows it; an issued or cancelled invoice exactly as stored.
    takeShown();
    if (!mInvoice.isDraft() && !mInvoice.prepareOutput()) return;
    frmSeikyuVyu preview(mStore, mMessenger, mInvoice.record(), this);
    runDialog(preview);
}

std::optional<DraftMark> frmSeikyu::askBeforeOutput()
{
    takeShown();
    return mInvoice.prepareOutput();
}
std::unique_ptr<PageSink> frmSeikyu::makePageSink() { return std::make_unique<PrinterSink>(mPrinter); }

bool frmSeikyu::execPrinterSetup(QPrinter &printer)
{
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

int frmSeikyu::runDialog(QDialog &dialog) { return dialog.exec(); }

void frmSeikyu::Com_Print()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark || !execPrinterSetup(mPrinter)) return;
    const QPageLayout layout = mPrinter.pageLayout();
    if (layout.pageSize().id() != QPageSize::A4 || layout.orientation() != QPageLayout::Portrait) {
        mMessenger.ShowError(30);
        return;
    }
    const std::unique_ptr<PageSink> sink = makePageSink();
    qint64 recorded = 0;
    const bool printed =
        PrintInvoice(mStore, mInvoice.record(), *mark, *sink, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, mPrinter.printerName(), QString(), &recorded));
    WithdrawUnfinishedPrint(mStore, mMessenger, recorded, printed);
}

QString frmSeikyu::askFile(const QString &caption, const QString &suffix, const QString &filter)
{
    QString file = mMessenger.saveFileName(caption, QDir::home().filePath(InvoiceFileName(mInvoice.record(), suffix)), filter);
    if (!file.isEmpty() && !file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
    return file;
}

void frmSeikyu::Com_Pdf()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark) return;
    const QString file = askFile(QStringLiteral("PDF出力"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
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
    if (changed() &&
        mMessenger.questionBox(QStringLiteral("請求書が変更されています。保存せずに閉じますか？")) != Messenger::Yes)
        return;
    done(mInvoice.record().isNew() ? QDialog::Rejected : QDialog::Accepted);
}

void frmSeikyu::reject() { Com_Close(); }

int CreateInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, QWidget *parent)
{
    std::optional<InvoiceRecord> record = NewInvoiceOfEstimate(store, messenger, mstid, QDate::currentDate());
    if (!record) return QDialog::Rejected;
    frmSeikyu window(store, messenger, std::move(*record), parent);
    return window.exec();
}
