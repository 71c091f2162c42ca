#pragma once

#include <QtGlobal>

struct AppState;
class Store;

// The working copy 入力TEMP of the open estimate's breakdown rows, and the master price update.
void ClearInputTemp(Store &store);
void CopyInputDataToTemp(Store &store, const AppState &state);
// Both of the above for 開く in one transaction: one commit instead of two on a large file.
void ReplaceInputTempWithStored(Store &store, const AppState &state);
void ReadBreakdown(Store &store, AppState &state, qint16 workKind);  // fills BreakdownTable
void WriteBreakdown(Store &store, AppState &state);  // rows of CurLine.行番号 with a quantity
void DeleteBreakdown(Store &store, const AppState &state);
void UpdateMinorClassPrice(Store &store, const AppState &state);
