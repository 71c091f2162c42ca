#pragma once

#include "master/price_items.h"
#include "shell/currency.h"
#include "shell/rows.h"
#include "store/input_lines.h"

#include <QMap>
#include <array>
#include <optional>
#include <vector>

// Matching a copied estimate's breakdown rows to the current unit-price master: each row is
// looked up by its name, shape/size and unit, and takes the item's price and what it is made
// of (a row whose price stays may still take a new composition). Nothing of the master changes.
struct RepriceRow {
    enum Kind { Changed, Unmatched, Ambiguous };
    Kind kind = Unmatched;
    WorkRow work;          // the row as stored, with its old price
    Currency newPrice;     // the master's price (Changed only)
    std::optional<Currency> newCost;  // and its cost price, which the row takes with it
    MinorClass newComposition;  // what it is made of by the master now (Changed only)
    Currency oldAmount;    // quantity × price, truncated to whole yen as when entered
    Currency newAmount;
    // When the master's price last changed (Changed only; as PricedItem has it, the latest of
    // the items that match).
    QString priceChangedAt;
    bool sinceHistoryStart = false;
};

struct RepricePlan {
    std::vector<RepriceRow> rows;          // rows whose price differs, then rows left as they were
    QMap<qint16, Currency> lineDifference; // by estimate line: new - old amounts of its changed rows
    Currency totalDifference;
    // The copy's tax rate and the company's today, which it takes with today's prices.
    qint16 oldTaxRate = 0, newTaxRate = 0;
    bool taxRateChanges() const { return oldTaxRate != newTaxRate; }
    bool hasChanges() const { return !lineDifference.isEmpty() || taxRateChanges(); }
};

// The plan for the work-table rows `rows`. A row with no master item of its name, shape and unit
// is Unmatched; one whose matching items disagree on the price is Ambiguous; both stay as they
// are. Throws CurrencyOverflow when an amount is beyond the range.
RepricePlan PlanRepricing(const std::vector<WorkRow> &rows, const std::vector<PricedItem> &master);
