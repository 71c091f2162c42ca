/*
 * Turns each sheet of a workbook into a grid of the text its cells show, plus their formulas and
 * its merged ranges. ReadFormSheets reads the shared strings and the style number formats once,
 * then streams each worksheet's XML through readSheet. readSheet tracks the current row and cell
 * and, at each cell's end, renders it through shownText and FormatCellNumber. Cells beyond
 * FormGridRows or FormGridColumns are dropped and the grid is marked clipped.
 */
#include "form_fill_grid.h"
#include "form_fill.h"
#include "form_fill_package.h"
#include "form_fill_sheet.h"

#include <QDate>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>

QString FormSheetGrid::text(int row, int column) const
{
    // Rows and columns count from 1. Grid rows are only as long as their last written cell, so any
    // place outside them reads as empty.
    if (row < 1 || row > cells.size() || column < 1 || column > cells[row - 1].size()) return {};
    return cells[row - 1][column - 1];
}

namespace {
// Decimals a format's first section shows ("#,##0.00" → 2).
int decimalsOf(const QString &section)
{
    // Counts the 0 and # placeholders straight after the first point, e.g. "0.0%" gives 1. A
    // section with no point gives 0.
    const int point = section.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int n = 0;
    for (int i = point + 1; i < section.size() && (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#')); ++i) ++n;
    return n;
}
}

QString FormatCellNumber(double value, const QString &code)
{
    // NaN and infinities show as an error text rather than digits.
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    // A date format shows the whole day number counted from 1899-12-30; floor drops the time of
    // day. Values outside the range fall through to the number paths.
    if (IsDateFormat(code) && value >= 1 && value < 2958466)
        return QDate(1899, 12, 30).addDays(qint64(std::floor(value))).toString(QStringLiteral("yyyy/MM/dd"));
    const QString section = code.section(QLatin1Char(';'), value < 0 && code.contains(QLatin1Char(';')) ? 1 : 0, 0);
    // General, an empty code and the text format show up to 15 significant digits.
    if (code == QLatin1String("General") || code.isEmpty() || code == QLatin1String("@"))
        return QString::number(value, 'g', 15);
    const int decimals = decimalsOf(section);
    // With a negative section, the magnitude is formatted and a plain '-' is put in front.
    const bool negativeSection = value < 0 && code.contains(QLatin1Char(';'));
    const double shown = negativeSection ? -value : value;
    // Percent formats scale by 100, e.g. 0.256 with "0.0%" shows "25.6%".
    if (section.contains(QLatin1Char('%'))) return QString::number(shown * 100, 'f', decimals) + QLatin1Char('%');
    QLocale grouped(QLocale::C);
    // The C locale omits group separators by default; resetting the options turns on comma
    // grouping, e.g. 1234567 with "#,##0" shows "1,234,567".
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    QString digits = section.contains(QLatin1String("#,##")) ? grouped.toString(shown, 'f', decimals) : QString::number(shown, 'f', decimals);
    if (negativeSection) digits.prepend(QLatin1Char('-'));
    return digits;
}

namespace {
// Shared strings by index, and number format codes indexed by a cell's style attribute;
// ReadFormSheets fills both once per workbook.
struct SheetContext {
    QStringList shared;
    std::vector<QString> formats;
};

void put(FormSheetGrid &grid, QList<QStringList> &table, int row, int column, const QString &text)
{
    // Places beyond the grid limits are not stored; the grid is only flagged as clipped.
    if (row > FormGridRows || column > FormGridColumns) {
        grid.clipped = true;
        return;
    }
    while (table.size() < row) table.append(QStringList());
    QStringList &line = table[row - 1];
    while (line.size() < column) line.append(QString());
    line[column - 1] = text;
}

// The text a cell shows from its type, value and style.
QString shownText(const QString &type, const QString &value, const QString &inlineText, int style, const SheetContext &c)
{
    // Cell types are handled in order: an inline string shows its collected text, and a shared
    // index that does not parse or is out of range shows nothing. Booleans show TRUE or FALSE, and
    // formula strings and errors show as stored. Any other value is a number formatted by its
    // style, falling back to General when the style is missing or unknown.
    if (type == QLatin1String("inlineStr")) return inlineText;
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = value.toInt(&ok);
        return ok && i >= 0 && i < c.shared.size() ? c.shared[i] : QString();
    }
    if (type == QLatin1String("b")) return value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == QLatin1String("str") || type == QLatin1String("e")) return value;
    if (value.isEmpty()) return {};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return value;
    const QString code = style >= 0 && size_t(style) < c.formats.size() ? c.formats[size_t(style)] : QStringLiteral("General");
    return FormatCellNumber(number, code);
}

void readMerge(FormSheetGrid &grid, const QString &ref)
{
    // A reference whose ends do not both parse is skipped, and so is a ref with no colon.
    const auto from = ParseCellName(ref.section(QLatin1Char(':'), 0, 0));
    const auto to = ParseCellName(ref.section(QLatin1Char(':'), 1, 1));
    if (from && to) grid.merges.push_back({from->row, from->column, to->row, to->column});
}

void readSheet(FormSheetGrid &grid, const QByteArray &xml, const SheetContext &context)
{
    QXmlStreamReader r(xml);
    // phonetic counts the open rPh elements, so that reading hints inside them stay out of a
    // cell's inline text.
    int row = 0, column = 0, style = -1, phonetic = 0;
    QString type, value, inlineText, formula;
    while (!r.atEnd() && !r.hasError()) {
        const auto token = r.readNext();
        const auto name = r.name();
        if (token == QXmlStreamReader::StartElement) {
            const auto a = r.attributes();
            if (name == QLatin1String("row")) {
                // A row without r follows the previous one, and a cell without a parsable r takes
                // the next column.
                row = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() : row + 1;
                column = 0;
            } else if (name == QLatin1String("c")) {
                const auto place = ParseCellName(a.value(QLatin1String("r")).toString());
                column = place ? place->column : column + 1;
                if (place) row = place->row;
                type = a.value(QLatin1String("t")).toString();
                style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
                // Reset at each cell so that values from the previous cell cannot leak into this
                // one.
                value.clear(), inlineText.clear(), formula.clear();
            } else if (name == QLatin1String("v")) value = r.readElementText();
            else if (name == QLatin1String("f")) formula = r.readElementText();
            else if (name == QLatin1String("rPh")) ++phonetic;
            else if (name == QLatin1String("t") && phonetic == 0) inlineText += r.readElementText();
            else if (name == QLatin1String("mergeCell")) readMerge(grid, a.value(QLatin1String("ref")).toString());
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("rPh")) --phonetic;
            else if (name == QLatin1String("c") && row > 0 && column > 0) {
                const QString shown = shownText(type, value, inlineText, style, context);
                // Empty shown text is not stored, but a formula is kept even when its cell shows
                // nothing.
                if (!shown.isEmpty()) put(grid, grid.cells, row, column, shown);
                if (!formula.isEmpty()) put(grid, grid.formulas, row, column, formula);
            }
        }
    }
    // An XML error stops the reading with the sheet's name in the message.
    if (r.hasError())
        throw FormFillError(ReadingFormOperation, QStringLiteral("シート「%1」が読めません。").arg(grid.name), r.errorString());
}
}

std::vector<FormSheetGrid> ReadFormSheets(const QByteArray &workbook)
{
    const FormPackage package(workbook);
    const FormWorkbookParts parts = ReadWorkbookParts(package);
    SheetContext context;
    // Both parts are optional. Without them, shared-string cells show empty and numbers are
    // formatted as General.
    if (!parts.sharedStringsPath.isEmpty() && package.has(parts.sharedStringsPath))
        context.shared = ReadSharedStrings(package.entry(parts.sharedStringsPath));
    if (!parts.stylesPath.isEmpty() && package.has(parts.stylesPath)) context.formats = ReadStyleFormats(package.entry(parts.stylesPath));
    std::vector<FormSheetGrid> out;
    for (const FormSheetPart &part : parts.sheets) {
        FormSheetGrid grid;
        grid.name = part.name;
        grid.worksheet = part.worksheet;
        // A sheet part not marked as a worksheet keeps only its name and an empty grid.
        if (part.worksheet) readSheet(grid, package.entry(part.path), context);
        out.push_back(std::move(grid));
    }
    return out;
}
