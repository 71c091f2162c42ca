#pragma once

#include "shell/rows.h"
#include "store/store_error.h"

#include <optional>
#include <vector>

struct AppState;
class Messenger;
class Store;

// The three levels of the unit-price master (分類大, 分類中, 分類小): reads for the lists, and the
// adds, renames and cascading deletes of the classification editor.
//
// The save operations read the current codes (CurDCODE, CurCCODE, CurSCODE) and the values of
// CurInputLine (名称, 形状寸法, 数量書式, 単価, and 種別 from its 工事種別 field). A code of 0
// adds a new entry under the largest code + 1 and stores that code back into the current code;
// any other code updates that entry. Every operation is one transaction: on failure it rolls
// back and throws StoreError, leaving the tables and the current codes as they were.

// A code beyond the 16-bit range the codes are kept in cannot be given out.
class CodeLimitError : public StoreError {
public:
    using StoreError::StoreError;
};

// 0 when the small class may be written, otherwise the error number: 31 empty 名称, 32 empty
// 種別, 33 empty unit, 34 unit longer than four Shift_JIS bytes.
int SmallClassError(const InputLine &line);
// The same check on CurInputLine, showing the first failure; true when it passes.
bool sho_check(const AppState &state, Messenger &messenger);

void Dai_Toroku(Store &store, AppState &state);
void Dai_Del(Store &store, const AppState &state);   // with its middle and small classes
void Chu_Toroku(Store &store, AppState &state);
void Chu_Del(Store &store, const AppState &state);   // with its small classes
void Sho_Toroku(Store &store, AppState &state);
void Sho_Del(Store &store, const AppState &state);

// Lists in code order.
std::vector<MajorClass> ReadMajorClasses(Store &store);
std::vector<MiddleClass> ReadMiddleClasses(Store &store, qint16 dcode);
std::vector<MinorClass> ReadMinorClasses(Store &store, qint16 dcode, qint16 ccode);
// One small class; nothing when no entry has these codes (a NULL text reads as empty).
std::optional<MinorClass> ReadMinorClass(Store &store, qint16 dcode, qint16 ccode, qint16 scode);
