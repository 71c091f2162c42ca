#include "composition_box.h"

#include "shell/design_units.h"
#include "shell/half_width_box.h"
#include "master/class_checks.h"
#include "shell/text_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
QRect twRect(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

QLabel *caption(QWidget *parent, const QString &text, const QRect &geometry, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QLineEdit *numberBox(QWidget *parent, const QString &name, const QRect &geometry, int length)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 12));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
    MakeHalfWidthBox(edit);
    edit->setMaxLength(length);
    return edit;
}
}

CompositionBox::CompositionBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Composition"));
    // Positions are the frame's own, less this box's left and top (3660, 1200).
    mMaterial = numberBox(this, QStringLiteral("IN_Zairyo"), twRect(960, 0, 1095, 345), 8);
    caption(this, QStringLiteral("材料単価"), twRect(0, 30, 930, 300), mMaterial);
    mBukake = numberBox(this, QStringLiteral("IN_Bukake"), twRect(960, 420, 795, 345), 8);
    caption(this, QStringLiteral("歩掛(人工)"), twRect(0, 450, 930, 300), mBukake);
    mTrade = new QComboBox(this);
    mTrade->setObjectName(QStringLiteral("CMB_Shokushu"));
    mTrade->setGeometry(twRect(1815, 420, 1575, 345));
    mTrade->setAccessibleName(QStringLiteral("職種"));
    mTrade->setToolTip(QStringLiteral("職種（労務単価の表から）"));
    mSummary = new QLabel(this);
    mSummary->setObjectName(QStringLiteral("LBL_Kosei"));
    mSummary->setGeometry(twRect(0, 840, 3420, 570));
    mSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mSummary->setWordWrap(true);
    setFixedSize(px(3420), px(1410));
    connect(mMaterial, &QLineEdit::textChanged, this, &CompositionBox::update);
    connect(mBukake, &QLineEdit::textChanged, this, &CompositionBox::update);
    connect(mTrade, &QComboBox::currentIndexChanged, this, &CompositionBox::update);
}

void CompositionBox::setRates(const std::vector<LabourRate> &rates)
{
    mRates = rates;
    const QString kept = mTrade->currentText();
    mTrade->clear();
    mTrade->addItem(QString());
    for (const LabourRate &r : rates) mTrade->addItem(r.職種);
    mTrade->setCurrentIndex(std::max(0, mTrade->findText(kept)));
}

void CompositionBox::clear()
{
    mMaterial->clear();
    mBukake->clear();
    mTrade->setCurrentIndex(0);
    update();
}

void CompositionBox::setEntry(const MinorClass &entry)
{
    mMaterial->setText(entry.構成 ? CurrencyText(entry.材料単価) : QString());
    mBukake->setText(entry.構成 && entry.歩掛 ? BukakeText(entry.歩掛) : QString());
    int at = mTrade->findText(entry.職種);
    // A trade since taken out of the table still shows what the class says.
    if (at < 0 && !entry.職種.isEmpty()) {
        mTrade->addItem(entry.職種);
        at = mTrade->count() - 1;
    }
    mTrade->setCurrentIndex(std::max(0, at));
    update();
}

void CompositionBox::setPriceText(const QString &price)
{
    mPrice = price;
    update();
}

Currency CompositionBox::rateOf(const QString &trade) const
{
    for (const LabourRate &r : mRates)
        if (r.職種 == trade) return r.単価;
    return {};
}

QString CompositionBox::read(MinorClass &entry) const
{
    return CompositionEntryError(mMaterial->text(), mBukake->text(), mTrade->currentText(), rateOf(mTrade->currentText()),
                                 entry);
}

QString CompositionBox::excessText() const
{
    MinorClass m;
    if (!read(m).isEmpty() || !m.構成) return {};
    Currency::tryParse(mPrice.trimmed().remove(u','), m.単価);
    if (UnitRest(m) >= Currency()) return {};
    return QStringLiteral("材料単価と労務費（%1円）の合計が単価を超えています。")
        .arg(FormatAmount(UnitLabour(m), AmountPattern::Zero));
}

void CompositionBox::update()
{
    MinorClass m;
    const QString fault = read(m);
    if (!fault.isEmpty() || !m.構成) {
        mSummary->setStyleSheet(fault.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
        mSummary->setText(fault.isEmpty() ? QStringLiteral("内訳なし（材料単価・歩掛を入れると内訳になります）") : fault);
        return;
    }
    const QString excess = excessText();
    Currency::tryParse(mPrice.trimmed().remove(u','), m.単価);
    mSummary->setStyleSheet(excess.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    mSummary->setText(excess.isEmpty() ? QStringLiteral("労務費 %1円　その他 %2円")
                                             .arg(FormatAmount(UnitLabour(m), AmountPattern::Zero),
                                                  FormatAmount(UnitRest(m), AmountPattern::Zero))
                                       : excess);
}
