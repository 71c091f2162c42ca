#pragma once

#include "cost_statement.h"
#include "estimate_copy.h"
#include "estimate_totals.h"
#include "margins.h"
#include "master/price_lookup.h"
#include "shell/document.h"
#include "shell/rows.h"
#include "store/input_lines.h"

#include <QSet>
#include <QUndoStack>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct EstimateState;
struct InvoiceSettings;
struct ProgramSettings;
// The open estimate: every operation on it (new, open, close, save, overwrite, delete, header and
// line edits, one breakdown at a time, the import into it, re-pricing, totals), performed on its
// EstimateState, with questions asked through the messenger. It is the only writer of that state
// and, through the operations that load and save them, of the program's settings: windows read
// both as const and change them through these operations, and repaint on the signals,
// which carry what changed. A failed operation has been reported to the user when an operation
// returns false.
//
// Every edit of the estimate is one undo step. The estimate's steps (header, line, a stored
// breakdown, re-pricing) are on undoStack(); while a breakdown is open its own row edits, clear and
// import are steps of the breakdown, and storing the breakdown folds them into one step of the
// estimate ("項目 3 の内訳"), so what is undone always matches what the work table holds. Saving
// marks the clean state; DataChanged is set exactly when the estimate differs from it.
class EstimateSession : public Document {
    Q_OBJECT
public:
    // The program's session: it owns the open estimate's state.
    EstimateSession(Store &store, ProgramSettings &settings, Messenger &messenger, QObject *parent = nullptr);
    // A session over a state its caller keeps, for tests and tools that arrange an estimate
    // directly before working on it.
    EstimateSession(Store &store, EstimateState &state, ProgramSettings &settings, Messenger &messenger,
                    QObject *parent = nullptr);
    ~EstimateSession() override;

    const EstimateState &state() const { return mState; }
    const ProgramSettings &settings() const { return mSettings; }

    // An estimate is open (new or opened).
    bool isOpen() const;

    // --- The program's settings beside the open estimate ---
    // Start-up and after a restore: no estimate open, header defaults, today's date, the print
    // settings and cover texts read again. Throws StoreError.
    void resetProgramState();
    // The font of one company particular, at once (it is stored with the next 会社名の設定 Ok).
    void setPrintSettingFont(int row, const PrintSettingRow &font);
    // What an Ok of 会社名の設定 or 鑑の文字 came to. Another PC may have saved the same rows since
    // they were read: then nothing is written, the user is told, and on はい the state holds the
    // rows as stored now (ReadAgain), for the dialog to show.
    enum class SettingsSave { Saved, NotSaved, ReadAgain };
    // 会社名の設定 Ok: the eight texts, the tax rate and the thick line width stored and read back;
    // with them, in the same transaction, the invoices' settings when given (changed).
    SettingsSave savePrintSettings(const std::array<QString, 8> &texts, qint16 taxRate, qint16 lineWidth,
                                   InvoiceSettings *invoice = nullptr);
    // 鑑の文字 Ok: cover texts 1 to 10 stored.
    SettingsSave saveCoverTexts(const std::array<QString, 11> &texts);
    // Before those dialogs open: the rows another PC saved since this one read them, as stored now
    // (the others keep a font chosen and not yet stored); the views are told when any changed.
    // False when they could not be read (the user was told, and the rows stay as they were).
    bool readPrintSettingsAgain();
    bool readCoverTextsAgain();
    // After those dialogs closed: the views show the particulars (and the totals their tax rate).
    void printSettingsEdited();
    void coverTextsEdited();
    // After 労務単価・材料費等の設定 saved the tables: the open estimate's statement takes the rates
    // they now give for its date and prefecture, as one step (saving it keeps them); saved
    // estimates keep their own.
    void costTablesEdited();
    // The company's labour rate of the row's trade in the version in force at the open estimate's
    // date, for a row priced from the master now; the row's own when the trade is not in it.
    // Failures are reported; the row is then as it was.
    InputLine priceLabourAtEstimateDate(InputLine row);
    BreakdownRows priceLabourAtEstimateDate(BreakdownRows rows);
    // Whether the program said this run that the tables of the fiscal year are missing (said once
    // a run, in 労務単価・材料費等の設定).
    bool missingTablesTold() const { return mMissingTablesTold; }
    void setMissingTablesTold() { mMissingTablesTold = true; }

