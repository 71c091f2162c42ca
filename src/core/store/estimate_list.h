#pragma once

#include "database.h"
#include "shell/currency.h"
#include "shell/rows.h"
#include "statement_batch.h"

#include <QHash>
#include <QString>
#include <vector>

class Store;

// One saved estimate as the list of saved estimates shows it.
struct EstimateListEntry {
    EstimateHeader header;  // MSTID, 見積番号, 日付, 現場名称, 設置者名, 件名 (absent texts empty)
    Currency amount;        // sum of the lines, before tax
};

// Every saved estimate, newest (highest MSTID) first, telling `progress` how many rows have come
// (it may stop the read: StoreCancelled). Throws StoreError. On a server the line names come in
// the same round trip and are left in `names`, if given, for ReadLineNamesOfAll: the PC then
// opens no third connection for them.
std::vector<EstimateListEntry> ListEstimateEntries(Store &store, const BatchProgress &progress = {},
                                                   EstimateSource *names = nullptr);

// The names of every saved estimate's lines, one per line, by MSTID: those the list brought along,
// or read through a read-only connection of the source's own, so it may run on another thread
// while the list is already shown. Throws StoreError.
QHash<qint32, QString> ReadLineNamesOfAll(const EstimateSource &source);
