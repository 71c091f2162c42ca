/*
 * Builds the dialog that changes many prices at once, from a large class, a middle class or items
 * the user checks. buildChoices lays out the scope, method, direction, target and rounding
 * controls, and connects every one of them to invalidate. preview reads the choices into a
 * BulkScope and a BulkChange, asks PlanBulkChange for a plan against the store, lists its rows and
 * keeps the plan in mPlan. apply passes that stored plan to the master document and closes the
 * dialog. Because invalidate drops mPlan and disables 実行 on any edit, preview must succeed again
 * after every change before apply can write anything.
 */
#include "frm_bulk_price.h"

#include "master/master_document.h"
#include "shell/half_width_box.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// The accessible name is set from the caption because the visible caption is the form row's label,
// not part of the combo itself.
QComboBox *combo(QWidget *parent, const char *name, const QString &caption, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(caption);
    c->addItems(items);
    return c;
}

// An empty optional means the cost is not known, so it shows as 不明 rather than as a figure.
QString costText(const std::optional<Currency> &v) { return v ? CurrencyText(*v) : QStringLiteral("不明"); }
// Joins the three codes with hyphens, e.g. DCODE 3, CCODE 12 and SCODE 5 give "3-12-5".
QString codeText(const MinorClass &m) { return QStringLiteral("%1-%2-%3").arg(m.DCODE).arg(m.CCODE).arg(m.SCODE); }
}

