#include "estimate_session.h"
#include "master/labour_rates.h"
#include "shell/row_amount.h"

#include "master/composition_columns.h"

#include "session_steps.h"
#include "estimate_totals.h"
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

EstimateSession::EstimateSession(Store &store, ProgramSettings &settings, Messenger &messenger, QObject *parent)
    : Document(store, messenger, parent), mOwnState(std::make_unique<EstimateState>()), mState(*mOwnState),
      mSettings(settings)
{
    watch(mBreakdownSteps);
}

EstimateSession::EstimateSession(Store &store, EstimateState &state, ProgramSettings &settings, Messenger &messenger,
                                 QObject *parent)
    : Document(store, messenger, parent), mState(state), mSettings(settings)
{
    watch(mBreakdownSteps);
}

EstimateSession::~EstimateSession()
{
    // The steps go before the state they refer to.
    mBreakdownSteps.clear();
    mSteps.clear();
}

bool EstimateSession::isOpen() const { return mState.IsNewEstimate == 1 || mState.IsOpenedEstimate == 1; }

// --- Its life ---

void EstimateSession::prepareNew()
{
    for (EstimateLine &l : mState.LineTable) l = EstimateLine();
    mState.WorkKindCosts.fill(WorkKindCostEntry());
    SetTodayDate(mState);
    EstimateHeader &h = mState.HeaderRecord;
    h.現場名称.clear();
    h.件名.clear();
    h.設置者名.clear();
    h.見積番号.clear();
    h.期限.clear();
    h.F_Size = 11;
    // A new estimate is made at the company's rate, and keeps it once saved.
    h.消費税率 = mSettings.TaxRate;
    // Its statement follows the tables at its date until it is saved; its work is in the
    // company's prefecture until the outline says otherwise.
    h.材料費等設定.clear();
    h.都道府県 = 0;
    Attempt(mMessenger, [&] { h.都道府県 = ReadCostPolicy(mStore).prefecture; });
}

bool EstimateSession::startNew(const EstimateHeader &header)
{
    if (!Attempt(mMessenger, [&] { ClearInputTemp(mStore); })) return false;
    mState.StoredBreakdowns.fill(BreakdownRows{});
    mState.HeaderRecord = header;
    mState.IsNewEstimate = 1;
    mStored = false;
    resetSteps(true);
    emit opened();
    warnOfNoRoom(QStringLiteral("新規作成"));
    return true;
}

void EstimateSession::warnOfNoRoom(const QString &operation)
{
    // An estimate typed for an hour on a disk without room could not be saved: said before the work.
    QString why;
    try {
        why = RoomForEstimateSave(mStore, mState);
    } catch (const StoreError &) {
        return;
    }
    if (!why.isEmpty()) mMessenger.information(operation, why);
}

bool EstimateSession::open(qint32 mstid)
{
    mState.CurMSTID = mstid;
    std::vector<StrayEstimateLine> stray;
    std::array<BreakdownRows, 24> stored{};
    if (!Attempt(mMessenger, [&] {
            stray = OpenStoredEstimate(mStore, mState);
            stored = ReadStoredBreakdowns(mStore, mstid);
        }))
        return false;
    mState.StoredBreakdowns = stored;
    mState.IsOpenedEstimate = 1;
    mStored = true;
    resetSteps(true);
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
    resetSteps(true);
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
    if (!confirmBelowCost()) return false;
    if (!keepCostSettings()) return false;
    if (!Attempt(mMessenger, [&] { SaveNewEstimate(mStore, mState); })) return false;
    mStored = true;
    mSteps.setClean();
    mBreakdownSteps.setClean();
    emit saved();
    return true;
}

bool EstimateSession::overwrite()
{
    // A copy that was never saved has nothing of its own to overwrite: it is saved as new.
    if (!mStored) return save();
    if (!storeOpenBreakdown()) return false;
    if (!confirmBelowCost()) return false;
    if (!keepCostSettings()) return false;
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
    mSteps.setClean();
    mBreakdownSteps.setClean();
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
    mState.IsOpenedEstimate = 0;
    mState.IsNewEstimate = 0;
    resetSteps(true);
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
    // A copy starts as a new estimate that was never saved: no steps, and nothing to go back to.
    resetSteps(false);
    emit copiedAsNew();
    emit headerChanged(mState.HeaderRecord);
    warnOfNoRoom(QStringLiteral("複製して新規作成"));
    return true;
}

// --- Undo and redo ---

QUndoStack &EstimateSession::activeSteps()
{
    return mBreakdownOpen || mBreakdownSteps.count() > 0 ? mBreakdownSteps : mSteps;
}

const QUndoStack &EstimateSession::activeSteps() const
{
    return mBreakdownOpen || mBreakdownSteps.count() > 0 ? mBreakdownSteps : mSteps;
}

void EstimateSession::resetSteps(bool saved)
{
    mBreakdownSteps.clear();
    mSteps.clear();
    mBelowCostSeen.clear();  // another estimate, or the same begun again: its warning is asked anew
    // A save of the estimate left that the server could not say went through belongs to it alone;
    // the store still asks about it before its next write.
    mState.UnconfirmedSave.reset();
    mBreakdownSteps.setClean();
    if (saved) mSteps.setClean();
    else mSteps.resetClean();
    stepsChanged();
}

bool EstimateSession::isModified() const { return !mSteps.isClean() || !mBreakdownSteps.isClean(); }

void EstimateSession::stepsChanged()
{
    mState.DataChanged = isModified() ? 1 : 0;
    Document::stepsChanged();
}
