// The invoice window's header: its boxes built, shown, read back and taken as the draft's steps.
#include "frm_seikyu.h"

#include "customer/customer_checks.h"
#include "customer/customer_choice.h"

#include "shell/honorific.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// Parses a stored ISO date; text that does not parse gives a null QDate, and the date boxes below
// are set from whatever this returns.
QDate dateOf(const QString &iso) { return QDate::fromString(iso, Qt::ISODate); }

// The choices of 取引年月日, in the order of the box.
enum TransactionDates { AsInvoiceDate = 0, Period = 1, Completed = 2 };
}

// The order matters: the boxes must exist before the grid can place them, and connecting them last
// keeps the signals they send while being filled (the first item added to mTorihiki changes its
// current index) from reaching headerEdited.
QGridLayout *frmSeikyu::buildHeader()
{
    makeHeaderFields();
    QGridLayout *g = layOutHeader();
    connectHeader();
    return g;
}

void frmSeikyu::makeHeaderFields()
{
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
    // mAtena is handed to mCustomer here, and layOutHeader places mCustomer in the name's cells
    // rather than mAtena itself; mAtena only serves there as the caption's buddy.
    mCustomer = new CustomerChoice(mAtena, "Cmb_Torihikisaki");
    mCustomer->setAccessibleName(QStringLiteral("宛名"));
    mCustomer->load(mStore);
    mKeisho = new QComboBox;
    mKeisho->setObjectName(QStringLiteral("Cmb_Keisho"));
    mKeisho->setAccessibleName(QStringLiteral("敬称"));
    // Each item holds the honorific itself as its data and a caption as its text, so findData and
    // currentData work on the honorific rather than on what is shown.
    for (const QString &h : HonorificChoices()) mKeisho->addItem(HonorificCaption(h), h);
    mTorihiki = new QComboBox;
    mTorihiki->setObjectName(QStringLiteral("Cmb_Torihiki"));
    // The order of these items must match TransactionDates, because the current index is compared
    // with that enum when showing and reading back.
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
    // These two labels get their names here because layOutHeader gives them no buddy caption.
    mNumber->setAccessibleName(QStringLiteral("請求番号"));
    mState->setAccessibleName(QStringLiteral("状態"));
}

QGridLayout *frmSeikyu::layOutHeader()
{
    auto *g = new QGridLayout;
    // Adds a caption label at (row, col), makes it the buddy's label and gives the buddy the same
    // accessible name, overwriting any name it had.
    auto caption = [g](int row, int col, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        g->addWidget(l, row, col);
        buddy->setAccessibleName(text);
    };
    // Columns 0 and 4 hold captions, columns 1 to 3 and column 5 the boxes; row 0 shows the
    // number, the state and which invoice this one corrects.
    g->addWidget(new QLabel(QStringLiteral("請求番号")), 0, 0);
    g->addWidget(mNumber, 0, 1);
    g->addWidget(mState, 0, 2, 1, 2);
    g->addWidget(mCorrects, 0, 4, 1, 2);
    caption(1, 0, QStringLiteral("宛名"), mAtena);
    g->addWidget(mCustomer, 1, 1, 1, 2);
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
    // All four date widgets share one row after the choice; showTransactionDates hides the ones
    // the current choice does not use.
    for (QWidget *w : std::initializer_list<QWidget *>{mTorihiki, mFrom, mFromTo, mTo, mKansei}) dates->addWidget(w);
    dates->addStretch(1);
    g->addLayout(dates, 4, 1, 1, 5);
    // Only the columns spanned by the customer choice grow when the window widens.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    return g;
}

void frmSeikyu::connectHeader()
{
    const std::pair<QLineEdit *, QString> texts[] = {{mAtena, QStringLiteral("宛名")}, {mKenmei, QStringLiteral("件名")},
                                                     {mGenba, QStringLiteral("工事場所")}, {mBiko, QStringLiteral("備考")}};
    // textEdited fires only on the user's own typing, not on setText, so showHeader filling these
    // boxes never becomes a step.
    for (const auto &[box, field] : texts) connect(box, &QLineEdit::textEdited, this, [this, field] { headerEdited(field); });
    // A name typed with its own honorific is printed with no other.
    connect(mAtena, &QLineEdit::textEdited, this, [this](const QString &name) {
        // Runs after the connection above, so the name is taken first; if the index really
        // changes, mKeisho's own connection then takes the honorific as a separate step named 敬称.
        if (EndsWithHonorific(name)) mKeisho->setCurrentIndex(mKeisho->findData(QString()));
    });
    connect(mKeisho, &QComboBox::currentIndexChanged, this, [this] { headerEdited(QStringLiteral("敬称")); });
    // A customer picked brings its honorific and its terms, in the same step as the name.
    connect(mCustomer, &CustomerChoice::customerChosen, this, [this](const Customer &c) {
        // mShowing makes the honorific and due-date changes below return early in headerEdited, so
        // that the single step named 宛名 that follows reads all three boxes at once.
        mShowing = true;
        // findData gives -1 for an honorific that is not among the choices; std::max falls back to
        // the first item.
        mKeisho->setCurrentIndex(std::max(0, mKeisho->findData(HonorificFor(c.名称, c.敬称))));
        mDue->setDate(CustomerDueDate(c, mDate->date()));
        mShowing = false;
        headerEdited(QStringLiteral("宛名"));
    });
    connect(mTorihiki, &QComboBox::currentIndexChanged, this, [this] {
        // The visible boxes are switched before the step so that the screen matches the choice at
        // once; during showHeader the step itself is skipped by mShowing.
        showTransactionDates();
        headerEdited(QStringLiteral("取引年月日"));
    });
    for (QDateEdit *d : {mFrom, mTo, mKansei})
        connect(d, &QDateEdit::dateChanged, this, [this] { headerEdited(QStringLiteral("取引年月日")); });
    connect(mDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        // Besides skipping the recalculation while the stored due date is being shown, this return
        // keeps the lambda from clearing mShowing in the middle of showHeader, which would let the
        // remaining setters become steps.
        if (mShowing) return;
        // The due date follows the invoice date by the customer's terms (the company's term for a
        // name of no customer), in the same step.
        mShowing = true;
        const Customer *c = mCustomer->match();
        // mInvoice.settings() gives the company's 支払月 and 支払日 when the typed name matches no
        // customer.
        mDue->setDate(c ? CustomerDueDate(*c, d) : DueDate(d, mInvoice.settings().支払月, mInvoice.settings().支払日));
        mShowing = false;
        headerEdited(QStringLiteral("請求日"));
    });
    connect(mDue, &QDateEdit::dateChanged, this, [this] { headerEdited(QStringLiteral("支払期限")); });
}

