#pragma once

#include "rows.h"

#include <array>

// The program's settings kept in the master: the company particulars with their fonts, the
// company's tax percent, the thick line width and the cover texts. One instance, owned by the
// application object; written only by the operations that load and save them, read by the windows
// and by whatever prints or exports an estimate.
struct ProgramSettings {
    std::array<PrintSettingRow, 31> PrintSettings{}; // 緒言 rows in ID order
    qint16 TaxRate = 0;             // the company's consumption tax percent (slot 8); an estimate keeps its own
    qint16 ThickLineWidth = 0;      // width of thick printed lines (slot 9)
    std::array<CoverTextLine, 11> CoverTexts{}; // slots 1-8 印刷表紙, 9-10 印刷内訳書
};
