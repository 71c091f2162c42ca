#include "estimate_session.h"

#include "breakdown_rules.h"
#include "estimate_totals.h"
#include "session_steps.h"
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/input_lines.h"

// The open breakdown of the session: one at a time, its rows in BreakdownTable while it is open
// and in the work table (and StoredBreakdowns) once stored.

namespace {
constexpr int BreakdownRowCount = 39;
}

void EstimateSession::beginBreakdown(int row)
{
    pickSheetCell(row, 1);
    mState.BreakdownTable.fill(InputLine());
    mBreakdownRow = row;
    mBreakdownLine = mState.CurLine.行番号;
    mBreakdownOpen = true;
    mBreakdownSteps.clear();
    mBreakdownSteps.setClean();
    mBreakdownLoaded = Attempt(mMessenger, [&] { ReadBreakdown(mStore, mState, mBreakdownLine); });
    const bool keyed = mBreakdownLine >= 1 && mBreakdownLine <= 23;
    if (mBreakdownLoaded && keyed) {
        // What was read is what the work table holds: the page and the steps go by it.
        BreakdownRows stored = mState.BreakdownTable;
        stored[0] = InputLine();
        mState.StoredBreakdowns[size_t(mBreakdownLine)] = stored;
    }
    mVisitRows = keyed ? mState.StoredBreakdowns[size_t(mBreakdownLine)] : BreakdownRows{};
    mVisitAmount = row >= 1 && row <= 23 ? mState.LineTable[size_t(row)].金額 : Currency();
    emit breakdownOpened(row);
    emit breakdownReplaced(mState.BreakdownTable);
    computeBreakdownTotal();
    emit undoStateChanged();
}

bool EstimateSession::storeBreakdown()
{
    if (!mBreakdownOpen || !mBreakdownLoaded) return true;  // nothing read, nothing may replace
    if (!computeBreakdownTotal()) return false;
    const int row = mState.SavedSheetRow;
    const bool onSheet = row >= 1 && row <= 23;
    // The line's new amount must fit the sheet's totals before anything is stored: the sheet
    // never shows a line its totals do not include.
    BreakdownRows after{}, visit{}, table{};
    try {
        if (onSheet) {
            std::array<EstimateLine, 24> lines = mState.LineTable;
            lines[size_t(row)].金額 = mState.BreakdownTotal;
            ComputeSheetTotals(lines, mState.HeaderRecord.消費税率);
        }
        after = StoredRows(mState.BreakdownTable, mBreakdownLine);
        visit = StoredRows(mVisitRows, mBreakdownLine);
        const bool keyed = mBreakdownLine >= 1 && mBreakdownLine <= 23;
        table = keyed ? StoredRows(mState.StoredBreakdowns[size_t(mBreakdownLine)], mBreakdownLine) : BreakdownRows{};
    } catch (const CurrencyOverflow &) {
        mMessenger.ShowError(AmountRangeError);
        return false;
    }
    // The stored key is the slot; keep every row's own number in step with it.
    for (int i = 1; i <= BreakdownRowCount; ++i)
        if (!mState.BreakdownTable[size_t(i)].数量.isZero()) mState.BreakdownTable[size_t(i)].行番号 = qint16(i);
    // The work table is written only when it holds something else.
    if ((after != table || mBreakdownLine < 1 || mBreakdownLine > 23) && !writeStoredRows(mBreakdownLine, after))
        return false;
    mState.CurLine.金額 = mState.BreakdownTotal;
    // A new amount on the line is a change even when no row was touched: an expense turned into
    // a work kind keeps its typed amount until now.
    const bool changed = after != visit || (onSheet && mVisitAmount != mState.BreakdownTotal);
    if (onSheet) {
        mState.LineTable[size_t(row)] = mState.CurLine;
        emit lineChanged(row, mState.CurLine);
    }
    computeTotals();
    // The breakdown's edits so far become one step of the estimate.
    mBreakdownSteps.clear();
    mBreakdownSteps.setClean();
    if (changed) push(mSteps, new StoreStep(*this, row, mBreakdownLine, mVisitRows, after, mVisitAmount, mState.BreakdownTotal));
    mVisitRows = after;
    mVisitAmount = mState.BreakdownTotal;
    stepsChanged();
    return true;
}

