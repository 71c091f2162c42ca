// The header and the lines of the sheet, and the totals.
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

// --- The header ---

void EstimateSession::beginOutlineEdit() { mHeaderBackup = mState.HeaderRecord; }

// Cancelling (no accepted header) puts back the header held since beginOutlineEdit, so
// beginOutlineEdit must come first. Accepting records that held header as the step's before value,
// so every change made in between becomes one HeaderStep.
void EstimateSession::endOutlineEdit(const std::optional<EstimateHeader> &accepted)
{
    if (!accepted) {
        applyHeader(mHeaderBackup);
        return;
    }
    const EstimateHeader before = mHeaderBackup;
    EstimateHeader after = *accepted;
    // Another date or prefecture is another year's rates or another design table: a saved
    // estimate takes those in the same step.
    if (!after.材料費等設定.isEmpty() && (after.日付 != before.日付 || after.都道府県 != before.都道府県)) {
        // Emptying the settings text makes takeStatementRates build it again from the tables at
        // the new date and prefecture. If that read fails, the old text is put back, so a saved
        // estimate never ends up with empty settings.
        after.材料費等設定.clear();
        if (!takeStatementRates(after)) after.材料費等設定 = before.材料費等設定;
    }
    applyHeader(after);
    push(mSteps, new HeaderStep(*this, before, after, QStringLiteral("工事概要")));
}

// Edits and HeaderStep's undo and redo both use this. Totals are recomputed only when the tax rate
// actually differs and an estimate is open.
void EstimateSession::applyHeader(const EstimateHeader &header)
{
    const bool rateChanged = mState.HeaderRecord.消費税率 != header.消費税率;
    mState.HeaderRecord = header;
    emit headerChanged(header);
    // The totals are at the estimate's own rate.
    if (rateChanged && isOpen()) computeTotals();
}

// --- The sheet's lines ---

void EstimateSession::pickSheetCell(int row, int column)
{
    // The row is used as an index without a check. The caller must pass 0 to 23, since LineTable
    // has 24 entries.
    mState.SavedSheetRow = qint16(row);
    mState.CurLine = mState.LineTable[size_t(row)];
}

void EstimateSession::beginLineEdit(int row)
{
    mState.CurLine.行番号 = qint16(row);
}

bool EstimateSession::registerLine(int row, const EstimateLine &line, bool dropBreakdown)
{
    if (row < 1 || row > 23) return false;
    const EstimateLine before = mState.LineTable[size_t(row)];
    std::optional<BreakdownRows> dropped;
    if (dropBreakdown) {
        dropped = mState.StoredBreakdowns[size_t(row)];
        if (!writeStoredRows(qint16(row), BreakdownRows{})) return false;
    }
    mState.CurLine = line;
    applyLine(row, line);
    push(mSteps, new LineStep(*this, row, before, line, std::move(dropped)));
    return true;
}

void EstimateSession::applyLine(int row, const EstimateLine &line)
{
    mState.LineTable[size_t(row)] = line;
    emit lineChanged(row, line);
    computeTotals();
}

bool EstimateSession::writeStoredRows(qint16 line, const BreakdownRows &rows)
{
    // The store is written first. The in-memory copy follows only when the write succeeds and the
    // line is 1 to 23; any other line number reaches the store alone.
    if (!Attempt(mMessenger, [&] { WriteBreakdown(mStore, mState.CurMSTID, line, rows); })) return false;
    if (line >= 1 && line <= 23) mState.StoredBreakdowns[size_t(line)] = rows;
    return true;
}

// On overflow the error is shown and totalsChanged is not emitted, so the view keeps the last
// totals that fit.
bool EstimateSession::computeTotals()
{
    try {
        ComputeTotals(mState);
    } catch (const CurrencyOverflow &) {
        mMessenger.ShowError(AmountRangeError);
        return false;
    }
    emit totalsChanged({mState.SheetSum, mState.SheetTax, mState.SheetTotal});
    return true;
}
