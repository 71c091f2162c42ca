#include "invoice_settings_box.h"

#include "shell/half_width_box.h"
#include "invoice/invoice_rules.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/invoice_store.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
QLineEdit *box(const char *name, const QString &caption, int width)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(caption);
    e->setMinimumWidth(width);
    return e;
}
}

InvoiceSettingsBox::InvoiceSettingsBox(Store &store, Messenger &messenger, QWidget *parent)
    : QGroupBox(QStringLiteral("請求書（適格請求書）"), parent), mStore(store), mMessenger(messenger)
{
    setObjectName(QStringLiteral("Fra_Seikyu"));
    mNumber = box("Txt_TourokuNo", QStringLiteral("登録番号"), 150);
    MakeHalfWidthBox(mNumber);
    mNumber->setMaxLength(20);
    mNumber->setPlaceholderText(QStringLiteral("T1234567890123"));
    mBank = box("Txt_Bank", QStringLiteral("銀行名"), 130);
    mBranch = box("Txt_Branch", QStringLiteral("支店名"), 110);
    mAccountNo = box("Txt_AccountNo", QStringLiteral("口座番号"), 80);
    MakeHalfWidthBox(mAccountNo);
    mHolder = box("Txt_AccountName", QStringLiteral("名義"), 200);
    mKind = new QComboBox;
    mKind->setObjectName(QStringLiteral("Cmb_AccountKind"));
    mKind->setAccessibleName(QStringLiteral("種別"));
    mKind->addItems({QStringLiteral("普通"), QStringLiteral("当座"), QStringLiteral("貯蓄")});
    mTerm = new QComboBox;
    mTerm->setObjectName(QStringLiteral("Cmb_PaymentTerm"));
    mTerm->setAccessibleName(QStringLiteral("支払期限"));
    for (const PaymentTerm &t : CommonPaymentTerms())
        mTerm->addItem(PaymentTermText(t.months, t.day), QList<QVariant>{t.months, t.day});
    mRounding = new QComboBox;
    mRounding->setObjectName(QStringLiteral("Cmb_Rounding"));
    mRounding->setAccessibleName(QStringLiteral("消費税の端数"));
    for (TaxRounding r : {TaxRounding::Down, TaxRounding::HalfUp, TaxRounding::Up}) mRounding->addItem(TaxRoundingText(r), int(r));

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    auto caption = [grid](int row, int col, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        grid->addWidget(l, row, col);
    };
    caption(0, 0, QStringLiteral("登録番号"), mNumber);
    grid->addWidget(mNumber, 0, 1);
    auto *hint = new QLabel(QStringLiteral("「T」と13桁（法人は法人番号と同じ数字）"));
    hint->setObjectName(QStringLiteral("Lbl_TourokuHint"));
    grid->addWidget(hint, 0, 2, 1, 4);
    caption(1, 0, QStringLiteral("銀行名"), mBank);
    grid->addWidget(mBank, 1, 1);
    caption(1, 2, QStringLiteral("支店名"), mBranch);
    grid->addWidget(mBranch, 1, 3);
    caption(1, 4, QStringLiteral("種別"), mKind);
    grid->addWidget(mKind, 1, 5);
    caption(2, 0, QStringLiteral("口座番号"), mAccountNo);
    grid->addWidget(mAccountNo, 2, 1);
    caption(2, 2, QStringLiteral("名義"), mHolder);
    grid->addWidget(mHolder, 2, 3, 1, 3);
    caption(3, 0, QStringLiteral("支払期限"), mTerm);
    grid->addWidget(mTerm, 3, 1);
    caption(3, 2, QStringLiteral("消費税の端数"), mRounding);
    grid->addWidget(mRounding, 3, 3);
    auto *rule = new QLabel(QStringLiteral("（請求書ごとに税率別に１回）"));
    grid->addWidget(rule, 3, 4, 1, 2);

    mReadOk = Attempt(mMessenger, [&] { mRead = ReadInvoiceSettings(mStore); });
    setEnabled(mReadOk);
    mNumber->setText(mRead.登録番号);
    mBank->setText(mRead.銀行名);
    mBranch->setText(mRead.支店名);
    const int kind = mKind->findText(mRead.口座種別);
    if (kind >= 0) mKind->setCurrentIndex(kind);
    else if (!mRead.口座種別.isEmpty()) mKind->setCurrentText(mRead.口座種別);
    mAccountNo->setText(mRead.口座番号);
    mHolder->setText(mRead.口座名義);
    int term = -1;
    for (int i = 0; i < mTerm->count(); ++i) {
        const QList<QVariant> v = mTerm->itemData(i).toList();
        if (v.value(0).toInt() == mRead.支払月 && v.value(1).toInt() == mRead.支払日) term = i;
    }
    if (term < 0) {
        mTerm->addItem(PaymentTermText(mRead.支払月, mRead.支払日), QList<QVariant>{mRead.支払月, mRead.支払日});
        term = mTerm->count() - 1;
    }
    mTerm->setCurrentIndex(term);
    mRounding->setCurrentIndex(qBound(0, int(mRead.端数処理), 2));
}

InvoiceSettings InvoiceSettingsBox::settings() const
{
    InvoiceSettings s = mRead;
    s.登録番号 = mNumber->text().trimmed();
    s.銀行名 = mBank->text().trimmed();
    s.支店名 = mBranch->text().trimmed();
    s.口座種別 = mKind->currentText();
    s.口座番号 = mAccountNo->text().trimmed();
    s.口座名義 = mHolder->text().trimmed();
    const QList<QVariant> term = mTerm->currentData().toList();
    s.支払月 = qint16(term.value(0).toInt());
    s.支払日 = qint16(term.value(1).toInt());
    s.端数処理 = qint16(mRounding->currentData().toInt());
    return s;
}

bool InvoiceSettingsBox::check()
{
    if (!mReadOk) return true;
    const RegistrationNumberCheck c = CheckRegistrationNumber(mNumber->text());
    switch (c.result) {
    case RegistrationNumberCheck::Empty:
        return true;
    case RegistrationNumberCheck::BadForm:
        mMessenger.errorBox(QStringLiteral("登録番号は「T」と13桁の数字で入力してください。"));
        mNumber->setFocus();
        return false;
    case RegistrationNumberCheck::BadCheckDigit: {
        const int answer = mMessenger.choiceBox(
            QStringLiteral("登録番号 %1 の先頭の数字（検査用数字）が、続く12桁から計算した %2 と合いません。\n"
                           "通知書の番号と見比べてください。このまま登録しますか？")
                .arg(c.normalized)
                .arg(c.expectedCheckDigit),
            {QStringLiteral("続行"), QStringLiteral("修正")});
        if (answer != 0) {
            mNumber->setFocus();
            mNumber->selectAll();
            return false;
        }
        break;
    }
    case RegistrationNumberCheck::Valid: break;
    }
    mNumber->setText(c.normalized);
    return true;
}

std::optional<InvoiceSettings> InvoiceSettingsBox::changed() const
{
    if (!mReadOk) return std::nullopt;
    InvoiceSettings s = settings();
    if (s == mRead) return std::nullopt;
    return s;
}
