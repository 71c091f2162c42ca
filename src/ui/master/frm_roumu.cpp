/*
 * Keeps the dated cost tables while they are edited. The constructor reads the stored tables once
 * into mRead, and showRead copies them into mWanted and picks the version of each tab that applies
 * today. Each show* method paints one version from mWanted into its tab. Typed values live only in
 * the widgets until the matching take* method copies them back into mWanted. Every switch of
 * version, add, import and OK runs take* first, so typed values are not lost, and a false result
 * keeps the current version on screen. OK saves mRead against mWanted through the master, and if
 * the stored tables changed since the read, it offers to read them again.
 */
#include "frm_roumu.h"
#include "frm_roumu_parts.h"

#include "shell/ok_cancel_row.h"

#include "estimate/cost_statement.h"
#include "estimate/estimate_session.h"
#include "import/design_rate_table.h"
#include "master/master_document.h"
#include "master/prefectures.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/store_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

using namespace RoumuParts;

namespace {
// Removes spaces and thousands commas, then requires both a successful parse and an amount that is
// not negative. For example, " 23,400 " becomes "23400" and passes, while "-5" parses but fails
// the sign check, which still leaves -5 in out.
bool readYen(const QString &text, Currency &out)
{
    return Currency::tryParse(text.trimmed().remove(u','), out) && out >= Currency();
}

// Finds the version by a linear search on the date string. The pointer points into the vector, so
// any push_back, erase or sort of that vector makes it invalid. The result is null when no version
// has that date.
template <class T> T *versionOf(std::vector<T> &versions, const QString &date)
{
    for (T &v : versions)
        if (v.適用日 == date) return &v;
    return nullptr;
}

// Returns the dates in the vector's own order. The add* methods sort after each push, so the date
// boxes list versions in 適用日 order.
template <class T> QStringList datesOf(const std::vector<T> &versions)
{
    QStringList dates;
    for (const T &v : versions) dates << v.適用日;
    return dates;
}

// Orders the versions by plain string comparison of 適用日.
template <class T> void sortByDate(std::vector<T> &versions)
{
    std::sort(versions.begin(), versions.end(), [](const T &a, const T &b) { return a.適用日 < b.適用日; });
}
}  // namespace

// The tabs are built before showRead because showRead and showStatus write into widgets that the
// *Tab methods create, and those members are null until then.
frmRoumu::frmRoumu(EstimateSession &session, MasterDocument &master, QWidget *parent, const QDate &today)
    : QDialog(parent), mSession(session), mMaster(master), mToday(today)
{
    setObjectName(QStringLiteral("frmRoumu"));
    setWindowTitle(QStringLiteral("労務単価・材料費等の設定"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));
    auto *layout = new QVBoxLayout(this);
    mStatus = new QLabel(this);
    mStatus->setObjectName(QStringLiteral("LBL_Joukyou"));
    mStatus->setAccessibleName(QStringLiteral("適用される表"));
    mStatus->setWordWrap(true);
    layout->addWidget(mStatus);

    // The read runs inside Attempt, so a failed read is reported by the messenger and mRead keeps
    // its default value. The dialog still opens, with empty tables.
    Attempt(session.messenger(), [&] { mRead = ReadCostTables(session.store()); });

    mTabs = new QTabWidget(this);
    mTabs->setObjectName(QStringLiteral("TAB_Settei"));
    mTabs->addTab(labourTab(), QStringLiteral("会社の労務単価"));
    mTabs->addTab(ratesTab(), QStringLiteral("保険料率など"));
    mTabs->addTab(designTab(), QStringLiteral("設計労務単価"));
    mTabs->addTab(policyTab(), QStringLiteral("共通の設定"));
    layout->addWidget(mTabs);

    QPushButton *ok = nullptr;
    layout->addLayout(OkCancelRow(this, &ok));
    // OK goes to accept(), which checks and saves. The dialog closes only when the save went
    // through.
    connect(ok, &QPushButton::clicked, this, &frmRoumu::accept);

    showRead();
    resize(sizeHint().expandedTo(QSize(620, 560)));
}

