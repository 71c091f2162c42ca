/*
 * Shows a RepricePlan for confirmation before prices are brought in line with the current master.
 * The list shows the tax rate change, if any, and then the priced rows under a bold header for
 * their sheet line with that line's difference. Rows that could not be matched come last, under
 * one group. The summary gives the total difference or says why there is none. 適用 is enabled only
 * when the plan has changes, and Accepted from exec means apply; this dialog changes nothing
 * itself.
 */
#include "frm_reprice.h"

#include "estimate/estimate_copy.h"
#include "shell/text_rules.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The order matches the header labels; ColumnCount, 7, sizes the width table.
enum Column { Name, Shape, Quantity, OldPrice, NewPrice, Difference, ChangedOn, ColumnCount };

QString signedAmount(Currency value)
{
    const QString text = FormatAmount(value, AmountPattern::Zero);
    // Positive values get a plus sign, so 1200 reads "+1,200" while -300 and zero keep their own
    // form.
    return value > Currency() ? u'+' + text : text;
}

// The day the master's price was last changed; a price unchanged since the history began is
// only known to be older than that day.
QString changedOnText(const RepriceRow &r)
{
    const QDateTime when = QDateTime::fromString(r.priceChangedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An empty or differently formatted time gives an empty cell.
    if (!when.isValid()) return QString();
    const QString day = when.toString(QStringLiteral("yyyy/MM/dd"));
    return r.sinceHistoryStart ? day + QStringLiteral(" 以前") : day;
}

// "3 給水設備工事": a sheet line as the list names it.
QString lineName(const std::array<EstimateLine, 24> &lines, qint16 line)
{
    // A line outside 1 to 23 shows its number with no name.
    const QString name = line >= 1 && line <= 23 ? lines[size_t(line)].名称 : QString();
    return QStringLiteral("%1 %2").arg(line).arg(name);
}

// One breakdown row with its old and new price.
QTreeWidgetItem *rowItem(QTreeWidgetItem *parentItem, const RepriceRow &r)
{
    auto *item = new QTreeWidgetItem(parentItem);
    item->setText(Name, r.work.row.名称);
    item->setText(Shape, r.work.row.形状寸法.trimmed());
    item->setText(Quantity, CurrencyText(r.work.row.数量) + r.work.row.数量書式);
    item->setText(OldPrice, FormatAmount(r.work.row.単価, AmountPattern::Zero));
    switch (r.kind) {
    case RepriceRow::Changed:
        item->setText(NewPrice, FormatAmount(r.newPrice, AmountPattern::Zero));
        item->setText(Difference, signedAmount(r.newAmount - r.oldAmount));
        item->setText(ChangedOn, changedOnText(r));
        break;
    case RepriceRow::Unmatched:
        item->setText(NewPrice, QStringLiteral("該当なし"));
        break;
    case RepriceRow::Ambiguous:
        item->setText(NewPrice, QStringLiteral("複数該当"));
        break;
    }
    // Quantity, the prices and the difference are right-aligned; the change date is not.
    for (int c = Quantity; c < ChangedOn; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The rate's change, the rows by sheet line with each line's difference, and the rows left alone.
void fillList(QTreeWidget *list, const RepricePlan &plan, const std::array<EstimateLine, 24> &lines)
{
    // The copy takes today's rate with today's prices.
    if (plan.taxRateChanges()) {
        auto *rate = new QTreeWidgetItem(list);
        rate->setText(Name, QStringLiteral("消費税率：%1％ → %2％（現在の会社の消費税率）")
                                .arg(plan.oldTaxRate)
                                .arg(plan.newTaxRate));
        rate->setFirstColumnSpanned(true);
        QFont bold = rate->font(Name);
        bold.setBold(true);
        rate->setFont(Name, bold);
    }
    QTreeWidgetItem *lineItem = nullptr;
    // A new header starts whenever the line number changes, so each line gets one header only if
    // its rows come together in plan.rows.
    qint16 current = -1;
    QTreeWidgetItem *leftAlone = nullptr;
    for (const RepriceRow &r : plan.rows) {
        if (r.kind == RepriceRow::Changed) {
            if (r.work.line != current) {
                current = r.work.line;
                lineItem = new QTreeWidgetItem(list);
                lineItem->setText(Name, lineName(lines, current));
                // value() gives a zero difference for a line the map does not hold.
                lineItem->setText(Difference, signedAmount(plan.lineDifference.value(current)));
                lineItem->setTextAlignment(Difference, Qt::AlignRight | Qt::AlignVCenter);
                QFont bold = lineItem->font(Name);
                bold.setBold(true);
                for (int c = 0; c < ColumnCount; ++c) lineItem->setFont(c, bold);
            }
            rowItem(lineItem, r);
        } else {
            if (!leftAlone) {
                leftAlone = new QTreeWidgetItem(list);
                leftAlone->setText(Name, QStringLiteral("単価を合わせられない行（そのまま残ります）"));
                leftAlone->setFirstColumnSpanned(true);
            }
            QTreeWidgetItem *item = rowItem(leftAlone, r);
            // These rows from many lines share one group, so each name is prefixed with its sheet
            // line.
            item->setText(Name, lineName(lines, r.work.line) + QStringLiteral("：") + r.work.row.名称);
        }
    }
}

}

frmReprice::frmReprice(const RepricePlan &plan, const std::array<EstimateLine, 24> &lines, QWidget *parent)
    : QDialog(parent), mList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmReprice"));
    setWindowTitle(QStringLiteral("単価を現在のマスタに合わせる"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));

    mList->setObjectName(QStringLiteral("ListView1"));
    mList->setAccessibleName(QStringLiteral("単価の変わる行"));
    mList->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("形状・寸法"), QStringLiteral("数量"),
                            QStringLiteral("旧単価"), QStringLiteral("新単価"), QStringLiteral("差額"),
                            QStringLiteral("単価の変更日")});
    mList->headerItem()->setToolTip(ChangedOn, QStringLiteral("単価マスタの単価が最後に変わった日（単価の履歴から）"));
    const int widths[ColumnCount] = {220, 120, 70, 90, 90, 100, 120};
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    mList->setUniformRowHeights(true);
    // The list is for reading only, so no row can be selected.
    mList->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = Quantity; c < ChangedOn; ++c) mList->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

    fillList(mList, plan, lines);
    // Expanded so that every row shows without clicking.
    mList->expandAll();

    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("Lbl_Summary"));
    // The total is shown when some line's price changes; otherwise the text says whether only the
    // tax rate will be adjusted.
    summary->setText(!plan.lineDifference.isEmpty()
                         ? QStringLiteral("差額の合計（税抜）：%1 円").arg(signedAmount(plan.totalDifference))
                         : plan.taxRateChanges() ? QStringLiteral("単価の変わる行はありません（消費税率だけを合わせます）。")
                                                 : QStringLiteral("単価の変わる行はありません。"));
    auto *apply = new QPushButton(QStringLiteral("適用"), this);
    apply->setObjectName(QStringLiteral("Com_Apply"));
    apply->setEnabled(plan.hasChanges());
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("Com_Can"));
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(summary, 1);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mList, 1);
    layout->addLayout(buttons);
    resize(860, 420);
}
