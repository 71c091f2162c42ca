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
    : QDialog(parent), mStore(store), mMessenger(messenger), mRecord(std::move(record))
{
    setObjectName(QStringLiteral("frmSeikyu"));
    setWindowTitle(QStringLiteral("請求書"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    mPrinter.setPageSize(QPageSize(QPageSize::A4));
    mPrinter.setPageOrientation(QPageLayout::Portrait);
    mPrinter.setResolution(PaperResolution);
    Attempt(mMessenger, [&] { mSettings = ReadInvoiceSettings(mStore); });
    // A draft follows what was billed since it was saved (an earlier invoice may be cancelled).
    Attempt(mMessenger, [&] { RefreshPreviouslyBilled(mStore, mRecord); });

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(buildHeader());
    mGrid = new InvoiceRowGrid(mMessenger, this);
    mGrid->setMinimumSize(900, 300);
    connect(mGrid, &InvoiceRowGrid::rowsEdited, this, &frmSeikyu::edited);
    outer->addWidget(mGrid, 1);
    outer->addLayout(buildTotals());
    outer->addLayout(buildButtons());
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
    for (QLineEdit *e : {mAtena, mKenmei, mGenba, mBiko}) connect(e, &QLineEdit::textEdited, this, &frmSeikyu::edited);
    // A name typed with its own honorific is printed with no other.
    connect(mAtena, &QLineEdit::textEdited, this, [this](const QString &name) {
        if (EndsWithHonorific(name)) mKeisho->setCurrentIndex(mKeisho->findData(QString()));
    });
    connect(mKeisho, &QComboBox::currentIndexChanged, this, [this] {
        if (!mShowing) edited();
    });
    connect(mTorihiki, &QComboBox::currentIndexChanged, this, [this] {
        showTransactionDates();
        if (!mShowing) edited();
    });
    for (QDateEdit *d : {mFrom, mTo, mKansei})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (!mShowing) edited();
        });
    connect(mDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (mShowing) return;
        // The due date follows the invoice date by the company's term.
        mDue->setDate(DueDate(d, mSettings.支払月, mSettings.支払日));
        edited();
    });
    connect(mDue, &QDateEdit::dateChanged, this, [this] {
        if (!mShowing) edited();
    });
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
    mShowing = true;
    const InvoiceHeader &h = mRecord.header;
    const InvoiceState state = mRecord.state();
    const bool draft = state == InvoiceState::Draft;
    mNumber->setText(h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（保存時に採番）"));
    QString stateText = InvoiceStateText(state);
    if (state == InvoiceState::Issued)
        stateText += QStringLiteral("・") + PaymentStateText(PaymentStateOf(h.請求額, ReceivedOf(mRecord.payments)));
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
    mGrid->setRows(mRecord.rows, draft);
    mSave->setEnabled(draft);
    mIssue->setEnabled(draft);
    mCancel->setEnabled(state != InvoiceState::Cancelled && !mRecord.isNew());
    mCorrect->setEnabled(state == InvoiceState::Issued);
    mPayment->setEnabled(state == InvoiceState::Issued);
    setWindowTitle(QStringLiteral("請求書 ") + (h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（新規）")));
    showTotals();
    mShowing = false;
}

void frmSeikyu::showTransactionDates()
{
    const int chosen = mTorihiki->currentIndex();
    for (QWidget *w : std::initializer_list<QWidget *>{mFrom, mFromTo, mTo}) w->setVisible(chosen == Period);
    mKansei->setVisible(chosen == Completed);
}

void frmSeikyu::showTotals()
{
    const InvoiceTotals t = ComputeInvoiceTotals(mGrid->rows(), TaxRounding(mRecord.header.端数処理));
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
    mReceived->setText(money(ReceivedOf(mRecord.payments)));
}

void frmSeikyu::edited()
{
    if (mShowing) return;
    mChanged = true;
    Attempt(mMessenger, [&] { showTotals(); });
}

void frmSeikyu::takeHeader()
{
    InvoiceHeader &h = mRecord.header;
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
    mRecord.rows = mGrid->rows();
}

void frmSeikyu::refreshPrevious()
{
    const std::vector<InvoiceRow> before = mRecord.rows;
    if (!Attempt(mMessenger, [&] { RefreshPreviouslyBilled(mStore, mRecord); })) return;
    if (mRecord.rows == before) return;
    const bool changed = mChanged;
    showRecord();
    mChanged = changed;
}

bool frmSeikyu::askBeyondContract()
{
    QStringList names;
    for (const InvoiceRow &r : mGrid->rows())
        if (BeyondContract(r)) names << QStringLiteral("「%1」").arg(r.名称);
    if (names.isEmpty()) return true;
    return mMessenger.questionBox(QStringLiteral("次の行は、請求累計が御契約金額を超えます（100%を超える請求）。\n%1\n\nこのまま保存しますか？")
                                      .arg(names.mid(0, 5).join(u'\n'))) == Messenger::Yes;
}

bool frmSeikyu::Com_Save()
{
    if (mRecord.state() != InvoiceState::Draft) return false;
    takeHeader();
    refreshPrevious();
    if (!askBeyondContract()) return false;
    InvoiceRecord saving = mRecord;
    if (!Attempt(mMessenger, [&] { SaveInvoice(mStore, saving); })) return false;
    mRecord = saving;
    mChanged = false;
    showRecord();
    return true;
}

bool frmSeikyu::Com_Issue()
{
    if (mRecord.state() != InvoiceState::Draft) return false;
    takeHeader();
    refreshPrevious();
    if (!askBeyondContract()) return false;
    Attempt(mMessenger, [&] { mSettings = ReadInvoiceSettings(mStore); });
    if (CheckRegistrationNumber(mSettings.登録番号).result == RegistrationNumberCheck::Empty &&
        mMessenger.questionBox(QStringLiteral("会社名の設定に登録番号がありません。登録番号のない請求書は適格請求書になりません"
                                              "（お客様は消費税を控除できません）。\nこのまま発行しますか？")) != Messenger::Yes)
        return false;
    const QString question = QStringLiteral("請求書を発行します。発行した請求書は変更できません（取消と訂正だけができます）。\n"
                                            "今回御請求額 %1 円。よろしいですか？")
                                 .arg(money(ComputeInvoiceTotals(mRecord.rows, TaxRounding(mRecord.header.端数処理)).total()));
    if (mMessenger.questionBox(question) != Messenger::Yes) return false;
    InvoiceRecord issuing = mRecord;
    if (!Attempt(mMessenger, [&] { IssueInvoice(mStore, issuing, mSettings, QDateTime::currentDateTime()); })) {
        // Another invoice of the estimate may have been issued meanwhile: the figures follow it.
        refreshPrevious();
        return false;
    }
    mRecord = issuing;
    mChanged = false;
    showRecord();
    return true;
}

void frmSeikyu::Com_Cancel()
{
    if (mRecord.isNew() || mRecord.state() == InvoiceState::Cancelled) return;
    const std::optional<QString> reason =
        mMessenger.textBox(QStringLiteral("請求書の取消"),
                           QStringLiteral("請求書 %1 を取消します。番号は取消として残ります。\n取消の理由：").arg(InvoiceNumberText(mRecord.header.請求ID)));
    if (!reason) return;
    if (reason->trimmed().isEmpty()) {
        mMessenger.errorBox(QStringLiteral("取消の理由を入力してください。"));
        return;
    }
    InvoiceRecord cancelling = mRecord;
    if (!Attempt(mMessenger, [&] { CancelInvoice(mStore, cancelling, *reason, QDate::currentDate()); })) return;
    mRecord = cancelling;
    mChanged = false;
    showRecord();
}

void frmSeikyu::Com_Correct()
{
    if (mRecord.state() != InvoiceState::Issued) return;
    if (mMessenger.questionBox(QStringLiteral("請求書 %1 を訂正する新しい請求書を作ります。新しい請求書を発行すると、%1 は取消になり、"
                                              "その入金は新しい請求書に移ります。よろしいですか？")
                                   .arg(InvoiceNumberText(mRecord.header.請求ID))) != Messenger::Yes)
        return;
    InvoiceRecord correction;
    if (!Attempt(mMessenger, [&] { correction = NewCorrection(mStore, mRecord, mSettings); })) return;
    mRecord = correction;
    mChanged = true;
    showRecord();
}

void frmSeikyu::Com_Payment()
{
    if (mRecord.state() != InvoiceState::Issued) return;
    frmNyukin dialog(mStore, mMessenger, mRecord, this);
    runDialog(dialog);
    mRecord = dialog.record();
    showRecord();
}

void frmSeikyu::Com_Preview()
{
    const std::optional<InvoiceRecord> shown = outputRecord();
    if (!shown) return;
    frmSeikyuVyu preview(mStore, mMessenger, *shown, this);
    runDialog(preview);
}

std::optional<InvoiceRecord> frmSeikyu::outputRecord()
{
    // A draft goes out as the window shows it; an issued or cancelled invoice exactly as stored.
    if (mRecord.state() == InvoiceState::Draft) {
        takeHeader();
        return mRecord;
    }
    InvoiceRecord stored;
    if (!Attempt(mMessenger, [&] { stored = ReadInvoice(mStore, mRecord.header.請求ID); })) return std::nullopt;
    return stored;
}

std::optional<DraftMark> frmSeikyu::askBeforeOutput()
{
    if (mRecord.state() != InvoiceState::Draft) {
        const std::optional<InvoiceRecord> stored = outputRecord();
        if (!stored) return std::nullopt;
        mRecord = *stored;
        return DraftMark::Without;
    }
    if (mMessenger.questionBox(QStringLiteral("この請求書はまだ発行されていません。発行してから出力しますか？")) == Messenger::Yes)
        return Com_Issue() ? std::optional(DraftMark::Without) : std::nullopt;
    if (mMessenger.questionBox(QStringLiteral("発行せずに、「（下書き）」と入れて出力しますか？")) != Messenger::Yes) return std::nullopt;
    takeHeader();
    return DraftMark::With;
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
        PrintInvoice(mStore, mRecord, *mark, *sink, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, mPrinter.printerName(), QString(), &recorded));
    WithdrawUnfinishedPrint(mStore, mMessenger, recorded, printed);
}

QString frmSeikyu::askFile(const QString &caption, const QString &suffix, const QString &filter)
{
    QString file = mMessenger.saveFileName(caption, QDir::home().filePath(InvoiceFileName(mRecord, suffix)), filter);
    if (!file.isEmpty() && !file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
    return file;
}

void frmSeikyu::Com_Pdf()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark) return;
    const QString file = askFile(QStringLiteral("PDF出力"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!file.isEmpty()) ExportInvoicePdf(mStore, mRecord, *mark, file, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, QString(), file));
}

