#pragma once

#include "shell/rows.h"

#include <QString>
#include <optional>
#include <vector>

class Store;

// A priced item of the master as an estimate's breakdown row names it.
struct PricedItem {
    QString 種別, 形状寸法, 数量書式;  // the row's name, shape/size and unit
    Currency 単価;
    std::optional<Currency> 原価単価;
    MinorClass composition;  // what the price is made of (構成 and the fields after it)
    // When the price last changed, from the history ("yyyy-MM-dd HH:mm:ss"; empty when the history
    // knows nothing of the item). sinceHistoryStart: unchanged since the history began then, so
    // the price is older than that date.
    QString priceChangedAt;
    bool sinceHistoryStart = false;
};

// Every small class of the master with its price and when that price last changed, in code
// order. Throws StoreError.
std::vector<PricedItem> ReadPricedItems(Store &store);
