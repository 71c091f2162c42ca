#include "estimate_session.h"

#include "breakdown_rules.h"
#include "estimate_totals.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "master/price_items.h"

#include <optional>

namespace {
constexpr int BreakdownRows = 39;

void reportOverflow(Messenger &messenger, const QString &operation, const CurrencyOverflow &e)
{
    messenger.failure(operation, QString::fromUtf8(e.what()));
}
}

EstimateSession::EstimateSession(Store &store, AppState &state, Messenger &messenger, QObject *parent)
    : QObject(parent), mStore(store), mState(state), mMessenger(messenger) {}

bool EstimateSession::isOpen() const { return mState.IsNewEstimate == 1 || mState.IsOpenedEstimate == 1; }

void EstimateSession::prepareNew()
{
    for (EstimateLine &l : mState.LineTable) l = EstimateLine();
    SetTodayDate(mState);
    EstimateHeader &h = mState.HeaderRecord;
    h.現場名称.clear();
    h.件名.clear();
    h.設置者名.clear();
    h.見積番号.clear();
    h.期限.clear();
    h.F_Size = 11;
    // A new estimate is made at the company's rate, and keeps it once saved.
    h.消費税率 = mState.TaxRate;
}

bool EstimateSession::startNew()
{
    if (!Attempt(mMessenger, [&] { ClearInputTemp(mStore); })) return false;
    mState.DataChanged = 0;
    mState.IsNewEstimate = 1;
    mStored = false;
    emit opened();
    return true;
}

bool EstimateSession::open(qint32 mstid)
{
    mState.CurMSTID = mstid;
    std::vector<StrayEstimateLine> stray;
    if (!Attempt(mMessenger, [&] { stray = OpenStoredEstimate(mStore, mState); })) return false;
    mState.DataChanged = 0;
    mState.IsOpenedEstimate = 1;
    mStored = true;
    emit opened();
    // Lines the sheet has no row for stay stored; the user is told they are there.
    if (!stray.empty()) mMessenger.information(QStringLiteral("Corvassa"), StrayEstimateLinesText(stray));
    return true;
}

bool EstimateSession::close()
{
    // An open breakdown is ended first, so its rows reach the estimate before the question; one
    // that cannot store them stays open with its estimate.
    if (!endBreakdown()) return false;
    if (mState.DataChanged == 1 && mMessenger.AskQuestion(1) != Messenger::Yes) return false;
    mState.IsNewEstimate = 0;
    mState.IsOpenedEstimate = 0;
    mState.DataChanged = 0;
    emit closed();
    return true;
}

bool EstimateSession::mayQuit()
{
    return mState.DataChanged != 1 || mMessenger.AskQuestion(2) == Messenger::Yes;
}

bool EstimateSession::storeOpenBreakdown()
{
    // The rows of an open breakdown are part of the estimate the user sees: they reach the work
    // table and their line before the estimate is stored.
    return !mBreakdownOpen || storeBreakdown();
}

bool EstimateSession::save()
{
    if (!storeOpenBreakdown()) return false;
    if (!Attempt(mMessenger, [&] { SaveNewEstimate(mStore, mState); })) return false;
    mState.DataChanged = 0;
    mStored = true;
    emit saved();
    return true;
}

bool EstimateSession::overwrite()
{
    // A copy that was never saved has nothing of its own to overwrite: it is saved as new.
    if (!mStored) return save();
    if (!storeOpenBreakdown()) return false;
    std::optional<bool> elsewhere;  // changed (false) or deleted (true) by another PC since it was read
    if (!Attempt(mMessenger, [&] {
            try {
                OverwriteEstimate(mStore, mState);
            } catch (const EstimateChangedElsewhere &e) {
                elsewhere = e.deleted();
            }
        }))
        return false;
    if (elsewhere) return overwriteRefused(*elsewhere);
    mState.DataChanged = 0;
    emit saved();
    return true;
}

bool EstimateSession::overwriteRefused(bool deleted)
{
    // Nothing was written: the user decides between keeping this version as an estimate of its
    // own and taking the other PC's.
    const QString what = deleted ? QStringLiteral("この見積は、開いた後にほかのパソコンで削除されました。")
                                 : QStringLiteral("この見積は、開いた後にほかのパソコンで変更され、保存されています。\n"
                                                  "上書きするとその変更が失われるため、上書保存しませんでした。");
    if (mMessenger.questionBox(what + QStringLiteral("\n\nこの画面の内容を新しい見積として保存しますか？")) == Messenger::Yes)
        return save();
    if (deleted) return false;
    if (mMessenger.questionBox(QStringLiteral("ほかのパソコンで保存された内容を読み直しますか？\n"
                                              "この画面で変更した内容は失われます。")) != Messenger::Yes)
        return false;
    const qint32 mstid = mState.CurMSTID;
    if (!endBreakdown()) return false;
    mState.DataChanged = 0;
    mState.IsOpenedEstimate = 0;
    mState.IsNewEstimate = 0;
    emit closed();
    return open(mstid);
}