void frmSeikyu::showHeader()
{
    // mShowing stays set for the whole fill, so each box's signal reaches headerEdited and returns
    // without taking a step.
    mShowing = true;
    const InvoiceRecord &r = mInvoice.record();
    const InvoiceHeader &h = r.header;
    const InvoiceState state = r.state();
    const bool draft = state == InvoiceState::Draft;
    // A 請求ID of 0 means the invoice has not been numbered yet.
    mNumber->setText(h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（保存時に採番）"));
    QString stateText = InvoiceStateText(state);
    // An issued invoice shows its state followed by its payment state, worked out from the billed
    // amount and what has been received; a cancelled one shows its reason in brackets.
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
    // Which dates are stored decides the choice: a period start wins over 完成日, and neither present
    // means 請求日のとおり.
    mTorihiki->setCurrentIndex(!h.取引期間自.isEmpty() ? Period : !h.完成日.isEmpty() ? Completed : AsInvoiceDate);
    // With an invoice date on the 20th of a month, an unset period runs from the 1st to the 20th
    // of that month, and an unset 完成日 is the 20th.
    mFrom->setDate(h.取引期間自.isEmpty() ? QDate(invoiceDate.year(), invoiceDate.month(), 1) : dateOf(h.取引期間自));
    mTo->setDate(h.取引期間至.isEmpty() ? invoiceDate : dateOf(h.取引期間至));
    mKansei->setDate(h.完成日.isEmpty() ? invoiceDate : dateOf(h.完成日));
    showTransactionDates();
    mKenmei->setText(h.件名);
    mGenba->setText(h.現場名称);
    mBiko->setText(h.備考);
    for (QWidget *w : std::initializer_list<QWidget *>{mDate, mDue, mCustomer, mKeisho, mKenmei, mGenba, mBiko, mTorihiki, mFrom, mTo, mKansei})
        w->setEnabled(draft);
    setWindowTitle(QStringLiteral("請求書 ") + (h.請求ID ? InvoiceNumberText(h.請求ID) : QStringLiteral("（新規）")));
    mShowing = false;
}

void frmSeikyu::showTransactionDates()
{
    const int chosen = mTorihiki->currentIndex();
    // 請求日のとおり hides all four date widgets.
    for (QWidget *w : std::initializer_list<QWidget *>{mFrom, mFromTo, mTo}) w->setVisible(chosen == Period);
    mKansei->setVisible(chosen == Completed);
}

InvoiceHeader frmSeikyu::headerShown() const
{
    // Starting from the stored header keeps the fields that have no box (number, amounts, state
    // and the like); the boxes overwrite only the rest.
    InvoiceHeader h = mInvoice.record().header;
    h.請求日 = mDate->date().toString(Qt::ISODate);
    h.支払期限 = mDue->date().toString(Qt::ISODate);
    h.宛名 = mAtena->text();
    h.敬称 = HonorificFor(h.宛名, mKeisho->currentData().toString());
    const Customer *customer = mCustomer->match();
    // A name that matches no customer is stored with code 0.
    h.取引先コード = customer ? customer->コード : 0;
    h.件名 = mKenmei->text();
    h.現場名称 = mGenba->text();
    h.備考 = mBiko->text();
    const int chosen = mTorihiki->currentIndex();
    // Dates belonging to a choice that is not current are cleared, so hidden boxes never reach the
    // document.
    h.取引期間自 = chosen == Period ? mFrom->date().toString(Qt::ISODate) : QString();
    h.取引期間至 = chosen == Period ? mTo->date().toString(Qt::ISODate) : QString();
    h.完成日 = chosen == Completed ? mKansei->date().toString(Qt::ISODate) : QString();
    return h;
}

void frmSeikyu::headerEdited(const QString &field)
{
    // Nothing is taken while the boxes are being filled by code, or for an invoice that is no
    // longer a draft.
    if (mShowing || !mInvoice.isDraft()) return;
    // mTaking is set only while setHeader runs, so whatever reacts to the document's change in
    // that time can tell that the boxes already show it.
    mTaking = true;
    mInvoice.setHeader(headerShown(), field);
    mTaking = false;
}
