/*
 * Keeps whether margins are shown and computes them from the sheet lines and stored breakdowns.
 * Before rows priced below cost go ahead, it asks the user once for each distinct set of such
 * rows.
 */
#include "estimate_session.h"

#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"

void EstimateSession::setMarginsShown(bool shown)
{
    if (mMarginsShown == shown) return;
    mMarginsShown = shown;
    emit marginsShownChanged(shown);
}

EstimateMargins EstimateSession::estimateMargins() const
{
    try {
        return ComputeEstimateMargins(mState.LineTable, mState.StoredBreakdowns);
    } catch (const CurrencyOverflow &) {
        // Amounts beyond the range are refused where they are entered; nothing to show here.
        return {};
    }
}

bool EstimateSession::confirmBelowCost()
{
    const std::vector<BelowCostRow> rows = BelowCostRows(mState.LineTable, mState.StoredBreakdowns);
    QSet<QString> keys;
    for (const BelowCostRow &r : rows)
        keys.insert(QStringLiteral("%1/%2/%3/%4/%5").arg(r.line).arg(r.row).arg(r.rowName).arg(r.price.raw()).arg(r.cost.raw()));
    // A key joins line, row, name, price and cost. Only keys already answered with Yes are
    // skipped; a changed price makes a new key, and the question is asked again.
    if (keys.isEmpty() || mBelowCostSeen.contains(keys)) return true;
    if (mMessenger.questionBox(BelowCostWarning(rows)) != Messenger::Yes) return false;
    mBelowCostSeen.unite(keys);
    return true;
}
