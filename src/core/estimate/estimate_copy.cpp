#include "estimate_copy.h"
#include "shell/row_amount.h"

#include <QHash>

namespace {
// Empty shapes are stored as blanks; a master item may have none at all.
QString matchKey(const QString &name, const QString &shape, const QString &unit)
{
    return name.trimmed() + u'\x1f' + shape.trimmed() + u'\x1f' + unit.trimmed();
}
}

RepricePlan PlanRepricing(const std::vector<WorkRow> &rows, const std::vector<PricedItem> &master)
{
    QHash<QString, QList<Currency>> prices;
    for (const PricedItem &item : master) {
        QList<Currency> &known = prices[matchKey(item.種別, item.形状寸法, item.数量書式)];
        if (!known.contains(item.単価)) known << item.単価;
    }
    RepricePlan plan;
    std::vector<RepriceRow> left;
    for (const WorkRow &w : rows) {
        RepriceRow r;
        r.work = w;
        r.oldAmount = RowAmount(w.row.数量, w.row.単価);
        const auto found = prices.constFind(matchKey(w.row.名称, w.row.形状寸法, w.row.数量書式));
        if (found == prices.constEnd() || found->size() != 1) {
            r.kind = found == prices.constEnd() ? RepriceRow::Unmatched : RepriceRow::Ambiguous;
            left.push_back(std::move(r));
            continue;
        }
        if (found->first() == w.row.単価) continue;
        r.kind = RepriceRow::Changed;
        r.newPrice = found->first();
        r.newAmount = RowAmount(w.row.数量, r.newPrice);
        const Currency difference = r.newAmount - r.oldAmount;
        plan.lineDifference[w.line] += difference;
        plan.totalDifference += difference;
        plan.rows.push_back(std::move(r));
    }
    for (RepriceRow &r : left) plan.rows.push_back(std::move(r));
    return plan;
}