void frmSeikyu::Com_Excel()
{
    const std::optional<DraftMark> mark = askBeforeOutput();
    if (!mark) return;
    const QString file = askFile(QStringLiteral("Excel出力"), QStringLiteral(".xlsx"), QStringLiteral("Excel ブック (*.xlsx)"));
    if (!file.isEmpty()) ExportInvoiceWorkbook(mStore, mRecord, *mark, file, mMessenger, InvoiceIssuedRecorder(mStore, mMessenger, QString(), file));
}

void frmSeikyu::Com_Close()
{
    if (mChanged && mRecord.state() == InvoiceState::Draft &&
        mMessenger.questionBox(QStringLiteral("請求書が変更されています。保存せずに閉じますか？")) != Messenger::Yes)
        return;
    done(mRecord.isNew() ? QDialog::Rejected : QDialog::Accepted);
}

void frmSeikyu::reject() { Com_Close(); }

int CreateInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, QWidget *parent)
{
    InvoiceRecord record;
    if (!Attempt(messenger, [&] {
            record = NewInvoiceFromEstimate(store, mstid, ReadInvoiceSettings(store), QDate::currentDate());
        }))
        return QDialog::Rejected;
    if (NothingLeftToBill(record.rows)) {
        messenger.information(QStringLiteral("請求書作成"),
                              QStringLiteral("この見積はすべて請求済みです（残額０円）。\n請求書を直すときは、請求一覧で元の請求書を開いて「訂正」してください。"));
        return QDialog::Rejected;
    }
    frmSeikyu window(store, messenger, std::move(record), parent);
    return window.exec();
}