    // --- Its life ---
    // 新規作成, before the work outline dialog: empty lines, today's date, empty header texts.
    void prepareNew();
    // 新規作成 after the outline was accepted with `header`: an empty work table, a new estimate open.
    bool startNew(const EstimateHeader &header);
    // 開く: the stored estimate `mstid` becomes the open one.
    bool open(qint32 mstid);
    // 閉じる: ends an open breakdown, asks MSG01 when there are unsaved changes. False when the
    // estimate stays open.
    bool close();
    // 終了: asks MSG02 when there are unsaved changes; true when the program may end.
    bool mayQuit();
    // 保存 and 上書保存; an open breakdown's rows are stored first.
    bool save();
    bool overwrite();
    // Deletes the stored estimate `mstid` (the caller asked the user).
    bool deleteStored(qint32 mstid);

    // 複製: the open estimate becomes a new, unsaved estimate with the same header, lines and
    // breakdowns; its number is emptied and its date is today. The stored source is never
    // touched: 保存 gives the copy an MSTID of its own.
    bool copyAsNew();
    // What matching the open estimate's breakdown rows to the current master would change;
    // false (reported) when the rows or the master cannot be read.
    bool planRepricing(RepricePlan &plan);
    // Applies the changed rows of `plan`: their prices and the lines' amounts, as one step.
    bool applyRepricing(const RepricePlan &plan);

    // --- The header ---
    // 工事概要: the header as it is now is kept; accepted with the dialog's header,
    // that header is one step, even when nothing in it changed; cancelled, the kept one stays.
    void beginOutlineEdit();
    void endOutlineEdit(const std::optional<EstimateHeader> &accepted);

    // --- The sheet's lines ---
    // A double click on sheet cell (row, column): the row being worked on and CurLine.
    void pickSheetCell(int row, int column);
    // The item settings dialog on line `row`: CurLine.行番号.
    void beginLineEdit(int row);
    // 登録 or 削除 in the item settings dialog: `line` becomes line `row`, as one step; with
    // `dropBreakdown` the line's breakdown rows leave the work table (and come back with undo).
    bool registerLine(int row, const EstimateLine &line, bool dropBreakdown);

    // --- One breakdown at a time, of the sheet line `row` (a work-kind line) ---
    bool hasOpenBreakdown() const { return mBreakdownOpen; }
    int breakdownRow() const { return mBreakdownOpen ? mBreakdownRow : 0; }
    // Its rows were read, so they may be edited and written back.
    bool breakdownLoaded() const { return mBreakdownOpen && mBreakdownLoaded; }
    // Opens the breakdown: reads its stored rows into BreakdownTable. When they cannot be read
    // (reported), it opens empty and ending it writes nothing back.
    void beginBreakdown(int row);
    // Stores the rows in the work table and their total as the line's amount; the breakdown
    // stays open, its edits so far one step of the estimate. False (reported, nothing stored)
    // when the rows cannot be stored or their total, or the sheet's totals with it, are beyond
    // the currency range.
    bool storeBreakdown();
    // storeBreakdown, then the breakdown is closed.
    bool endBreakdown();
    // A double click on breakdown row `row`: the row being worked on and CurInputLine.
    void pickBreakdownRow(int row);
    // Row `row` of the breakdown becomes `line` (an empty line empties it), as one step. With
    // `correctedPriceOf`, the master's price of that small class becomes the row's unit price
    // first; when it cannot be written nothing changes.
    bool setBreakdownRow(int row, const InputLine &line, const std::optional<ItemCode> &correctedPriceOf = {});
    // 入力データの全消去 (the caller asked): stored and shown rows of the line go, as one step.
    bool clearBreakdown();
    // The rows a workbook import made replace the breakdown's, as one step.
    bool importBreakdown(const BreakdownRows &rows);
    // BreakdownTotal from rows 1 to 39; false (reported) beyond the currency range.
    bool computeBreakdownTotal();
    bool breakdownTotalValid() const { return mBreakdownTotalValid; }

    // SheetSum, SheetTax and SheetTotal; false (reported) beyond the currency range.
    bool computeTotals();

    // --- Costs and margins (margins.h), on screen only ---
    // Whether the sheets show costs and margins; the windows remember it, the session tells them.
    bool marginsShown() const { return mMarginsShown; }
    void setMarginsShown(bool shown);
    // The margins of the open estimate's lines and of the whole, from its stored breakdowns.
    EstimateMargins estimateMargins() const;
    // Before 保存 and the printed output: when rows are priced below their cost, asks once per
    // estimate whether to go on ("原価を下回る行があります…", a warning only: はい goes on). Asked
    // again only when a row below cost turns up that was not in the question answered.
    bool confirmBelowCost();
    // --- The statement of costs (材料費等の内訳) ---
    // The statement of the estimate as it stands (the open breakdown's rows as shown), with its
    // rates (its own once saved, the tables' at its date until then); false (reported) when they
    // cannot be read or a figure is beyond the range.
    bool costStatement(CostStatement &statement);
    // What work-kind line `row` adds to the statement (days, safety, retirement aid), as one step.
    bool setWorkKindCost(int row, const WorkKindCostEntry &entry);
    // Added on top, 法定福利費 becomes a line of the estimate ("法定福利費", one lot) with the
    // statement's sum, or that line takes the sum: one step. False when there is no room.
    bool carryWelfareLine(const CostStatement &statement);

