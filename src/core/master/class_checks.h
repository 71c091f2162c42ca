#pragma once

#include "shell/rows.h"

#include <QString>

class Messenger;

// The checks of the classification editor before an entry is written or deleted. Each gives 0
// when the entry may go ahead, otherwise the number of the first failing check's error.

// 39 a large class, 37 a middle class without a name.
int ClassNameError(ClassLevel level, const QString &name);
// 40, 38, 36: the large, middle or small class to delete was never stored (its code is 0).
int ClassDeleteError(ClassLevel level, qint16 code);

// 31 empty 名称, 32 empty 種別, 33 empty unit, 34 unit longer than four Shift_JIS bytes.
int SmallClassError(const MinorClass &entry);
// The same check, showing the first failure; true when it passes.
bool sho_check(const MinorClass &entry, Messenger &messenger);

// A small class as typed, its price still text: 35 no price, 19 a price that is no number,
// AmountRangeError one beyond the range; the price read as the number the text begins with
// ("1,500" is 1) goes into `entry`, then SmallClassError's checks.
int SmallClassEntryError(const QString &price, MinorClass &entry);
