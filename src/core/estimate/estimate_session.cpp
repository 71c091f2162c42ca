#include "estimate_session.h"
#include "master/labour_rates.h"
#include "shell/row_amount.h"

#include "master/composition_columns.h"

#include "session_steps.h"
#include "estimate_totals.h"
#include "import/bukken_csv.h"
#include "shell/app_state.h"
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

EstimateSession::EstimateSession(Store &store, AppState &state, Messenger &messenger, QObject *parent)
    : Document(store, messenger, parent), mState(state)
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

// --- The program-wide state beside the open estimate ---

void EstimateSession::resetProgramState() { ResetProgramState(mStore, mState); }

void EstimateSession::setOutputPage(qint16 outputMode, qint16 page)
{
    mState.OutputMode = outputMode;
    mState.CurrentPage = page;
}

void EstimateSession::setCurrentCode(ClassLevel level, qint16 code)
{
    (level == ClassLevel::Large ? mState.CurDCODE : level == ClassLevel::Middle ? mState.CurCCODE : mState.CurSCODE) = code;
}

void EstimateSession::setListChoice(std::optional<qint32> mstid)
{
    mState.EstimateChosen = mstid ? 1 : 0;
    if (mstid) mState.CurMSTID = *mstid;
}

void EstimateSession::setOutlineAccepted(bool accepted) { mState.OutlineAccepted = accepted ? 1 : 0; }

bool EstimateSession::readPropertyList() { return ReadBukkenCsv(mStore.paths().dir, mState, mMessenger); }

void EstimateSession::markProperty(int number, bool marked)
{
    if (number < 1 || number >= int(mState.BukkenList.size())) return;
    mState.BukkenList[size_t(number)].selected = marked ? 1 : 0;
}

void EstimateSession::setPropertyListResult(qint16 result) { mState.BukkenResult = result; }

void EstimateSession::setPrintSettingFont(int row, const PrintSettingRow &font)
{
    if (row < 0 || row >= int(mState.PrintSettings.size())) return;
    PrintSettingRow &r = mState.PrintSettings[size_t(row)];
    r.フォント = font.フォント;
    r.サイズ = font.サイズ;
    r.太文字 = font.太文字;
    r.斜体 = font.斜体;
}

EstimateSession::SettingsSave EstimateSession::savePrintSettings(const std::array<QString, 8> &texts, qint16 taxRate,
                                                                 qint16 lineWidth, InvoiceSettings *invoice)
{
    const auto before = mState.PrintSettings;
    for (size_t i = 0; i < texts.size(); ++i) mState.PrintSettings[i].文字 = texts[i];
    mState.PrintSettings[8].数値 = taxRate;
    mState.PrintSettings[9].数値 = lineWidth;
    return saveReadRows(
        QStringLiteral("会社名の設定"),
        [&] {
            SaveCompanySettings(mStore, mState, invoice);
            LoadPrintSettings(mStore, mState);
        },
        [&] { mState.PrintSettings = before; }, [&] { LoadPrintSettings(mStore, mState); });
}

EstimateSession::SettingsSave EstimateSession::saveCoverTexts(const std::array<QString, 11> &texts)
{
    const auto before = mState.CoverTexts;
    for (size_t i = 1; i <= 10; ++i) mState.CoverTexts[i].Text1 = texts[i];
    return saveReadRows(
        QStringLiteral("鑑の文字"), [&] { SaveCoverTexts(mStore, mState); }, [&] { mState.CoverTexts = before; },
        [&] { LoadCoverTexts(mStore, mState); });
}

namespace {
// The rows another PC saved since `held` was read, taken from `stored`; a row still at the
// version it was read keeps what this PC holds of it (a font chosen, to be stored with the next
// Ok). True when any row was taken.
template <typename Rows> bool takeChangedRows(Rows &held, const Rows &stored)
{
    bool taken = false;
    for (size_t i = 0; i < held.size(); ++i) {
        if (held[i].版 == stored[i].版) continue;
        held[i] = stored[i];
        taken = true;
    }
    return taken;
}
}

bool EstimateSession::readPrintSettingsAgain()
{
    auto stored = std::make_unique<AppState>();
    if (!Attempt(mMessenger, [&] { LoadPrintSettings(mStore, *stored); })) return false;
    if (!takeChangedRows(mState.PrintSettings, stored->PrintSettings)) return true;
    mState.TaxRate = mState.PrintSettings[8].数値;
    mState.ThickLineWidth = mState.PrintSettings[9].数値;
    emit printSettingsChanged();
    return true;
}

