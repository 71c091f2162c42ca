#pragma once

#include "form_fill.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// A worksheet's XML edited in place: the text between the cells we write is left exactly as it
// stood, so whatever the sheet holds that we do not understand goes out unchanged.

struct CellPlace {
    int row = 0, column = 0;  // from 1
    bool operator==(const CellPlace &) const = default;
};
// "D5" → row 5, column 4; nothing when the text is no cell name within the sheet's limits.
std::optional<CellPlace> ParseCellName(const QString &name);
QString CellName(int row, int column);
QString ColumnName(int column);
// "AB" → 28; 0 when the text is no column name.
int ColumnNumber(const QString &letters);

struct SheetCellWrite {
    CellPlace at;
    FormValue value;
};
struct SheetWriteResult {
    QByteArray xml;
    bool replacedFormula = false;  // a written cell held a formula before
};
// The sheet with the cells written: an existing cell's value and type replaced, its style kept; a
// cell missing from its row, or a row missing, put in its place in order. `dateStyles[s]` says
// whether style s shows a date (a date goes in as a day number there, as text elsewhere).
// Throws FormFillError when the sheet's XML is not well formed.
SheetWriteResult WriteSheetCells(const QByteArray &xml, const std::vector<SheetCellWrite> &writes,
                                 const std::vector<bool> &dateStyles);

// A copy of a sheet for a new tab: not selected, and without the elements that point at the
// relationships the copy does not keep (drawings, comments, tables belong to one sheet).
QByteArray SheetCopyXml(const QByteArray &xml, const QSet<QString> &droppedRelationships);

// Where the tag that ends at `after` begins. The reader's offset after character data already
// counts the next '<', so a tag's start is found from its end: no '<' stands inside a tag.
inline qsizetype TagBegin(const QString &text, qsizetype after) { return text.lastIndexOf(QLatin1Char('<'), after - 1); }

// The spreadsheet's day number of a date (1900 date system, as Excel counts from 1900-03-01).
double SpreadsheetDayNumber(const QDate &date);

// Text safe inside an XML element or attribute; characters XML cannot hold are written as the
// spreadsheet's own _xHHHH_ escapes.
QString XmlText(const QString &text);
