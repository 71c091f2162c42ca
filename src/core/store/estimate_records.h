#pragma once

#include "shell/rows.h"

#include <QString>
#include <QtGlobal>
#include <vector>

struct AppState;
class Store;

// Moving the open estimate between memory (HeaderRecord, LineTable) and マスタ / 見積内容 / 入力DATA.
// Every write is one transaction: on failure it rolls back and throws StoreError, leaving
// CurMSTID and the stored rows as they were.
void ReadEstimateHeader(Store &store, AppState &state);
void ReadEstimateLines(Store &store, AppState &state);

// A stored sheet line whose 行番号 is not a whole number from 1 to 23: the sheet has no row for it,
// so it is not read into LineTable, and 上書保存 leaves it as stored.
struct StrayEstimateLine {
    QString 行番号;  // as stored
    QString 名称;
};
std::vector<StrayEstimateLine> StrayEstimateLines(Store &store, qint32 mstid);
// The message telling the user about such lines when the estimate is opened; empty when none.
QString StrayEstimateLinesText(const std::vector<StrayEstimateLine> &lines);

void SaveNewEstimate(Store &store, AppState &state);   // allocates CurMSTID (largest + 1)
void OverwriteEstimate(Store &store, AppState &state);
void DeleteEstimate(Store &store, AppState &state);

// Every saved header for the saved-estimate list, newest (highest MSTID) first; only MSTID,
// 見積番号, 日付 and 現場名称 are filled, absent values as empty texts.
std::vector<EstimateHeader> ListEstimates(Store &store);
