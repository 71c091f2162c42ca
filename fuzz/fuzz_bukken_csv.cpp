// Fuzz target of the property list reader: any bytes as the contents of 登録情報.csv.
#include "import/bukken_csv.h"
#include "shell/property_list.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PropertyList state;
    ParseBukkenCsv(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), state);
    for (const BukkenEntry &e : state.BukkenList)
        if (!e.number.isEmpty() && e.number.toInt() > 1001) __builtin_trap();
    return 0;
}