bool EstimateSession::deleteStored(qint32 mstid)
{
    mState.CurMSTID = mstid;
    return Attempt(mMessenger, [&] { DeleteEstimate(mStore, mState); });
}

bool EstimateSession::copyAsNew()
{
    if (!isOpen() || !endBreakdown()) return false;
    // The work table keeps the breakdown rows under the source's MSTID until the copy is saved,
    // when they are stored under the copy's own.
    mState.IsOpenedEstimate = 0;
    mState.IsNewEstimate = 1;
    mStored = false;
    mState.HeaderRecord.見積番号.clear();
    SetTodayDate(mState);
    mState.DataChanged = 1;
    emit copiedAsNew();
    emit headerChanged();
    return true;
}

bool EstimateSession::planRepricing(RepricePlan &plan)
{
    return Attempt(mMessenger, [&] {
        plan = PlanRepricing(ReadWorkRows(mStore, mState.CurMSTID), ReadPricedItems(mStore));
        plan.oldTaxRate = mState.HeaderRecord.消費税率;
        plan.newTaxRate = mState.TaxRate;
    });
}

bool EstimateSession::applyRepricing(const RepricePlan &plan)
{
    if (!plan.hasChanges() || hasOpenBreakdown()) return false;
    std::array<EstimateLine, 24> lines = mState.LineTable;
    std::vector<WorkRow> changed;
    for (const RepriceRow &r : plan.rows) {
        if (r.kind != RepriceRow::Changed) continue;
        WorkRow w = r.work;
        w.row.単価 = r.newPrice;
        changed.push_back(w);
    }
    const bool ok = Attempt(mMessenger, [&] {
        // Every new amount must fit before anything is written.
        for (auto it = plan.lineDifference.cbegin(); it != plan.lineDifference.cend(); ++it)
            if (it.key() >= 1 && it.key() <= 23) lines[size_t(it.key())].金額 += it.value();
        ComputeSheetTotals(lines, plan.newTaxRate);
        UpdateWorkRowPrices(mStore, mState.CurMSTID, changed);
    });
    if (!ok) return false;
    mState.LineTable = lines;
    // Today's prices go with today's rate.
    const bool rateChanged = mState.HeaderRecord.消費税率 != plan.newTaxRate;
    mState.HeaderRecord.消費税率 = plan.newTaxRate;
    mState.DataChanged = 1;
    for (auto it = plan.lineDifference.cbegin(); it != plan.lineDifference.cend(); ++it)
        if (it.key() >= 1 && it.key() <= 23) emit lineChanged(it.key());
    if (rateChanged) emit headerChanged();
    computeTotals();
    return true;
}

void EstimateSession::beginOutlineEdit() { mState.HeaderBackup = mState.HeaderRecord; }

void EstimateSession::endOutlineEdit(bool accepted)
{
    if (accepted) mState.DataChanged = 1;
    else mState.HeaderRecord = mState.HeaderBackup;
    emit headerChanged();
}

void EstimateSession::pickSheetCell(int row, int column)
{
    mState.CurRow = qint16(row);
    mState.SavedSheetRow = qint16(row);
    mState.CurCol = qint16(column);
    mState.CurLine = mState.LineTable[size_t(row)];
}

void EstimateSession::beginLineEdit(int row)
{
    mState.LineBackup = mState.CurLine;
    mState.CurLine.行番号 = qint16(row);
}

bool EstimateSession::deleteLineBreakdown()
{
    return Attempt(mMessenger, [&] { DeleteBreakdown(mStore, mState.CurMSTID, mState.CurLine.行番号); });
}

void EstimateSession::endLineEdit(int row)
{
    if (row < 1 || row > 23) return;
    mState.LineTable[size_t(row)] = mState.CurLine;
    emit lineChanged(row);
    computeTotals();
}

void EstimateSession::beginBreakdown(int row)
{
    pickSheetCell(row, 1);
    mState.BreakdownTable.fill(InputLine());
    mBreakdownRow = row;
    mBreakdownOpen = true;
    mBreakdownLoaded =
        Attempt(mMessenger, [&] { ReadBreakdown(mStore, mState, mState.CurLine.行番号); });
    emit breakdownOpened(row);
    emit breakdownReplaced();
    computeBreakdownTotal();
}

