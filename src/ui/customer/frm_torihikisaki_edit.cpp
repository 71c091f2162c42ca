/*
 * Edits one customer in a modal form that is filled from the stored record and read back through
 * customer(). customer() copies the record it was opened with and overwrites only the typed
 * fields. Every change to a day, month or bill field redraws the terms summary from customer(). OK
 * is accepted only when CustomerProblem finds nothing wrong against the other customers; otherwise
 * the message is shown and every typed value stays in place.
 */
#include "frm_torihikisaki_edit.h"

#include "customer/customer_checks.h"
#include "shell/design_units.h"
#include "shell/honorific.h"
#include "shell/messages.h"
#include "shell/ok_cancel_row.h"
#include "shell/payment_terms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Days of the month as the combo boxes offer them: 1日 to 28日 and 末, or なし first.
QComboBox *dayBox(const char *name, bool none)
{
    // Each item carries its day number as data, so choose() and currentData() work in days, not in
    // list positions.
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    if (none) box->addItem(QStringLiteral("なし"), 0);
    for (int d = 1; d <= 28; ++d) box->addItem(MonthDayText(qint16(d)), d);
    // The last item stands for the month's end and carries Customer::LastDay as its data, the
    // value the customer stores for it.
    box->addItem(MonthDayText(Customer::LastDay), int(Customer::LastDay));
    return box;
}

// Selects the item whose data equals value. An unknown value falls back to the first item: なし on
// the arrival box, 1日 on the closing and pay-day boxes, 当月 on the months box.
void choose(QComboBox *box, int value)
{
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

QLineEdit *line(const char *name, int length)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(length);
    return edit;
}
}