void frmRoumu::showRead()
{
    // Throws away every typed edit and every design date added here.
    mWanted = mRead;
    mNewDesignDates.clear();
    // What is in force today is shown first.
    const LabourRates *labour = mWanted.labourAt(mToday);
    const CostRates *rates = mWanted.ratesAt(mToday);
    mLabourShown = labour ? labour->適用日 : QString();
    mRatesShown = rates ? rates->適用日 : QString();
    mDesignPrefectureShown = mWanted.policy.prefecture;
    mDesignDateShown = mWanted.designAt(qint16(mDesignPrefectureShown), mToday).適用日;
    // When the company's prefecture has no design version in force today, the latest stored design
    // date is shown instead, so the tab is not left empty.
    if (mDesignDateShown.isEmpty() && !mWanted.designDates().isEmpty()) mDesignDateShown = mWanted.designDates().last();
    showLabour();
    showRates();
    showDesign();
    mOnTop->setChecked(mWanted.policy.welfareOnTop);
    mShare->setText(QString::number(mWanted.policy.standardShare));
    mCareShare->setText(QString::number(mWanted.policy.careShare));
    // findData gives -1 for a code the box lacks, and std::max turns that into the first item,
    // which is code 0.
    mPrefecture->setCurrentIndex(std::max(0, mPrefecture->findData(int(mWanted.policy.prefecture))));
    showStatus();
}

// Each item shows the caption with the raw date in full-width brackets and stores the raw date as
// its data; the activation handlers read that data back. When current is not in the list, index 0
// is selected, but the matching *Shown member is not changed.
void frmRoumu::fillDateBox(QComboBox *box, const QStringList &dates, const QString &current)
{
    box->clear();
    for (const QString &d : dates) box->addItem(TableDateCaption(d) + QStringLiteral("（") + d + QStringLiteral("）"), d);
    box->setCurrentIndex(std::max(0, box->findData(current)));
}

void frmRoumu::showLabour()
{
    fillDateBox(mLabourDate, datesOf(mWanted.labour), mLabourShown);
    // The grid is cleared before the lookup, so a missing version leaves an empty grid rather than
    // stale rows.
    mGrid->setRowCount(0);
    const LabourRates *v = versionOf(mWanted.labour, mLabourShown);
    if (!v) return;
    for (const LabourRate &r : v->rates) {
        const int row = mGrid->rowCount();
        mGrid->insertRow(row);
        mGrid->setItem(row, 0, new QTableWidgetItem(r.職種));
        auto *rate = new QTableWidgetItem(GroupedDecimalText(r.単価));
        rate->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mGrid->setItem(row, 1, rate);
    }
}

// Rebuilds the shown version's rates from the grid in row order and renumbers IDs from 1. For
// example, after deleting row 2 of 3, the old third row gets ID 2. With no version shown, there is
// nothing to take and it succeeds.
bool frmRoumu::takeLabour()
{
    LabourRates *v = versionOf(mWanted.labour, mLabourShown);
    if (!v) return true;
    std::vector<LabourRate> rates;
    for (int row = 0; row < mGrid->rowCount(); ++row) {
        LabourRate r;
        r.ID = qint16(row + 1);
        r.職種 = mGrid->item(row, 0) ? mGrid->item(row, 0)->text().trimmed() : QString();
        if (r.職種.isEmpty()) {
            mSession.messenger().errorBox(QStringLiteral("労務単価の %1 行目の職種がありません。").arg(row + 1));
            return false;
        }
        if (!mGrid->item(row, 1) || !readYen(mGrid->item(row, 1)->text(), r.単価)) {
            mSession.messenger().errorBox(QStringLiteral("職種「%1」の労務単価が数ではありません。").arg(r.職種));
            return false;
        }
        rates.push_back(r);
    }
    // The version is replaced only after every row has passed, so a refused row leaves the old
    // rates in mWanted.
    v->rates = rates;
    return true;
}

