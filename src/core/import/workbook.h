#pragma once

#include <QString>
#include <cmath>
#include <memory>
#include <optional>

// The value of one worksheet cell as the import sees it.
struct CellValue {
    enum class Kind { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0;  // Number; Boolean 1 or 0; Error the sheet's error code
    QString text;       // Text

    static CellValue fromNumber(double v) { CellValue c; c.kind = Kind::Number; c.number = v; return c; }
    static CellValue fromText(const QString &t) { CellValue c; c.kind = Kind::Text; c.text = t; return c; }
    static CellValue fromBoolean(bool b) { CellValue c; c.kind = Kind::Boolean; c.number = b ? 1 : 0; return c; }
    static CellValue fromError(int code) { CellValue c; c.kind = Kind::Error; c.number = code; return c; }

    // A blank cell or an empty text.
    bool isEmpty() const { return kind == Kind::Empty || (kind == Kind::Text && text.isEmpty()); }
    bool operator==(const CellValue &) const = default;
};

// A block of a worksheet: 1-based rows and columns, both ends included.
struct CellWindow {
    int firstRow = 1, lastRow = 65536;
    int firstColumn = 1, lastColumn = 65536;
};

// Why a workbook, or a sheet of it, could not be read.
enum class WorkbookFailure {
    None,
    FileMissing,     // no file of that name
    FileUnreadable,  // there, but not a file that can be read (no permission, a folder, a pipe)
    NotAWorkbook,    // a file of another kind
    Damaged,         // a workbook file whose container or workbook records are broken
    SheetMissing,    // no worksheet of that name
    SheetDamaged,    // the worksheet is there, its records are broken
};

// The few things the import asks of a spreadsheet: open a workbook by path, pick a worksheet
// by name, read cells by 1-based row and column, close. Nothing is ever written.
class Workbook {
public:
    virtual ~Workbook() = default;
    virtual bool open(const QString &path) = 0;
    virtual bool selectSheet(const QString &name) = 0;
    // Why the last open or selectSheet gave false; None after one that succeeded.
    virtual WorkbookFailure failure() const = 0;
    // Only the cells of this window will be asked for, from the next selectSheet on: a reader
    // may leave the others aside (they read as empty). The whole sheet until told otherwise.
    virtual void setWindow(const CellWindow &) {}
    virtual CellValue cell(int row, int column) const = 0;
    virtual void close() = 0;
};

// Our reader of .xls files (BIFF5 and BIFF8 inside an OLE2 compound file).
std::unique_ptr<Workbook> CreateXlsWorkbook();

// Conversions of a cell as the import makes them; nullopt is a failure that ends the workbook.
// A number: itself; a text: the number it holds (blanks around it allowed); TRUE/FALSE: -1/0;
// an empty cell or empty text: 0; an error value, a text that is no number, or a non-finite
// value: failure.
std::optional<double> CellToDouble(const CellValue &cell);
// As CellToDouble, then rounded to the nearest integer (halves to even) within -32768..32767.
std::optional<qint16> CellToInt16(const CellValue &cell);
// The test "equals 0 or equals the empty text" of the first length cell of a sheet; nullopt when
// the comparison itself cannot be made (an error value, a text that is neither empty nor a number).
std::optional<bool> CellIsZeroOrEmpty(const CellValue &cell);

// The same for the cells the import reads by the thousand, which are nearly all numbers: the
// number is handled here, inline, anything else by the functions above. false is the failure.
bool CellToDouble(const CellValue &cell, double &out);
bool CellToInt16(const CellValue &cell, qint16 &out);

inline bool CellToDouble(const CellValue &cell, double &out)
{
    if (cell.kind == CellValue::Kind::Number) {
        if (!std::isfinite(cell.number)) return false;
        out = cell.number;
        return true;
    }
    const std::optional<double> v = CellToDouble(cell);
    if (v) out = *v;
    return v.has_value();
}

inline bool CellToInt16(const CellValue &cell, qint16 &out)
{
    double v;
    if (!CellToDouble(cell, v)) return false;
    // Out of range before rounding is out of range after it (and NaN fails here too).
    if (!(v > -32769.0 && v < 32768.0)) return false;
    const double r = std::rint(v);  // the default rounding mode: halves to the even neighbour
    if (r < -32768.0 || r > 32767.0) return false;
    out = qint16(r);
    return true;
}
