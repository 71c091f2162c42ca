/*
 * Shows one estimate sheet line for editing and hands the result to the session. The constructor
 * copies CurLine into mLine, and the sheet's stored line at that row into mBackup. It then builds
 * the kind options and fields and fills them through showLine. Picking a kind writes mLine.種別 at
 * once and shows or hides fields through applyKind. 登録 validates the typed fields into a new line
 * and asks before a breakdown would be lost. 削除 hands over an emptied line that drops the
 * breakdown.
 */
#include "frm_kojiname.h"
#include "estimate/estimate_session.h"
#include "estimate/line_rules.h"
#include "shell/estimate_state.h"
#include "shell/messages.h"
#include "shell/half_width_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString Gothic = QStringLiteral("ＭＳ ゴシック");
}

// The row number is clamped to 1..23 before indexing LineTable, so 0 reads row 1 and 30 reads row
// 23; mBackup is always a real sheet row.
frmKojiName::frmKojiName(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mMessenger(session.messenger()), mLine(session.state().CurLine),
      mBackup(session.state().LineTable[size_t(qBound(1, int(session.state().CurLine.行番号), 23))])
{
    setObjectName(QStringLiteral("frmKojiName"));
    setWindowTitle(QStringLiteral("項目設定"));
    setFont(QFont(Gothic, 11));

    QGroupBox *frame = buildKinds();
    QGridLayout *fields = buildFields();

    auto *ok = new QPushButton(QStringLiteral("登録"), this);
    ok->setObjectName(QStringLiteral("Com_Ok"));
    // 登録 is the default button, so Enter in a field registers the line; 削除 and ｷｬﾝｾﾙ are kept from
    // becoming default when they take focus.
    ok->setDefault(true);
    mDelete = new QPushButton(QStringLiteral("削除"), this);
    mDelete->setObjectName(QStringLiteral("Com_DEL"));
    mDelete->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("Com_Can"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &frmKojiName::registerLine);
    connect(mDelete, &QPushButton::clicked, this, &frmKojiName::deleteLine);
    // Cancel only closes: the session is never called, so the sheet's line is left as it was.
    connect(cancel, &QPushButton::clicked, this, &frmKojiName::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(mDelete);
    buttons->addStretch();
    buttons->addWidget(cancel);

    auto *all = new QVBoxLayout(this);
    all->addWidget(frame);
    all->addLayout(fields);
    all->addSpacing(8);
    all->addLayout(buttons);
    // The fixed size follows the layout, so the dialog shrinks and grows as applyKind hides and
    // shows fields.
    all->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(mOpt[1], mOpt[2]);
    setTabOrder(mOpt[2], mOpt[3]);
    setTabOrder(mOpt[3], mIn[1]);
    setTabOrder(mIn[1], mIn[2]);
    setTabOrder(mIn[2], mIn[3]);
    setTabOrder(mIn[3], mIn[4]);
    setTabOrder(mIn[4], mTax);
    setTabOrder(mTax, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, mDelete);

    // This runs last because it uses mDelete, mTax and the options, which must all exist by now.
    showLine();
}

// The kinds of line, one option each.
QGroupBox *frmKojiName::buildKinds()
{
    auto *frame = new QGroupBox(QStringLiteral("項　目"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *kinds = new QVBoxLayout(frame);
    // Slot 0 is empty so that option k stands for kind k (1 to 3).
    const QString kindCaptions[4] = {QString(), QStringLiteral("工事種別名称　（内訳書有り）"),
                                     QStringLiteral("経費等手入力"), QStringLiteral("コメント")};
    for (int k = 1; k <= 3; ++k) {
        mOpt[k] = new QRadioButton(kindCaptions[k], frame);
        mOpt[k]->setObjectName(QStringLiteral("OptKoji_%1").arg(k));
        // clicked comes only from the user, so showLine's setChecked does not call chooseKind or
        // change mLine.
        connect(mOpt[k], &QRadioButton::clicked, this, [this, k] { chooseKind(k); });
        kinds->addWidget(mOpt[k]);
    }
    return frame;
}

// The name, quantity, unit and amount under their captions, and the tax category.
QGridLayout *frmKojiName::buildFields()
{
    const QString captions[5] = {QString(), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("単位"),
                                 QStringLiteral("金額")};
    // Character limits by field: name 14, quantity 1, unit 2, amount 13.
    const int maxLengths[5] = {0, 14, 1, 2, 13};
    auto *fields = new QGridLayout;
    for (int i = 1; i <= 4; ++i) {
        mIn[i] = new QLineEdit(this);
        mIn[i]->setObjectName(QStringLiteral("IN_te_%1").arg(i));
        mIn[i]->setMaxLength(maxLengths[i]);
        mIn[i]->setAccessibleName(captions[i]);
        mCaption[i] = new QLabel(captions[i], this);
        mCaption[i]->setBuddy(mIn[i]);
        fields->addWidget(mCaption[i], i - 1, 0);
    }
    mIn[1]->setFont(QFont(Gothic, 12));
    for (int i : {2, 3, 4}) mIn[i]->setAlignment(Qt::AlignRight);
    // Quantity and amount are typed half-width: no input method, full-width digits read as
    // half-width.
    for (int i : {2, 4}) {
        mIn[i]->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
        MakeHalfWidthBox(mIn[i]);
    }
    const QFontMetrics wide(mIn[1]->font());
    // Wide enough for 14 full-width characters plus a margin.
    mIn[1]->setMinimumWidth(wide.horizontalAdvance(QString(14, QChar(u'国'))) + 14);
    const QFontMetrics narrow(mIn[2]->font());
    mIn[2]->setFixedWidth(narrow.horizontalAdvance(QStringLiteral("国")) + 16);
    mIn[3]->setFixedWidth(narrow.horizontalAdvance(QStringLiteral("国国")) + 16);
    mIn[4]->setFixedWidth(narrow.horizontalAdvance(QStringLiteral("0000000000000")) + 16);
    mYen = new QLabel(QStringLiteral("円"), this);
    mYen->setObjectName(QStringLiteral("Label_Yen"));
    fields->addWidget(mIn[1], 0, 1, 1, 2);
    fields->addWidget(mIn[2], 1, 1, Qt::AlignLeft);
    fields->addWidget(mIn[3], 2, 1, Qt::AlignLeft);
    auto *amount = new QHBoxLayout;
    amount->addWidget(mIn[4]);
    amount->addWidget(mYen);
    amount->addStretch();
    fields->addLayout(amount, 3, 1, 1, 2);
    // The estimate's own rate, the reduced rate, or none (a water authority's fee passed on at cost).
    mTax = new QComboBox(this);
    mTax->setObjectName(QStringLiteral("Cmb_Zei"));
    mTax->setAccessibleName(QStringLiteral("消費税"));
    // Each entry carries its TaxCategory as data, so showLine and registerLine find it by
    // category, not by position.
    mTax->addItem(QStringLiteral("%1%（この見積の税率）").arg(mSession.state().HeaderRecord.消費税率), qint16(TaxCategory::Standard));
    mTax->addItem(QStringLiteral("8%※（軽減税率）"), qint16(TaxCategory::Reduced));
    mTax->addItem(QStringLiteral("対象外（非課税・不課税）"), qint16(TaxCategory::Exempt));
    mTaxCaption = new QLabel(QStringLiteral("消費税"), this);
    mTaxCaption->setBuddy(mTax);
    fields->addWidget(mTaxCaption, 4, 0);
    fields->addWidget(mTax, 4, 1, 1, 2, Qt::AlignLeft);
    fields->setColumnStretch(2, 1);
    return fields;
}

// The line as the sheet picked it, in the controls.
void frmKojiName::showLine()
{
    const LineFields f = FieldsForLine(mLine);
    // A line with no kind yet, such as a new one, takes the kind FieldsForLine derives.
    if (mLine.種別 == 0) mLine.種別 = f.kind;
    mIn[1]->setText(f.name);
    mIn[2]->setText(f.quantity);
    mIn[3]->setText(f.unit);
    mIn[4]->setText(f.amount);
    // A tax not among the three gives -1 from findData, and max turns that into entry 0, the
    // estimate's own rate.
    mTax->setCurrentIndex(std::max(0, mTax->findData(f.tax)));
    mDelete->setVisible(f.deletable);
    // A kind outside 1..3 checks the first option, so one option is always checked.
    mOpt[f.kind >= 1 && f.kind <= 3 ? f.kind : 1]->setChecked(true);
    applyKind(f.kind);
    mIn[1]->setFocus();
}

void frmKojiName::chooseKind(int kind)
{
    mLine.種別 = qint16(kind);
    applyKind(kind);
}

void frmKojiName::applyKind(int kind)
{
    // Hiding a field keeps its text: a work-kind line keeps its breakdown total as its amount.
    const bool quantity = kind == 1 || kind == 2;
    // Kind 1 shows name, quantity, unit and tax; kind 2 adds the amount; kind 3 shows only the
    // name.
    const bool amount = kind == 2;
    for (int i : {2, 3}) {
        mIn[i]->setVisible(quantity);
        mCaption[i]->setVisible(quantity);
    }
    mIn[4]->setVisible(amount);
    mCaption[4]->setVisible(amount);
    mYen->setVisible(amount);
    mTax->setVisible(quantity);
    mTaxCaption->setVisible(quantity);
}

void frmKojiName::registerLine()
{
    // The kind is taken from mLine, which chooseKind keeps in step with the options.
    const qint16 kind = mLine.種別;
    LineFields typed;
    typed.kind = kind;
    typed.name = mIn[1]->text();
    typed.quantity = mIn[2]->text();
    typed.unit = mIn[3]->text();
    typed.amount = mIn[4]->text();
    typed.tax = qint16(mTax->currentData().toInt());
    // The amount is read before anything is deleted, so a refused amount costs nothing.
    EstimateLine registered;
    if (const int error = RegisteredLineError(mLine, typed, registered)) {
        // On a refused entry the dialog stays open with the typing kept, and focus goes to the
        // amount.
        mMessenger.ShowError(error);
        mIn[4]->setFocus();
        return;
    }
    const bool losesBreakdown = LosesBreakdown(kind, mBackup);
    // Any answer but Yes closes the whole dialog unchanged, rather than returning to editing.
    if (losesBreakdown && mMessenger.AskQuestion(5) != Messenger::Yes) {
        QDialog::reject();
        return;
    }
    // If the session refuses, the dialog stays open so the user can change the entry or cancel.
    if (!mSession.registerLine(mLine.行番号, registered, losesBreakdown)) return;
    accept();
}

void frmKojiName::deleteLine()
{
    // Without a Yes answer nothing changes and the dialog stays open.
    if (mMessenger.AskQuestion(6) != Messenger::Yes) return;
    // The line's breakdown rows go with it, whatever its kind.
    if (!mSession.registerLine(mLine.行番号, EmptiedLine(mLine), true)) return;
    accept();
}