void frmRoumu::showRates()
{
    fillDateBox(mRatesDate, datesOf(mWanted.rates), mRatesShown);
    const CostRates *v = versionOf(mWanted.rates, mRatesShown);
    // With no version shown, a default CostRates fills the boxes and they are disabled. takeRates
    // then returns early and reads nothing from them.
    const CostRates shown = v ? *v : CostRates();
    for (int i = 0; i < InsuranceCount; ++i) mInsurance[size_t(i)]->setText(RateText(shown.insuranceRates[size_t(i)]));
    mSafety->setText(RateText(shown.safetyRate));
    mKentaikyo->setText(CurrencyText(shown.kentaikyoDaily));
    for (QLineEdit *e : mInsurance) e->setEnabled(v);
    mSafety->setEnabled(v);
    mKentaikyo->setEnabled(v);
}

// Parses into a copy and writes it back only when every box passes, so one bad box leaves mWanted
// as it was.
bool frmRoumu::takeRates()
{
    CostRates *v = versionOf(mWanted.rates, mRatesShown);
    if (!v) return true;
    CostRates r = *v;
    for (int i = 0; i < InsuranceCount; ++i)
        if (!ParseRate(mInsurance[size_t(i)]->text(), r.insuranceRates[size_t(i)])) {
            mSession.messenger().errorBox(QStringLiteral("%1の率は、小数３桁までの％で入力してください。").arg(InsuranceName(Insurance(i))));
            return false;
        }
    if (!ParseRate(mSafety->text(), r.safetyRate)) {
        mSession.messenger().errorBox(QStringLiteral("安全衛生経費の率は、小数３桁までの％で入力してください。"));
        return false;
    }
    // The daily amount must be whole yen. Truncating 310.5 gives 310, which differs from the
    // input, so the value is refused.
    if (!readYen(mKentaikyo->text(), r.kentaikyoDaily) || r.kentaikyoDaily.truncated() != r.kentaikyoDaily) {
        mSession.messenger().errorBox(QStringLiteral("建退共掛金の日額は、円で入力してください。"));
        return false;
    }
    *v = r;
    return true;
}

// The date list joins the stored design dates with dates added here that hold no rate yet, sorted
// as text.
void frmRoumu::showDesign()
{
    QStringList dates = mWanted.designDates();
    for (const QString &d : mNewDesignDates)
        if (!dates.contains(d)) dates << d;
    std::sort(dates.begin(), dates.end());
    fillDateBox(mDesignDate, dates, mDesignDateShown);
    mDesignPrefecture->setCurrentIndex(std::max(0, mDesignPrefecture->findData(mDesignPrefectureShown)));
    // The company's trades first, then any other trade the table has.
    QStringList trades;
    // The company's trades come from the last labour version, which is the latest because
    // additions are sorted.
    if (!mWanted.labour.empty())
        for (const LabourRate &r : mWanted.labour.back().rates) trades << r.職種;
    QHash<QString, Currency> rates;
    for (const DesignRate &d : mWanted.design)
        if (d.適用日 == mDesignDateShown && d.都道府県 == mDesignPrefectureShown) {
            rates.insert(d.職種, d.単価);
            if (!trades.contains(d.職種)) trades << d.職種;
        }
    mDesignGrid->setRowCount(0);
    for (const QString &trade : trades) {
        const int row = mDesignGrid->rowCount();
        mDesignGrid->insertRow(row);
        auto *name = new QTableWidgetItem(trade);
        // Trade names are read-only. This keeps column 0 filled in every row, and takeDesign
        // relies on that.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        mDesignGrid->setItem(row, 0, name);
        auto *rate = new QTableWidgetItem(rates.contains(trade) ? GroupedDecimalText(rates.value(trade)) : QString());
        rate->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mDesignGrid->setItem(row, 1, rate);
    }
    mDesignGrid->setEnabled(!mDesignDateShown.isEmpty());
    // Counts rows without a rate. For example, 5 company trades of which the table prices 3, plus
    // 2 trades only the table has, gives 7 rows and 5 rates, so missing is 2 and the blank-cell
    // note is shown.
    const int missing = int(trades.size()) - int(rates.size());
    mDesignNote->setText(
        mDesignDateShown.isEmpty() ? QStringLiteral("設計労務単価の表がありません。国土交通省の表を読み込むか、適用日を追加して入力してください。")
        : missing > 0 ? QStringLiteral("空欄の職種は、この表に単価がありません（見積の労務費をその職種は基準と比べられません）。")
                      : QStringLiteral("労務費が基準を下回っていないかを確かめるのに使います。"));
}

