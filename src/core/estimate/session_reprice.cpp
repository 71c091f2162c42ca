// Re-pricing the open estimate's rows from the master as it is now, as one step.
#include "estimate_session.h"
#include "master/labour_rates.h"
#include "shell/row_amount.h"
#include "master/composition_columns.h"
#include "session_steps.h"
#include "estimate_totals.h"
#include "import/bukken_csv.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "store/save_space.h"
#include "store/store_error.h"
#include "master/price_items.h"
#include <optional>

// Master items that have a composition and a nonzero 歩掛 take the labour rate of the same 職種 in
// force at the estimate's date. Then the current estimate's work rows are compared with those
// items. Any failure inside Attempt makes the method return false.
bool EstimateSession::planRepricing(RepricePlan &plan)
{
    return Attempt(mMessenger, [&] {
        // Re-priced now, for an estimate of today (a copy is dated today): the labour rates of the
        // version in force at its date.
        std::vector<PricedItem> master = ReadPricedItems(mStore);
        const std::vector<LabourRate> rates = ReadLabourRatesAt(mStore, EstimateRatesDate(mState.HeaderRecord));
        for (PricedItem &item : master)
            for (const LabourRate &r : rates)
                if (item.composition.構成 && item.composition.歩掛 != 0 && r.職種 == item.composition.職種)
                    item.composition.労務単価 = r.単価;
        plan = PlanRepricing(ReadWorkRows(mStore, mState.CurMSTID), master);
        plan.oldTaxRate = mState.HeaderRecord.消費税率;
        plan.newTaxRate = mSettings.TaxRate;
    });
}

bool EstimateSession::applyRepricing(const RepricePlan &plan)
{
    // Refused when the plan changes nothing or while a breakdown is open.
    if (!plan.hasChanges() || hasOpenBreakdown()) return false;
    std::array<EstimateLine, 24> lines = mState.LineTable;
    std::vector<WorkRow> before, after;
    // Only rows marked Changed are collected. The before list holds each work row as read, and the
    // after list the same row with the new price, cost and composition.
    for (const RepriceRow &r : plan.rows) {
        if (r.kind != RepriceRow::Changed) continue;
        before.push_back(r.work);
        WorkRow w = r.work;
        w.row.単価 = r.newPrice;
        w.row.原価単価 = r.newCost;
        TakeComposition(w.row, r.newComposition);
        after.push_back(w);
    }
    // Every new amount must fit before anything is written.
    if (!Attempt(mMessenger, [&] {
            // Each line's amount is shifted by its difference on a copy; for example, 10000 with a
            // difference of +500 becomes 10500. Keys outside 1 to 23 are skipped. An overflow in
            // ComputeSheetTotals makes Attempt fail, so the method returns before anything is
            // written.
            for (auto it = plan.lineDifference.cbegin(); it != plan.lineDifference.cend(); ++it)
                if (it.key() >= 1 && it.key() <= 23) lines[size_t(it.key())].金額 += it.value();
            ComputeSheetTotals(lines, plan.newTaxRate);
        }))
        return false;
    // These snapshots let RepriceStep return the lines and the rate exactly.
    const std::array<EstimateLine, 24> linesBefore = mState.LineTable;
    const qint16 rateBefore = mState.HeaderRecord.消費税率;
    // Today's prices go with today's rate.
    if (!applyRepricedRows(after, lines, plan.newTaxRate)) return false;
    push(mSteps, new RepriceStep(*this, std::move(before), std::move(after), linesBefore, lines, rateBefore,
                                 plan.newTaxRate));
    return true;
}

bool EstimateSession::applyRepricedRows(const std::vector<WorkRow> &rows, const std::array<EstimateLine, 24> &lines,
                                        qint16 taxRate)
{
    // The store is written before memory, so a failed write changes nothing. An empty list skips
    // the store.
    if (!rows.empty() && !Attempt(mMessenger, [&] { UpdateWorkRowPrices(mStore, mState.CurMSTID, rows); }))
        return false;
    for (const WorkRow &w : rows) {
        if (w.line < 1 || w.line > 23 || w.row.行番号 < 1 || w.row.行番号 > 39) continue;
        InputLine &stored = mState.StoredBreakdowns[size_t(w.line)][size_t(w.row.行番号)];
        stored.単価 = w.row.単価;
        stored.構成 = w.row.構成;
        stored.材料単価 = w.row.材料単価;
        stored.歩掛 = w.row.歩掛;
        stored.職種 = w.row.職種;
        stored.労務単価 = w.row.労務単価;
        // The amount is derived again from the stored quantity and the new price.
        stored.金額 = RowAmount(stored.数量, stored.単価);
    }
    // Only lines that really differ are replaced and emitted.
    for (int n = 1; n <= 23; ++n) {
        if (mState.LineTable[size_t(n)] == lines[size_t(n)]) continue;
        mState.LineTable[size_t(n)] = lines[size_t(n)];
        emit lineChanged(n, lines[size_t(n)]);
    }
    if (mState.HeaderRecord.消費税率 != taxRate) {
        mState.HeaderRecord.消費税率 = taxRate;
        emit headerChanged(mState.HeaderRecord);
    }
    // Totals are computed last, so they use both the new lines and the new rate.
    computeTotals();
    return true;
}
