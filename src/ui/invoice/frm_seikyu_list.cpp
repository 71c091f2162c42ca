/*
 * A list of all stored invoices, with search, a date range and a state filter, above a table of
 * open balances by customer. fillList reads every entry once and turns each into a Row of display
 * texts, numeric sort values, a folded search key and overdue and cancelled flags; mEntries and
 * mRows share the same indices, and RowListModel reads them through cell. applyFilter only narrows
 * the model's shown rows over what is already loaded, while sorting uses setLess on the same rows.
 * 開く and 入金登録 reread the selected invoice, run the invoice window or the payment dialog modally,
 * then call fillList again, which restores the selection by invoice number.
 */
#include "frm_seikyu_list.h"

#include "frm_nyukin.h"
#include "frm_seikyu.h"

#include "estimate/estimate_search.h"
#include "invoice/invoice_rules.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/row_list_model.h"
#include "shell/text_rules.h"
#include "store/invoice_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The order must match the headings given to mModel and the widths array; ColumnCount is the
// number of columns, nine.
enum Column { Number, Date, Customer, Subject, Billed, Received, Open, Due, State, ColumnCount };

QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// These columns sort by Row::values rather than by text, since text would put 9 after 10.
bool numeric(int column) { return column == Number || column == Billed || column == Received || column == Open; }

const Qt::Alignment RightAligned = Qt::AlignRight | Qt::AlignVCenter;

// Shared setup for both lists: flat, whole-row selection, read only.
QTreeView *listView(const char *name, const QString &caption)
{
    auto *view = new QTreeView;
    view->setObjectName(QLatin1String(name));
    view->setAccessibleName(caption);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

// The state filter: 0 すべて, then one per state a user looks for.
const QStringList StateFilters{QStringLiteral("すべて"), QStringLiteral("下書き"), QStringLiteral("未入金"), QStringLiteral("一部入金"),
                               QStringLiteral("入金済"), QStringLiteral("過入金"), QStringLiteral("取消"), QStringLiteral("未収（期限超過）")};

// An issued invoice is listed by its payment state, any other by its invoice state; the state
// filter matches a row only when this text equals the chosen item exactly.
QString stateOf(const InvoiceListEntry &e)
{
    const auto state = InvoiceState(e.header.状態);
    if (state != InvoiceState::Issued) return InvoiceStateText(state);
    return PaymentStateText(PaymentStateOf(e.header.請求額, e.received));
}
}

