#pragma once

#include "estimate_copy.h"
#include "shell/rows.h"

#include <QObject>

struct AppState;
class Messenger;
class Store;

// The open estimate: every operation on it (new, open, close, save, overwrite, delete, line
// edits, one breakdown at a time, totals), performed on the one AppState, with questions asked
// through the messenger. Windows are its views: they call it and repaint on its signals.
// A failed operation has been reported to the user when an operation returns false.
class EstimateSession : public QObject {
    Q_OBJECT
public:
    EstimateSession(Store &store, AppState &state, Messenger &messenger, QObject *parent = nullptr);

    Store &store() const { return mStore; }
    AppState &state() const { return mState; }
    Messenger &messenger() const { return mMessenger; }

    // An estimate is open (new or opened).
    bool isOpen() const;

    // 新規作成, before the work outline dialog: empty lines, today's date, empty header texts.
    void prepareNew();
    // 新規作成 after the outline was accepted: an empty work table, a new estimate open.
    bool startNew();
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
    // Applies the changed rows of `plan`: their prices and the lines' amounts.
    bool applyRepricing(const RepricePlan &plan);

    // 工事概要: the header as it is now is kept, and put back when the dialog is cancelled.
    void beginOutlineEdit();
    void endOutlineEdit(bool accepted);

    // A double click on sheet cell (row, column): the row being worked on and CurLine.
    void pickSheetCell(int row, int column);
    // The item settings dialog on line `row`: LineBackup, CurLine.行番号.
    void beginLineEdit(int row);
    // Deletes the breakdown rows of CurLine (the dialog asked first).
    bool deleteLineBreakdown();
    // CurLine as the dialog left it becomes line `row`; totals follow.
    void endLineEdit(int row);

    // One breakdown at a time, of the sheet line `row` (a work-kind line).
    bool hasOpenBreakdown() const { return mBreakdownOpen; }
    int breakdownRow() const { return mBreakdownOpen ? mBreakdownRow : 0; }
    // Its rows were read, so they may be edited and written back.
    bool breakdownLoaded() const { return mBreakdownOpen && mBreakdownLoaded; }
    // Opens the breakdown: reads its stored rows into BreakdownTable. When they cannot be read
    // (reported), it opens empty and ending it writes nothing back.
    void beginBreakdown(int row);
    // Stores the rows in the work table and their total as the line's amount; the breakdown
    // stays open. False (reported, nothing stored) when the rows cannot be stored or their total,
    // or the sheet's totals with it, are beyond the currency range.
    bool storeBreakdown();
    // storeBreakdown, then the breakdown is closed.
    bool endBreakdown();
    // A double click on breakdown row `row`: the row being worked on and CurInputLine.
    void pickBreakdownRow(int row);
    // Row `row` of the breakdown becomes `line` (an empty line empties it).
    void setBreakdownRow(int row, const InputLine &line);
    // 入力データの全消去 (the caller asked): stored and shown rows of the line go.
    bool clearBreakdown();
    // The import replaced BreakdownTable: it is shown, totalled and counts as a change.
    void breakdownImported();
    // A row the import has just put in place, for the sheet to show while the import runs.
    void showBreakdownRow(int row) { emit breakdownRowChanged(row); }
    // BreakdownTotal from rows 1 to 39; false (reported) beyond the currency range.
    bool computeBreakdownTotal();
    bool breakdownTotalValid() const { return mBreakdownTotalValid; }

    // SheetSum, SheetTax and SheetTotal; false (reported) beyond the currency range.
    bool computeTotals();

    // The company particulars and tax rate, or the cover texts, were changed and stored.
    void printSettingsEdited();
    void coverTextsEdited();

signals:
    void opened();
    void closed();
    void copiedAsNew();  // the open estimate is now a new, unsaved one
    void saved();  // stored under CurMSTID (保存 or 上書保存)
    void headerChanged();
    void lineChanged(int row);
    void totalsChanged();
    void breakdownOpened(int row);
    void breakdownEnded();
    void breakdownRowChanged(int row);
    void breakdownReplaced();
    void breakdownTotalChanged();
    void printSettingsChanged();
    void coverTextsChanged();

private:
    bool storeOpenBreakdown();
    // 上書保存 found the stored estimate changed or deleted by another PC: asks what to do.
    bool overwriteRefused(bool deleted);

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    bool mStored = false;  // the open estimate has a stored copy to overwrite
    bool mBreakdownOpen = false;
    bool mBreakdownLoaded = false;  // its rows were read; only then may they be written back
    bool mBreakdownTotalValid = true;
    int mBreakdownRow = 0;
};
