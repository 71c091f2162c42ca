#pragma once

#include "master/price_lookup.h"
#include "shell/rows.h"
#include "workbook.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Store;

// A marked property whose workbook could not be read, or not to its end.
struct UnreadWorkbook {
    enum class Reason {
        FileMissing,     // no workbook file of the property's number
        FileUnreadable,  // the file is there but cannot be read
        NotAWorkbook,    // a file of another kind under the workbook's name
        Damaged,         // a workbook whose file is broken
        SheetMissing,    // no sheet 系統１: nothing to read in it
        SheetDamaged,    // a sheet whose records are broken: the sheets after it were not read
        CellUnreadable,  // a cell that is no number or code: the rest of the workbook was not read
    };
    QString number, name;  // of the property, as the property list gives them
    QString file;          // the workbook's file name
    Reason reason = Reason::FileMissing;
    QString sheet;         // the sheet, for the last three reasons
    int row = 0, column = 0;  // CellUnreadable: the cell, 1-based
    QString value;            // CellUnreadable: what the cell holds, as text
    bool partlyRead = false;  // entries read before the failure were taken in
};

// A priced code that found no row left in the breakdown.
struct LeftOutItem {
    ItemCode code;
    QString 種別, 形状寸法, 数量書式;
    Currency 数量;
};

// What an import could not bring into the breakdown, for the message after it.
struct ImportOutcome {
    std::vector<UnreadWorkbook> unreadWorkbooks;  // in property number order
    QStringList missingCodes;     // "(D, C, S)" of tallied codes that 分類小 does not hold
    QStringList oversizedCodes;   // codes whose quantity or amount is beyond the currency range
    std::vector<LeftOutItem> leftOut;  // priced codes beyond the 39 breakdown rows, in code order
    int workbooksRead = 0;        // workbooks that could be opened
};

// What the user is told after an import about the workbooks it could not read and the codes it
// could not bring in; empty when all came in.
QString ImportOutcomeText(const ImportOutcome &outcome);

// The workbook path of a property: data directory + number + ".xls". When no file of exactly
// that name exists, one whose name differs only in case is taken (the drawing program comes
// from a system where names do not depend on case).
QString WorkbookPathFor(const QString &dataDir, const QString &numberText);

// The import of the marked properties' workbooks: every workbook's lengths and pieces are summed
// per code as they are read, the codes priced from 分類小 in one lookup and made into the rows of
// a breakdown, which the caller hands to the estimate session to put in place. The operations
// keep the names and the order of steps of the original import; the codes of the entry being
// read travel in `code` as they did in the program-wide current codes there.
class WorkbookImport {
public:
    using WorkbookFactory = std::function<std::unique_ptr<Workbook>()>;
    // The quantities read, summed per code and ordered by code: the lines come out in this order.
    using Tally = std::map<ItemCode, double>;

    // `properties` is the property list by number (BukkenList): the marked ones are imported.
    WorkbookImport(Store &store, const std::vector<BukkenEntry> &properties);
    ~WorkbookImport();

    // Where the workbooks come from; by default our .xls reader. A factory giving nothing
    // stands for a spreadsheet reader that cannot be started.
    void setWorkbookFactory(WorkbookFactory factory) { mFactory = std::move(factory); }

    // Before each marked property: its 1-based place among them, their count, its name.
    std::function<void(int index, int count, const QString &name)> onWorkbook;
    // After the last workbook, before the tally is turned into lines.
    std::function<void()> onConverting;

    // The whole import after the user pressed 取込. Throws StoreError when the master cannot
    // be read; there are then no lines.
    void Run();

    void ClearTally();
    bool StartExcel();
    bool OpenBook();
    void ReadKeitoSheets();
    bool ReadKeitoSheet();   // false: a cell that ends the workbook
    void AddTally();         // the current codes' sum grows by quantity
    void BuildImportLines(); // into lines(), entries 1 to 39
    void ConvertTally();

    QString workbookPath;    // the workbook OpenBook opens
    ItemCode code;           // the codes AddTally books under: those of the entry read last
    double quantity = 0;     // the quantity AddTally books
    const ImportOutcome &outcome() const { return mOutcome; }
    // Kept until the next import.
    const Tally &tally() const { return mTally; }
    // The rows the import made, for the breakdown: entries 1 to 39.
    const BreakdownRows &lines() const { return mLines; }

private:
    void QuitExcel();

    Store &mStore;
    const std::vector<BukkenEntry> &mProperties;
    BreakdownRows mLines{};
    WorkbookFactory mFactory;
    std::unique_ptr<Workbook> mExcel;
    Tally mTally;
    // The sums of codes met lately, found by a hash of the code without walking the map: a few
    // hundred workbooks bring tens of thousands of entries, nearly all of codes already met.
    struct RecentCode {
        quint64 key = 0;
        double *sum = nullptr;  // in mTally, whose entries stay where they are
    };
    static constexpr int RecentBits = 9;
    std::array<RecentCode, 1 << RecentBits> mRecent{};
    qint64 mEntries = 0;  // entries booked by AddTally in this import
    // Why ReadKeitoSheets stopped before the end of the workbook, when it was not the end of
    // its sheets; ReadKeitoSheet leaves the cell it could not read in mFailedRow, mFailedColumn.
    std::optional<UnreadWorkbook> mReadProblem;
    int mFailedRow = 0, mFailedColumn = 0;
    ImportOutcome mOutcome;
};
