#pragma once

#include "shell/rows.h"

#include <vector>

class Store;

// Reads for drawing a printed page. They fill copies of their own and never touch the editing
// state, so a page can be drawn while an estimate or a breakdown is being edited.

// 緒言 in ID order, as stored (positions included).
std::vector<PrintSettingRow> ReadPrintSettingRows(Store &store);

enum class PageTable { Cover, Breakdown };  // 印刷表紙, 印刷内訳書
// The drawing items of one page, in LINE_NO order.
std::vector<PageItem> ReadPageItems(Store &store, PageTable table);
