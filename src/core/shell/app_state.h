#pragma once

#include "rows.h"

#include <array>
#include <optional>
#include <vector>

// The state of the open estimate and of the other subsystems, shared by every window.
// One instance, owned by the application object; tests make their own.
struct AppState {
    qint16 WorkKindNo = 1;          // work-kind number written into newly picked breakdown lines
    qint32 CurMSTID = -1;           // MSTID of the open estimate; -1 when none was saved or opened
    qint16 IsNewEstimate = 0;       // an estimate begun with 新規作成 is open
    qint16 IsOpenedEstimate = 0;    // an estimate opened with 開く is open
    qint16 DataChanged = 0;         // the open estimate has unsaved changes
    qint16 OutlineAccepted = 0;     // the last work outline dialog ended with OK
    qint16 EstimateChosen = 0;      // the last saved-estimate list ended with a choice
    EstimateHeader HeaderRecord;    // header of the open estimate
    EstimateHeader HeaderBackup;    // header as it was when 工事概要 opened
    std::optional<PendingSave> UnconfirmedSave; // the open estimate's save whose outcome is not known yet
    std::array<EstimateLine, 24> LineTable{}; // sheet lines by 行番号, slots 1 to 23
    EstimateLine CurLine;           // sheet line being worked on
    EstimateLine LineBackup;        // that line before the item settings dialog opened
    qint16 CurRow = 0;              // grid row being worked on (sheet or breakdown)
    qint16 SavedSheetRow = 0;       // sheet row whose breakdown is open
    qint16 CurCol = 0;              // column of the last double click
    BreakdownRows BreakdownTable{};  // breakdown rows by 行番号, slots 1 to 39
    std::array<BreakdownRows, 24> StoredBreakdowns{}; // 入力TEMP of the open estimate in memory, by line and row
    InputLine CurInputLine;         // breakdown row being read, written or picked
    std::array<WorkKindCostEntry, 24> WorkKindCosts{}; // days and costs of the statement, by sheet line
    std::array<PrintSettingRow, 31> PrintSettings{}; // 緒言 rows in ID order
    qint16 TaxRate = 0;             // the company's consumption tax percent (slot 8); an estimate keeps its own
    qint16 ThickLineWidth = 0;      // width of thick printed lines (slot 9)
    std::array<CoverTextLine, 11> CoverTexts{}; // slots 1-8 印刷表紙, 9-10 印刷内訳書
    Currency SheetSum, SheetTax, SheetTotal; // totals of the estimate sheet
    Currency BreakdownTotal;        // total of the open breakdown
    qint16 CurDCODE = 0, CurCCODE = 0, CurSCODE = 0; // current classification codes
    qint16 OutputMode = 0;          // 2 drawing for the preview, 1 for the printer
    qint16 CurrentPage = 0;         // 0 the estimate page, n the breakdown page of line n
    std::vector<BukkenEntry> BukkenList = std::vector<BukkenEntry>(1002); // by property number
    qint16 BukkenCount = 0;         // data lines read from the property list
    qint16 BukkenResult = 0;        // 1 OK, 99 cancel of the property list window
};
