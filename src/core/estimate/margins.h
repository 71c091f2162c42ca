#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

// What the contractor earns on an estimate: the cost of each breakdown row (quantity × the cost
// price it was priced with), the gross margin (粗利) and its rate. Shown on screen only, never
// printed. A row without a cost price is "cost unknown": it is counted apart and never read as a
// cost of zero, so the margin and its rate are those of the rows whose cost is known.

struct RowMargin {
    bool priced = false;             // the row has a quantity
    std::optional<Currency> cost;    // quantity × cost price; none when the cost is unknown
    std::optional<Currency> margin;  // amount − cost
    bool belowCost = false;          // the price is below the cost price
};
// Throws CurrencyOverflow.
RowMargin MarginOfRow(const InputLine &row);

struct MarginSummary {
    Currency amount;       // of every priced row (or line)
    Currency knownAmount;  // of the rows whose cost is known
    Currency cost;         // of those rows
    int unknownRows = 0;   // priced rows (or lines without breakdown) whose cost is unknown
    int knownRows = 0;
    std::optional<Currency> margin() const;  // none when no cost is known
    // 粗利率 in tenths of a percent of the known amount, rounded half away from zero; none when
    // no cost is known or that amount is zero.
    std::optional<qint64> rateTenths() const;
    bool belowCost() const { return knownRows > 0 && cost > knownAmount; }
    void add(const MarginSummary &other);
};
// The rows 1 to 39 of one breakdown. Throws CurrencyOverflow.
MarginSummary SummariseMargins(const BreakdownRows &rows);

// The estimate sheet: each line (1 to 23) and the whole. A work-kind line counts its breakdown's
// rows; any other line with an amount (an expense) has no cost and counts as unknown.
struct EstimateMargins {
    std::array<MarginSummary, 24> lines{};
    MarginSummary total;
};
EstimateMargins ComputeEstimateMargins(const std::array<EstimateLine, 24> &lines,
                                       const std::array<BreakdownRows, 24> &breakdowns);

// A row priced below its cost, for the warning before saving and printing.
struct BelowCostRow {
    int line = 0, row = 0;
    QString lineName, rowName;
    Currency price, cost;
};
std::vector<BelowCostRow> BelowCostRows(const std::array<EstimateLine, 24> &lines,
                                        const std::array<BreakdownRows, 24> &breakdowns);
// The warning's text: "原価を下回る行があります…" and the rows (the first 15, then how many more).
QString BelowCostWarning(const std::vector<BelowCostRow> &rows);

// Display texts: "1,234" for an amount, "不明" for an unknown cost, "12.5%" for a rate ("―" when none).
QString CostText(const std::optional<Currency> &cost);
QString MarginRateText(const std::optional<qint64> &tenths);
// The line under a total: "原価 800,000　粗利 200,000　粗利率 20.0%", with "（原価不明 2 行を除く）"
// when some rows have no cost.
QString MarginSummaryText(const MarginSummary &s);