// A blank cell is skipped, so clearing a cell drops that trade from the shown date and prefecture.
// All rows are checked before mWanted is touched.
bool frmRoumu::takeDesign()
{
    if (mDesignDateShown.isEmpty()) return true;
    std::vector<DesignRate> shown;
    for (int row = 0; row < mDesignGrid->rowCount(); ++row) {
        const QString trade = mDesignGrid->item(row, 0)->text();
        const QString text = mDesignGrid->item(row, 1) ? mDesignGrid->item(row, 1)->text().trimmed() : QString();
        if (text.isEmpty()) continue;
        Currency rate;
        if (!readYen(text, rate)) {
            mSession.messenger().errorBox(QStringLiteral("職種「%1」の設計労務単価が数ではありません。").arg(trade));
            return false;
        }
        shown.push_back({mDesignDateShown, qint16(mDesignPrefectureShown), trade, rate});
    }
    DesignRateTable table;
    table.rates = shown;
    // The old rows of this date and prefecture are removed before the merge, so trades cleared in
    // the grid do not stay behind.
    std::erase_if(mWanted.design, [&](const DesignRate &d) { return d.適用日 == mDesignDateShown && d.都道府県 == mDesignPrefectureShown; });
    MergeDesignRates(mWanted.design, table, mDesignDateShown);
    return true;
}

// Takes the shown version first, so the copy includes what was typed. The new version copies the
// rates of the version shown, not the latest one, and starts empty when none is shown. A date that
// already exists is refused.
void frmRoumu::addLabourVersion()
{
    if (!takeLabour()) return;
    const QString date = TableDateText(mNewLabourDate->date());
    if (versionOf(mWanted.labour, date))
        return mSession.messenger().errorBox(QStringLiteral("適用日 %1 の労務単価の表はもうあります。").arg(date));
    LabourRates v;
    v.適用日 = date;
    if (const LabourRates *from = versionOf(mWanted.labour, mLabourShown)) v.rates = from->rates;
    mWanted.labour.push_back(v);
    sortByDate(mWanted.labour);
    mLabourShown = date;
    showLabour();
    showStatus();
}

// At least one labour version must remain. Edits are not taken first because the version shown is
// the one being removed. Afterwards the latest version is shown.
void frmRoumu::removeLabourVersion()
{
    if (mWanted.labour.size() <= 1)
        return mSession.messenger().errorBox(QStringLiteral("労務単価の表は一つは要ります。"));
    std::erase_if(mWanted.labour, [&](const LabourRates &v) { return v.適用日 == mLabourShown; });
    mLabourShown = mWanted.labour.back().適用日;
    showLabour();
    showStatus();
}

void frmRoumu::addRatesVersion()
{
    if (!takeRates()) return;
    const QString date = TableDateText(mNewRatesDate->date());
    if (versionOf(mWanted.rates, date))
        return mSession.messenger().errorBox(QStringLiteral("適用日 %1 の保険料率などの表はもうあります。").arg(date));
    CostRates v;
    // The whole version is copied, its date included, so the date is set after the copy.
    if (const CostRates *from = versionOf(mWanted.rates, mRatesShown)) v = *from;
    v.適用日 = date;
    mWanted.rates.push_back(v);
    sortByDate(mWanted.rates);
    mRatesShown = date;
    showRates();
    showStatus();
}