frmSeikyuList::frmSeikyuList(Store &store, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger), mFolding(std::make_unique<SearchFolding>())
{
    setObjectName(QStringLiteral("frmSeikyuList"));
    setWindowTitle(QStringLiteral("請求一覧"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    // The search boxes are built before the lists so that they exist when fillList calls
    // applyFilter.
    QHBoxLayout *search = buildSearch();

    mList = listView("ListView1", QStringLiteral("請求書の一覧"));
    mModel = new RowListModel({QStringLiteral("請求番号"), QStringLiteral("請求日"), QStringLiteral("宛名"), QStringLiteral("件名"),
                               QStringLiteral("御請求額"), QStringLiteral("入金済"), QStringLiteral("残高"), QStringLiteral("支払期限"),
                               QStringLiteral("状態")},
                              [this](int row, int column, int role) { return cell(row, column, role); }, this);
    for (int c : {Billed, Received, Open}) mModel->setHeadingAlignment(c, RightAligned);
    // Entries sort by number, dates as dates and amounts as amounts.
    mModel->setLess([this](int a, int b, int column) {
        const Row &x = mRows[size_t(a)], &y = mRows[size_t(b)];
        return numeric(column) ? x.values[size_t(column)] < y.values[size_t(column)] : x.texts[column] < y.texts[column];
    });
    mList->setModel(mModel);
    const int widths[ColumnCount] = {86, 84, 150, 190, 92, 92, 92, 84, 70};
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    connect(mList, &QTreeView::doubleClicked, this, [this] { Com_Open(); });

    mBalances = listView("ListView2", QStringLiteral("お客様別の未収残高"));
    mBalanceModel = new RowListModel({QStringLiteral("宛名"), QStringLiteral("未収残高"), QStringLiteral("請求書"), QStringLiteral("期限超過")},
                                     [this](int row, int column, int role) -> QVariant {
                                         // mBalanceRows and mBalanceOverdue are parallel, one
                                         // entry per row, both refilled in fillList; only the 期限超過
                                         // column turns red.
                                         if (role == Qt::DisplayRole) return mBalanceRows[size_t(row)][column];
                                         if (role == Qt::TextAlignmentRole && column > 0) return QVariant::fromValue(RightAligned);
                                         if (role == Qt::ForegroundRole && column == 3 && mBalanceOverdue[size_t(row)])
                                             return QColor(Qt::red);
                                         return {};
                                     },
                                     this);
    mBalances->setModel(mBalanceModel);
    const int balanceWidths[] = {190, 100, 60, 80};
    for (int c = 0; c < 4; ++c) mBalances->setColumnWidth(c, balanceWidths[c]);
    mBalances->setMaximumHeight(150);
    auto *balanceCaption = new QLabel(QStringLiteral("お客様別の未収残高（発行済みの請求書）"));
    balanceCaption->setBuddy(mBalances);

    mCount = new QLabel;
    mCount->setObjectName(QStringLiteral("Lbl_Count"));
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *open = button("Com_Open", QStringLiteral("開く"));
    QPushButton *pay = button("Com_Payment", QStringLiteral("入金登録"));
    QPushButton *close = button("Com_Close", QStringLiteral("閉じる"));
    connect(open, &QPushButton::clicked, this, &frmSeikyuList::Com_Open);
    connect(pay, &QPushButton::clicked, this, &frmSeikyuList::Com_Payment);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mCount, 1);
    buttons->addWidget(open);
    buttons->addWidget(pay);
    buttons->addWidget(close);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(search);
    outer->addWidget(mList, 1);
    outer->addLayout(buttons);
    outer->addWidget(balanceCaption);
    outer->addWidget(mBalances);

    // Filled last, once both models and all search boxes exist.
    fillList();
    resize(980, 640);
    mList->setFocus();
}

QHBoxLayout *frmSeikyuList::buildSearch()
{
    mFind = new QLineEdit;
    mFind->setObjectName(QStringLiteral("Txt_Find"));
    mFind->setAccessibleName(QStringLiteral("検索"));
    mFind->setPlaceholderText(QStringLiteral("請求番号・宛名・件名・工事場所"));
    mFind->setClearButtonEnabled(true);
    mPeriod = new QCheckBox(QStringLiteral("請求日"));
    mPeriod->setObjectName(QStringLiteral("Chk_Period"));
    auto dateBox = [](const char *name, const QString &caption, const QDate &date) {
        auto *d = new QDateEdit(date);
        d->setObjectName(QLatin1String(name));
        d->setAccessibleName(caption);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        // The range boxes stay disabled until the 請求日 box is checked.
        d->setEnabled(false);
        return d;
    };
    const QDate today = QDate::currentDate();
    // The range starts on January 1 of the current year and ends today.
    mFrom = dateBox("Dat_From", QStringLiteral("期間の始め"), QDate(today.year(), 1, 1));
    mTo = dateBox("Dat_To", QStringLiteral("期間の終わり"), today);
    mState = new QComboBox;
    mState->setObjectName(QStringLiteral("Cmb_State"));
    mState->setAccessibleName(QStringLiteral("状態"));
    mState->addItems(StateFilters);
    auto *findCaption = new QLabel(QStringLiteral("検索"));
    findCaption->setBuddy(mFind);
    auto *stateCaption = new QLabel(QStringLiteral("状態"));
    stateCaption->setBuddy(mState);
    auto *search = new QHBoxLayout;
    search->addWidget(findCaption);
    search->addWidget(mFind, 1);
    search->addWidget(mPeriod);
    search->addWidget(mFrom);
    search->addWidget(new QLabel(QStringLiteral("～")));
    search->addWidget(mTo);
    search->addWidget(stateCaption);
    search->addWidget(mState);
    // Every search control reruns applyFilter, which only narrows the rows already loaded; nothing
    // is read from the store again.
    connect(mFind, &QLineEdit::textChanged, this, &frmSeikyuList::applyFilter);
    connect(mPeriod, &QCheckBox::toggled, this, [this](bool on) {
        mFrom->setEnabled(on);
        mTo->setEnabled(on);
        applyFilter();
    });
    for (QDateEdit *d : {mFrom, mTo}) connect(d, &QDateEdit::dateChanged, this, &frmSeikyuList::applyFilter);
    connect(mState, &QComboBox::currentIndexChanged, this, &frmSeikyuList::applyFilter);
    return search;
}

// The views leave their models first: hiding them as the dialog closes may still ask for rows,
// and the rows go with this object's members before the dialog's own destructor runs.
frmSeikyuList::~frmSeikyuList()
{
    mList->setModel(nullptr);
    mBalances->setModel(nullptr);
}

QVariant frmSeikyuList::cell(int row, int column, int role) const
{
    // row is an index into mRows, not a position in the sorted and filtered view.
    const Row &r = mRows[size_t(row)];
    switch (role) {
    case Qt::DisplayRole: return r.texts[column];
    case Qt::TextAlignmentRole: return column == Billed || column == Received || column == Open ? QVariant::fromValue(RightAligned) : QVariant();
    case Qt::ForegroundRole:
        // A cancelled row is grey in every column.
        if (r.cancelled) return QColor(Qt::gray);
        if (r.overdue && column == Due) return QColor(Qt::red);
        return {};
    default: return {};
    }
}

void frmSeikyuList::fillList()
{
    // The current invoice number is kept before the rows are cleared, so it can be selected again
    // after the reload.
    const qint32 selected = selectedId();
    // Sorting is switched off while rows are replaced and switched back on once the new count is
    // set.
    mList->setSortingEnabled(false);
    mRows.clear();
    mModel->setRows(0);
    // When reading fails the entries are cleared, so the list shows no rows.
    if (!Attempt(mMessenger, [&] { mEntries = ListInvoices(mStore); })) mEntries.clear();
    const QDate today = QDate::currentDate();
    mRows.reserve(mEntries.size());
    for (const InvoiceListEntry &e : mEntries) {
        const InvoiceHeader &h = e.header;
        const bool issued = InvoiceState(h.状態) == InvoiceState::Issued;
        Row r;
        r.texts = QStringList{InvoiceNumberText(h.請求ID), h.請求日, h.宛名, h.件名, money(h.請求額),
                              issued ? money(e.received) : QString(), issued ? money(e.open()) : QString(),
                              h.支払期限, stateOf(e)};
        // Text-only columns keep 0, and so does the open amount of an invoice that is not issued.
        r.values.assign(ColumnCount, 0);
        r.values[Number] = h.請求ID;
        r.values[Billed] = h.請求額.raw();
        r.values[Received] = e.received.raw();
        r.values[Open] = issued ? e.open().raw() : 0;
        // The number, name, subject and site are joined and folded once here; applyFilter checks
        // that every folded query word matches this key.
        r.key = mFolding->fold(InvoiceNumberText(h.請求ID) + u'\n' + h.宛名 + u'\n' + h.件名 + u'\n' + h.現場名称);
        const QDate due = QDate::fromString(h.支払期限, Qt::ISODate);
        // Overdue needs an issued invoice with a positive open amount and a valid due date
        // strictly before today: due yesterday with 1 yen open counts, due today does not.
        r.overdue = issued && e.open() > Currency() && due.isValid() && due < today;
        r.cancelled = InvoiceState(h.状態) == InvoiceState::Cancelled;
        mRows.push_back(std::move(r));
    }
    mModel->setRows(int(mRows.size()));
    // By default the newest numbers come first.
    mList->header()->setSortIndicator(Number, Qt::DescendingOrder);
    mList->setSortingEnabled(true);
    mBalanceRows.clear();
    mBalanceOverdue.clear();
    // Balances come from every entry read, not only from the rows the filter shows.
    for (const CustomerBalance &b : CustomerBalances(mEntries, today)) {
        mBalanceRows.push_back({b.customer, money(b.open), QStringLiteral("%1 件").arg(b.invoices),
                                b.daysOverdue ? QStringLiteral("%1 日").arg(b.daysOverdue) : QStringLiteral("―")});
        mBalanceOverdue.push_back(b.daysOverdue != 0);
    }
    mBalanceModel->setRows(int(mBalanceRows.size()));
    applyFilter();
    // Walks the shown positions looking for the invoice that was selected; if the filter hides it,
    // the selection applyFilter made stands.
    for (int p = 0; p < mModel->rowCount(); ++p)
        if (mEntries[size_t(mModel->rowAt(p))].header.請求ID == selected) mList->setCurrentIndex(mModel->index(p, 0));
}

int frmSeikyuList::shownCount() const { return mModel->rowCount(); }

QString frmSeikyuList::shownText(int position, int column) const
{
    const int row = mModel->rowAt(position);
    // A position with no row, or a column outside the texts, gives an empty string.
    return row < 0 ? QString() : mRows[size_t(row)].texts.value(column);
}

void frmSeikyuList::applyFilter()
{
    const QStringList words = mFolding->queryWords(mFind->text());
    const bool period = mPeriod->isChecked();
    // Stored dates are compared with these ISO strings as text, which for yyyy-MM-dd text follows
    // date order; both ends of the range are included.
    const QString from = mFrom->date().toString(Qt::ISODate), to = mTo->date().toString(Qt::ISODate);
    const int state = mState->currentIndex();
    // The current row is remembered by its row index, so the selection can follow it to its new
    // position after narrowing.
    const int was = mModel->rowAt(mList->currentIndex());
    mModel->narrow([&](int row) {
        const Row &r = mRows[size_t(row)];
        bool show = words.isEmpty() || MatchesAllWords(r.key, words);
        if (show && period) show = r.texts[Date] >= from && r.texts[Date] <= to;
        // The last filter item (期限超過) uses the overdue flag rather than the state text, and item 0
        // (すべて) shows every row.
        if (show && state == StateFilters.size() - 1) show = r.overdue;
        else if (show && state > 0) show = r.texts[State] == StateFilters[state];
        return show;
    });
    const int all = mModel->allRows(), shown = mModel->rowCount();
    mCount->setText(shown == all ? QStringLiteral("%1 件").arg(all) : QStringLiteral("%1 件中 %2 件").arg(all).arg(shown));
    const int position = mModel->positionOf(was);
    // If the previous row was filtered out, the first shown row becomes current; if it moved, the
    // selection follows it.
    if (shown > 0 && (position < 0 || mList->currentIndex().row() != position))
        mList->setCurrentIndex(mModel->index(position < 0 ? 0 : position, 0));
}

qint32 frmSeikyuList::selectedId() const
{
    // With nothing selected this gives 0, which both commands take as nothing to do.
    const int row = mModel->rowAt(mList->currentIndex());
    return row < 0 ? 0 : mEntries[size_t(row)].header.請求ID;
}

// Runs each dialog the list opens, modally.
int frmSeikyuList::runDialog(QDialog &dialog) { return dialog.exec(); }

void frmSeikyuList::Com_Open()
{
    const qint32 id = selectedId();
    if (!id) return;
    InvoiceRecord record;
    if (!Attempt(mMessenger, [&] { record = ReadInvoice(mStore, id); })) return;
    frmSeikyu window(mStore, mMessenger, std::move(record), this);
    runDialog(window);
    // Refilled even when nothing changed, because the window may have saved, issued, cancelled or
    // registered payments.
    fillList();
}

void frmSeikyuList::Com_Payment()
{
    const qint32 id = selectedId();
    if (!id) return;
    InvoiceRecord record;
    if (!Attempt(mMessenger, [&] { record = ReadInvoice(mStore, id); })) return;
    // Payments are registered only for an issued invoice; the message names its number and its
    // present state.
    if (record.state() != InvoiceState::Issued) {
        mMessenger.errorBox(QStringLiteral("入金は発行済みの請求書に登録します（請求書 %1 は%2です）。")
                                .arg(InvoiceNumberText(id), InvoiceStateText(record.state())));
        return;
    }
    frmNyukin dialog(mStore, mMessenger, std::move(record), this);
    runDialog(dialog);
    // Refilled so that the received and open amounts, the payment state and the balances reflect
    // the new payment.
    fillList();
}
