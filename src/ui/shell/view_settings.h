#pragma once

// How this user likes the windows, kept between runs in the user's settings (not in the data,
// which several PCs may share).

// 表示 → 原価と粗利を表示; on until switched off.
bool MarginsShownSetting();
void SetMarginsShownSetting(bool shown);
