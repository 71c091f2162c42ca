#include "frm_seikyu_list.h"

#include "frm_nyukin.h"
#include "frm_seikyu.h"

#include "estimate/estimate_search.h"
#include "invoice/invoice_rules.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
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
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Column { Number, Date, Customer, Subject, Billed, Received, Open, Due, State, ColumnCount };
constexpr int IdRole = Qt::UserRole, KeyRole = Qt::UserRole + 1, FilterRole = Qt::UserRole + 2;

QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }

// Entries sort by number, dates as dates and amounts as amounts.
class EntryItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    qint64 values[ColumnCount] = {};
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        const auto &o = static_cast<const EntryItem &>(other);
        if (c == Number || c == Billed || c == Received || c == Open) return values[c] < o.values[c];
        return text(c) < other.text(c);
    }
};

// The state filter: 0 すべて, then one per state a user looks for.
const QStringList StateFilters{QStringLiteral("すべて"), QStringLiteral("下書き"), QStringLiteral("未入金"), QStringLiteral("一部入金"),
                               QStringLiteral("入金済"), QStringLiteral("過入金"), QStringLiteral("取消"), QStringLiteral("未収（期限超過）")};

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

    QHBoxLayout *search = buildSearch();

    mList = new QTreeWidget;
    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("請求書の一覧"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setHeaderLabels({QStringLiteral("請求番号"), QStringLiteral("請求日"), QStringLiteral("宛名"), QStringLiteral("件名"),
                            QStringLiteral("御請求額"), QStringLiteral("入金済"), QStringLiteral("残高"), QStringLiteral("支払期限"),
                            QStringLiteral("状態")});
    const int widths[ColumnCount] = {86, 84, 150, 190, 92, 92, 92, 84, 70};
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    for (int c : {Billed, Received, Open}) mList->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this] { Com_Open(); });

    mBalances = new QTreeWidget;
    mBalances->setObjectName(QStringLiteral("ListView2"));
    mBalances->setAccessibleName(QStringLiteral("お客様別の未収残高"));
    mBalances->setRootIsDecorated(false);
    mBalances->setHeaderLabels({QStringLiteral("宛名"), QStringLiteral("未収残高"), QStringLiteral("請求書"), QStringLiteral("期限超過")});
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
        d->setEnabled(false);
        return d;
    };
    const QDate today = QDate::currentDate();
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

frmSeikyuList::~frmSeikyuList() = default;

void frmSeikyuList::fillList()
{
    const qint32 selected = selectedId();
    mList->setSortingEnabled(false);
    mList->clear();
    mBalances->clear();
    if (!Attempt(mMessenger, [&] { mEntries = ListInvoices(mStore); })) mEntries.clear();
    const QDate today = QDate::currentDate();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(mEntries.size()));
    for (const InvoiceListEntry &e : mEntries) {
        const InvoiceHeader &h = e.header;
        const bool issued = InvoiceState(h.状態) == InvoiceState::Issued;
        auto *item = new EntryItem(QStringList{InvoiceNumberText(h.請求ID), h.請求日, h.宛名, h.件名, money(h.請求額),
                                               issued ? money(e.received) : QString(), issued ? money(e.open()) : QString(),
                                               h.支払期限, stateOf(e)});
        item->values[Number] = h.請求ID;
        item->values[Billed] = h.請求額.raw();
        item->values[Received] = e.received.raw();
        item->values[Open] = issued ? e.open().raw() : 0;
        for (int c : {Billed, Received, Open}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(Number, IdRole, h.請求ID);
        item->setData(Number, KeyRole, mFolding->fold(InvoiceNumberText(h.請求ID) + u'\n' + h.宛名 + u'\n' + h.件名 + u'\n' + h.現場名称));
        const QDate due = QDate::fromString(h.支払期限, Qt::ISODate);
        const bool overdue = issued && e.open() > Currency() && due.isValid() && due < today;
        item->setData(Number, FilterRole, overdue);
        if (overdue) item->setForeground(Due, Qt::red);
        if (!issued && InvoiceState(h.状態) == InvoiceState::Cancelled)
            for (int c = 0; c < ColumnCount; ++c) item->setForeground(c, Qt::gray);
        items << item;
    }
    mList->addTopLevelItems(items);
    mList->header()->setSortIndicator(Number, Qt::DescendingOrder);
    mList->setSortingEnabled(true);
    for (const CustomerBalance &b : CustomerBalances(mEntries, today)) {
        auto *item = new QTreeWidgetItem({b.customer, money(b.open), QStringLiteral("%1 件").arg(b.invoices),
                                          b.daysOverdue ? QStringLiteral("%1 日").arg(b.daysOverdue) : QStringLiteral("―")});
        for (int c : {1, 2, 3}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (b.daysOverdue) item->setForeground(3, Qt::red);
        mBalances->addTopLevelItem(item);
    }
    applyFilter();
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        if (mList->topLevelItem(i)->data(Number, IdRole).toInt() == selected) mList->setCurrentItem(mList->topLevelItem(i));
}

int frmSeikyuList::shownCount() const
{
    int shown = 0;
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        if (!mList->topLevelItem(i)->isHidden()) ++shown;
    return shown;
}

void frmSeikyuList::applyFilter()
{
    const QStringList words = mFolding->queryWords(mFind->text());
    const bool period = mPeriod->isChecked();
    const QString from = mFrom->date().toString(Qt::ISODate), to = mTo->date().toString(Qt::ISODate);
    const int state = mState->currentIndex();
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = mList->topLevelItem(i);
        bool show = words.isEmpty() || MatchesAllWords(item->data(Number, KeyRole).toString(), words);
        if (show && period) show = item->text(Date) >= from && item->text(Date) <= to;
        if (show && state == StateFilters.size() - 1) show = item->data(Number, FilterRole).toBool();
        else if (show && state > 0) show = item->text(State) == StateFilters[state];
        if (item->isHidden() == show) item->setHidden(!show);
        if (show && !first) first = item;
    }
    const int all = mList->topLevelItemCount(), shown = shownCount();
    mCount->setText(shown == all ? QStringLiteral("%1 件").arg(all) : QStringLiteral("%1 件中 %2 件").arg(all).arg(shown));
    QTreeWidgetItem *current = mList->currentItem();
    if (!current || current->isHidden()) mList->setCurrentItem(first);
}

qint32 frmSeikyuList::selectedId() const
{
    const QTreeWidgetItem *item = mList->currentItem();
    return item && !item->isHidden() ? item->data(Number, IdRole).toInt() : 0;
}

int frmSeikyuList::runDialog(QDialog &dialog) { return dialog.exec(); }

void frmSeikyuList::Com_Open()
{
    const qint32 id = selectedId();
    if (!id) return;
    InvoiceRecord record;
    if (!Attempt(mMessenger, [&] { record = ReadInvoice(mStore, id); })) return;
    frmSeikyu window(mStore, mMessenger, std::move(record), this);
    runDialog(window);
    fillList();
}

void frmSeikyuList::Com_Payment()
{
    const qint32 id = selectedId();
    if (!id) return;
    InvoiceRecord record;
    if (!Attempt(mMessenger, [&] { record = ReadInvoice(mStore, id); })) return;
    if (record.state() != InvoiceState::Issued) {
        mMessenger.errorBox(QStringLiteral("入金は発行済みの請求書に登録します（請求書 %1 は%2です）。")
                                .arg(InvoiceNumberText(id), InvoiceStateText(record.state())));
        return;
    }
    frmNyukin dialog(mStore, mMessenger, std::move(record), this);
    runDialog(dialog);
    fillList();
}
