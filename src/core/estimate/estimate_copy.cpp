#include "estimate_copy.h"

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
    QHash<QString, std::optional<Currency>> costs;  // of the first item with the key
    for (const PricedItem &item : master) {
        const QString key = matchKey(item.種別, item.形状寸法, item.数量書式);
        QList<Currency> &known = prices[key];
        if (known.isEmpty()) costs.insert(key, item.原価単価);
        if (!known.contains(item.単価)) known << item.単価;
    }
    RepricePlan plan;
    std::vector<RepriceRow> left;
    for (const WorkRow &w : rows) {
        RepriceRow r;
        r.work = w;
        r.oldAmount = (w.row.数量 * w.row.単価).truncated();
        const auto found = prices.constFind(matchKey(w.row.名称, w.row.形状寸法, w.row.数量書式));
        if (found == prices.constEnd() || found->size() != 1) {
            r.kind = found == prices.constEnd() ? RepriceRow::Unmatched : RepriceRow::Ambiguous;
            left.push_back(std::move(r));
            continue;
        }
        if (found->first() == w.row.単価) continue;
        r.kind = RepriceRow::Changed;
        r.newPrice = found->first();
        r.newCost = costs.value(found.key());
        r.newAmount = (w.row.数量 * r.newPrice).truncated();
        const Currency difference = r.newAmount - r.oldAmount;
        plan.lineDifference[w.line] += difference;
        plan.totalDifference += difference;
        plan.rows.push_back(std::move(r));
    }
    for (RepriceRow &r : left) plan.rows.push_back(std::move(r));
    return plan;
}
