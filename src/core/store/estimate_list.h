#pragma once

#include "database.h"
#include "shell/currency.h"
#include "shell/rows.h"

#include <QHash>
#include <QString>
#include <vector>

class Store;

// One saved estimate as the list of saved estimates shows it.
struct EstimateListEntry {
    EstimateHeader header;  // MSTID, 見積番号, 日付, 現場名称, 設置者名, 件名 (absent texts empty)
    Currency amount;        // sum of the lines, before tax
};

// Every saved estimate, newest (highest MSTID) first. Throws StoreError.
std::vector<EstimateListEntry> ListEstimateEntries(Store &store);

// The names of every saved estimate's lines, one per line, by MSTID. Reads the estimates through
// a read-only connection of its own, so it may run on another thread while the list is already
// shown. Throws StoreError.
QHash<qint32, QString> ReadLineNamesOfAll(const EstimateSource &source);
