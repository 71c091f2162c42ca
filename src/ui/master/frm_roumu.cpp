#include "frm_roumu.h"

#include "shell/ok_cancel_row.h"

#include "estimate/cost_statement.h"
#include "estimate/estimate_session.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/store_error.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

namespace {
QLineEdit *numberBox(QWidget *parent, const QString &name, const QString &caption)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMaximumWidth(110);
    return edit;
}

bool readYen(const QString &text, Currency &out)
{
    return Currency::tryParse(text.trimmed().remove(u','), out) && out >= Currency();
}
}

frmRoumu::frmRoumu(EstimateSession &session, QWidget *parent) : QDialog(parent), mSession(session)
{
    setObjectName(QStringLiteral("frmRoumu"));
    setWindowTitle(QStringLiteral("労務単価・材料費等の設定"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    auto *layout = new QVBoxLayout(this);

    auto *rates = new QGroupBox(QStringLiteral("労務単価（円／人工）"), this);
    auto *ratesLayout = new QVBoxLayout(rates);
    mGrid = new QTableWidget(0, 3, rates);
    mGrid->setObjectName(QStringLiteral("GRD_Roumu"));
    mGrid->setAccessibleName(QStringLiteral("労務単価"));
    mGrid->setHorizontalHeaderLabels({QStringLiteral("職種"), QStringLiteral("会社の労務単価"), QStringLiteral("設計労務単価")});
    mGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mGrid->setColumnWidth(1, 120);
    mGrid->setColumnWidth(2, 120);
    mGrid->setMinimumSize(440, 220);
    ratesLayout->addWidget(mGrid);
    auto *rowButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("行の追加"), rates);
    add->setObjectName(QStringLiteral("CMD_Add"));
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    auto *remove = new QPushButton(QStringLiteral("行の削除"), rates);
    remove->setObjectName(QStringLiteral("CMD_Del"));
    connect(remove, &QPushButton::clicked, this, &frmRoumu::removeRow);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    ratesLayout->addLayout(rowButtons);
    auto *note = new QLabel(QStringLiteral("設計労務単価は、労務費が基準を下回っていないかを確かめるのに使います。\n"
                                           "毎年３月に公表される、事業所のある都道府県の単価に直してください。"),
                            rates);
    ratesLayout->addWidget(note);
    layout->addWidget(rates);

    auto *welfare = new QGroupBox(QStringLiteral("法定福利費（事業主負担の率 ％）"), this);
    auto *welfareForm = new QFormLayout(welfare);
    for (int i = 0; i < InsuranceCount; ++i) {
        const QString name = InsuranceName(Insurance(i));
        mInsurance[size_t(i)] = numberBox(welfare, QStringLiteral("TXT_Hoken_%1").arg(i), name);
        welfareForm->addRow(name, mInsurance[size_t(i)]);
    }
    mOnTop = new QCheckBox(QStringLiteral("法定福利費を単価に含めず、見積に別に計上する"), welfare);
    mOnTop->setObjectName(QStringLiteral("CHK_Betto"));
    welfareForm->addRow(mOnTop);
    layout->addWidget(welfare);

    auto *others = new QGroupBox(QStringLiteral("そのほかの既定値（工種ごとに変えられます）"), this);
    auto *othersForm = new QFormLayout(others);
    mSafety = numberBox(others, QStringLiteral("TXT_Anzen"), QStringLiteral("安全衛生経費（工種の金額に対する％）"));
    othersForm->addRow(mSafety->accessibleName(), mSafety);
    mKentaikyo = numberBox(others, QStringLiteral("TXT_Kentai"), QStringLiteral("建退共掛金（円／人工）"));
    othersForm->addRow(mKentaikyo->accessibleName(), mKentaikyo);
    mShare = numberBox(others, QStringLiteral("TXT_Kijun"), QStringLiteral("労務費の基準（設計労務単価の％）"));
    othersForm->addRow(mShare->accessibleName(), mShare);
    layout->addWidget(others);

    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    connect(ok, &QPushButton::clicked, this, &frmRoumu::accept);

    Attempt(session.messenger(), [&] { mRead = ReadCostTables(session.store()); });
    showRead();
}

void frmRoumu::showRead()
{
    mGrid->setRowCount(0);
    const CostSettings &settings = mRead.settings;
    for (const LabourRate &r : mRead.rates) addRow(r);
    for (int i = 0; i < InsuranceCount; ++i) mInsurance[size_t(i)]->setText(RateText(settings.insuranceRates[size_t(i)]));
    mOnTop->setChecked(settings.welfareOnTop);
    mSafety->setText(RateText(settings.safetyRate));
    mKentaikyo->setText(CurrencyText(settings.kentaikyoDaily));
    mShare->setText(QString::number(settings.standardShare));
}

void frmRoumu::addRow(const LabourRate &rate)
{
    const int row = mGrid->rowCount();
    mGrid->insertRow(row);
    mGrid->setItem(row, 0, new QTableWidgetItem(rate.職種));
    for (int c : {1, 2}) {
        auto *item = new QTableWidgetItem(FormatAmount(c == 1 ? rate.単価 : rate.設計単価, AmountPattern::Zero));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mGrid->setItem(row, c, item);
    }
    if (rate.職種.isEmpty()) mGrid->editItem(mGrid->item(row, 0));
}

void frmRoumu::removeRow()
{
    if (mGrid->currentRow() >= 0) mGrid->removeRow(mGrid->currentRow());
}

QString frmRoumu::readBoxes(std::vector<LabourRate> &rates, CostSettings &settings) const
{
    for (int row = 0; row < mGrid->rowCount(); ++row) {
        LabourRate r;
        r.職種 = mGrid->item(row, 0) ? mGrid->item(row, 0)->text().trimmed() : QString();
        if (r.職種.isEmpty()) return QStringLiteral("%1行目の職種がありません。").arg(row + 1);
        for (int c : {1, 2}) {
            Currency &v = c == 1 ? r.単価 : r.設計単価;
            if (!mGrid->item(row, c) || !readYen(mGrid->item(row, c)->text(), v))
                return QStringLiteral("職種「%1」の単価が数ではありません。").arg(r.職種);
        }
        rates.push_back(r);
    }
    for (int i = 0; i < InsuranceCount; ++i)
        if (!ParseRate(mInsurance[size_t(i)]->text(), settings.insuranceRates[size_t(i)]))
            return QStringLiteral("%1の率は、小数３桁までの％で入力してください。").arg(InsuranceName(Insurance(i)));
    settings.welfareOnTop = mOnTop->isChecked();
    if (!ParseRate(mSafety->text(), settings.safetyRate))
        return QStringLiteral("安全衛生経費の率は、小数３桁までの％で入力してください。");
    if (!readYen(mKentaikyo->text(), settings.kentaikyoDaily) || settings.kentaikyoDaily.truncated() != settings.kentaikyoDaily)
        return QStringLiteral("建退共掛金の日額は、円で入力してください。");
    bool ok = false;
    settings.standardShare = mShare->text().trimmed().toInt(&ok);
    if (!ok || settings.standardShare < 0 || settings.standardShare > 200)
        return QStringLiteral("労務費の基準は、０から２００までの％で入力してください。");
    return {};
}

void frmRoumu::accept()
{
    std::vector<LabourRate> rates;
    CostSettings settings;
    if (const QString fault = readBoxes(rates, settings); !fault.isEmpty()) {
        mSession.messenger().errorBox(fault);
        return;
    }
    Messenger &messenger = mSession.messenger();
    std::optional<QString> elsewhere;
    const bool saved = Attempt(messenger, [&] {
        try {
            SaveCostTables(mSession.store(), mRead, {rates, settings});
        } catch (const RowChangedElsewhere &e) {
            elsewhere = e.detail();
        }
    });
    if (!saved) return;
    // Another PC saved the tables since they were read: nothing was written. Reading them again
    // loses what was typed here, so it is asked.
    if (elsewhere) {
        if (messenger.questionBox(*elsewhere + QStringLiteral("\n\n保存されている%1を読み直しますか？\n（この画面で入力した内容は失われます）")
                                                   .arg(windowTitle())) == Messenger::Yes &&
            Attempt(messenger, [&] { mRead = ReadCostTables(mSession.store()); }))
            showRead();
        return;
    }
    mSession.costSettingsEdited(settings);
    QDialog::accept();
}
