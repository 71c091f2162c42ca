/*
 * Writes values into a worksheet's cells by editing its XML text in place instead of rebuilding
 * it, so that everything else in the sheet stays byte for byte. scan records the character offsets
 * of sheetData, each row and each cell, along with column styles; WriteSheetCells groups the
 * writes by row, turns each into a replacement of an existing cell or an insertion of a new cell
 * or row at those offsets, and applies all edits from the end of the text backwards. SheetCopyXml
 * cuts the elements tied to dropped relationships out of a sheet copy. The remaining functions
 * convert cell names to numbers and back, and dates to day numbers, and escape text for XML.
 */
#include "form_fill_sheet.h"
#include "form_fill_package.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace {
// The largest row and column a sheet can have; ParseCellName rejects places beyond them.
constexpr int MaxRows = 1048576, MaxColumns = 16384;
// The namespace of the r:id attributes that SheetCopyXml matches.
const QString RelationshipsNamespace = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A c element's offsets in the sheet text, from its '<' to just past its end; style is -1 without
// an s attribute, and formula is set when it holds an f element.
struct ScannedCell {
    int column = 0;
    qsizetype begin = 0, end = 0;
    int style = -1;
    bool formula = false;
};
// begin is the row tag's '<', startTagEnd the offset just past its start tag, endTagBegin the '<'
// of its end tag (or `end` itself when self-closing), and end the offset just past the row; cells
// keep file order.
struct ScannedRow {
    int number = 0;
    qsizetype begin = 0, startTagEnd = 0, endTagBegin = 0, end = 0;
    bool selfClosing = false;
    int style = -1;  // the row's own style, when it has one for its empty cells
    std::vector<ScannedCell> cells;
};
// A col element's range of columns from min to max and its style; missing attributes read as 0.
struct ColumnStyle {
    int min = 0, max = 0, style = 0;
};
// Where the rows and cells of a sheet stand in its text.
struct ScannedSheet {
    QString prefix;  // "x:" when the sheet's elements carry one
    // dataBegin stays -1 until sheetData is met, which both gates row scanning and tells scan that
    // the sheet had none.
    qsizetype dataBegin = -1, dataStartEnd = 0, dataEndBegin = 0, dataEnd = 0;
    bool dataSelfClosing = false;
    std::vector<ScannedRow> rows;
    std::vector<ColumnStyle> columns;
};

[[noreturn]] void badSheet(const QString &technical)
{
    throw FormFillError(FillingFormOperation, QStringLiteral("様式のシートが読めません。"), technical);
}

// `otherwise` is returned when the attribute is missing or not an integer.
int intAttribute(const QXmlStreamAttributes &a, const char *name, int otherwise)
{
    bool ok = false;
    const int v = a.value(QLatin1String(name)).toInt(&ok);
    return ok ? v : otherwise;
}

void scanStart(QXmlStreamReader &r, ScannedSheet &s, qsizetype begin, qsizetype after)
{
    const auto a = r.attributes();
    const auto name = r.name();
    if (name == QLatin1String("sheetData")) {
        s.dataBegin = begin;
        s.dataStartEnd = after;
        const QString q = r.qualifiedName().toString();
        // The qualified name minus the 9 characters of "sheetData": "x:sheetData" gives "x:", and
        // an unprefixed name gives "".
        s.prefix = q.left(q.size() - 9);
    } else if (name == QLatin1String("col")) {
        s.columns.push_back({intAttribute(a, "min", 0), intAttribute(a, "max", 0), intAttribute(a, "style", 0)});
    } else if (name == QLatin1String("row") && s.dataBegin >= 0) {
        ScannedRow row;
        // A row without an r attribute follows the one before it, and the first such row is 1.
        row.number = intAttribute(a, "r", s.rows.empty() ? 1 : s.rows.back().number + 1);
        row.begin = begin;
        row.startTagEnd = after;
        // The row's s attribute counts only with customFormat; otherwise new cells take the
        // column's style.
        if (a.value(QLatin1String("customFormat")) == QLatin1String("1") || a.value(QLatin1String("customFormat")) == QLatin1String("true"))
            row.style = intAttribute(a, "s", -1);
        s.rows.push_back(row);
    } else if (name == QLatin1String("c") && !s.rows.empty()) {
        auto &cells = s.rows.back().cells;
        ScannedCell c;
        const auto place = ParseCellName(a.value(QLatin1String("r")).toString());
        // A cell without a readable r attribute follows the column of the cell before it, or is
        // column 1.
        c.column = place ? place->column : (cells.empty() ? 1 : cells.back().column + 1);
        c.begin = begin;
        c.style = intAttribute(a, "s", -1);
        cells.push_back(c);
    } else if (name == QLatin1String("f") && !s.rows.empty() && !s.rows.back().cells.empty()) {
        // The f belongs to the last cell opened, so that cell is marked as holding a formula.
        s.rows.back().cells.back().formula = true;
    }
}

