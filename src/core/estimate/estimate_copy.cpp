#include "estimate_copy.h"
#include "shell/row_amount.h"

#include "master/composition_columns.h"

#include <QHash>

namespace {
// Empty shapes are stored as blanks; a master item may have none at all.
QString matchKey(const QString &name, const QString &shape, const QString &unit)
{
    return name.trimmed() + u'\x1f' + shape.trimmed() + u'\x1f' + unit.trimmed();
}

MinorClass composedOf(const InputLine &row)
{
    MinorClass m;
    m.構成 = row.構成;
    m.材料単価 = row.材料単価;
    m.歩掛 = row.歩掛;
    m.職種 = row.職種;
    m.労務単価 = row.労務単価;
    return m;
}
}

RepricePlan PlanRepricing(const std::vector<WorkRow> &rows, const std::vector<PricedItem> &master)
{
    // Items of one name that agree on the price but not on what it is made of (or costs) are as ambiguous
    // as ones that disagree on the price.
    QHash<QString, QList<InputLine>> prices;
    QHash<QString, const PricedItem *> newest;  // of the items of a key, the one whose price changed last
    for (const PricedItem &item : master) {
        InputLine priced;
        priced.単価 = item.単価;
        priced.原価単価 = item.原価単価;
        TakeComposition(priced, item.composition);
        const QString key = matchKey(item.種別, item.形状寸法, item.数量書式);
        QList<InputLine> &known = prices[key];
        if (!known.contains(priced)) known << priced;
        const PricedItem *&latest = newest[key];
        if (!latest || item.priceChangedAt > latest->priceChangedAt) latest = &item;
    }
    RepricePlan plan;
    std::vector<RepriceRow> left;
    for (const WorkRow &w : rows) {
        RepriceRow r;
        r.work = w;
        r.oldAmount = RowAmount(w.row.数量, w.row.単価);
        const QString key = matchKey(w.row.名称, w.row.形状寸法, w.row.数量書式);
        const auto found = prices.constFind(key);
        if (found == prices.constEnd() || found->size() != 1) {
            r.kind = found == prices.constEnd() ? RepriceRow::Unmatched : RepriceRow::Ambiguous;
            left.push_back(std::move(r));
            continue;
        }
        const InputLine &priced = found->first();
        InputLine now;
        now.単価 = w.row.単価;
        now.原価単価 = w.row.原価単価;
        TakeComposition(now, composedOf(w.row));
        if (priced == now) continue;
        r.kind = RepriceRow::Changed;
        r.newPrice = priced.単価;
        r.newCost = priced.原価単価;
        r.newComposition = composedOf(priced);
        r.newAmount = RowAmount(w.row.数量, r.newPrice);
        const PricedItem *latest = newest.value(key);
        r.priceChangedAt = latest->priceChangedAt;
        r.sinceHistoryStart = latest->sinceHistoryStart;
        const Currency difference = r.newAmount - r.oldAmount;
        plan.lineDifference[w.line] += difference;
        plan.totalDifference += difference;
        plan.rows.push_back(std::move(r));
    }
    for (RepriceRow &r : left) plan.rows.push_back(std::move(r));
    return plan;
}