// The title and every field come from `customer`; a code of 0 gets the title for adding a new
// customer.
frmTorihikisakiEdit::frmTorihikisakiEdit(const Customer &customer, std::vector<Customer> others, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mCustomer(customer), mOthers(std::move(others)), mMessenger(messenger)
{
    setObjectName(QStringLiteral("frmTorihikisakiEdit"));
    setWindowTitle(customer.コード == 0 ? QStringLiteral("取引先の追加") : QStringLiteral("取引先の変更（コード %1）").arg(customer.コード));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    setModal(true);

    // The second argument is the most characters the box accepts.
    mName = line("txtName", 60);
    mHonorific = new QComboBox;
    mHonorific->setObjectName(QStringLiteral("cboKeisho"));
    for (const QString &h : HonorificChoices()) mHonorific->addItem(HonorificCaption(h), h);
    mPostal = line("txtPostal", 10);
    mAddress = line("txtAddress", 120);
    mPerson = line("txtPerson", 40);
    mMail = line("txtMail", 120);
    mPhone = line("txtPhone", 20);
    mClosing = dayBox("cboShimebi", false);
    // A common term fills in months and day; they can be set apart too.
    mTerm = new QComboBox;
    mTerm->setObjectName(QStringLiteral("cboTerm"));
    // The leading prompt item has no data and is skipped by the activated handler, so choosing it
    // changes nothing.
    mTerm->addItem(QStringLiteral("よく使う条件から…"));
    // Each common term is packed as months × 100 + day; for example, 1 month and day 10 give 110,
    // which the handler splits back into 1 and 10. The split comes out right only while the day
    // stays below 100.
    for (const PaymentTerm &t : CommonPaymentTerms()) mTerm->addItem(PaymentTermText(t.months, t.day), QVariant::fromValue(t.months * 100 + t.day));
    mMonths = new QComboBox;
    mMonths->setObjectName(QStringLiteral("cboMonths"));
    for (int m = 0; m <= 12; ++m)
        mMonths->addItem(m == 0 ? QStringLiteral("当月") : m == 1 ? QStringLiteral("翌月") : m == 2 ? QStringLiteral("翌々月")
                                                                                                 : QStringLiteral("%1か月後").arg(m),
                         m);
    mPayDay = dayBox("cboPayDay", false);
    mBillShare = new QSpinBox;
    mBillShare->setObjectName(QStringLiteral("spnTegata"));
    mBillShare->setRange(0, 100);
    mBillShare->setSuffix(QStringLiteral(" %"));
    mBillDays = new QSpinBox;
    mBillDays->setObjectName(QStringLiteral("spnSite"));
    mBillDays->setRange(0, 365);
    mBillDays->setSuffix(QStringLiteral(" 日"));
    mArriveBy = dayBox("cboHitchaku", true);
    mNotes = new QPlainTextEdit;
    mNotes->setObjectName(QStringLiteral("txtNotes"));
    mNotes->setFixedHeight(px(900));
    mNotes->setTabChangesFocus(true);
    mStopped = new QCheckBox(QStringLiteral("取引停止（見積・請求書の宛名に出さない）"));
    mStopped->setObjectName(QStringLiteral("chkTeishi"));
    mTermText = new QLabel;
    mTermText->setObjectName(QStringLiteral("lblTerms"));

    mName->setText(customer.名称);
    // An honorific that is not among the choices selects the first choice.
    mHonorific->setCurrentIndex(qMax(0, mHonorific->findData(customer.敬称)));
    mPostal->setText(customer.郵便番号);
    mAddress->setText(customer.住所);
    mPerson->setText(customer.担当者);
    mMail->setText(customer.メール);
    mPhone->setText(customer.電話);
    choose(mClosing, customer.締日);
    choose(mMonths, customer.支払月);
    choose(mPayDay, customer.支払日);
    mBillShare->setValue(customer.手形割合);
    mBillDays->setValue(customer.手形サイト);
    choose(mArriveBy, customer.必着日);
    mNotes->setPlainText(customer.備考);
    mStopped->setChecked(customer.取引停止);

    // activated fires only on a user's choice, not on the programmatic choose() calls. The term
    // box keeps showing the chosen term afterwards, even if months or day are later set apart.
    connect(mTerm, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        const int v = mTerm->itemData(index).toInt();
        choose(mMonths, v / 100);
        choose(mPayDay, v % 100);
    });
    // These connections come after the fields are filled, so filling them sends no signals;
    // showTermText is called once at the end instead.
    for (QComboBox *box : {mClosing, mMonths, mPayDay, mArriveBy}) connect(box, &QComboBox::currentIndexChanged, this, &frmTorihikisakiEdit::showTermText);
    connect(mBillShare, &QSpinBox::valueChanged, this, &frmTorihikisakiEdit::showTermText);
    connect(mBillDays, &QSpinBox::valueChanged, this, &frmTorihikisakiEdit::showTermText);

    auto *form = new QFormLayout;
    // The label's buddy and the accessible name always go to `field`. When a `beside` layout is
    // given, that layout takes the row's place, so `field` must already be in it.
    auto row = [&](const QString &caption, QWidget *field, QLayout *beside = nullptr) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        field->setAccessibleName(caption);
        if (!beside) {
            form->addRow(label, field);
            return;
        }
        form->addRow(label, beside);
    };
    // Lays out a, an optional caption between, b, and a trailing stretch, which keeps the pair at
    // its natural width.
    auto pair = [](QWidget *a, QWidget *b, const QString &between = QString()) {
        auto *h = new QHBoxLayout;
        h->addWidget(a);
        if (!between.isEmpty()) h->addWidget(new QLabel(between));
        h->addWidget(b);
        h->addStretch();
        return h;
    };
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(mName, 1);
    nameRow->addWidget(mHonorific);
    mHonorific->setAccessibleName(QStringLiteral("敬称"));
    row(QStringLiteral("名称"), mName, nameRow);
    row(QStringLiteral("郵便番号"), mPostal);
    row(QStringLiteral("住所"), mAddress);
    row(QStringLiteral("担当者"), mPerson);
    row(QStringLiteral("メール"), mMail);
    row(QStringLiteral("電話"), mPhone);
    auto *closingRow = new QHBoxLayout;
    closingRow->addWidget(mClosing);
    closingRow->addWidget(new QLabel(QStringLiteral("締め")));
    closingRow->addStretch();
    row(QStringLiteral("締日"), mClosing, closingRow);
    auto *payRow = pair(mMonths, mPayDay);
    // The row now reads months, day, 払い, then the common-term box, followed by the stretch.
    payRow->insertWidget(2, new QLabel(QStringLiteral("払い")));
    payRow->insertWidget(3, mTerm);
    mMonths->setAccessibleName(QStringLiteral("支払月"));
    mTerm->setAccessibleName(QStringLiteral("よく使う支払条件"));
    row(QStringLiteral("支払"), mPayDay, payRow);
    // This is set after row(), which had named this box 支払; the later call wins.
    mPayDay->setAccessibleName(QStringLiteral("支払日"));
    row(QStringLiteral("手形の割合"), mBillShare, pair(mBillShare, mBillDays, QStringLiteral("サイト")));
    mBillDays->setAccessibleName(QStringLiteral("手形のサイト"));
    auto *arriveRow = new QHBoxLayout;
    arriveRow->addWidget(mArriveBy);
    arriveRow->addWidget(new QLabel(QStringLiteral("までに請求書が着くように")));
    arriveRow->addStretch();
    row(QStringLiteral("必着日"), mArriveBy, arriveRow);
    row(QStringLiteral("備考"), mNotes);
    form->addRow(QString(), mStopped);
    form->addRow(QString(), mTermText);

    QPushButton *ok = nullptr;
    // OkCancelRow hands back the OK button through `ok`, so `ok` is usable only after this call.
    QHBoxLayout *buttons = OkCancelRow(this, &ok);
    ok->setText(QStringLiteral("登録"));
    connect(ok, &QPushButton::clicked, this, &frmTorihikisakiEdit::cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(240), px(240), px(240), px(180));
    layout->addLayout(form);
    layout->addSpacing(px(120));
    layout->addLayout(buttons);
    setMinimumWidth(px(8400));
    // Draws the summary for the values that were loaded.
    showTermText();
    mName->setFocus();
}

Customer frmTorihikisakiEdit::customer() const
{
    Customer c = mCustomer;
    // Text fields are trimmed; the notes are kept exactly as typed.
    c.名称 = mName->text().trimmed();
    c.敬称 = mHonorific->currentData().toString();
    c.郵便番号 = mPostal->text().trimmed();
    c.住所 = mAddress->text().trimmed();
    c.担当者 = mPerson->text().trimmed();
    c.メール = mMail->text().trimmed();
    c.電話 = mPhone->text().trimmed();
    c.締日 = qint16(mClosing->currentData().toInt());
    c.支払月 = qint16(mMonths->currentData().toInt());
    c.支払日 = qint16(mPayDay->currentData().toInt());
    c.手形割合 = qint16(mBillShare->value());
    c.手形サイト = qint16(mBillDays->value());
    c.必着日 = qint16(mArriveBy->currentData().toInt());
    c.備考 = mNotes->toPlainText();
    c.取引停止 = mStopped->isChecked();
    return c;
}

void frmTorihikisakiEdit::showTermText() { mTermText->setText(CustomerTermsText(customer())); }

void frmTorihikisakiEdit::cmdOK()
{
    // An empty string means no problem was found. On a problem the dialog stays open and keeps
    // what was typed.
    const QString problem = CustomerProblem(customer(), mOthers);
    if (!problem.isEmpty()) {
        mMessenger.errorBox(problem);
        return;
    }
    accept();
}
