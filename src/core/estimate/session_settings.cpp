// The program's settings the session loads and saves beside the open estimate: the company settings and cover texts.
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
#include <memory>
#include <optional>

// --- The program's settings beside the open estimate ---

void EstimateSession::resetProgramState() { ResetProgramState(mStore, mState, mSettings); }

void EstimateSession::setPrintSettingFont(int row, const PrintSettingRow &font)
{
    if (row < 0 || row >= int(mSettings.PrintSettings.size())) return;
    PrintSettingRow &r = mSettings.PrintSettings[size_t(row)];
    r.フォント = font.フォント;
    r.サイズ = font.サイズ;
    r.太文字 = font.太文字;
    r.斜体 = font.斜体;
}

EstimateSession::SettingsSave EstimateSession::savePrintSettings(const std::array<QString, 8> &texts, qint16 taxRate,
                                                                 qint16 lineWidth, InvoiceSettings *invoice)
{
    const auto before = mSettings.PrintSettings;
    for (size_t i = 0; i < texts.size(); ++i) mSettings.PrintSettings[i].文字 = texts[i];
    mSettings.PrintSettings[8].数値 = taxRate;
    mSettings.PrintSettings[9].数値 = lineWidth;
    return saveReadRows(
        QStringLiteral("会社名の設定"),
        [&] {
            SaveCompanySettings(mStore, mSettings, invoice);
            LoadPrintSettings(mStore, mSettings);
        },
        [&] { mSettings.PrintSettings = before; }, [&] { LoadPrintSettings(mStore, mSettings); });
}

EstimateSession::SettingsSave EstimateSession::saveCoverTexts(const std::array<QString, 11> &texts)
{
    const auto before = mSettings.CoverTexts;
    for (size_t i = 1; i <= 10; ++i) mSettings.CoverTexts[i].Text1 = texts[i];
    return saveReadRows(
        QStringLiteral("鑑の文字"), [&] { SaveCoverTexts(mStore, mSettings); }, [&] { mSettings.CoverTexts = before; },
        [&] { LoadCoverTexts(mStore, mSettings); });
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
    auto stored = std::make_unique<ProgramSettings>();
    if (!Attempt(mMessenger, [&] { LoadPrintSettings(mStore, *stored); })) return false;
    if (!takeChangedRows(mSettings.PrintSettings, stored->PrintSettings)) return true;
    mSettings.TaxRate = mSettings.PrintSettings[8].数値;
    mSettings.ThickLineWidth = mSettings.PrintSettings[9].数値;
    emit printSettingsChanged();
    return true;
}

bool EstimateSession::readCoverTextsAgain()
{
    auto stored = std::make_unique<ProgramSettings>();
    if (!Attempt(mMessenger, [&] { LoadCoverTexts(mStore, *stored); })) return false;
    if (takeChangedRows(mSettings.CoverTexts, stored->CoverTexts)) emit coverTextsChanged();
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
    if (mState.HeaderRecord.消費税率 != mSettings.TaxRate) {
        const EstimateHeader before = mState.HeaderRecord;
        EstimateHeader after = before;
        after.消費税率 = mSettings.TaxRate;
        applyHeader(after);
        push(mSteps, new HeaderStep(*this, before, after, QStringLiteral("消費税率")));
        return;
    }
    computeTotals();
}

void EstimateSession::coverTextsEdited() { emit coverTextsChanged(); }
