#pragma once

#include "shell/rows.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Store;
struct ClassRowChange;

// Changing many items' prices in one step, as a supplier's rise across a class of items asks:
// a percentage or an amount up or down, on the price, the cost or both, rounded to a unit by a
// rule. The plan is computed first and shown; applying writes it all in one transaction, with a
// history row for each value changed, or nothing.

enum class BulkTarget { Price, Cost, Both };
enum class RoundingRule { Up, Down, Nearest };  // 切り上げ, 切り捨て, 四捨五入 (halves away from zero)

struct BulkChange {
    bool byPercent = true;
    qint64 percentHundredths = 0;  // 8.5 % is 850
    Currency amount;               // when not by percent
    bool up = true;
    BulkTarget target = BulkTarget::Price;
    int unitYen = 1;               // 1, 10 or 100
    RoundingRule rule = RoundingRule::Nearest;
};

// A percentage as typed ("8", "8.5", "８．５"): up to two decimals, 0 to 1000. False otherwise.
bool ParsePercent(const QString &text, qint64 &hundredths);

// One value changed by the rule and rounded. None when the result is below zero or beyond the
// price's eight digits (the editor's limit), which the plan then refuses.
std::optional<Currency> ChangedValue(Currency value, const BulkChange &change);

// Which items: every item of a large class, of a middle class, or the ones chosen.
struct BulkScope {
    std::optional<qint16> dcode, ccode;  // dcode alone: a large class; both: a middle class
    std::vector<std::tuple<qint16, qint16, qint16>> items;  // when neither is given
};

struct BulkRow {
    MinorClass before;
    MinorClass after;
    QString refusal;  // why the row cannot be changed; empty when it can
    bool changed() const { return refusal.isEmpty() && (before.単価 != after.単価 || before.原価単価 != after.原価単価); }
};

struct BulkPlan {
    BulkChange change;
    std::vector<BulkRow> rows;  // every item in scope, in code order
    int refusedCount() const;
    int changedCount() const;
};

// Reads the items in scope and computes their new values. Nothing is written. Throws StoreError.
BulkPlan PlanBulkChange(Store &store, const BulkScope &scope, const BulkChange &change);

// Writes every changed row of `plan` and its history in one transaction. Throws StoreError and
// writes nothing when a row is refused, an item changed or went since the plan was made, or a
// statement fails. `afterRow` (tests) is called after each row is written. `change`, when given,
// receives the rows changed as they were and as they were left.
void ApplyBulkChange(Store &store, const BulkPlan &plan, const std::function<void(int)> &afterRow = {},
                     ClassRowChange *change = nullptr);
