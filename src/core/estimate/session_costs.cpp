#include "estimate_session.h"

#include "session_steps.h"
#include "master/labour_rates.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "shell/operation_error.h"

// The statement of costs of the open estimate: computed from the state and the rates it keeps (or
// the tables' at its date), and the per-line entries and the welfare line as steps of the estimate.

bool EstimateSession::takeStatementRates(EstimateHeader &header)
{
    return Attempt(mMessenger, [&] {
        StatementRates rates = ReadStatementRatesAt(mStore, header.都道府県, EstimateRatesDate(header));
        StatementRates own;
        bool designKept = false;
        // An estimate saved before design rates were kept keeps the settings it was saved with.
        if (!header.材料費等設定.isEmpty() && ParseStatementRatesText(header.材料費等設定, own, designKept) && !designKept)
            rates.settings = own.settings;
        header.材料費等設定 = StatementRatesText(rates);
    });
}

bool EstimateSession::keepCostSettings()
{
    StatementRates own;
    bool designKept = false;
    if (!mState.HeaderRecord.材料費等設定.isEmpty() && ParseStatementRatesText(mState.HeaderRecord.材料費等設定, own, designKept)
        && designKept)
        return true;
    return takeStatementRates(mState.HeaderRecord);
}

void EstimateSession::costTablesEdited()
{
    if (!isOpen()) return;
    EstimateHeader after = mState.HeaderRecord;
    // An estimate not saved yet follows the tables anyway; a saved one takes them anew, as if the
    // tables had been as they are now when it was made.
    if (after.材料費等設定.isEmpty()) return;
    after.材料費等設定.clear();
    if (!takeStatementRates(after) || after.材料費等設定 == mState.HeaderRecord.材料費等設定) return;
    const EstimateHeader before = mState.HeaderRecord;
    applyHeader(after);
    push(mSteps, new HeaderStep(*this, before, after, QStringLiteral("材料費等の設定")));
}

InputLine EstimateSession::priceLabourAtEstimateDate(InputLine row)
{
    BreakdownRows one;
    one[1] = row;
    return priceLabourAtEstimateDate(one)[1];
}

BreakdownRows EstimateSession::priceLabourAtEstimateDate(BreakdownRows rows)
{
    const bool any = std::any_of(rows.begin(), rows.end(), [](const InputLine &r) { return r.構成 && r.歩掛 != 0; });
    std::vector<LabourRate> rates;
    if (!any || !Attempt(mMessenger, [&] { rates = ReadLabourRatesAt(mStore, EstimateRatesDate(mState.HeaderRecord)); })) return rows;
    for (InputLine &r : rows) r = WithLabourRate(r, rates);
    return rows;
}

bool EstimateSession::costStatement(CostStatement &statement)
{
    StatementRates rates;
    if (!Attempt(mMessenger, [&] { rates = EstimateStatementRates(mStore, mState.HeaderRecord); })) return false;
    std::array<BreakdownRows, 24> rows = mState.StoredBreakdowns;
    std::array<EstimateLine, 24> lines = mState.LineTable;
    // The open breakdown counts as the user sees it, with its total as the line's amount.
    if (breakdownLoaded() && mBreakdownLine >= 1 && mBreakdownLine <= 23) {
        rows[size_t(mBreakdownLine)] = mState.BreakdownTable;
        if (mBreakdownRow >= 1 && mBreakdownRow <= 23 && mBreakdownTotalValid)
            lines[size_t(mBreakdownRow)].金額 = mState.BreakdownTotal;
    }
    try {
        statement = ComputeCostStatement(lines, rows, mState.WorkKindCosts, rates.settings, rates.design);
        statement.rateNotices = StatementRatesNotices(rates, EstimateRatesDate(mState.HeaderRecord));
    } catch (const CurrencyOverflow &) {
        mMessenger.ShowError(AmountRangeError);
        return false;
    }
    return true;
}

bool EstimateSession::setWorkKindCost(int row, const WorkKindCostEntry &entry)
{
    if (row < 1 || row > 23 || !isOpen()) return false;
    const WorkKindCostEntry before = mState.WorkKindCosts[size_t(row)];
    if (before == entry) return true;
    applyWorkKindCost(row, entry);
    push(mSteps, new CostStep(*this, row, before, entry));
    return true;
}

void EstimateSession::applyWorkKindCost(int row, const WorkKindCostEntry &entry)
{
    mState.WorkKindCosts[size_t(row)] = entry;
    emit workKindCostChanged(row, entry);
}

bool EstimateSession::carryWelfareLine(const CostStatement &statement)
{
    if (!isOpen() || hasOpenBreakdown()) return false;
    int row = statement.welfareLine;
    if (!row) {
        // After the last line in use, so it follows the work kinds whose labour it is on.
        int last = 0;
        for (int n = 1; n <= 23; ++n)
            if (mState.LineTable[size_t(n)].種別 != 0) last = n;
        if (last >= 23) return false;
        row = last + 1;
    }
    EstimateLine line = mState.LineTable[size_t(row)];
    line.行番号 = qint16(row);
    line.種別 = 2;
    line.名称 = WelfareLineName();
    line.数量 = QStringLiteral("1");
    line.数量書式 = QStringLiteral("式");
    line.金額 = statement.welfareComputed;
    if (line == mState.LineTable[size_t(row)]) return true;
    try {
        std::array<EstimateLine, 24> lines = mState.LineTable;
        lines[size_t(row)] = line;
        ComputeSheetTotals(lines, mState.HeaderRecord.消費税率);
    } catch (const CurrencyOverflow &) {
        mMessenger.ShowError(AmountRangeError);
        return false;
    }
    return registerLine(row, line, false);
}
