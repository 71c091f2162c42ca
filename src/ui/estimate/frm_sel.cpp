#include "frm_sel.h"
#include "shell/design_units.h"
#include "shell/wait_progress.h"
#include "estimate/estimate_session.h"
#include "shell/operation_error.h"
#include "shell/messages.h"

#include "estimate/estimate_search.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/estimate_list.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <array>
#include <cmath>
#include <limits>

namespace {
// Where the entry's site is kept for the deletion question.
constexpr int SiteRole = Qt::UserRole;

enum Column { No, Number, Date, Site, Customer, Subject, Amount, ColumnCount };

// One saved estimate. Numbers sort as numbers, dates in time across eras, amounts by value;
// texts in the Japanese order of their folded forms, equal ones newest first.
class EntryItem : public QTreeWidgetItem {
public:
    EntryItem(const QStringList &texts, ListCollation &collation) : QTreeWidgetItem(texts), mCollation(collation) {}
    qint64 id = 0, day = 0, amount = 0;
    QDate date;
    QString key;  // folded search text; empty until the keys are taken
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const auto &o = static_cast<const EntryItem &>(other);
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        switch (column) {
        case No: return id < o.id;
        case Date: return day < o.day;
        case Amount: return amount < o.amount;
        default: {
            const QByteArray &a = sortKey(column), &b = o.sortKey(column);
            return a != b ? a < b : id < o.id;
        }
        }
    }

private:
    // Made when the list is first sorted by the column, so opening the list costs nothing more.
    const QByteArray &sortKey(int column) const
    {
        QByteArray &k = mSortKeys[size_t(column)];
        if (k.isNull()) k = mCollation.key(text(column)).append('\0');
        return k;
    }
    ListCollation &mCollation;
    mutable std::array<QByteArray, ColumnCount> mSortKeys;
};

EntryItem *entryAt(QTreeWidget *list, int i) { return static_cast<EntryItem *>(list->topLevelItem(i)); }

}

