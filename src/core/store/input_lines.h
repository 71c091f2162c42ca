#pragma once

#include "shell/rows.h"

#include <QStringList>
#include <QVariantList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

struct EstimateState;
class Store;
class StatementBatch;

// The working copy 入力TEMP of the open estimate's breakdown rows.
void ClearInputTemp(Store &store);
void CopyInputDataToTemp(Store &store, const EstimateState &state);
// Both of the above for 開く in one transaction: one commit instead of two on a large file.
void ReplaceInputTempWithStored(Store &store, const EstimateState &state);
void ReadBreakdown(Store &store, EstimateState &state, qint16 workKind);  // fills BreakdownTable
// The rows of `rows` with a quantity replace the stored rows of estimate line `workKind`.
void WriteBreakdown(Store &store, qint32 mstid, qint16 workKind, const std::array<InputLine, 40> &rows);
void DeleteBreakdown(Store &store, qint32 mstid, qint16 workKind);
// One breakdown row of the work table with the estimate line it belongs to.
struct WorkRow {
    qint16 line = 0;  // 工事種別: the estimate line's 行番号
    InputLine row;
};
// The work table's rows of estimate `mstid`, by line and row.
std::vector<WorkRow> ReadWorkRows(Store &store, qint32 mstid);
// New unit prices, with what they are made of, for work-table rows of estimate `mstid`, all in one transaction.
void UpdateWorkRowPrices(Store &store, qint32 mstid, const std::vector<WorkRow> &rows);

// Queues the work table's rows (all, or those of estimate `from`) for 入力DATA as estimate `as`,
// in the batch of the save. The work table may be on another connection (this PC's when the
// estimates are on a server): its rows are read first, then written as one statement.
void StoreWorkRows(StatementBatch &b, Store &store, std::optional<qint32> from, qint32 as);
// The columns of a breakdown row in 入力DATA and 入力TEMP, in their order.
QStringList WorkRowColumns();
// The work table on its own connection gets exactly these rows (as WorkRowColumns lists them).
void ReplaceWorkRows(Store &store, const std::vector<QVariantList> &rows);
// Every row of the work table becomes estimate `mstid`'s, once the new estimate is stored.
void RenumberWorkRows(Store &store, qint32 mstid);

// A breakdown row as the work table gives it back once written under estimate line `line`:
// 工事種別 the line's number, blanks for an empty shape or remark, 金額 the row amount; a row
// without a quantity is not stored and comes back empty. Throws CurrencyOverflow.
InputLine StoredForm(const InputLine &row, qint16 line);
BreakdownRows StoredRows(const BreakdownRows &rows, qint16 line);
// The work table's rows of estimate `mstid` as stored, by line (1 to 23) and row (1 to 39), each
// with 金額 its row amount; rows outside those slots are left out. Throws StoreError.
std::array<BreakdownRows, 24> ReadStoredBreakdowns(Store &store, qint32 mstid);
