/*
 * Lists an invoice's payments with their totals and records new payments through an
 * InvoiceDocument, which is either lent by the caller or owned by the window. Add and delete only
 * call the document. The list and the billed, received, open and state figures are redrawn by
 * showPayments when the document emits paymentsChanged. Typed amounts are read as whole yen, and
 * full-width digits and commas are allowed.
 */
#include "frm_nyukin.h"

#include "shell/half_width_box.h"
#include "invoice/invoice_document.h"
#include "invoice/invoice_rules.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// An amount typed in whole yen; an empty box is nothing.
bool readYen(const QString &typed, Currency &value)
{
    // Full-width input is folded to half-width and thousands commas are dropped, so "１,２００" reads
    // as 1200.
    QString t = ToHalfWidth(typed).trimmed();
    t.remove(u',');
    if (t.isEmpty()) {
        // An empty box counts as zero and is accepted, and Com_Add decides whether zero is
        // allowed.
        value = Currency();
        return true;
    }
    // A value with a fraction parses but fails the truncation check, so "12.5" is refused while
    // "12" passes.
    return Currency::tryParse(t, value) && value.truncated() == value;
}
}

frmNyukin::frmNyukin(InvoiceDocument &invoice, QWidget *parent) : QDialog(parent), mInvoice(invoice) { build(); }

frmNyukin::frmNyukin(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent)
    : QDialog(parent), mOwned(std::make_unique<InvoiceDocument>(store, messenger, std::move(record))), mInvoice(*mOwned)
{
    build();
}

// The destructor is defined here, where InvoiceDocument is a complete type, because destroying the
// unique_ptr requires it.
frmNyukin::~frmNyukin() = default;

const InvoiceRecord &frmNyukin::record() const { return mInvoice.record(); }

void frmNyukin::build()
{
    // This is connected first, so every later change of payments redraws the list and the summary
    // without the buttons doing it.
    connect(&mInvoice, &InvoiceDocument::paymentsChanged, this, &frmNyukin::showPayments);
    setObjectName(QStringLiteral("frmNyukin"));
    setWindowTitle(QStringLiteral("入金登録　請求書 ") + InvoiceNumberText(record().header.請求ID));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    mDate = new QDateEdit(QDate::currentDate());
    mDate->setObjectName(QStringLiteral("Dat_Nyukin"));
    mDate->setCalendarPopup(true);
    mDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    mAmount = new QLineEdit;
    mAmount->setObjectName(QStringLiteral("Txt_Kingaku"));
    mFee = new QLineEdit;
    mFee->setObjectName(QStringLiteral("Txt_Tesuryo"));
    for (QLineEdit *e : {mAmount, mFee}) {
        MakeHalfWidthBox(e);
        e->setAlignment(Qt::AlignRight);
    }
    mKind = new QComboBox;
    mKind->setObjectName(QStringLiteral("Cmb_Houhou"));
    mKind->addItems(PaymentKindTexts());
    mNote = new QLineEdit;
    mNote->setObjectName(QStringLiteral("Txt_Biko"));

    auto *form = new QGridLayout;
    const QList<QPair<QString, QWidget *>> fields{{QStringLiteral("入金日"), mDate},     {QStringLiteral("入金額"), mAmount},
                                                  {QStringLiteral("入金方法"), mKind},   {QStringLiteral("振込手数料（先方差引）"), mFee},
                                                  {QStringLiteral("備考"), mNote}};
    for (int i = 0; i < fields.size(); ++i) {
        auto *l = new QLabel(fields[i].first);
        l->setBuddy(fields[i].second);
        fields[i].second->setAccessibleName(fields[i].first);
        form->addWidget(l, i, 0);
        form->addWidget(fields[i].second, i, 1);
    }
    auto *add = new QPushButton(QStringLiteral("登録"));
    add->setObjectName(QStringLiteral("Com_Add"));
    connect(add, &QPushButton::clicked, this, &frmNyukin::Com_Add);
    // The 登録 button sits in a third column on the row of the last field, beside 備考.
    form->addWidget(add, fields.size() - 1, 2);

    mList = new QTreeWidget;
    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("入金の一覧"));
    mList->setRootIsDecorated(false);
    mList->setHeaderLabels({QStringLiteral("No."), QStringLiteral("入金日"), QStringLiteral("入金額"), QStringLiteral("方法"),
                            QStringLiteral("手数料"), QStringLiteral("備考")});
    const int widths[] = {40, 90, 100, 60, 70, 160};
    for (int c = 0; c < 6; ++c) mList->setColumnWidth(c, widths[c]);
    mList->setMinimumHeight(140);

    QGridLayout *summary = buildSummary();

    auto *del = new QPushButton(QStringLiteral("削除"));
    del->setObjectName(QStringLiteral("Com_Del"));
    connect(del, &QPushButton::clicked, this, &frmNyukin::Com_Del);
    auto *close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("Com_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {add, del, close}) b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(del);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(mList, 1);
    outer->addLayout(summary);
    outer->addLayout(buttons);
    // The list is filled once here, and later refreshes come through paymentsChanged.
    showPayments();
    // What is still open is offered as the amount.
    const Currency open = record().header.請求額 - mInvoice.received();
    // Nothing is prefilled when the invoice is fully paid or overpaid.
    if (open > Currency()) mAmount->setText(money(open));
}

