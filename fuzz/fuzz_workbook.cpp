// Fuzz target of the workbook reader: a whole .xls file through libgsf and our record reader,
// or, when the input is no compound file, a bare workbook stream straight into the records.
#include "import/biff_book.h"
#include "import/xls_workbook.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {
const char *const Sheets[] = {"系統１", "系統２", "系統３", "系統４"};

void readCells(const Workbook &wb)
{
    for (int r = 1; r <= 30; ++r)
        for (int c = 1; c <= 25; ++c) {
            const CellValue v = wb.cell(r, c);
            (void)CellToDouble(v);
            (void)CellToInt16(v);
            (void)CellIsZeroOrEmpty(v);
        }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QByteArray oleMagic = QByteArray::fromHex("D0CF11E0A1B11AE1");
    if (bytes.startsWith(oleMagic)) {
        XlsWorkbook wb;
        if (!wb.openBytes(bytes)) return 0;
        for (const char *s : Sheets)
            if (wb.selectSheet(QString::fromUtf8(s))) readCells(wb);
        return 0;
    }
    BiffBook book;
    if (!book.load(QByteArray(bytes.constData(), bytes.size()))) return 0;
    BiffSheet sheet;
    for (const QString &name : book.sheetNames()) {
        if (!book.readSheet(name, sheet)) continue;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 25; ++c) (void)sheet.value(r, c);
    }
    return 0;
}
