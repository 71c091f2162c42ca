// Fuzz target of the workbook reader: a whole .xls file through libgsf and our record reader,
// or, when the input is no compound file, a bare workbook stream straight into the records.
#include "import/biff_book.h"
#include "import/xls_workbook.h"

#include <QByteArray>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
const char *const Sheets[] = {"系統１", "系統２", "系統３", "系統４"};

// Equal values, a NaN counting as equal to itself.
bool same(const CellValue &a, const CellValue &b)
{
    return a.kind == b.kind && a.text == b.text
           && (a.number == b.number || (std::isnan(a.number) && std::isnan(b.number)));
}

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

// A sheet picked: its cells read; not picked: the reason is one of a sheet's.
void pick(Workbook &wb, const char *name)
{
    if (wb.selectSheet(QString::fromUtf8(name))) {
        if (wb.failure() != WorkbookFailure::None) abort();
        readCells(wb);
    } else if (wb.failure() != WorkbookFailure::SheetMissing && wb.failure() != WorkbookFailure::SheetDamaged) {
        abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QByteArray oleMagic = QByteArray::fromHex("D0CF11E0A1B11AE1");
    if (bytes.startsWith(oleMagic)) {
        XlsWorkbook wb;
        // A file that does not open says why, and it is a reason of the file.
        if (!wb.openBytes(bytes)) {
            const WorkbookFailure why = wb.failure();
            if (why != WorkbookFailure::NotAWorkbook && why != WorkbookFailure::Damaged) abort();
            return 0;
        }
        if (wb.failure() != WorkbookFailure::None) abort();
        for (const char *s : Sheets) pick(wb, s);
        wb.setWindow({4, 23, 12, 22});
        for (const char *s : Sheets) pick(wb, s);
        return 0;
    }
    BiffBook book;
    if (!book.load(QByteArray(bytes.constData(), bytes.size()))) return 0;
    // The whole sheet and windows of it must agree: same success, the same cells inside the
    // window, nothing outside it. The import's window is kept as a grid, the larger one as a list.
    const CellWindow windows[] = {{4, 23, 12, 22}, {2, 200, 3, 40}};
    BiffSheet whole, part;
    for (const QString &name : book.sheetNames()) {
        const bool readWhole = book.readSheet(name, whole);
        for (const CellWindow &window : windows) {
            if (book.readSheet(name, part, window) != readWhole) abort();
            if (!readWhole) continue;
            for (int r = 0; r < 30; ++r)
                for (int c = 0; c < 45; ++c) {
                    const bool inside = r >= window.firstRow - 1 && r <= window.lastRow - 1
                                        && c >= window.firstColumn - 1 && c <= window.lastColumn - 1;
                    if (!same(part.value(r, c), inside ? whole.value(r, c) : CellValue{})) abort();
                }
        }
    }
    return 0;
}