    // --- Undo and redo (Document) ---
    // While a breakdown is open they act on its edits, otherwise on the estimate's steps. The
    // texts name the step ("行 3 の数量").
    // The estimate or its open breakdown differs from what was saved (DataChanged).
    bool isModified() const override;
    // The steps of the open breakdown not yet stored.
    const QUndoStack &breakdownUndoStack() const { return mBreakdownSteps; }

signals:
    void opened();
    void closed();
    void copiedAsNew();  // the open estimate is now a new, unsaved one
    void saved();  // stored under CurMSTID (保存 or 上書保存)
    void headerChanged(const EstimateHeader &header);
    void lineChanged(int row, const EstimateLine &line);
    void totalsChanged(const SheetTotals &totals);
    void breakdownOpened(int row);
    void breakdownEnded();
    void breakdownRowChanged(int row, const InputLine &line);
    void breakdownReplaced(const BreakdownRows &rows);
    void breakdownTotalChanged(const Currency &total, bool valid);
    void workKindCostChanged(int row, const WorkKindCostEntry &entry);
    void printSettingsChanged();
    void coverTextsChanged();
    void marginsShownChanged(bool shown);

private:
    // Runs `save`; on failure `restore` puts the state back, and when the rows were changed on
    // another PC the user may have them read again by `load`. `what` names them in the question.
    SettingsSave saveReadRows(const QString &what, const std::function<void()> &save, const std::function<void()> &restore,
                              const std::function<void()> &load);

    // An estimate stored without statement rates of its own takes the tables' at its date and
    // for its prefecture; one that kept settings before design rates were kept keeps them and
    // takes those design rates.
    bool keepCostSettings();
    // The rates the tables give `header` (its date and prefecture), in the text it keeps them in.
    bool takeStatementRates(EstimateHeader &header);

    // The undo steps (session_steps.h): nested, so they act through the operations below.
    class Step;
    class HeaderStep;
    class LineStep;
    class RowStep;
    class ClearStep;
    class ImportStep;
    class StoreStep;
    class RepriceStep;
    class CostStep;

    QUndoStack &activeSteps() override;
    const QUndoStack &activeSteps() const override;
    // Empties both stacks; the estimate is then unchanged (or, for a copy, never saved).
    void resetSteps(bool saved);
    // DataChanged follows the steps: set by every edit, cleared again by undoing back to the save.
    void stepsChanged() override;

    // What the steps do, forward and back.
    void applyHeader(const EstimateHeader &header);
    void applyLine(int row, const EstimateLine &line);
    void applyBreakdownRow(int row, const InputLine &line);
    void applyBreakdownRows(const BreakdownRows &rows);
    void applyWorkKindCost(int row, const WorkKindCostEntry &entry);
    // Stored rows with new unit prices, and the lines with their new amounts.
    bool applyRepricedRows(const std::vector<WorkRow> &rows, const std::array<EstimateLine, 24> &lines, qint16 taxRate);
    // The work table's rows of line `line` become `rows` (as stored); false, reported, when not.
    bool writeStoredRows(qint16 line, const BreakdownRows &rows);

    bool storeOpenBreakdown();
    // 上書保存 found the stored estimate changed or deleted by another PC: asks what to do.
    bool overwriteRefused(bool deleted);
    // Tells the user, naming `operation`, when the disk has no room for saving the open estimate.
    void warnOfNoRoom(const QString &operation);

    std::unique_ptr<EstimateState> mOwnState;  // when the session owns the state
    EstimateState &mState;
    ProgramSettings &mSettings;
    EstimateHeader mHeaderBackup;  // the header as it was when 工事概要 opened
    QUndoStack mBreakdownSteps;
    bool mMarginsShown = false;  // the main window turns it on as the user left it
    bool mMissingTablesTold = false;
    QSet<QString> mBelowCostSeen;  // the below-cost rows the user has been told of and went on
    bool mStored = false;  // the open estimate has a stored copy to overwrite
    bool mBreakdownOpen = false;
    bool mBreakdownLoaded = false;  // its rows were read; only then may they be written back
    bool mBreakdownTotalValid = true;
    int mBreakdownRow = 0;
    qint16 mBreakdownLine = 0;  // the line's 行番号: the key of its rows in the work table
    // The breakdown as stored when it was opened or last stored: what its step goes back to.
    BreakdownRows mVisitRows{};
    Currency mVisitAmount;
};