void scanEnd(QXmlStreamReader &r, ScannedSheet &s, qsizetype begin, qsizetype after)
{
    // A self-closing element ends where its start tag did.
    const auto name = r.name();
    if (name == QLatin1String("sheetData")) {
        // The reader reports a self-closing element's end at the same offset as its start, which
        // is how it is recognised here.
        s.dataSelfClosing = after == s.dataStartEnd;
        s.dataEndBegin = s.dataSelfClosing ? after : begin;
        s.dataEnd = after;
    } else if (name == QLatin1String("row") && !s.rows.empty()) {
        ScannedRow &row = s.rows.back();
        row.selfClosing = after == row.startTagEnd;
        row.endTagBegin = row.selfClosing ? after : begin;
        row.end = after;
    } else if (name == QLatin1String("c") && !s.rows.empty() && !s.rows.back().cells.empty()) {
        s.rows.back().cells.back().end = after;
    }
}

// The text is read as a QString, so the reader's character offsets are the same indexes later used
// to cut the QString.
ScannedSheet scan(const QString &text)
{
    ScannedSheet s;
    QXmlStreamReader r(text);
    // atEnd also turns true once the reader meets an error, which is checked after the loop.
    while (!r.atEnd()) {
        const auto token = r.readNext();
        const qsizetype after = r.characterOffset();
        if (token == QXmlStreamReader::StartElement) scanStart(r, s, TagBegin(text, after), after);
        else if (token == QXmlStreamReader::EndElement) scanEnd(r, s, TagBegin(text, after), after);
    }
    if (r.hasError()) badSheet(r.errorString());
    if (s.dataBegin < 0) badSheet(QStringLiteral("no sheetData"));
    // The places found are where the text will be cut: make sure each is an element's edge.
    for (const ScannedRow &row : s.rows) {
        // Each row's begin must read "<" + prefix + "row", and each cell must begin with '<' and
        // end with '>', or the sheet is refused rather than cut in the wrong place.
        if (text.mid(row.begin, s.prefix.size() + 4) != QStringLiteral("<") + s.prefix + QStringLiteral("row"))
            badSheet(QStringLiteral("row offset"));
        for (const ScannedCell &c : row.cells)
            if (text.at(c.begin) != QLatin1Char('<') || text.at(c.end - 1) != QLatin1Char('>')) badSheet(QStringLiteral("cell offset"));
    }
    return s;
}

int styleForNewCell(const ScannedSheet &s, const ScannedRow *row, int column)
{
    // The row's own style comes first, then the first col range that covers the column with a
    // style above 0, else -1 for no s attribute: with a col of min 2, max 4 and style 7, column 3
    // gets 7.
    if (row && row->style >= 0) return row->style;
    for (const ColumnStyle &c : s.columns)
        if (column >= c.min && column <= c.max && c.style > 0) return c.style;
    return -1;
}

QString cellXml(const QString &p, CellPlace at, int style, const FormValue &value, const std::vector<bool> &dateStyles)
{
    QString head = QStringLiteral("<%1c r=\"%2\"").arg(p, CellName(at.row, at.column));
    if (style >= 0) head += QStringLiteral(" s=\"%1\"").arg(style);
    // A date is written as a day number only when the cell's style is known to show dates;
    // otherwise as text.
    const bool dateCell = style >= 0 && size_t(style) < dateStyles.size() && dateStyles[size_t(style)];
    QString number, text;
    switch (value.kind) {
    // An empty value leaves a cell with only its place and style.
    case FormValue::Kind::Empty: return head + QStringLiteral("/>");
    case FormValue::Kind::Number: number = value.text; break;
    case FormValue::Kind::Text: text = value.text; break;
    case FormValue::Kind::Date:
        if (dateCell) number = QString::number(SpreadsheetDayNumber(value.date));
        else text = value.date.toString(QStringLiteral("yyyy年M月d日"));
        break;
    }
    if (value.kind == FormValue::Kind::Number || (value.kind == FormValue::Kind::Date && dateCell))
        return head + QStringLiteral("><%1v>%2</%1v></%1c>").arg(p, number);
    // Other values go in as inline strings, escaped; xml:space keeps leading and trailing spaces.
    return head + QStringLiteral(" t=\"inlineStr\"><%1is><%1t xml:space=\"preserve\">%2</%1t></%1is></%1c>").arg(p, XmlText(text));
}