QGridLayout *frmNyukin::buildSummary()
{
    auto *summary = new QGridLayout;
    auto figure = [this, summary](int col, const char *name, const QString &caption) {
        auto *l = new QLabel;
        l->setObjectName(QLatin1String(name));
        l->setAccessibleName(caption);
        l->setFrameShape(QFrame::StyledPanel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        // A figure for col puts its caption in grid column col*2 and its value in col*2+1, so 残高
        // (col 2) takes columns 4 and 5.
        summary->addWidget(new QLabel(caption), 0, col * 2);
        summary->addWidget(l, 0, col * 2 + 1);
        return l;
    };
    mBilled = figure(0, "Lbl_Seikyu", QStringLiteral("御請求額"));
    mReceived = figure(1, "Lbl_Nyukin", QStringLiteral("入金済"));
    mOpen = figure(2, "Lbl_Zan", QStringLiteral("残高"));
    mState = figure(3, "Lbl_State", QStringLiteral("状態"));
    return summary;
}

void frmNyukin::showPayments()
{
    // The list is rebuilt from the record each time rather than updated item by item.
    mList->clear();
    const InvoiceRecord &r = record();
    for (const InvoicePayment &p : r.payments) {
        auto *item = new QTreeWidgetItem({QString::number(p.入金番号), p.入金日, money(p.金額), PaymentKindText(PaymentKind(p.入金方法)),
                                          money(p.振込手数料), p.備考});
        // Columns 2 and 4 hold the amount and the fee, right-aligned like the summary figures.
        for (int c : {2, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        mList->addTopLevelItem(item);
    }
    const Currency received = mInvoice.received();
    mBilled->setText(money(r.header.請求額));
    mReceived->setText(money(received));
    mOpen->setText(money(r.header.請求額 - received));
    mState->setText(PaymentStateText(PaymentStateOf(r.header.請求額, received)));
}

void frmNyukin::Com_Add()
{
    InvoicePayment p;
    p.入金日 = mDate->date().toString(Qt::ISODate);
    // The method is stored as the combo index, so the order of PaymentKindTexts must match the
    // PaymentKind codes that showPayments reads back.
    p.入金方法 = qint16(mKind->currentIndex());
    p.備考 = mNote->text().trimmed();
    if (!readYen(mAmount->text(), p.金額) || !readYen(mFee->text(), p.振込手数料)) {
        mInvoice.messenger().errorBox(QStringLiteral("入金額と振込手数料は円単位の数字で入力してください。"));
        return;
    }
    // A payment with a zero amount is accepted when it carries a fee, and only both at zero is
    // refused.
    if (p.金額.isZero() && p.振込手数料.isZero()) {
        mInvoice.messenger().errorBox(QStringLiteral("入金額を入力してください。"));
        return;
    }
    // When the document refuses the payment, the typed values stay for correction. The date and
    // kind are never cleared.
    if (!mInvoice.addPayment(p)) return;
    mAmount->clear();
    mFee->clear();
    mNote->clear();
}

void frmNyukin::Com_Del()
{
    QTreeWidgetItem *item = mList->currentItem();
    if (!item) return;
    // The payment number is read back from column 0, and the confirmation quotes the date and
    // amount columns.
    const qint16 no = qint16(item->text(0).toInt());
    if (mInvoice.messenger().questionBox(QStringLiteral("%1 の入金 %2 円を削除します。よろしいですか？").arg(item->text(1), item->text(2))) !=
        Messenger::Yes)
        return;
    mInvoice.deletePayment(no);
}
