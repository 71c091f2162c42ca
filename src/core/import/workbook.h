#pragma once

#include <QString>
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

// The few things the import asks of a spreadsheet: open a workbook by path, pick a worksheet
// by name, read cells by 1-based row and column, close. Nothing is ever written.
class Workbook {
public:
    virtual ~Workbook() = default;
    virtual bool open(const QString &path) = 0;
    virtual bool selectSheet(const QString &name) = 0;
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
