#pragma once

#include "shell/rows.h"
#include "workbook.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct AppState;
class Store;
class Transaction;

// What an import could not bring into the breakdown, for the message after it.
struct ImportOutcome {
    QStringList missingCodes;   // "(D, C, S)" of tallied codes that 分類小 does not hold
    QStringList oversizedCodes; // codes whose quantity or amount is beyond the currency range
    int leftOut = 0;            // priced codes beyond the 39 breakdown rows
    int workbooksRead = 0;      // workbooks that could be opened
    int workbooksMissed = 0;    // marked properties whose workbook could not be opened
};

// What the user is told after an import about codes it could not bring in; empty when all
// came in.
QString ImportOutcomeText(const ImportOutcome &outcome);

// The workbook path of a property: data directory + number + ".xls". When no file of exactly
// that name exists, one whose name differs only in case is taken (the drawing program comes
// from a system where names do not depend on case).
QString WorkbookPathFor(const QString &dataDir, const QString &numberText);

// The import of the marked properties' workbooks into the breakdown: every workbook's lengths
// and pieces are booked in 集計 (a temporary table of the estimate file's connection), summed per code, priced from 分類小 and put into
// BreakdownTable. The operations keep the names and the order of steps of the original import;
// the current codes travel in CurDCODE, CurCCODE and CurSCODE as they did there.
class WorkbookImport {
public:
    using WorkbookFactory = std::function<std::unique_ptr<Workbook>()>;

    WorkbookImport(Store &store, AppState &state);
    ~WorkbookImport();

    // Where the workbooks come from; by default our .xls reader. A factory giving nothing
    // stands for a spreadsheet reader that cannot be started.
    void setWorkbookFactory(WorkbookFactory factory) { mFactory = std::move(factory); }

    // Before each marked property: its 1-based place among them, their count, its name.
    std::function<void(int index, int count, const QString &name)> onWorkbook;
    // After the last workbook, before the tally is turned into lines.
    std::function<void()> onConverting;
    // Shows breakdown row k (CurRow k, CurInputLine its entry), for the sheet's grid.
    std::function<void(int row)> onShowRow;

    // The whole import after the user pressed 取込. Throws StoreError when the estimate file
    // fails; BreakdownTable is then as it was.
    void Run();

    void ClearTally();
    bool StartExcel();
    bool OpenBook();
    void ReadKeitoSheets();
    bool ReadKeitoSheet();   // false: a failure that ends the workbook
    bool AddTally();         // false: the insert failed
    void BuildImportLines(); // into BreakdownTable, entries 1 to 39
    void ConvertTally();

    QString workbookPath;    // the workbook OpenBook opens
    double quantity = 0;     // the quantity AddTally books
    const ImportOutcome &outcome() const { return mOutcome; }

private:
    void QuitExcel();
    void openTally();
    void FlushTally();
    TallyRow &pendingRow(quint64 key);

    Store &mStore;
    AppState &mState;
    WorkbookFactory mFactory;
    std::unique_ptr<Workbook> mExcel;
    std::unique_ptr<Transaction> mRun;  // the transaction of Run() while it books
    std::vector<TallyRow> mPending;     // Run()'s entries summed per code, in order of reading
    std::vector<quint64> mPendingKeys;  // the code of each of them
    std::vector<qint32> mPendingSlots;  // hash table of places in mPending, -1 when free
    ImportOutcome mOutcome;
};
