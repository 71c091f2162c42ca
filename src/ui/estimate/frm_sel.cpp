/*
 * Lists saved estimates in a single-selection view and records which one the user acts on.
 * RowListModel holds no data: it calls cell and less with row numbers that index mEntries, and
 * maps those rows to view positions. fillList reads the store under a progress window, builds one
 * Entry per estimate and starts the search-key build on another thread. applyFilter narrows the
 * model by search words and period and keeps the current row on something shown. choose,
 * copySelected and invoiceSelected store the current id and flags before accept; deleteSelected
 * asks, deletes through the session and rejects.
 */
#include "frm_sel.h"
#include "shell/design_units.h"
#include "shell/row_list_model.h"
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
#include <QTreeView>
#include <limits>

namespace {
// Indices follow both the order of headings given to RowListModel and the order of texts in each
// Entry; ColumnCount sizes the width table and every Entry's sortKeys.
enum Column { No, Number, Date, Site, Customer, Subject, Amount, ColumnCount };
}

frmSel::frmSel(EstimateSession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mMessenger(session.messenger()),
      mFolding(std::make_unique<SearchFolding>()), mCollation(std::make_unique<ListCollation>()),
      mList(new QTreeView(this))
{
    setObjectName(QStringLiteral("frmSel"));
    setWindowTitle(QStringLiteral("作成済み見積書選択"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    setFixedSize(px(11700), px(6060));

    // buildSearch and buildList come before the tab order and fillList, which use mFind, mPeriod,
    // mFrom, mTo, mList and mModel.
    buildSearch();
    buildList();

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
    // The other buttons have autoDefault off, so Enter activates 選択 even while another button or
    // the search box has focus.
    sel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &frmSel::reject);
    connect(del, &QPushButton::clicked, this, &frmSel::deleteSelected);
    connect(sel, &QPushButton::clicked, this, &frmSel::choose);
    connect(copy, &QPushButton::clicked, this, &frmSel::copySelected);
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

    // fillList runs only after every widget exists: it sets the period dates and its applyFilter
    // reads the search box, the period and mCount.
    fillList();
    mList->setFocus();
}

// The search text and the period, which narrow the list as they change.
void frmSel::buildSearch()
{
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
    // A year back to today, used only when no listed estimate has a date; fillList otherwise
    // replaces both dates.
    mFrom->setDate(today.addYears(-1));
    auto *until = new QLabel(QStringLiteral("～"), this);
    until->setGeometry(px(8520), px(90), px(300), px(300));
    mTo = dateBox("Dat_To", 8880, QStringLiteral("期間の終わり"));
    mTo->setDate(today);
    connect(mFind, &QLineEdit::textChanged, this, &frmSel::applyFilter);
    // Ticking the period enables the date boxes and refilters; each date change refilters on its
    // own, including the dates fillList sets.
    connect(mPeriod, &QCheckBox::toggled, this, [this](bool on) {
        mFrom->setEnabled(on);
        mTo->setEnabled(on);
        applyFilter();
    });
    connect(mFrom, &QDateEdit::dateChanged, this, &frmSel::applyFilter);
    connect(mTo, &QDateEdit::dateChanged, this, &frmSel::applyFilter);
}

// The list of saved estimates with its columns.
void frmSel::buildList()
{
    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("作成済み見積書"));
    mList->setGeometry(px(60), px(480), px(11580), px(4245));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mModel = new RowListModel({QStringLiteral("No."), QStringLiteral("請求書番号"), QStringLiteral("施工日"),
                               QStringLiteral("場所"), QStringLiteral("お客様名"), QStringLiteral("件名"),
                               QStringLiteral("金額（税抜）")},
                              [this](int row, int column, int role) { return cell(row, column, role); }, this);
    mModel->setHeadingAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
    mModel->setLess([this](int a, int b, int column) { return less(a, b, column); });
    mList->setModel(mModel);
    // The first four keep their widths; the rest share what is left of the list. No. is as wide as
    // a six-digit number needs, taken from 場所.
    int widths[ColumnCount] = {px(500), px(1100), px(2500), px(2900), px(1450), px(1500), px(1330)};
    // If "999999" plus padding is wider than the 500-unit default, 場所 gives up exactly the
    // difference, so the columns still add up to the same total; for example, 40 pixels more for
    // No. leaves 場所 40 pixels narrower.
    const int numberWidth = mList->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + px(150);
    if (numberWidth > widths[No]) {
        widths[Site] -= numberWidth - widths[No];
        widths[No] = numberWidth;
    }
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    mList->header()->setStretchLastSection(false);
    mList->header()->setSortIndicatorShown(true);
    connect(mList, &QTreeView::doubleClicked, this, [this] { choose(); });
}

// A search-text thread still running is waited for, so nothing outlives the dialog. The view
// leaves its model first: hiding it as the dialog closes may still ask for rows, and the rows go
// with this object's members before the dialog's own destructor runs.
frmSel::~frmSel()
{
    mList->setModel(nullptr);
}

QVariant frmSel::cell(int row, int column, int role) const
{
    // row is an index into mEntries as the model passes it, not a position in the narrowed and
    // sorted view.
    const Entry &e = mEntries[size_t(row)];
    switch (role) {
    case Qt::DisplayRole: return e.texts[column];
    case Qt::TextAlignmentRole:
        return column == Amount ? QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ToolTipRole:  // cut in its column
        // Only the three free-text columns carry their whole text as a tooltip.
        return column == Site || column == Customer || column == Subject ? QVariant(e.texts[column]) : QVariant();
    default: return {};
    }
}

// Numbers sort as numbers, dates in time across eras, amounts by value; texts in the Japanese
// order of their folded forms, equal ones newest first.
bool frmSel::less(int a, int b, int column) const
{
    const Entry &x = mEntries[size_t(a)], &y = mEntries[size_t(b)];
    switch (column) {
    case No: return x.id < y.id;
    // day holds the Julian day, or the smallest qint64 when undated, so undated estimates come
    // before every dated one in ascending order.
    case Date: return x.day < y.day;
    case Amount: return x.amount < y.amount;
    default: {
        auto key = [&](const Entry &e) -> const QByteArray & {
            QByteArray &k = e.sortKeys[size_t(column)];
            // The key is made once and kept in the mutable sortKeys; a null array means not yet
            // made. Appending '\0' leaves the key non-null even for an empty text, so such a key
            // is not rebuilt on every comparison.
            if (k.isNull()) k = mCollation->key(e.texts[column]).append('\0');
            return k;
        };
        const QByteArray &p = key(x), &q = key(y);
        // Equal keys fall back to the id, so two distinct entries never compare equal.
        return p != q ? p < q : x.id < y.id;
    }
    }
}

void frmSel::fillList()
{
    // The old rows go first, so a failed or stopped read leaves an empty list rather than stale
    // rows.
    mEntries.clear();
    mModel->setRows(0);
    std::vector<EstimateListEntry> entries;
    EstimateSource source = mSession.store().estimateSource();
    bool stopped = false;
    // A long read (a server far away) shows how far it has come and may be stopped; an error is
    // shown once that window is gone, never under it.
    const bool read = AttemptWithProgress(mMessenger, this, windowTitle(), [&](WaitProgress &waiting) {
        try {
            entries = ListEstimateEntries(mSession.store(), [&](qint64 rows) {
                return waiting.tell(QStringLiteral("保存された見積を読み込んでいます…（%1 件）").arg(rows));
            }, &source);
        } catch (const StoreCancelled &) {
            // A cancellation is caught inside the attempt, so it does not count as a failure;
            // stopped tells the two apart afterwards.
            stopped = true;
        }
    });
    // On a failed read the list stays empty, the count label keeps its text and no search keys are
    // started.
    if (!read) return;
    if (stopped) {
        mCount->setText(QStringLiteral("読み込みを中止しました"));
        return;
    }
    mEntries.reserve(entries.size());
    std::vector<SearchKeySource> sources;
    sources.reserve(entries.size());
    QDate first, last;
    for (const EstimateListEntry &e : entries) {
        const EstimateHeader &h = e.header;
        Entry entry;
        entry.texts = QStringList{QString::number(h.MSTID), h.見積番号, h.日付, h.現場名称, h.設置者名,
                                  h.件名, FormatAmount(e.amount, AmountPattern::Zero)};
        entry.id = h.MSTID;
        entry.date = EstimateDate(h.日付);
        // entry.date keeps the parsed date for the period filter; day is its numeric form for
        // sorting.
        entry.day = entry.date.isValid() ? entry.date.toJulianDay() : std::numeric_limits<qint64>::min();
        entry.amount = e.amount.raw();
        entry.site = h.現場名称;
        // One null key per column, so less can index by column and build keys lazily.
        entry.sortKeys.resize(ColumnCount);
        if (entry.date.isValid()) {
            if (!first.isValid() || entry.date < first) first = entry.date;
            if (!last.isValid() || entry.date > last) last = entry.date;
        }
        mEntries.push_back(std::move(entry));
        // One source per entry, in the same order and carrying the same MSTID; takeSearchKeys
        // matches the results back by that id.
        sources.push_back({h.MSTID, h.見積番号, h.設置者名, h.件名, h.現場名称});
    }
    // Rows come newest first; sorting is switched on once they are in.
    mModel->setRows(int(mEntries.size()));
    // Sorting is enabled with the indicator already on No. descending, so the first sort puts the
    // largest ids at the top.
    mList->header()->setSortIndicator(No, Qt::DescendingOrder);
    mList->setSortingEnabled(true);
    // The period starts out spanning every estimate listed, so ticking it narrows from there.
    if (first.isValid()) {
        // These setDate calls fire dateChanged and so run applyFilter before mFirstDate and
        // mLastDate are updated; the call at the end runs it again with the new span.
        mFrom->setDate(first);
        mTo->setDate(last);
    }
    mFirstDate = first;
    mLastDate = last;
    // The store source and the key sources are moved into the task, so the thread works only on
    // its own copies. A future from std::async waits in its destructor, so the thread cannot
    // outlive the dialog.
    mPendingKeys = std::async(std::launch::async, EstimateSearchKeys, std::move(source), std::move(sources));
    applyFilter();
}

bool frmSel::takeSearchKeys()
{
    // With no pending future the keys were either already taken (true) or failed earlier (false);
    // get() spends the future, so the keys are taken at most once.
    if (!mPendingKeys.valid()) return !mKeysFailed;
    QHash<qint32, QString> keys;
    // A failure is remembered in mKeysFailed, since the spent future cannot be asked again;
    // searching then stays off and the search text no longer narrows the list.
    if (!Attempt(mMessenger, [&] { keys = mPendingKeys.get(); })) {
        mKeysFailed = true;
        return false;
    }
    // An entry whose id is missing from the result gets an empty key.
    for (Entry &e : mEntries) e.key = keys.value(qint32(e.id));
    return true;
}

int frmSel::shownCount() const { return mModel->rowCount(); }

QString frmSel::shownText(int position, int column) const
{
    // rowAt gives a negative row for a position outside the shown rows, which yields an empty
    // text.
    const int row = mModel->rowAt(position);
    return row < 0 ? QString() : mEntries[size_t(row)].texts.value(column);
}

QStringList frmSel::shownTexts(int column) const
{
    QStringList out;
    for (int p = 0; p < mModel->rowCount(); ++p) out << shownText(p, column);
    return out;
}

const frmSel::Entry *frmSel::currentEntry() const
{
    // With no current index, or one that maps to no row, there is no current entry.
    const int row = mModel->rowAt(mList->currentIndex());
    return row < 0 ? nullptr : &mEntries[size_t(row)];
}

void frmSel::applyFilter()
{
    const QStringList words = mFolding->queryWords(mFind->text());
    // The keys are taken only once there are words to look for, so the first real search is the
    // one that may wait for the thread.
    const bool searching = !words.isEmpty() && takeSearchKeys();
    const bool period = mPeriod->isChecked();
    const QDate from = mFrom->date(), to = mTo->date();
    // Estimates without a date stay while the period still spans every dated one (as it starts).
    const bool wholeSpan = !mFirstDate.isValid() || (from <= mFirstDate && to >= mLastDate);
    const Entry *was = currentEntry();
    // The current entry is held as its mEntries index, because narrowing changes view positions
    // but not mEntries.
    const int wasRow = was ? int(was - mEntries.data()) : -1;
    mModel->narrow([&](int row) {
        const Entry &e = mEntries[size_t(row)];
        bool show = !searching || MatchesAllWords(e.key, words);
        if (show && period) show = e.date.isValid() ? e.date >= from && e.date <= to : wholeSpan;
        return show;
    });
    const int all = mModel->allRows(), shown = mModel->rowCount();
    mCount->setText(shown == all ? QStringLiteral("%1 件").arg(all) : QStringLiteral("%1 件中 %2 件").arg(all).arg(shown));
    // The selection stays on what is shown: opening, deleting and copying act on the list as seen.
    const int position = mModel->positionOf(wasRow);
    if (shown == 0) {
        mList->setCurrentIndex({});
        mList->clearSelection();
    } else if (position < 0 || mList->currentIndex().row() != position) {
        const QModelIndex at = mModel->index(position < 0 ? 0 : position, 0);
        mList->setCurrentIndex(at);
        if (position >= 0) mList->scrollTo(at);
    }
}

bool frmSel::takeSelected()
{
    const Entry *e = currentEntry();
    if (!e) return false;
    // Only the id is kept; the flags set by the callers say what to do with it.
    mChosen = qint32(e->id);
    return true;
}

void frmSel::choose()
{
    if (!takeSelected()) return;
    accept();
}

void frmSel::copySelected()
{
    if (!takeSelected()) return;
    mCopy = true;
    // The reprice box is read only when copying; opening or invoicing leaves mReprice false.
    mReprice = mRepriceBox->isChecked();
    accept();
}

void frmSel::invoiceSelected()
{
    if (!takeSelected()) return;
    mInvoice = true;
    accept();
}

void frmSel::deleteSelected()
{
    const Entry *e = currentEntry();
    if (!e) return;
    const qint32 id = qint32(e->id);
    // The question names the estimate by its listed date text and its site.
    const QString question = QStringLiteral("MSG05 【") + e->texts[Date] + u' ' + e->site + QStringLiteral("】を削除します。よろしいですか？");
    if (mMessenger.questionBox(question) != Messenger::Yes) return;
    // When deletion fails the dialog stays open on the same list; on success it closes as
    // rejected, with no id chosen.
    if (!mSession.deleteStored(id)) return;
    QDialog::reject();
}

