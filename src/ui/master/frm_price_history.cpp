/*
 * Shows one item's price and cost history as a read-only list. The constructor fills the list once
 * from the entries it is given, showing the count beside the item's name and listing the entries
 * in reverse order. The only button is 閉じる, which accepts the dialog.
 */
#include "frm_price_history.h"

#include "shell/text_rules.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A missing old or new value (e.g. no earlier cost) shows as ―.
QString valueText(const std::optional<Currency> &v) { return v ? CurrencyText(*v) : QStringLiteral("―"); }
}

frmPriceHistory::frmPriceHistory(const QString &itemName, const std::vector<PriceHistoryEntry> &entries, QWidget *parent)
    : QDialog(parent), mList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmPriceHistory"));
    setWindowTitle(QStringLiteral("単価の履歴"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    auto *layout = new QVBoxLayout(this);
    // The count is the number of entries passed in, e.g. "小分類：name（3件）" for three.
    auto *name = new QLabel(QStringLiteral("小分類：%1（%2件）").arg(itemName).arg(entries.size()), this);
    name->setObjectName(QStringLiteral("Lbl_Item"));
    layout->addWidget(name);

    mList->setObjectName(QStringLiteral("List_History"));
    mList->setAccessibleName(QStringLiteral("単価の履歴"));
    mList->setRootIsDecorated(false);
    mList->setHeaderLabels({QStringLiteral("日時"), QStringLiteral("項目"), QStringLiteral("変更前"), QStringLiteral("変更後"),
                            QStringLiteral("方法")});
    const int widths[] = {150, 80, 90, 90, 130};
    for (int c = 0; c < 5; ++c) mList->setColumnWidth(c, widths[c]);
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(entries.size()));
    // The entries are walked from the back, so the last entry given is shown first. For the newest
    // to come first, the caller must pass them oldest first.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        auto *item = new QTreeWidgetItem({e->日時, e->項目, valueText(e->旧値), valueText(e->新値), e->方法});
        // Columns 2 and 3 hold the before and after amounts, so they are right-aligned.
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    mList->addTopLevelItems(items);
    layout->addWidget(mList);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    // The button's clicked signal is connected to accept directly; the button box's accepted
    // signal is not used.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(600, 360);
}