// Works like removeLabourVersion: one version must remain, and the latest is shown afterwards.
void frmRoumu::removeRatesVersion()
{
    if (mWanted.rates.size() <= 1)
        return mSession.messenger().errorBox(QStringLiteral("保険料率などの表は一つは要ります。"));
    std::erase_if(mWanted.rates, [&](const CostRates &v) { return v.適用日 == mRatesShown; });
    mRatesShown = mWanted.rates.back().適用日;
    showRates();
    showStatus();
}

// A date that is already stored only switches to it. A new date is kept in mNewDesignDates so
// showDesign can list it while it has no rates. Taking an empty grid under that date adds nothing.
void frmRoumu::addDesignDate()
{
    if (!takeDesign()) return;
    const QString date = TableDateText(mNewDesignDate->date());
    if (!mWanted.designDates().contains(date) && !mNewDesignDates.contains(date)) mNewDesignDates << date;
    mDesignDateShown = date;
    showDesign();
}

// The current grid is taken before the file is read, so the import merges on top of what was
// typed. The company's trades from the latest labour version are passed to the reader.
void frmRoumu::importDesignRates()
{
    if (!takeDesign()) return;
    const QString file = mSession.messenger().openFileName(QStringLiteral("設計労務単価の読込み"), QDir::homePath(),
                                                           QStringLiteral("設計労務単価の表 (*.xls *.xlsx *.csv);;すべてのファイル (*)"));
    if (file.isEmpty()) return;
    QStringList trades;
    if (!mWanted.labour.empty())
        for (const LabourRate &r : mWanted.labour.back().rates) trades << r.職種;
    const DesignRateTable table = ReadDesignRateTable(file, trades);
    // A non-empty failure text means nothing is merged.
    if (!table.failure.isEmpty()) return mSession.messenger().errorBox(table.failure);
    // The table's title says from when it applies; a table without one is taken for the date shown.
    const QString date = !table.適用日.isEmpty() ? table.適用日 : mDesignDateShown;
    if (date.isEmpty())
        return mSession.messenger().errorBox(QStringLiteral("表に適用の年月が見つかりません。先に「適用日を追加」で適用日を決めてください。"));
    const QString question = QStringLiteral("%1の設計労務単価として、%2都道府県・%3職種（%4件）を読み込みます。\n"
                                            "同じ適用日の、その都道府県の単価は置き換わります。よろしいですか？")
                                 .arg(TableDateCaption(date))
                                 .arg(table.prefectures)
                                 .arg(table.trades.size())
                                 .arg(FormatAmount(qint64(table.rates.size()), AmountPattern::Zero));
    // Nothing is merged unless the user answers Yes.
    if (mSession.messenger().questionBox(question) != Messenger::Yes) return;
    MergeDesignRates(mWanted.design, table, date);
    // The date now holds rates, so it is no longer kept as a new, empty date.
    mNewDesignDates.removeAll(date);
    mDesignDateShown = date;
    // The company's prefecture is shown when the file had it; else the file's first.
    bool has = false;
    // Keeps the prefecture shown when the file has rows for it; otherwise shows the prefecture of
    // the file's first row.
    for (const DesignRate &r : table.rates) has = has || r.都道府県 == mDesignPrefectureShown;
    if (!has) mDesignPrefectureShown = table.rates.front().都道府県;
    showDesign();
    // This note replaces the one showDesign set. Nothing is stored until OK.
    mDesignNote->setText(QStringLiteral("%1件を読み込みました。OK で保存します。").arg(FormatAmount(qint64(table.rates.size()), AmountPattern::Zero)));
    showStatus();
}