bool EstimateSession::endBreakdown()
{
    if (!mBreakdownOpen) return true;
    if (!storeBreakdown()) return false;
    mBreakdownOpen = false;
    mBreakdownLoaded = false;
    mBreakdownSteps.clear();
    mBreakdownSteps.setClean();
    emit breakdownEnded();
    stepsChanged();
    return true;
}

void EstimateSession::pickBreakdownRow(int row)
{
    if (row < 1 || row > BreakdownRowCount) return;
    mState.CurInputLine = mState.BreakdownTable[size_t(row)];
}

bool EstimateSession::setBreakdownRow(int row, const InputLine &line, const std::optional<ItemCode> &correctedPriceOf)
{
    if (row < 1 || row > BreakdownRowCount) return false;
    // A corrected price is the item's price from now on; the master is not part of the estimate,
    // so undoing the row leaves it.
    if (correctedPriceOf
        && !Attempt(mMessenger, [&] {
               UpdateMinorClassPrice(mStore, correctedPriceOf->DCODE, correctedPriceOf->CCODE, correctedPriceOf->SCODE,
                                     line.単価);
           }))
        return false;
    const InputLine before = mState.BreakdownTable[size_t(row)];
    applyBreakdownRow(row, line);
    push(mBreakdownSteps, new RowStep(*this, row, before, line));
    return true;
}

void EstimateSession::applyBreakdownRow(int row, const InputLine &line)
{
    mState.BreakdownTable[size_t(row)] = line;
    mState.CurInputLine = line;
    emit breakdownRowChanged(row, line);
    computeBreakdownTotal();
}

bool EstimateSession::clearBreakdown()
{
    // Rows that could not be read were never shown: they are not cleared unseen either.
    if (mBreakdownOpen && !mBreakdownLoaded) return false;
    const qint16 line = mState.CurLine.行番号;
    const BreakdownRows shown = mState.BreakdownTable;
    const BreakdownRows stored = line >= 1 && line <= 23 ? mState.StoredBreakdowns[size_t(line)] : BreakdownRows{};
    if (!writeStoredRows(line, BreakdownRows{})) return false;
    applyBreakdownRows(BreakdownRows{});
    push(mBreakdownSteps, new ClearStep(*this, line, shown, stored));
    return true;
}

bool EstimateSession::importBreakdown(const BreakdownRows &imported)
{
    if (mBreakdownOpen && !mBreakdownLoaded) return false;
    // Rows priced from the master now take the labour rates of the estimate's date.
    const BreakdownRows rows = priceLabourAtEstimateDate(imported);
    const BreakdownRows before = mState.BreakdownTable;
    mState.WorkKindNo = 1;
    applyBreakdownRows(rows);
    push(mBreakdownSteps, new ImportStep(*this, before, rows));
    return true;
}

void EstimateSession::applyBreakdownRows(const BreakdownRows &rows)
{
    mState.BreakdownTable = rows;
    emit breakdownReplaced(rows);
    computeBreakdownTotal();
}

bool EstimateSession::computeBreakdownTotal()
{
    try {
        mState.BreakdownTotal = BreakdownSum(mState.BreakdownTable);
        mBreakdownTotalValid = true;
    } catch (const CurrencyOverflow &) {
        mBreakdownTotalValid = false;
        emit breakdownTotalChanged(mState.BreakdownTotal, false);
        mMessenger.ShowError(AmountRangeError);
        return false;
    }
    emit breakdownTotalChanged(mState.BreakdownTotal, true);
    return true;
}