// Replaces the text from begin up to end; when begin equals end it is an insertion.
struct Edit {
    qsizetype begin, end;
    QString text;
};

// The spans attribute states the range of columns a row holds; it is optional and is dropped from
// rows that gain cells, since those can lie outside it.
QString withoutSpans(QString startTag)
{
    static const QRegularExpression spans(QStringLiteral("\\s+spans=\"[^\"]*\""));
    return startTag.remove(spans);
}

// The edits of one row that exists in the sheet.
void editRow(const ScannedSheet &s, const QString &text, const ScannedRow &row, const std::vector<SheetCellWrite> &writes,
             const std::vector<bool> &dateStyles, std::vector<Edit> &edits, bool &formula)
{
    // Keyed by offset, so new cells that go before the same existing cell are joined in column
    // order; the caller sorts the writes by column.
    std::map<qsizetype, QString> inserts;
    for (const SheetCellWrite &w : writes) {
        auto hit = std::find_if(row.cells.begin(), row.cells.end(), [&](const ScannedCell &c) { return c.column == w.at.column; });
        if (hit != row.cells.end()) {
            // Records that a formula cell is being overwritten, for the caller to know.
            formula = formula || hit->formula;
            // A replaced cell keeps its own style.
            edits.push_back({hit->begin, hit->end, cellXml(s.prefix, w.at, hit->style, w.value, dateStyles)});
            continue;
        }
        auto next = std::find_if(row.cells.begin(), row.cells.end(), [&](const ScannedCell &c) { return c.column > w.at.column; });
        // A new cell goes before the first cell with a larger column, or before the row's end tag.
        const qsizetype at = next != row.cells.end() ? next->begin : row.endTagBegin;
        inserts[at] += cellXml(s.prefix, w.at, styleForNewCell(s, &row, w.at.column), w.value, dateStyles);
    }
    if (inserts.empty()) return;
    QString startTag = withoutSpans(text.mid(row.begin, row.startTagEnd - row.begin));
    // A self-closing row has no cells, so every insertion lands at its one offset and there is a
    // single key; "/>" is cut, trailing space trimmed, and the row is rebuilt with an end tag.
    if (row.selfClosing) {
        startTag.chop(2);
        edits.push_back({row.begin, row.end, startTag.trimmed() + QStringLiteral(">") + inserts.begin()->second +
                                                 QStringLiteral("</%1row>").arg(s.prefix)});
        return;
    }
    // The start tag is rewritten without spans; later insertions begin at or after its end, so the
    // edits do not overlap.
    edits.push_back({row.begin, row.startTagEnd, startTag});
    for (const auto &[at, cells] : inserts) edits.push_back({at, at, cells});
}
}

SheetWriteResult WriteSheetCells(const QByteArray &xml, const std::vector<SheetCellWrite> &writes, const std::vector<bool> &dateStyles)
{
    const QString text = QString::fromUtf8(xml);
    // Offsets are taken on the decoded text, so bytes that do not come back unchanged from
    // decoding and encoding are refused rather than altered.
    if (text.toUtf8() != xml) badSheet(QStringLiteral("not UTF-8"));
    const ScannedSheet s = scan(text);
    // A std::map, so rows are handled in ascending order and new rows that share a place are
    // joined in that order.
    std::map<int, std::vector<SheetCellWrite>> byRow;
    for (const SheetCellWrite &w : writes) byRow[w.at.row].push_back(w);
    SheetWriteResult result;
    std::vector<Edit> edits;
    std::map<qsizetype, QString> newRows;
    for (auto &[number, rowWrites] : byRow) {
        std::sort(rowWrites.begin(), rowWrites.end(), [](const auto &a, const auto &b) { return a.at.column < b.at.column; });
        auto row = std::find_if(s.rows.begin(), s.rows.end(), [&](const ScannedRow &r) { return r.number == number; });
        if (row != s.rows.end()) {
            editRow(s, text, *row, rowWrites, dateStyles, edits, result.replacedFormula);
            continue;
        }
        QString cells;
        // A new row has no style of its own, so its cells take only column styles.
        for (const SheetCellWrite &w : rowWrites) cells += cellXml(s.prefix, w.at, styleForNewCell(s, nullptr, w.at.column), w.value, dateStyles);
        auto next = std::find_if(s.rows.begin(), s.rows.end(), [&](const ScannedRow &r) { return r.number > number; });
        // A new row goes before the first existing row with a larger number, or before the end of
        // sheetData.
        const qsizetype at = next != s.rows.end() ? next->begin : s.dataEndBegin;
        newRows[at] += QStringLiteral("<%1row r=\"%2\">%3</%1row>").arg(s.prefix).arg(number).arg(cells);
    }
    for (const auto &[at, rows] : newRows) {
        // A self-closing sheetData holds no rows, so all new rows share one place, and the whole
        // element is replaced by one that contains them.
        if (s.dataSelfClosing)
            edits.push_back({s.dataBegin, s.dataEnd, QStringLiteral("<%1sheetData>%2</%1sheetData>").arg(s.prefix, rows)});
        else edits.push_back({at, at, rows});
    }
    // From the end backwards, so that each edit's places still hold; an insertion before a
    // replacement at the same place.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin != b.begin ? a.begin > b.begin : a.end > b.end; });
    QString out = text;
    // Applied after sorting, so edits further on in the text are made first and the offsets of the
    // ones before them still hold.
    for (const Edit &e : edits) out.replace(e.begin, e.end - e.begin, e.text);
    result.xml = out.toUtf8();
    return result;
}

