#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The sheets of a customer's form as a grid of the texts their cells show, for the user to see
// the form and point at the cells our figures go to.

struct FormMerge {
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;  // from 1
    bool operator==(const FormMerge &) const = default;
};
struct FormSheetGrid {
    QString name;
    bool worksheet = true;       // a chart sheet has no cells
    QList<QStringList> cells;    // [row - 1][column - 1], as far as the last cell with content
    QList<QStringList> formulas; // the same places: the formula's text, without "="
    std::vector<FormMerge> merges;
    bool clipped = false;        // content beyond the rows and columns a form can have was left out
    QString text(int row, int column) const;  // from 1; empty outside
};
// Largest grid kept of one sheet.
inline constexpr int FormGridRows = 5000, FormGridColumns = 256;

// Every sheet of the workbook in the order of its tabs: values as the spreadsheet shows them,
// roughly (numbers in their cell's format, dates as yyyy/MM/dd), shared strings resolved, merged
// ranges known. Throws FormFillError when the bytes are no .xlsx workbook that can be read.
std::vector<FormSheetGrid> ReadFormSheets(const QByteArray &workbook);

// A number as a cell of format `code` shows it, roughly.
QString FormatCellNumber(double value, const QString &code);