bool EstimateSession::readCoverTextsAgain()
{
    auto stored = std::make_unique<AppState>();
    if (!Attempt(mMessenger, [&] { LoadCoverTexts(mStore, *stored); })) return false;
    if (takeChangedRows(mState.CoverTexts, stored->CoverTexts)) emit coverTextsChanged();
    return true;
}

EstimateSession::SettingsSave EstimateSession::saveReadRows(const QString &what, const std::function<void()> &save,
                                                            const std::function<void()> &restore,
                                                            const std::function<void()> &load)
{
    std::optional<QString> elsewhere;
    const bool ok = Attempt(mMessenger, [&] {
        try {
            save();
        } catch (const RowChangedElsewhere &e) {
            elsewhere = e.detail();
        }
    });
    if (ok && !elsewhere) return SettingsSave::Saved;
    restore();
    if (!elsewhere
        || mMessenger.questionBox(*elsewhere + QStringLiteral("\n\n保存されている%1を読み直しますか？\n"
                                                              "（この画面で入力した内容は失われます）").arg(what))
               != Messenger::Yes)
        return SettingsSave::NotSaved;
    return Attempt(mMessenger, load) ? SettingsSave::ReadAgain : SettingsSave::NotSaved;
}

void EstimateSession::printSettingsEdited()
{
    emit printSettingsChanged();
    if (!isOpen()) return;
    // The company's rate changed with an estimate open: that estimate follows it, as one step
    // (saving it keeps the new rate); saved estimates keep their own.
    if (mState.HeaderRecord.消費税率 != mState.TaxRate) {
        const EstimateHeader before = mState.HeaderRecord;
        EstimateHeader after = before;
        after.消費税率 = mState.TaxRate;
        applyHeader(after);
        push(mSteps, new HeaderStep(*this, before, after, QStringLiteral("消費税率")));
        return;
    }
    computeTotals();
}

void EstimateSession::coverTextsEdited() { emit coverTextsChanged(); }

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
    h.消費税率 = mState.TaxRate;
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
    mState.OutlineAccepted = 1;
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
        plan.newTaxRate = mState.TaxRate;
    });
}

bool EstimateSession::applyRepricing(const RepricePlan &plan)
{
    if (!plan.hasChanges() || hasOpenBreakdown()) return false;
    std::array<EstimateLine, 24> lines = mState.LineTable;
    std::vector<WorkRow> before, after;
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
            for (auto it = plan.lineDifference.cbegin(); it != plan.lineDifference.cend(); ++it)
                if (it.key() >= 1 && it.key() <= 23) lines[size_t(it.key())].金額 += it.value();
            ComputeSheetTotals(lines, plan.newTaxRate);
        }))
        return false;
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
        stored.金額 = RowAmount(stored.数量, stored.単価);
    }
    for (int n = 1; n <= 23; ++n) {
        if (mState.LineTable[size_t(n)] == lines[size_t(n)]) continue;
        mState.LineTable[size_t(n)] = lines[size_t(n)];
        emit lineChanged(n, lines[size_t(n)]);
    }
    if (mState.HeaderRecord.消費税率 != taxRate) {
        mState.HeaderRecord.消費税率 = taxRate;
        emit headerChanged(mState.HeaderRecord);
    }
    computeTotals();
    return true;
}

// --- The header ---

void EstimateSession::beginOutlineEdit() { mState.HeaderBackup = mState.HeaderRecord; }

void EstimateSession::endOutlineEdit(const std::optional<EstimateHeader> &accepted)
{
    mState.OutlineAccepted = accepted ? 1 : 0;
    if (!accepted) {
        applyHeader(mState.HeaderBackup);
        return;
    }
    const EstimateHeader before = mState.HeaderBackup;
    EstimateHeader after = *accepted;
    // Another date or prefecture is another year's rates or another design table: a saved
    // estimate takes those in the same step.
    if (!after.材料費等設定.isEmpty() && (after.日付 != before.日付 || after.都道府県 != before.都道府県)) {
        after.材料費等設定.clear();
        if (!takeStatementRates(after)) after.材料費等設定 = before.材料費等設定;
    }
    applyHeader(after);
    push(mSteps, new HeaderStep(*this, before, after, QStringLiteral("工事概要")));
}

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
    if (!Attempt(mMessenger, [&] { WriteBreakdown(mStore, mState.CurMSTID, line, rows); })) return false;
    if (line >= 1 && line <= 23) mState.StoredBreakdowns[size_t(line)] = rows;
    return true;
}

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
