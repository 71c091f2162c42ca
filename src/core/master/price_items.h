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
};

// Every small class of the master with its price, in code order. Throws StoreError.
std::vector<PricedItem> ReadPricedItems(Store &store);