frmSel::frmSel(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mMessenger(session.messenger()),
      mFolding(std::make_unique<SearchFolding>()), mCollation(std::make_unique<ListCollation>()),
      mList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmSel"));
    setWindowTitle(QStringLiteral("作成済み見積書選択"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    setFixedSize(px(11700), px(6060));

    auto *findCaption = new QLabel(QStringLiteral("検索"), this);
    findCaption->setGeometry(px(60), px(90), px(540), px(300));
    mFind = new QLineEdit(this);
    mFind->setObjectName(QStringLiteral("Txt_Find"));
    mFind->setGeometry(px(600), px(60), px(4500), px(345));
    mFind->setPlaceholderText(QStringLiteral("番号・お客様名・件名・場所・工事名"));
    mFind->setClearButtonEnabled(true);
    findCaption->setBuddy(mFind);
    mFind->setAccessibleName(QStringLiteral("検索"));
    mPeriod = new QCheckBox(QStringLiteral("期間"), this);
    mPeriod->setObjectName(QStringLiteral("Chk_Period"));
    mPeriod->setGeometry(px(5400), px(60), px(900), px(345));
    auto dateBox = [this](const char *name, int left, const QString &caption) {
        auto *box = new QDateEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(px(left), px(60), px(2100), px(345));
        box->setCalendarPopup(true);
        box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        box->setAccessibleName(caption);
        box->setEnabled(false);
        return box;
    };
    const QDate today = QDate::currentDate();
    mFrom = dateBox("Dat_From", 6360, QStringLiteral("期間の始め"));
    mFrom->setDate(today.addYears(-1));
    auto *until = new QLabel(QStringLiteral("～"), this);
    until->setGeometry(px(8520), px(90), px(300), px(300));
    mTo = dateBox("Dat_To", 8880, QStringLiteral("期間の終わり"));
    mTo->setDate(today);

    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("作成済み見積書"));
    mList->setGeometry(px(60), px(480), px(11580), px(4245));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setHeaderLabels({QStringLiteral("No."), QStringLiteral("請求書番号"), QStringLiteral("施工日"),
                            QStringLiteral("場所"), QStringLiteral("お客様名"), QStringLiteral("件名"),
                            QStringLiteral("金額（税抜）")});
    // The first four keep their widths; the rest share what is left of the list. No. is as wide as
    // a six-digit number needs, taken from 場所.
    int widths[ColumnCount] = {px(500), px(1100), px(2500), px(2900), px(1450), px(1500), px(1330)};
    const int numberWidth = mList->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + px(150);
    if (numberWidth > widths[No]) {
        widths[Site] -= numberWidth - widths[No];
        widths[No] = numberWidth;
    }
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    mList->headerItem()->setTextAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
    mList->header()->setStretchLastSection(false);
    mList->header()->setSortIndicatorShown(true);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this] { choose(); });

    mCount = new QLabel(this);
    mCount->setObjectName(QStringLiteral("Lbl_Count"));
    mCount->setGeometry(px(60), px(4785), px(3900), px(300));
    mRepriceBox = new QCheckBox(QStringLiteral("単価を現在のマスタに合わせる"), this);
    mRepriceBox->setObjectName(QStringLiteral("Chk_Reprice"));
    mRepriceBox->setGeometry(px(7320), px(4755), px(4320), px(345));
    mRepriceBox->setToolTip(QStringLiteral("複製するとき、内訳の単価を今の単価マスタの単価に合わせます"));

    auto button = [this](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(px(left), px(5340), px(1335), px(375));
        b->setAutoDefault(false);
        return b;
    };
    auto *cancel = button("Com_Sel_Can", QStringLiteral("ｷｬﾝｾﾙ"), 1020);
    auto *del = button("Com_Del", QStringLiteral("削除"), 3120);
    auto *sel = button("Com_Sel", QStringLiteral("選択"), 5160);
    auto *copy = button("Com_Dup", QStringLiteral("複製"), 8640);
    auto *invoice = button("Com_Invoice", QStringLiteral("請求書作成"), 10240);
    connect(invoice, &QPushButton::clicked, this, &frmSel::invoiceSelected);
    sel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &frmSel::reject);
    connect(del, &QPushButton::clicked, this, &frmSel::deleteSelected);
    connect(sel, &QPushButton::clicked, this, &frmSel::choose);
    connect(copy, &QPushButton::clicked, this, &frmSel::copySelected);
    connect(mFind, &QLineEdit::textChanged, this, &frmSel::applyFilter);
    connect(mPeriod, &QCheckBox::toggled, this, [this](bool on) {
        mFrom->setEnabled(on);
        mTo->setEnabled(on);
        applyFilter();
    });
    connect(mFrom, &QDateEdit::dateChanged, this, &frmSel::applyFilter);
    connect(mTo, &QDateEdit::dateChanged, this, &frmSel::applyFilter);
    setTabOrder(mFind, mPeriod);
    setTabOrder(mPeriod, mFrom);
    setTabOrder(mFrom, mTo);
    setTabOrder(mTo, mList);
    setTabOrder(mList, cancel);
    setTabOrder(cancel, del);
    setTabOrder(del, sel);
    setTabOrder(sel, mRepriceBox);
    setTabOrder(mRepriceBox, copy);
    setTabOrder(copy, invoice);

    fillList();
    mList->setFocus();
}

// A search-text thread still running is waited for, so nothing outlives the dialog.
frmSel::~frmSel() = default;

void frmSel::fillList()
{
    mList->clear();
    std::vector<EstimateListEntry> entries;
    EstimateSource source = mSession.store().estimateSource();
    bool stopped = false;
    {
        // A long read (a server far away) shows how far it has come and may be stopped.
        WaitProgress waiting(this, windowTitle());
        const bool read = Attempt(mMessenger, [&] {
            try {
                entries = ListEstimateEntries(mSession.store(), [&](qint64 rows) {
                    return waiting.tell(QStringLiteral("保存された見積を読み込んでいます…（%1 件）").arg(rows));
                }, &source);
            } catch (const StoreCancelled &) {
                stopped = true;
            }
        });
        if (!read) return;
    }
    if (stopped) {
        mCount->setText(QStringLiteral("読み込みを中止しました"));
        return;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(entries.size()));
    std::vector<SearchKeySource> sources;
    sources.reserve(entries.size());
    for (const EstimateListEntry &e : entries) {
        const EstimateHeader &h = e.header;
        auto *item = new EntryItem(QStringList{QString::number(h.MSTID), h.見積番号, h.日付, h.現場名称, h.設置者名,
                                               h.件名, FormatAmount(e.amount, AmountPattern::Zero)},
                                   *mCollation);
        item->id = h.MSTID;
        item->date = EstimateDate(h.日付);
        item->day = item->date.isValid() ? item->date.toJulianDay() : std::numeric_limits<qint64>::min();
        item->amount = e.amount.raw();
        item->setData(No, SiteRole, h.現場名称);
        item->setTextAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
        for (int c : {int(Site), int(Customer), int(Subject)}) item->setToolTip(c, item->text(c));  // cut in its column
        items << item;
        sources.push_back({h.MSTID, h.見積番号, h.設置者名, h.件名, h.現場名称});
    }
    // Rows come newest first; sorting is switched on once they are in.
    mList->header()->setSortIndicator(No, Qt::DescendingOrder);
    mList->addTopLevelItems(items);
    mList->setSortingEnabled(true);
    // The period starts out spanning every estimate listed, so ticking it narrows from there.
    QDate first, last;
    for (QTreeWidgetItem *i : items) {
        const QDate date = static_cast<EntryItem *>(i)->date;
        if (!date.isValid()) continue;
        if (!first.isValid() || date < first) first = date;
        if (!last.isValid() || date > last) last = date;
    }
    if (first.isValid()) {
        mFrom->setDate(first);
        mTo->setDate(last);
    }
    mFirstDate = first;
    mLastDate = last;
    mPendingKeys = std::async(std::launch::async, EstimateSearchKeys, std::move(source), std::move(sources));
    applyFilter();
}

