/*
 * Edits the open estimate's header through a copy, mHeader. fill refreshes that copy from
 * HeaderRecord and loads the controls each time the dialog opens. The picked date and text size go
 * into mHeader at once. accept copies in the texts, honorific, customer code, number and
 * prefecture. While the user types, showFit passes a copy of mHeader with the current texts to
 * FitHeaderTexts, and warns about texts the printed page would condense or cut. ShowWorkOutline
 * reuses one dialog per parent, fills it, runs it, and returns the header only on acceptance.
 */
#include "frm_kouji.h"

#include "customer/customer_choice.h"
#include "estimate/estimate_session.h"
#include "master/prefectures.h"
#include "print/page_layout.h"
#include "shell/operation_error.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/frm_date.h"
#include "shell/half_width_box.h"
#include "shell/honorific.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace {
const QString Gothic = QStringLiteral("ＭＳ ゴシック");
const QString Mincho = QStringLiteral("ＭＳ 明朝");

// A caption such as "工事件名　：" names its box without the colon and padding.
QString captionName(QString caption)
{
    caption.remove(QChar(u'：'));
    caption.remove(QChar(u':'));
    caption.remove(QChar(u'\u3000'));
    return caption.trimmed();
}

QLineEdit *textBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
}

frmKouji::frmKouji(EstimateSession &session, QWidget *parent) : QDialog(parent), mSession(session)
{
    setObjectName(QStringLiteral("frmKouji"));
    setWindowTitle(QStringLiteral("工事概要"));
    setFont(QFont(Gothic, 11));

    // buildTopFields creates the date button and hands it back here for setTabOrders.
    QPushButton *cmdDay = nullptr;
    QGridLayout *top = buildTopFields(cmdDay);
    QGroupBox *frame = buildTextFrame();

    // Stays hidden until showFit finds a text that will not print well.
    mFit = new QLabel(this);
    mFit->setObjectName(QStringLiteral("LblFit"));
    mFit->setAccessibleName(QStringLiteral("印刷の収まり"));
    mFit->setWordWrap(true);
    mFit->setStyleSheet(QStringLiteral("color: #b00000"));
    mFit->hide();
    // textChanged also fires on setText, so fill's loading of the texts reruns the check too; the
    // estimate number is not among the checked boxes.
    for (QLineEdit *e : {mText1, mText2, mText3, mText5}) connect(e, &QLineEdit::textChanged, this, &frmKouji::showFit);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    cancel->setAutoDefault(false);
    // OK goes to the override, which copies the texts into mHeader before closing.
    connect(ok, &QPushButton::clicked, this, &frmKouji::accept);
    connect(cancel, &QPushButton::clicked, this, &frmKouji::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(frame);
    all->addWidget(mFit);
    all->addLayout(buttons);
    setMinimumWidth(520);

    setTabOrders(cmdDay, ok, cancel);
}

// The estimate number, the date, the customer, the tax rate and the prefecture, in their grid.
QGridLayout *frmKouji::buildTopFields(QPushButton *&cmdDay)
{
    mText4 = textBox(this, "Text4");
    mText4->setFont(QFont(Gothic, 12));
    mText4->setMaxLength(8);
    // The estimate number is half-width only: no input method, and a validator for what the
    // keyboard can still deliver.
    // Any printable half-width character: stored numbers carry "-" and "/" too.
    mText4->setInputMethodHints(Qt::ImhLatinOnly);
    // The limit is held twice: maxLength 8 and a pattern of at most 8 characters.
    MakeHalfWidthBox(mText4, QRegularExpression(QStringLiteral("^[\\x{20}-\\x{7E}]{0,8}$")));
    mText4->setAccessibleName(QStringLiteral("見積書番号"));
    auto *lblNo = new QLabel(QStringLiteral("見積書番号："), this);
    lblNo->setBuddy(mText4);
    auto *hint = new QLabel(QStringLiteral("＊半角英数字最大８桁"), this);
    hint->setStyleSheet(QStringLiteral("color: blue"));

    auto *lblDay = new QLabel(QStringLiteral("見積り日　："), this);
    mDate = new QLabel(this);
    mDate->setObjectName(QStringLiteral("LblYYMMDD"));
    mDate->setAccessibleName(QStringLiteral("見積り日"));
    mDate->setFrameShape(QFrame::Panel);
    mDate->setFrameShadow(QFrame::Sunken);
    // Sized to the widest date form, so a full era date is never clipped.
    mDate->setMinimumWidth(QFontMetrics(mDate->font()).horizontalAdvance(QStringLiteral("令和００年００月００日")) + 12);
    cmdDay = new QPushButton(QStringLiteral("▼"), this);
    cmdDay->setObjectName(QStringLiteral("CmdDAY"));
    cmdDay->setAccessibleName(QStringLiteral("日付の設定"));
    cmdDay->setAutoDefault(false);
    cmdDay->setFixedWidth(32);
    connect(cmdDay, &QPushButton::clicked, this, &frmKouji::pickDate);

    // The rate the estimate is made with: the company's when it was made, kept when saved.
    auto *lblTax = new QLabel(QStringLiteral("消費税率　："), this);
    // Only a label: the rate comes from the header in fill and cannot be changed here.
    mTaxRate = new QLabel(this);
    mTaxRate->setObjectName(QStringLiteral("LblTaxRate"));
    mTaxRate->setAccessibleName(QStringLiteral("消費税率"));
    lblTax->setBuddy(mTaxRate);

    // Where the work is: the labour of the statement is checked against that prefecture's
    // design rates.
    auto *lblPrefecture = new QLabel(QStringLiteral("都道府県　："), this);
    mPrefecture = new QComboBox(this);
    mPrefecture->setObjectName(QStringLiteral("Cmb_Ken"));
    mPrefecture->setAccessibleName(QStringLiteral("工事の都道府県"));
    // Entries run from code 0 to PrefectureCount, each carrying its code as data, so fill and
    // accept work by code rather than by position.
    for (int code = 0; code <= PrefectureCount; ++code) mPrefecture->addItem(PrefectureName(code), code);
    mPrefecture->setMaxVisibleItems(16);
    lblPrefecture->setBuddy(mPrefecture);

    QLabel *lblCustomer = buildCustomer();

    auto *top = new QGridLayout;
    top->addWidget(lblNo, 0, 0);
    top->addWidget(mText4, 0, 1);
    top->addWidget(hint, 0, 2, 1, 2);
    top->addWidget(lblDay, 1, 0);
    top->addWidget(mDate, 1, 1, 1, 2);
    top->addWidget(cmdDay, 1, 3, Qt::AlignLeft);
    top->addWidget(lblCustomer, 2, 0);
    auto *customer = new QHBoxLayout;
    customer->addWidget(mCustomer, 1);
    customer->addWidget(mKeisho);
    top->addLayout(customer, 2, 1, 1, 3);
    top->addWidget(lblTax, 3, 0);
    top->addWidget(mTaxRate, 3, 1, 1, 3);
    top->addWidget(lblPrefecture, 4, 0);
    top->addWidget(mPrefecture, 4, 1, 1, 2, Qt::AlignLeft);
    top->setColumnStretch(2, 1);
    // Set after the grid is built; eight W's, the widest Latin letter, give room for eight
    // characters.
    mText4->setFixedWidth(QFontMetrics(mText4->font()).horizontalAdvance(QStringLiteral("WWWWWWWW")) + 12);
    return top;
}

// The customer's name and the honorific printed after it; gives the name's caption.
QLabel *frmKouji::buildCustomer()
{
    mText1 = textBox(this, "Text1");
    mText1->setAccessibleName(QStringLiteral("お客様名"));
    mCustomer = new CustomerChoice(mText1, "Cmb_Torihikisaki", this);
    mCustomer->setAccessibleName(QStringLiteral("お客様名"));
    auto *lblCustomer = new QLabel(QStringLiteral("お客様名　："), this);
    lblCustomer->setBuddy(mCustomer);
    mKeisho = new QComboBox(this);
    mKeisho->setObjectName(QStringLiteral("Cmb_Keisho"));
    mKeisho->setAccessibleName(QStringLiteral("敬称"));
    // The data is the honorific itself and the text is its caption, so findData and currentData
    // deal in honorific text.
    for (const QString &h : HonorificChoices()) mKeisho->addItem(HonorificCaption(h), h);
    // A name typed with its own honorific ("見本太郎様") is printed with no other.
    connect(mText1, &QLineEdit::textEdited, this, [this](const QString &name) {
        // textEdited comes only from typing, so a name loaded by fill does not reset the
        // honorific.
        if (EndsWithHonorific(name)) mKeisho->setCurrentIndex(mKeisho->findData(QString()));
    });
    // The honorific is printed after the name and takes space, so changing it reruns the fit
    // check.
    connect(mKeisho, &QComboBox::currentIndexChanged, this, &frmKouji::showFit);
    // A customer picked brings its honorific.
    connect(mCustomer, &CustomerChoice::customerChosen, this, [this](const Customer &c) {
        // An honorific not in the list falls back to the first choice.
        mKeisho->setCurrentIndex(std::max(0, mKeisho->findData(HonorificFor(c.名称, c.敬称))));
    });
    return lblCustomer;
}

// The printed texts (subject, site, validity) under their captions, and the size of the texts.
QGroupBox *frmKouji::buildTextFrame()
{
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    const char *labelNames[3] = {"Label_M_3", "Label_M_4", "Label_M_5"};
    const QString designCaptions[3] = {QStringLiteral("工事件名　："), QStringLiteral("住　　所　："),
                                       QStringLiteral("有効期限　：")};
    mText2 = textBox(frame, "Text2");
    mText3 = textBox(frame, "Text3");
    mText5 = textBox(frame, "Text5");
    QLineEdit *boxes[3] = {mText2, mText3, mText5};
    auto *grid = new QGridLayout(frame);
    for (int i = 0; i < 3; ++i) {
        mLabelM[i] = new QLabel(designCaptions[i], frame);
        mLabelM[i]->setObjectName(QLatin1String(labelNames[i]));
        mLabelM[i]->setBuddy(boxes[i]);
        // These names last until fill replaces the captions with the cover texts' own.
        boxes[i]->setAccessibleName(captionName(designCaptions[i]));
        boxes[i]->setFont(QFont(Mincho, 11));
        grid->addWidget(mLabelM[i], i, 0);
        grid->addWidget(boxes[i], i, 1, 1, 2);
    }
    auto *lblSize = new QLabel(QStringLiteral("文字の大きさ"), frame);
    const char *optionNames[3] = {"Option1_10", "Option1_11", "Option1_12"};
    const QString optionCaptions[3] = {QStringLiteral("小"), QStringLiteral("標準"), QStringLiteral("大")};
    auto *sizes = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        mOption[i] = new QRadioButton(optionCaptions[i], frame);
        mOption[i]->setObjectName(QLatin1String(optionNames[i]));
        mOption[i]->setAccessibleName(QStringLiteral("文字の大きさ ") + optionCaptions[i]);
        // 小, 標準 and 大 stand for 10, 11 and 12 points.
        const int points = 10 + i;
        connect(mOption[i], &QRadioButton::clicked, this, [this, points] { sizeChosen(points); });
        sizes->addWidget(mOption[i]);
    }
    sizes->addStretch();
    grid->addWidget(lblSize, 3, 0);
    grid->addLayout(sizes, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    return frame;
}

void frmKouji::setTabOrders(QPushButton *cmdDay, QPushButton *ok, QPushButton *cancel)
{
    setTabOrder(mText4, cmdDay);
    setTabOrder(cmdDay, mText1);
    setTabOrder(mCustomer, mKeisho);
    setTabOrder(mKeisho, mPrefecture);
    setTabOrder(mPrefecture, mText2);
    setTabOrder(mText2, mText3);
    setTabOrder(mText3, mText5);
    setTabOrder(mText5, mOption[0]);
    setTabOrder(mOption[0], mOption[1]);
    setTabOrder(mOption[1], mOption[2]);
    setTabOrder(mOption[2], ok);
    setTabOrder(ok, cancel);
}

void frmKouji::fill()
{
    // Copied afresh on every opening, so a date or size picked in a cancelled opening is dropped.
    mHeader = mSession.state().HeaderRecord;
    const EstimateHeader &h = mHeader;
    mDate->setText(h.日付);
    mCustomer->load(mSession.store());
    mText1->setText(h.設置者名);
    mKeisho->setCurrentIndex(std::max(0, mKeisho->findData(HonorificFor(h.設置者名, h.敬称))));
    mText2->setText(h.件名);
    mText3->setText(h.現場名称);
    mText4->setText(h.見積番号);
    mText5->setText(h.期限);
    mTaxRate->setText(QStringLiteral("%1％").arg(h.消費税率));
    mPrefecture->setCurrentIndex(std::max(0, mPrefecture->findData(int(h.都道府県))));
    // A stored size other than 10 to 12 leaves all three options unchecked.
    for (int i = 0; i < 3; ++i) mOption[i]->setChecked(h.F_Size == 10 + i);
    applyTextSize(h.F_Size);
    for (int i = 0; i < 3; ++i) {
        // Cover texts 3 to 5 caption the subject, site and validity boxes in that order.
        const QString caption = mSession.settings().CoverTexts[size_t(3 + i)].Text1;
        mLabelM[i]->setText(caption);
        QLineEdit *box = i == 0 ? mText2 : i == 1 ? mText3 : mText5;
        box->setAccessibleName(captionName(caption));
    }
    mText4->setFocus();
    // The final check runs with every field and the honorific in place.
    showFit();
}

void frmKouji::showFit()
{
    // A copy is checked, so the check never changes mHeader.
    EstimateHeader h = mHeader;
    h.設置者名 = mText1->text();
    h.敬称 = mKeisho->currentData().toString();
    h.件名 = mText2->text();
    h.現場名称 = mText3->text();
    h.期限 = mText5->text();
    // Slot 0 is the customer's name and slots 1 to 3 are the three printed texts, the same order
    // as names below.
    std::array<HeaderTextFit, 4> fits;
    try {
        fits = FitHeaderTexts(mSession.store(), mSession.state(), mSession.settings(), h);
    } catch (const OperationError &) {
        // The page layout could not be read: nothing is said while typing; printing will say it.
        mFit->hide();
        return;
    }
    // The boxes are named as their captions name them.
    QString names[4] = {QStringLiteral("お客様名"), captionName(mLabelM[0]->text()), captionName(mLabelM[1]->text()),
                        captionName(mLabelM[2]->text())};
    const QString plainNames[4] = {QString(), QStringLiteral("工事件名"), QStringLiteral("住所"), QStringLiteral("有効期限")};
    for (int i = 1; i < 4; ++i)
        if (names[i].isEmpty()) names[i] = plainNames[i];
    QStringList lines;
    for (size_t i = 0; i < fits.size(); ++i) {
        const HeaderTextFit &f = fits[i];
        if (f.legible()) continue;
        if (f.cut()) {
            // A long loss is named by its beginning: that is where the paper stops.
            QString lost = f.lostEnd();
            // A lost end of up to 10 characters is shown whole; 15 characters show as the first 8
            // and "…".
            if (lost.size() > 10) lost = lost.left(8) + QStringLiteral("…");
            lines << QStringLiteral("%1：長すぎて印刷では欄に収まらず、「%2」が切れます。").arg(names[i], lost);
        } else {
            lines << QStringLiteral("%1：印刷では文字が幅 %2％ に詰められ、読みにくくなります。")
                         .arg(names[i]).arg(qRound(f.stretch * 100));
        }
    }
    // A smaller size is no remedy: a condensed text is fitted into the same room at any size.
    if (!lines.isEmpty()) lines << QStringLiteral("印刷で読めるように、短くしてください。");
    mFit->setText(lines.join(u'\n'));
    mFit->setVisible(!lines.isEmpty());
    // The dialog grows to show every line of it; it does not shrink while the user types.
    if (isVisible() && layout()) {
        layout()->activate();
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height()) resize(width(), needed);
    }
}