// Reads the unsaved mWanted, so the line reflects what has been typed. The prefecture comes from
// the policy box once it exists, otherwise from the policy.
void frmRoumu::showStatus()
{
    const qint16 prefecture = qint16(mPrefecture ? mPrefecture->currentData().toInt() : mWanted.policy.prefecture);
    const LabourRates *labour = mWanted.labourAt(mToday);
    const CostRates *rates = mWanted.ratesAt(mToday);
    const DesignRates design = mWanted.designAt(prefecture, mToday);
    QString text = QStringLiteral("今日適用される表：労務単価 %1／保険料率など %2／設計労務単価（%3）%4")
                       .arg(labour ? TableDateCaption(labour->適用日) : QStringLiteral("なし"),
                            rates ? TableDateCaption(rates->適用日) : QStringLiteral("なし"),
                            prefecture ? PrefectureName(prefecture) : QStringLiteral("会社の都道府県が未設定"),
                            design.適用日.isEmpty() ? QStringLiteral("なし") : TableDateCaption(design.適用日));
    const QStringList missing = MissingYearTables(mWanted, prefecture, mToday);
    if (!missing.isEmpty()) text += u'\n' + missing.join(u'\n');
    mStatus->setText(text);
    // The text turns red only while some year's tables are missing.
    mStatus->setStyleSheet(missing.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
}

// Tells the user at most once per session, using a flag kept in the session, and only when the
// opening tables lack the fiscal year's tables. It checks the policy's prefecture, not the box.
void frmRoumu::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once a run, when the fiscal year has begun without its tables.
    if (mSession.missingTablesTold()) return;
    const QStringList missing = MissingYearTables(mWanted, mWanted.policy.prefecture, mToday);
    if (missing.isEmpty()) return;
    mSession.setMissingTablesTold();
    mSession.messenger().information(QStringLiteral("労務単価・材料費等の設定"),
                                     missing.join(u'\n') + QStringLiteral("\nそれまでは、前の年度の表で計算します。"));
}

// All three tabs are taken first, so a bad box stops the save with its own message. Policy values
// are written into mWanted as they are read. The share must be from 0 to 200 and the care share
// from 0 to 100; for example, "250" is refused.
void frmRoumu::accept()
{
    if (!takeLabour() || !takeRates() || !takeDesign()) return;
    bool ok = false;
    CostPolicy &policy = mWanted.policy;
    policy.welfareOnTop = mOnTop->isChecked();
    policy.standardShare = mShare->text().trimmed().toInt(&ok);
    if (!ok || policy.standardShare < 0 || policy.standardShare > 200)
        return mSession.messenger().errorBox(QStringLiteral("労務費の基準は、０から２００までの％で入力してください。"));
    policy.careShare = mCareShare->text().trimmed().toInt(&ok);
    if (!ok || policy.careShare < 0 || policy.careShare > 100)
        return mSession.messenger().errorBox(QStringLiteral("介護保険の対象は、０から１００までの％で入力してください。"));
    policy.prefecture = qint16(mPrefecture->currentData().toInt());
    Messenger &messenger = mSession.messenger();
    std::optional<QString> elsewhere;
    // RowChangedElsewhere is caught inside the lambda, so Attempt returns true with elsewhere set.
    // Any other failure makes Attempt return false and keeps the dialog open.
    const bool saved = Attempt(messenger, [&] {
        try {
            mMaster.saveCostTables(mRead, mWanted);
        } catch (const RowChangedElsewhere &e) {
            elsewhere = e.detail();
        }
    });
    if (!saved) return;
    // Another PC saved the tables since they were read: nothing was written. Reading them again
    // loses what was typed here, so it is asked.
    if (elsewhere) {
        // A fresh read replaces mRead, and showRead replaces every typed value. If the user
        // answers No or the read fails, the edits stay on screen and the dialog stays open.
        if (messenger.questionBox(*elsewhere + QStringLiteral("\n\n保存されている%1を読み直しますか？\n（この画面で入力した内容は失われます）")
                                                   .arg(windowTitle())) == Messenger::Yes &&
            Attempt(messenger, [&] { mRead = ReadCostTables(mSession.store()); }))
            showRead();
        return;
    }
    // The session is told of the edit only after a save that went through, and then the dialog
    // closes.
    mSession.costTablesEdited();
    QDialog::accept();
}