// The store and messenger are taken from `master` once and kept as references. The choice is held
// by value in mChoice, so the caller's BulkScopeChoice need not outlive the dialog.
frmBulkPrice::frmBulkPrice(MasterDocument &master, const BulkScopeChoice &choice, QWidget *parent)
    : QDialog(parent), mMaster(master), mStore(master.store()), mMessenger(master.messenger()), mChoice(choice)
{
    setObjectName(QStringLiteral("frmBulkPrice"));
    setWindowTitle(QStringLiteral("単価の一括変更"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildChoices());

    auto *previewButton = new QPushButton(QStringLiteral("確認"), this);
    previewButton->setObjectName(QStringLiteral("Cmd_Preview"));
    connect(previewButton, &QPushButton::clicked, this, &frmBulkPrice::preview);

    mPreview = new QTreeWidget(this);
    mPreview->setObjectName(QStringLiteral("List_Preview"));
    mPreview->setAccessibleName(QStringLiteral("変更の確認"));
    mPreview->setRootIsDecorated(false);
    mPreview->setHeaderLabels({QStringLiteral("コード"), QStringLiteral("小分類名称"), QStringLiteral("形状寸法"),
                               QStringLiteral("単価（前）"), QStringLiteral("単価（後）"), QStringLiteral("原価（前）"),
                               QStringLiteral("原価（後）"), QStringLiteral("備考")});
    // One width per preview column, in header order; the loop below counts to 8, so the header,
    // this array and the loop bound must change together.
    const int widths[] = {70, 180, 90, 80, 80, 80, 80, 160};
    for (int c = 0; c < 8; ++c) mPreview->setColumnWidth(c, widths[c]);
    mSummary = new QLabel(QStringLiteral("条件を選んで「確認」を押してください。"), this);
    mSummary->setObjectName(QStringLiteral("Lbl_Summary"));

    mApply = new QPushButton(QStringLiteral("実行"), this);
    mApply->setObjectName(QStringLiteral("Cmd_Apply"));
    // Stays disabled until preview yields a plan with no refused rows and at least one change.
    mApply->setEnabled(false);
    connect(mApply, &QPushButton::clicked, this, &frmBulkPrice::apply);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Cancel closes without writing; nothing is written before apply.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *foot = new QHBoxLayout;
    foot->addWidget(previewButton);
    foot->addWidget(mSummary, 1);
    foot->addWidget(mApply);
    foot->addWidget(cancel);
    layout->addWidget(mPreview, 1);
    layout->addLayout(foot);
    resize(900, 640);
}

// Returns a widget parented to the dialog, holding the scope group on the left and the change
// group on the right.
QWidget *frmBulkPrice::buildChoices()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);

    auto *scope = new QGroupBox(QStringLiteral("対象"), box);
    auto *scopeLayout = new QVBoxLayout(scope);
    mScopeMajor = radio(scope, "Opt_Dai", QStringLiteral("大分類「%1」の全材料").arg(mChoice.majorName));
    mScopeMiddle = radio(scope, "Opt_Chu", QStringLiteral("中分類「%1」の全材料").arg(mChoice.middleName));
    mScopeItems = radio(scope, "Opt_Items", QStringLiteral("中分類「%1」から選んだ材料").arg(mChoice.middleName));
    mItems = new QTreeWidget(scope);
    mItems->setObjectName(QStringLiteral("List_Items"));
    mItems->setAccessibleName(QStringLiteral("選んだ材料"));
    mItems->setRootIsDecorated(false);
    mItems->setHeaderLabels({QStringLiteral("小分類名称"), QStringLiteral("単価")});
    mItems->setColumnWidth(0, 200);
    // Each item keeps its SCODE under Qt::UserRole in column 0, which readChoices reads back to
    // build item keys. Every item starts unchecked.
    for (const MinorClass &m : mChoice.middleItems) {
        auto *item = new QTreeWidgetItem({m.名称, CurrencyText(m.単価)});
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, Qt::UserRole, int(m.SCODE));
        mItems->addTopLevelItem(item);
    }
    mItems->setFixedHeight(110);
    // A ccode of 0 means no middle class was picked, so only the large-class scope is enabled and
    // checked. Otherwise the middle-class scope is the default, and the item scope also needs at
    // least one item to choose from.
    const bool middle = mChoice.ccode != 0;
    mScopeMiddle->setEnabled(middle);
    mScopeItems->setEnabled(middle && !mChoice.middleItems.empty());
    (middle ? mScopeMiddle : mScopeMajor)->setChecked(true);
    mItems->setEnabled(false);
    // The item list is usable only while its scope is checked; toggled also disables it again when
    // another scope is picked.
    connect(mScopeItems, &QRadioButton::toggled, mItems, &QWidget::setEnabled);
    for (QWidget *w : {static_cast<QWidget *>(mScopeMajor), static_cast<QWidget *>(mScopeMiddle),
                       static_cast<QWidget *>(mScopeItems), static_cast<QWidget *>(mItems)})
        scopeLayout->addWidget(w);
    // itemChanged fires when a check box changes, so checking or unchecking an item also drops the
    // plan. Items are added before this connection, so setting their first check state does not
    // call invalidate.
    connect(mItems, &QTreeWidget::itemChanged, this, &frmBulkPrice::invalidate);
    row->addWidget(scope, 1);

    auto *how = new QGroupBox(QStringLiteral("変更のしかた"), box);
    auto *form = new QFormLayout(how);
    mByPercent = radio(how, "Opt_Percent", QStringLiteral("率（％）"));
    mByAmount = radio(how, "Opt_Amount", QStringLiteral("金額（円）"));
    mByPercent->setChecked(true);
    auto *byRow = new QHBoxLayout;
    byRow->addWidget(mByPercent);
    byRow->addWidget(mByAmount);
    // The percent/amount and up/down buttons share the parent `how`, so without these two groups
    // Qt's auto-exclusivity would let only one of the four be checked at a time.
    auto *by = new QButtonGroup(how);
    by->addButton(mByPercent);
    by->addButton(mByAmount);
    form->addRow(QStringLiteral("変更の単位"), byRow);
    mValue = new QLineEdit(how);
    mValue->setObjectName(QStringLiteral("Txt_Value"));
    mValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MakeHalfWidthBox(mValue);
    mUp = radio(how, "Opt_Up", QStringLiteral("上げる"));
    mDown = radio(how, "Opt_Down", QStringLiteral("下げる"));
    mUp->setChecked(true);
    auto *dir = new QButtonGroup(how);
    dir->addButton(mUp);
    dir->addButton(mDown);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(mValue);
    valueRow->addWidget(mUp);
    valueRow->addWidget(mDown);
    form->addRow(QStringLiteral("変更する値"), valueRow);
    mValue->setAccessibleName(QStringLiteral("変更する値"));
    mTarget = combo(how, "Cmb_Target", QStringLiteral("変更するもの"),
                    {QStringLiteral("単価"), QStringLiteral("原価単価"), QStringLiteral("単価と原価単価")});
    form->addRow(QStringLiteral("変更するもの"), mTarget);
    mUnit = combo(how, "Cmb_Unit", QStringLiteral("まるめの単位"), {QStringLiteral("1円"), QStringLiteral("10円"), QStringLiteral("100円")});
    form->addRow(QStringLiteral("まるめの単位"), mUnit);
    mRule = combo(how, "Cmb_Rule", QStringLiteral("まるめ方"),
                  {QStringLiteral("四捨五入"), QStringLiteral("切り上げ"), QStringLiteral("切り捨て")});
    form->addRow(QStringLiteral("まるめ方"), mRule);
    row->addWidget(how, 1);

    // Every input leads to invalidate. toggled fires for both the button turned off and the one
    // turned on; the second call returns early because the plan is already gone.
    for (QRadioButton *r : {mScopeMajor, mScopeMiddle, mScopeItems, mByPercent, mByAmount, mUp, mDown})
        connect(r, &QRadioButton::toggled, this, &frmBulkPrice::invalidate);
    connect(mValue, &QLineEdit::textChanged, this, &frmBulkPrice::invalidate);
    for (QComboBox *c : {mTarget, mUnit, mRule})
        connect(c, &QComboBox::currentIndexChanged, this, &frmBulkPrice::invalidate);
    return box;
}

// With no plan there is nothing to drop, so the initial prompt in the summary stays until a first
// 確認.
void frmBulkPrice::invalidate()
{
    if (!mPlan) return;
    mPlan.reset();
    mApply->setEnabled(false);
    mSummary->setText(QStringLiteral("条件が変わりました。もう一度「確認」を押してください。"));
}

