#pragma once

#include "shell/currency.h"
#include "shell/rows.h"

#include <vector>

class Store;

// One saved estimate as the list of saved estimates shows and searches it.
struct EstimateListEntry {
    EstimateHeader header;  // MSTID, 見積番号, 日付, 現場名称, 設置者名, 件名 (absent texts empty)
    Currency amount;        // sum of the lines, before tax
    QString lineNames;      // the lines' names, one per line
};

// Every saved estimate, newest (highest MSTID) first. Throws StoreError.
std::vector<EstimateListEntry> ListEstimateEntries(Store &store);