QByteArray SheetCopyXml(const QByteArray &xml, const QSet<QString> &droppedRelationships)
{
    QString text = QString::fromUtf8(xml);
    QXmlStreamReader r(text);
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    qsizetype cutBegin = -1;
    // cutDepth records the depth of the element being cut, so elements nested inside it are
    // removed with it and not cut twice.
    int depth = 0, cutDepth = -1;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        const qsizetype after = r.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView id = r.attributes().value(RelationshipsNamespace, QLatin1String("id"));
            if (cutDepth < 0 && !id.isEmpty() && droppedRelationships.contains(id.toString())) {
                cutDepth = depth;
                cutBegin = TagBegin(text, after);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == cutDepth) {
                cuts.push_back({cutBegin, after});
                cutDepth = -1;
            }
            --depth;
        }
    }
    if (r.hasError()) badSheet(r.errorString());
    // Cuts are in text order and do not overlap; removing from the last one keeps the earlier
    // offsets valid.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) text.remove(it->first, it->second - it->first);
    // The copied sheet is no longer marked as a selected tab.
    static const QRegularExpression selected(QStringLiteral("\\s+tabSelected=\"(1|true)\""));
    text.remove(selected);
    return text.toUtf8();
}

std::optional<CellPlace> ParseCellName(const QString &name)
{
    // An optional $ before the letters and before the row, one to three letters, and a row without
    // leading zeros: "$B$12" gives row 12, column 2, while "XFE1" is column 16385, above
    // MaxColumns, and gives nothing.
    static const QRegularExpression form(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([1-9][0-9]{0,6})$"));
    const auto m = form.match(name.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int column = ColumnNumber(m.captured(1));
    const int row = m.captured(2).toInt();
    if (column < 1 || column > MaxColumns || row > MaxRows) return std::nullopt;
    return CellPlace{row, column};
}

QString ColumnName(int column)
{
    QString out;
    // Bijective base 26: 28 gives 'B' from 27 % 26 = 1, then column 27 / 26 = 1 gives 'A', so
    // "AB"; 0 or less gives an empty name.
    for (; column > 0; column = (column - 1) / 26) out.prepend(QChar(u'A' + (column - 1) % 26));
    return out;
}

QString CellName(int row, int column) { return ColumnName(column) + QString::number(row); }

int ColumnNumber(const QString &letters)
{
    // The inverse of ColumnName, ignoring case; empty text, more than three letters or any other
    // character give 0, and "ab" gives 28.
    if (letters.isEmpty() || letters.size() > 3) return 0;
    int n = 0;
    for (const QChar c : letters) {
        const QChar u = c.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z')) return 0;
        n = n * 26 + (u.unicode() - u'A' + 1);
    }
    return n;
}

double SpreadsheetDayNumber(const QDate &date)
{
    // Day 60 is the 29th of February 1900 the spreadsheet counts; from March 1900 on, days are
    // counted from 1899-12-30.
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Escapes &, <, > and the double quote, so the text fits both element content and attribute
// values.
QString XmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&') out += QStringLiteral("&amp;");
        else if (u == u'<') out += QStringLiteral("&lt;");
        else if (u == u'>') out += QStringLiteral("&gt;");
        else if (u == u'"') out += QStringLiteral("&quot;");
        else if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') out += QStringLiteral("_x%1_").arg(QString::number(u, 16).toUpper(), 4, QLatin1Char('0'));
        else out += c;
    }
    return out;
}
