// The fuzz targets link the program's optional library in: its tables are asked for directly.
#include "shell/optional_library.h"
#include "shell/operation_error.h"

#include <QString>

extern "C" const void *corvassa_optional_table(const char *name, std::size_t size);

const void *OptionalFunctions(const char *name, std::size_t size)
{
    if (const void *table = corvassa_optional_table(name, size)) return table;
    throw OperationError(QStringLiteral("部品の読み込み"), QString::fromLatin1(name));
}
