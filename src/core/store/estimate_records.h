#pragma once

#include <QtGlobal>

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