// Fills `scope` and `change` from the controls. On bad input it shows the error itself and returns
// false, and the caller stops. The large-class scope sets only dcode; the middle-class scope adds
// ccode (e.g. dcode 3 and ccode 12); the item scope clears both and lists one (dcode, ccode,
// scode) key per checked item.
bool frmBulkPrice::readChoices(BulkScope &scope, BulkChange &change)
{
    scope.dcode = mChoice.dcode;
    if (!mScopeMajor->isChecked()) scope.ccode = mChoice.ccode;
    if (mScopeItems->isChecked()) {
        scope.dcode.reset();
        scope.ccode.reset();
        for (int i = 0; i < mItems->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = mItems->topLevelItem(i);
            if (item->checkState(0) == Qt::Checked)
                scope.items.push_back({mChoice.dcode, mChoice.ccode, qint16(item->data(0, Qt::UserRole).toInt())});
        }
        // Choosing the item scope but checking nothing is refused here, not handed on as an empty
        // scope.
        if (scope.items.empty()) {
            mMessenger.errorBox(QStringLiteral("変更する材料を選んでください。"));
            return false;
        }
    }
    change.byPercent = mByPercent->isChecked();
    const QString value = mValue->text().trimmed();
    // A percent goes through ParsePercent into hundredths. An amount must parse and must not be
    // below zero, because the direction comes from 上げる/下げる rather than from the sign.
    const bool ok = change.byPercent ? ParsePercent(value, change.percentHundredths)
                                     : (Currency::tryParse(value, change.amount) && change.amount >= Currency());
    // Empty text is refused even when the parser accepts it.
    if (!ok || value.isEmpty()) {
        mMessenger.errorBox(change.byPercent ? QStringLiteral("率は 0～1000 の数（小数は2桁まで）で入力してください。")
                                             : QStringLiteral("金額は 0 以上の数で入力してください。"));
        mValue->setFocus();
        return false;
    }
    change.up = mUp->isChecked();
    // These map combo indexes to values in the order the items were added in buildChoices;
    // reordering the combo items means changing these maps too.
    change.target = mTarget->currentIndex() == 0 ? BulkTarget::Price
                    : mTarget->currentIndex() == 1 ? BulkTarget::Cost
                                                   : BulkTarget::Both;
    change.unitYen = mUnit->currentIndex() == 0 ? 1 : mUnit->currentIndex() == 1 ? 10 : 100;
    change.rule = mRule->currentIndex() == 0 ? RoundingRule::Nearest
                  : mRule->currentIndex() == 1 ? RoundingRule::Up
                                               : RoundingRule::Down;
    return true;
}

// Builds the plan shown to the user. It is stored only after the list is filled, so mPlan and the
// visible rows come from the same choices.
void frmBulkPrice::preview()
{
    BulkScope scope;
    BulkChange change;
    if (!readChoices(scope, change)) return;
    std::optional<BulkPlan> plan;
    // If Attempt returns false, the method stops here and leaves the list, summary and stored plan
    // as they were; `plan` is used only after success.
    if (!Attempt(mMessenger, [&] { plan = PlanBulkChange(mStore, scope, change); })) return;
    mPreview->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(plan->rows.size()));
    for (const BulkRow &r : plan->rows) {
        auto *item = new QTreeWidgetItem({codeText(r.before), r.before.名称, r.before.形状寸法, CurrencyText(r.before.単価),
                                          CurrencyText(r.after.単価), costText(r.before.原価単価), costText(r.after.原価単価),
                                          r.refusal.isEmpty() ? (r.changed() ? QString() : QStringLiteral("変更なし")) : r.refusal});
        // Columns 3 to 6 hold money and are right-aligned.
        for (int c = 3; c <= 6; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (!r.refusal.isEmpty()) item->setForeground(7, QColor(0xc0, 0, 0));
        items << item;
    }
    mPreview->addTopLevelItems(items);
    const int refused = plan->refusedCount();
    // E.g. 12 rows with 2 refused gives "12件のうち 2件は変更できません…"; with none refused it reports how
    // many of the rows change.
    mSummary->setText(refused > 0 ? QStringLiteral("%1件のうち %2件は変更できません。条件を変えてください。").arg(plan->rows.size()).arg(refused)
                                  : QStringLiteral("%1件のうち %2件を変更します。").arg(plan->rows.size()).arg(plan->changedCount()));
    // A plan with only unchanged rows is still kept, but 実行 stays disabled for it.
    mApply->setEnabled(refused == 0 && plan->changedCount() > 0);
    mPlan = std::move(plan);
}

void frmBulkPrice::apply()
{
    // Without a current plan (none yet, or dropped by invalidate) pressing 実行 does nothing.
    if (!mPlan) return;
    // The dialog stays open when applying fails, so the user can read the message and retry or
    // cancel. accept is reached only after success.
    if (!Attempt(mMessenger, [&] { mMaster.applyBulkChange(*mPlan); })) return;
    accept();
}