bool frmSel::takeSearchKeys()
{
    if (!mPendingKeys.valid()) return !mKeysFailed;
    QHash<qint32, QString> keys;
    if (!Attempt(mMessenger, [&] { keys = mPendingKeys.get(); })) {
        mKeysFailed = true;
        return false;
    }
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        EntryItem *item = entryAt(mList, i);
        item->key = keys.value(qint32(item->id));
    }
    return true;
}

int frmSel::shownCount() const
{
    int shown = 0;
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        if (!mList->topLevelItem(i)->isHidden()) ++shown;
    return shown;
}

void frmSel::applyFilter()
{
    const QStringList words = mFolding->queryWords(mFind->text());
    const bool searching = !words.isEmpty() && takeSearchKeys();
    const bool period = mPeriod->isChecked();
    const QDate from = mFrom->date(), to = mTo->date();
    // Estimates without a date stay while the period still spans every dated one (as it starts).
    const bool wholeSpan = !mFirstDate.isValid() || (from <= mFirstDate && to >= mLastDate);
    int shown = 0;
    QTreeWidgetItem *firstShown = nullptr;
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        EntryItem *item = entryAt(mList, i);
        bool show = !searching || MatchesAllWords(item->key, words);
        if (show && period)
            show = item->date.isValid() ? item->date >= from && item->date <= to : wholeSpan;
        if (item->isHidden() == show) item->setHidden(!show);
        if (show) {
            ++shown;
            if (!firstShown) firstShown = item;
        }
    }
    const int all = mList->topLevelItemCount();
    mCount->setText(shown == all ? QStringLiteral("%1 件").arg(all) : QStringLiteral("%1 件中 %2 件").arg(all).arg(shown));
    // The selection stays on what is shown: opening, deleting and copying act on the list as seen.
    QTreeWidgetItem *current = mList->currentItem();
    if (!current || current->isHidden()) mList->setCurrentItem(firstShown);
    if (!firstShown) mList->clearSelection();
}

bool frmSel::takeSelected()
{
    QTreeWidgetItem *item = mList->currentItem();
    if (!item || item->isHidden()) {
        mSession.setListChoice(std::nullopt);
        return false;
    }
    mChosen = qint32(std::lround(item->text(0).toDouble()));
    return true;
}

void frmSel::choose()
{
    if (!takeSelected()) return;
    mSession.setListChoice(mChosen);
    accept();
}

void frmSel::copySelected()
{
    if (!takeSelected()) return;
    mCopy = true;
    mReprice = mRepriceBox->isChecked();
    mSession.setListChoice(mChosen);
    accept();
}

void frmSel::invoiceSelected()
{
    if (!takeSelected()) return;
    mInvoice = true;
    // The estimate is invoiced, not opened.
    mSession.setListChoice(std::nullopt);
    accept();
}

void frmSel::deleteSelected()
{
    QTreeWidgetItem *item = mList->currentItem();
    if (!item || item->isHidden()) return;
    const qint32 id = qint32(std::lround(item->text(0).toDouble()));
    const QString question = QStringLiteral("MSG05 【") + item->text(Date) + u' '
                             + item->data(0, SiteRole).toString() + QStringLiteral("】を削除します。よろしいですか？");
    if (mMessenger.questionBox(question) != Messenger::Yes) return;
    if (!mSession.deleteStored(id)) return;
    mSession.setListChoice(std::nullopt);
    QDialog::reject();
}

void frmSel::reject()
{
    mSession.setListChoice(std::nullopt);
    QDialog::reject();
}
