// The program-wide values the session keeps beside the open estimate: the windows' choices, the property list, the company settings and cover texts.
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
#include <memory>
#include <optional>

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