void frmKouji::applyTextSize(int points)
{
    // Sizes of 0 or less leave the fonts as they are.
    if (points <= 0) return;
    for (QLineEdit *e : {mText2, mText3, mText5}) {
        QFont f = e->font();
        f.setPointSize(points);
        e->setFont(f);
    }
}

void frmKouji::sizeChosen(int points)
{
    // Clicking the size already in use does nothing.
    if (points == mHeader.F_Size) return;
    mHeader.F_Size = qint16(points);
    applyTextSize(points);
    showFit();
}

void frmKouji::pickDate()
{
    frmDate *picker = frmDate::instance(this);
    // A cancelled picker keeps the old date, and the label is reset from mHeader either way.
    if (picker->exec() == QDialog::Accepted) {
        const EraDate &d = picker->chosen();
        mHeader.YY = d.YY;
        mHeader.MM = d.MM;
        mHeader.DD = d.DD;
        mHeader.日付 = d.display;
    }
    mDate->setText(mHeader.日付);
}

void frmKouji::accept()
{
    EstimateHeader &h = mHeader;
    h.設置者名 = mText1->text();
    // The honorific is worked out from both the name and the choice, so a name that ends in its
    // own honorific is handled the same way as in fill.
    h.敬称 = HonorificFor(h.設置者名, mKeisho->currentData().toString());
    h.取引先コード = CustomerCodeFor(mSession.store(), mSession.messenger(), *mCustomer, h.敬称);
    h.件名 = mText2->text();
    h.現場名称 = mText3->text();
    h.見積番号 = mText4->text();
    h.期限 = mText5->text();
    h.都道府県 = qint16(mPrefecture->currentData().toInt());
    // Ends exec with Accepted; the dialog is only hidden and keeps its state for the next opening.
    QDialog::accept();
}

std::optional<EstimateHeader> ShowWorkOutline(EstimateSession &session, QWidget *parent)
{
    // The dialog is reused when the parent already has a direct child named frmKouji. A new one
    // made with a parent stays as its child for the next call. Without a parent, unique_ptr
    // deletes it when this function returns.
    frmKouji *dialog = parent ? parent->findChild<frmKouji *>(QStringLiteral("frmKouji"), Qt::FindDirectChildrenOnly)
                              : nullptr;
    std::unique_ptr<frmKouji> ownDialog;
    if (!dialog) {
        dialog = new frmKouji(session, parent);
        if (!parent) ownDialog.reset(dialog);
    }
    dialog->fill();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    // The header is copied into the returned optional before ownDialog deletes the dialog.
    return dialog->header();
}
