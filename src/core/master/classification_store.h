#pragma once

#include "master_rows.h"
#include "shell/rows.h"
#include "store/store_error.h"

#include <optional>
#include <vector>

class Store;

// The three levels of the unit-price master (分類大, 分類中, 分類小): reads for the lists, and the
// adds, renames and cascading deletes of the classification editor.
//
// Each operation works on the entry it is given, never on the program-wide current codes or
// row: the editor's frame and the item picker keep selections of their own. Saving an entry
// whose own code (DCODE, CCODE or SCODE for the level) is 0 adds it under the largest code + 1
// of its parent; any other code updates that entry when it is still as it was read (its 版),
// and otherwise throws RowChangedElsewhere (changed, or deleted) without writing. The save
// returns the code written. Every operation is one transaction: on failure it rolls back and
// throws StoreError, leaving the tables as they were.

// A code beyond the 16-bit range the codes are kept in cannot be given out.
class CodeLimitError : public StoreError {
public:
    using StoreError::StoreError;
};

qint16 Dai_Toroku(Store &store, const MajorClass &entry, ClassRowChange *change = nullptr);
// With its middle and small classes.
void Dai_Del(Store &store, qint16 dcode, ClassRowChange *change = nullptr);
qint16 Chu_Toroku(Store &store, const MiddleClass &entry, ClassRowChange *change = nullptr);
// With its small classes.
void Chu_Del(Store &store, qint16 dcode, qint16 ccode, ClassRowChange *change = nullptr);
qint16 Sho_Toroku(Store &store, const MinorClass &entry, ClassRowChange *change = nullptr);
void Sho_Del(Store &store, qint16 dcode, qint16 ccode, qint16 scode, ClassRowChange *change = nullptr);
// The unit price of one small class (a price corrected in the item picker).
void UpdateMinorClassPrice(Store &store, qint16 dcode, qint16 ccode, qint16 scode, Currency price);

// Lists in code order.
std::vector<MajorClass> ReadMajorClasses(Store &store);
std::vector<MiddleClass> ReadMiddleClasses(Store &store, qint16 dcode);
std::vector<MinorClass> ReadMinorClasses(Store &store, qint16 dcode, qint16 ccode);
// One small class; nothing when no entry has these codes (a NULL text reads as empty).
std::optional<MinorClass> ReadMinorClass(Store &store, qint16 dcode, qint16 ccode, qint16 scode);
