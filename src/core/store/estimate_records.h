#pragma once

#include "shell/rows.h"

#include <QtGlobal>
#include <vector>

struct AppState;
class Store;

// Moving the open estimate between memory (HeaderRecord, LineTable) and マスタ / 見積内容 / 入力DATA.
// Every write is one transaction: on failure it rolls back and throws StoreError, leaving
// CurMSTID and the stored rows as they were.
void ReadEstimateHeader(Store &store, AppState &state);
void ReadEstimateLines(Store &store, AppState &state);
void SaveNewEstimate(Store &store, AppState &state);   // allocates CurMSTID (largest + 1)
void OverwriteEstimate(Store &store, AppState &state);
void DeleteEstimate(Store &store, AppState &state);

// Every saved header for the saved-estimate list, newest (highest MSTID) first; only MSTID,
// 見積番号, 日付 and 現場名称 are filled, absent values as empty texts.
std::vector<EstimateHeader> ListEstimates(Store &store);
