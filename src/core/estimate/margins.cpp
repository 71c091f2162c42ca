#include "margins.h"

#include "shell/text_rules.h"

RowMargin MarginOfRow(const InputLine &row)
{
    RowMargin m;
    if (row.数量.isZero()) return m;
    m.priced = true;
    if (!row.原価単価) return m;
    m.cost = row.数量 * *row.原価単価;
    m.margin = row.数量 * row.単価 - *m.cost;
    m.belowCost = row.単価 < *row.原価単価;
    return m;
}

std::optional<Currency> MarginSummary::margin() const
{
    if (knownRows == 0) return std::nullopt;
    return knownAmount - cost;
}

std::optional<qint64> MarginSummary::rateTenths() const
{
    const std::optional<Currency> m = margin();
    if (!m || knownAmount.isZero()) return std::nullopt;
    // margin / amount × 1000, halves away from zero, in integers.
    const __int128 num = __int128(m->raw()) * 1000, den = knownAmount.raw();
    __int128 q = num / den;
    const __int128 r = num % den;
    const __int128 absR = r < 0 ? -r : r, absDen = den < 0 ? -den : den;
    if (2 * absR >= absDen) q += ((num < 0) != (den < 0)) ? -1 : 1;
    return qint64(q);
}

void MarginSummary::add(const MarginSummary &o)
{
    amount += o.amount;
    knownAmount += o.knownAmount;
    cost += o.cost;
    unknownRows += o.unknownRows;
    knownRows += o.knownRows;
}

MarginSummary SummariseMargins(const BreakdownRows &rows)
{
    MarginSummary s;
    for (int i = 1; i <= 39; ++i) {
        const InputLine &row = rows[size_t(i)];
        const RowMargin m = MarginOfRow(row);
        if (!m.priced) continue;
        const Currency amount = row.数量 * row.単価;
        s.amount += amount;
        if (m.cost) {
            s.knownAmount += amount;
            s.cost += *m.cost;
            ++s.knownRows;
        } else {
            ++s.unknownRows;
        }
    }
    return s;
}

EstimateMargins ComputeEstimateMargins(const std::array<EstimateLine, 24> &lines,
                                       const std::array<BreakdownRows, 24> &breakdowns)
{
    EstimateMargins e;
    for (int i = 1; i <= 23; ++i) {
        const EstimateLine &line = lines[size_t(i)];
        MarginSummary s;
        if (line.種別 == 1) {
            s = SummariseMargins(breakdowns[size_t(i)]);
        } else if (!line.金額.isZero()) {
            s.amount = line.金額;
            s.unknownRows = 1;
        }
        e.lines[size_t(i)] = s;
        e.total.add(s);
    }
    return e;
}

std::vector<BelowCostRow> BelowCostRows(const std::array<EstimateLine, 24> &lines,
                                        const std::array<BreakdownRows, 24> &breakdowns)
{
    std::vector<BelowCostRow> out;
    for (int i = 1; i <= 23; ++i) {
        if (lines[size_t(i)].種別 != 1) continue;
        for (int r = 1; r <= 39; ++r) {
            const InputLine &row = breakdowns[size_t(i)][size_t(r)];
            if (row.数量.isZero() || !row.原価単価 || !(row.単価 < *row.原価単価)) continue;
            out.push_back({i, r, lines[size_t(i)].名称, row.名称, row.単価, *row.原価単価});
        }
    }
    return out;
}

QString BelowCostWarning(const std::vector<BelowCostRow> &rows)
{
    constexpr size_t Shown = 15;
    QString text = QStringLiteral("原価を下回る行があります。このまま続けますか？\n");
    for (size_t i = 0; i < rows.size() && i < Shown; ++i) {
        const BelowCostRow &r = rows[i];
        text += QStringLiteral("\n項目 %1「%2」 行 %3「%4」 単価 %5 < 原価 %6")
                    .arg(r.line)
                    .arg(r.lineName)
                    .arg(r.row)
                    .arg(r.rowName, FormatAmount(r.price, AmountPattern::Zero), FormatAmount(r.cost, AmountPattern::Zero));
    }
    if (rows.size() > Shown) text += QStringLiteral("\nほか %1 行").arg(rows.size() - Shown);
    return text;
}

QString CostText(const std::optional<Currency> &cost)
{
    return cost ? FormatAmount(*cost, AmountPattern::Zero) : QStringLiteral("不明");
}

QString MarginRateText(const std::optional<qint64> &tenths)
{
    if (!tenths) return QStringLiteral("―");
    const qint64 v = *tenths;
    const qint64 a = v < 0 ? -v : v;
    return (v < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10) + u'.' + QString::number(a % 10) + u'%';
}

QString MarginSummaryText(const MarginSummary &s)
{
    if (s.knownRows == 0 && s.unknownRows == 0) return QString();
    const std::optional<Currency> m = s.margin();
    QString text = QStringLiteral("原価 %1　粗利 %2　粗利率 %3")
                       .arg(m ? FormatAmount(s.cost, AmountPattern::Zero) : QStringLiteral("不明"),
                            m ? FormatAmount(*m, AmountPattern::Zero) : QStringLiteral("―"), MarginRateText(s.rateTenths()));
    if (s.unknownRows > 0 && m) text += QStringLiteral("（原価不明 %1 行を除く）").arg(s.unknownRows);
    return text;
}
