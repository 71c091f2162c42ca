#pragma once

#include "rows.h"

#include <array>
#include <optional>

// The open estimate: its header, lines, breakdowns, costs and totals, its number and whether it
// is new, opened or changed, and where the session is in it. The estimate session owns it and is
// its only writer; windows read it through the session.
struct EstimateState {
    qint16 WorkKindNo = 1;          // work-kind number written into newly picked breakdown lines
    qint32 CurMSTID = -1;           // MSTID of the open estimate; -1 when none was saved or opened
    qint16 IsNewEstimate = 0;       // an estimate begun with 新規作成 is open
    qint16 IsOpenedEstimate = 0;    // an estimate opened with 開く is open
    qint16 DataChanged = 0;         // the open estimate has unsaved changes
    EstimateHeader HeaderRecord;    // header of the open estimate
    std::optional<PendingSave> UnconfirmedSave; // the open estimate's save whose outcome is not known yet
    std::array<EstimateLine, 24> LineTable{}; // sheet lines by 行番号, slots 1 to 23
    EstimateLine CurLine;           // sheet line being worked on
    qint16 SavedSheetRow = 0;       // sheet row whose breakdown is open
    BreakdownRows BreakdownTable{};  // breakdown rows by 行番号, slots 1 to 39
    std::array<BreakdownRows, 24> StoredBreakdowns{}; // 入力TEMP of the open estimate in memory, by line and row
    InputLine CurInputLine;         // breakdown row being read, written or picked
    std::array<WorkKindCostEntry, 24> WorkKindCosts{}; // days and costs of the statement, by sheet line
    Currency SheetSum, SheetTax, SheetTotal; // totals of the estimate sheet
    Currency BreakdownTotal;        // total of the open breakdown
};