bool EstimateSession::storeBreakdown()
{
    if (!mBreakdownOpen || !mBreakdownLoaded) return true;  // nothing read, nothing may replace
    if (!computeBreakdownTotal()) return false;
    const int row = mState.SavedSheetRow;
    const bool onSheet = row >= 1 && row <= 23;
    // The line's new amount must fit the sheet's totals before anything is stored: the sheet
    // never shows a line its totals do not include.
    if (onSheet) {
        std::array<EstimateLine, 24> lines = mState.LineTable;
        lines[size_t(row)].金額 = mState.BreakdownTotal;
        try {
            ComputeSheetTotals(lines, mState.HeaderRecord.消費税率);
        } catch (const CurrencyOverflow &e) {
            reportOverflow(mMessenger, QStringLiteral("見積の合計の計算"), e);
            return false;
        }
    }
    // The stored key is the slot; keep every row's own number in step with it.
    for (int i = 1; i <= BreakdownRows; ++i)
        if (!mState.BreakdownTable[size_t(i)].数量.isZero()) mState.BreakdownTable[size_t(i)].行番号 = qint16(i);
    if (!Attempt(mMessenger,
                 [&] { WriteBreakdown(mStore, mState.CurMSTID, mState.CurLine.行番号, mState.BreakdownTable); }))
        return false;
    mState.CurRow = qint16(row);
    // A new amount on the line is an unsaved change even when no row was touched: an expense
    // turned into a work kind keeps its typed amount until now.
    if (onSheet && mState.LineTable[size_t(row)].金額 != mState.BreakdownTotal) mState.DataChanged = 1;
    mState.CurLine.金額 = mState.BreakdownTotal;
    if (onSheet) {
        mState.LineTable[size_t(row)] = mState.CurLine;
        emit lineChanged(row);
    }
    computeTotals();
    return true;
}

bool EstimateSession::endBreakdown()
{
    if (!mBreakdownOpen) return true;
    if (!storeBreakdown()) return false;
    mBreakdownOpen = false;
    mBreakdownLoaded = false;
    emit breakdownEnded();
    return true;
}

void EstimateSession::pickBreakdownRow(int row)
{
    if (row < 1 || row > BreakdownRows) return;
    mState.CurRow = qint16(row);
    mState.CurInputLine = mState.BreakdownTable[size_t(row)];
}

void EstimateSession::setBreakdownRow(int row, const InputLine &line)
{
    if (row < 1 || row > BreakdownRows) return;
    mState.BreakdownTable[size_t(row)] = line;
    mState.CurInputLine = line;
    mState.DataChanged = 1;
    emit breakdownRowChanged(row);
    computeBreakdownTotal();
}

bool EstimateSession::clearBreakdown()
{
    if (!Attempt(mMessenger, [&] { DeleteBreakdown(mStore, mState.CurMSTID, mState.CurLine.行番号); })) return false;
    mState.BreakdownTable.fill(InputLine());
    mState.DataChanged = 1;
    emit breakdownReplaced();
    computeBreakdownTotal();
    return true;
}

void EstimateSession::breakdownImported()
{
    mState.DataChanged = 1;
    emit breakdownReplaced();
    computeBreakdownTotal();
}

bool EstimateSession::computeBreakdownTotal()
{
    try {
        mState.BreakdownTotal = BreakdownSum(mState.BreakdownTable);
        mBreakdownTotalValid = true;
    } catch (const CurrencyOverflow &e) {
        mBreakdownTotalValid = false;
        emit breakdownTotalChanged();
        reportOverflow(mMessenger, QStringLiteral("内訳の合計の計算"), e);
        return false;
    }
    emit breakdownTotalChanged();
    return true;
}

bool EstimateSession::computeTotals()
{
    try {
        ComputeTotals(mState);
    } catch (const CurrencyOverflow &e) {
        reportOverflow(mMessenger, QStringLiteral("合計の計算"), e);
        return false;
    }
    emit totalsChanged();
    return true;
}

void EstimateSession::printSettingsEdited()
{
    emit printSettingsChanged();
    if (!isOpen()) return;
    // The company's rate changed with an estimate open: that estimate follows it (saving it keeps
    // the new rate); saved estimates keep their own.
    if (mState.HeaderRecord.消費税率 != mState.TaxRate) {
        mState.HeaderRecord.消費税率 = mState.TaxRate;
        mState.DataChanged = 1;
        emit headerChanged();
    }
    computeTotals();
}

void EstimateSession::coverTextsEdited() { emit coverTextsChanged(); }
