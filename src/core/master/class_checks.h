#pragma once

#include "shell/rows.h"

#include <QString>
#include <optional>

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

// A cost price as typed: empty for none (not known), otherwise a number of at most eight
// characters that is not below zero. False for anything else, which CostEntryErrorText names.
bool ReadCostText(const QString &text, std::optional<Currency> &cost);
inline const QString CostEntryErrorText = QStringLiteral("原価単価が正しく入力されていません（空欄は原価不明）");
// What a small class's price is made of, as typed: all three empty is no composition; otherwise
// 材料単価 a number not below zero (empty is none), 歩掛 worker-days with up to three places
// (empty is none) and a trade whenever there are worker-days. Gives the reason it is refused, or
// an empty text and the composition in `entry` (its 労務単価 from `tradeRate`).
QString CompositionEntryError(const QString &material, const QString &bukake, const QString &trade, Currency tradeRate,
                              MinorClass &entry);
// Labour of one unit (歩掛 × the trade's rate) and what the price leaves after material and labour.
Currency UnitLabour(const MinorClass &entry);
Currency UnitRest(const MinorClass &entry);
