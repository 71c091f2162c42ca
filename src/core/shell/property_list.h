#pragma once

#include "rows.h"

#include <vector>

// The property list of 登録情報.csv: read at the start of an import from the section drawings,
// marked in its list window, and read by the import for the workbooks to take.
struct PropertyList {
    std::vector<BukkenEntry> BukkenList = std::vector<BukkenEntry>(1002); // by property number
    qint16 BukkenCount = 0;         // data lines read from the property list
};
