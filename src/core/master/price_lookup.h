#pragma once

#include "shell/rows.h"

#include <QtGlobal>
#include <compare>
#include <map>
#include <vector>

class Store;

// The codes of one small class (分類小), ordered as the master orders them: large, middle, small.
struct ItemCode {
    qint16 DCODE = 0, CCODE = 0, SCODE = 0;

    // One number whose order is the codes' order (signed, as the store sorts them): a map of
    // codes compares one integer instead of three.
    quint64 key() const
    {
        return (quint64(quint16(DCODE) ^ 0x8000u) << 32) | (quint64(quint16(CCODE) ^ 0x8000u) << 16)
               | quint64(quint16(SCODE) ^ 0x8000u);
    }
    friend bool operator==(const ItemCode &a, const ItemCode &b) { return a.key() == b.key(); }
    friend std::strong_ordering operator<=>(const ItemCode &a, const ItemCode &b) { return a.key() <=> b.key(); }
};

// The small classes of the codes asked for, read from 分類小 in one read transaction; a code the
// master does not hold is absent from the result. Throws StoreError.
std::map<ItemCode, MinorClass> FindMinorClasses(Store &store, const std::vector<ItemCode> &codes);
