/*
 * Reads a published table of design labour rates from a CSV, .xls or .xlsx file and turns it into
 * one list of rates, each keyed by prefecture and trade. Every source is first reduced to a
 * CellGrid of plain cell texts, one grid per sheet. The Reader then looks at each grid, decides
 * its layout, and collects rates into one map shared by all sheets. The first date found in any
 * sheet becomes the date of every rate. Reader::result turns the map into a DesignRateTable, and
 * MergeDesignRates puts such a table into an existing list at a given date.
 */
#include "design_rate_table.h"

#include "master/prefectures.h"
#include "master/price_list_csv.h"
#include "import/xls_workbook.h"
#include "shell/text_rules.h"
#include "store/archive_file.h"
#include "store/backup.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// Beyond these a file is no table of rates: the ministry's is 48 rows by 52 columns.
constexpr int MaxRows = 2000, MaxColumns = 200;
// Caps the bytes kept from one archive entry and the size of a CSV or TXT file, so that a huge or
// inflating file is refused before it is parsed.
constexpr qint64 MaxEntryBytes = 32 * 1024 * 1024;

// The text of a cell with the blanks a printed table puts inside names taken out, widths unified.
QString plain(const QString &text)
{
    // NFKC turns full-width digits, letters and the ideographic space into their plain forms, so
    // "１２，３００" becomes "12,300" before the blanks are dropped.
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace()) out += c;
    return out;
}

// A rate: whole yen above zero, with or without separators and a 円.
bool rateOf(const QString &text, qint64 &yen)
{
    // For example, "１２，３００円" becomes "12,300円", then "12300円", then "12300", which gives 12300. A
    // "－" or an empty cell fails to parse and gives false, so it is left out.
    QString t = plain(text);
    t.remove(u',');
    if (t.endsWith(u'円')) t.chop(1);
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Only whole amounts from 1 to 10,000,000 pass. Fractions, zero, negatives, NaN and infinity
    // are refused.
    if (!ok || !std::isfinite(v) || v < 1 || v > 10000000 || v != std::floor(v)) return false;
    yen = qint64(v);
    return true;
}

bool isNumber(const QString &text)
{
    QString t = plain(text);
    t.remove(u',');
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// "令和８年３月から適用", "令和8年3月", "2026年3月から": the first of that month.
QString dateIn(const QString &text)
{
    // Era years may be written as 元 (year 1) or as one or two digits. The text is matched only
    // after plain(), so full-width digits match as well.
    static const QRegularExpression era(QStringLiteral("(令和|平成)(元|\\d{1,2})年(\\d{1,2})月"));
    static const QRegularExpression western(QStringLiteral("(20\\d\\d)年(\\d{1,2})月"));
    const QString t = plain(text);
    if (const auto m = era.match(t); m.hasMatch()) {
        // For example, 令和8年3月 gives 2018 + 8 = 2026 and month 3, so the first of March 2026.
        // 令和元年5月 gives 2019-05-01.
        const int year = m.captured(2) == QStringLiteral("元") ? 1 : m.captured(2).toInt();
        const int base = m.captured(1) == QStringLiteral("令和") ? 2018 : 1988;
        const QDate d(base + year, m.captured(3).toInt(), 1);
        // An impossible month, such as 13, makes the QDate invalid, and the western pattern is
        // tried next.
        if (d.isValid()) return TableDateText(d);
    }
    if (const auto m = western.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), 1);
        if (d.isValid()) return TableDateText(d);
    }
    return {};
}

// A trade's name as the company writes it when it is the same but for widths and blanks.
QString tradeName(const QString &text, const QHash<QString, QString> &company)
{
    // Only when the plained text is a key of `company` is the company's own spelling returned.
    // Otherwise the plained text itself becomes the trade name.
    const QString p = plain(text);
    return company.value(p, p);
}

bool isTradeHeading(const QString &text)
{
    // A trade heading is a short text of at most 20 characters that is not a number, not a
    // prefecture, not one of the column titles 職種 and 都道府県, and not a unit note starting with 単位.
    const QString p = plain(text);
    return !p.isEmpty() && !isNumber(p) && PrefectureCode(p) == 0 && p != QStringLiteral("職種") && p != QStringLiteral("都道府県")
           && !p.startsWith(QStringLiteral("単位")) && p.size() <= 20;
}

// Gathers rates from every sheet passed to sheet(). Only `company` must be set before the first
// call.
struct Reader {
    QHash<QString, QString> company;
    // A std::map, so result() lists the rates ordered by prefecture code and then by trade text.
    std::map<std::pair<int, QString>, qint64> rates;  // (prefecture, trade) → yen
    QStringList trades;
    QString date;

    // If the same prefecture and trade are met again, the later rate replaces the earlier one. The
    // trade list keeps the order in which each trade was first seen.
    void put(int prefecture, const QString &trade, qint64 yen)
    {
        rates[{prefecture, trade}] = yen;
        if (!trades.contains(trade)) trades << trade;
    }

    // The prefectures down the side: a heading row of trades above the rows that name a
    // prefecture in one column; a table split into blocks has a heading row over each.
    bool down(const CellGrid &g)
    {
        // `heading` outlives the row that set it: every row below uses it until the next row with
        // two or more trade names replaces it. This is how each block of a split table uses its
        // own heading.
        bool any = false;
        QHash<int, QString> heading;  // column → trade
        for (const QStringList &row : g) {
            int prefecture = 0, at = -1;
            for (int c = 0; c < row.size() && !prefecture; ++c)
                if ((prefecture = PrefectureCode(row[c]))) at = c;
            if (!prefecture) {
                QHash<int, QString> names;
                for (int c = 0; c < row.size(); ++c)
                    if (isTradeHeading(row[c])) names.insert(c, tradeName(row[c], company));
                if (names.size() >= 2) heading = names;
                continue;
            }
            for (int c = at + 1; c < row.size(); ++c) {
                qint64 yen = 0;
                // A column with no trade above it, or a cell that is not a rate, is skipped.
                if (heading.contains(c) && rateOf(row[c], yen)) {
                    put(prefecture, heading.value(c), yen);
                    any = true;
                }
            }
        }
        return any;
    }

    // The prefectures across: a heading row of prefectures over rows that name a trade first.
    bool across(const CellGrid &g)
    {
        bool any = false;
        QHash<int, int> heading;  // column → prefecture
        for (const QStringList &row : g) {
            QHash<int, int> names;
            for (int c = 0; c < row.size(); ++c)
                if (const int p = PrefectureCode(row[c])) names.insert(c, p);
            // Three or more prefecture cells make a heading row. This threshold matches the one
            // sheet() uses to choose this layout.
            if (names.size() >= 3) {
                heading = names;
                continue;
            }
            // Rows above the first prefecture heading, such as titles, are ignored.
            if (heading.isEmpty()) continue;
            int first = -1;
            for (int c = 0; c < row.size() && first < 0; ++c)
                if (isTradeHeading(row[c])) first = c;
            if (first < 0) continue;
            const QString trade = tradeName(row[first], company);
            for (auto it = heading.cbegin(); it != heading.cend(); ++it) {
                qint64 yen = 0;
                // A rate is taken only from a heading column to the right of the trade cell and
                // within the row's length.
                if (it.key() > first && it.key() < row.size() && rateOf(row[it.key()], yen)) {
                    put(it.value(), trade, yen);
                    any = true;
                }
            }
        }
        return any;
    }

    // One prefecture's table: the prefecture named once (in the title), then pairs of a trade
    // and its rate side by side.
    bool single(const CellGrid &g)
    {
        int prefecture = 0;
        for (const QStringList &row : g)
            for (const QString &cell : row) {
                // Also finds a prefecture written in parentheses inside a title, with full- or
                // half-width brackets, for example "（東京都）".
                static const QRegularExpression named(QStringLiteral("[（(]([^）)]+)[）)]"));
                const QString p = plain(cell);
                int code = PrefectureCode(p);
                if (!code)
                    if (const auto m = named.match(p); m.hasMatch()) code = PrefectureCode(m.captured(1));
                // The first prefecture found anywhere in the sheet, in reading order, is the one
                // used for the whole sheet.
                if (code && !prefecture) prefecture = code;
            }
        if (!prefecture) return false;
        bool any = false;
        for (const QStringList &row : g)
            for (int c = 0; c + 1 < row.size(); ++c) {
                qint64 yen = 0;
                if (isTradeHeading(row[c]) && rateOf(row[c + 1], yen)) {
                    put(prefecture, tradeName(row[c], company), yen);
                    any = true;
                }
            }
        return any;
    }

    void sheet(const CellGrid &g)
    {
        // Only the first sheet that yields a date sets it. Inside that sheet, a cell containing 月
        // that gives no date does not stop the search.
        if (date.isEmpty())
            for (const QStringList &row : g)
                for (const QString &cell : row)
                    if (date.isEmpty() && cell.contains(u'月')) date = dateIn(cell);
        // A heading row of prefectures says the table lies across.
        bool acrossLayout = false;
        // Any single row with three or more prefecture cells decides the layout for the whole
        // sheet.
        for (const QStringList &row : g) {
            int n = 0;
            for (const QString &cell : row) n += PrefectureCode(cell) ? 1 : 0;
            acrossLayout = acrossLayout || n >= 3;
        }
        // A sheet that gives nothing in the down layout is read once more as one prefecture's
        // table.
        if (acrossLayout) across(g);
        else if (!down(g)) single(g);
    }

    // Every rate gets the one table date, which may be empty. The failure text is set only when no
    // rate at all was read.
    DesignRateTable result() const
    {
        DesignRateTable t;
        t.適用日 = date;
        t.trades = trades;
        QSet<int> prefectures;
        for (const auto &[key, yen] : rates) {
            t.rates.push_back({date, qint16(key.first), key.second, Currency::fromYen(yen)});
            prefectures.insert(key.first);
        }
        t.prefectures = int(prefectures.size());
        if (t.rates.empty())
            t.failure = QStringLiteral("設計労務単価の表が見つかりませんでした（都道府県と職種の見出し、単価の並んだ表を読みます）。");
        return t;
    }
};

// Keys are the plained spellings. When two company trades plain to the same key, the later one
// wins.
QHash<QString, QString> companyNames(const QStringList &trades)
{
    QHash<QString, QString> names;
    for (const QString &t : trades) names.insert(plain(t), t);
    return names;
}

// Whole and fractional numbers go through Currency, using their text to four decimals, so they are
// written the way the rest of the program writes amounts. Values that Currency refuses fall back
// to QString::number.
QString cellText(const CellValue &v)
{
    switch (v.kind) {
    case CellValue::Kind::Number: {
        Currency c;
        if (Currency::tryParse(QString::number(v.number, 'f', 4), c)) return CurrencyText(c);
        return QString::number(v.number);
    }
    case CellValue::Kind::Text: return v.text;
    default: return {};
    }
}

// Reads at most MaxRows rows and MaxColumns columns of every sheet, and stops a sheet after 60
// empty rows in a row. Empty rows are still stored so that row positions stay the same.
std::vector<CellGrid> xlsSheets(const QString &path, QString &failure)
{
    XlsWorkbook book;
    if (!book.open(path)) {
        failure = QStringLiteral("Excel のブック（.xls）として読めませんでした。");
        return {};
    }
    std::vector<CellGrid> sheets;
    for (const QString &name : book.book().sheetNames()) {
        if (!book.selectSheet(name)) continue;
        CellGrid g;
        int empty = 0;
        for (int r = 1; r <= MaxRows && empty < 60; ++r) {
            QStringList row;
            int last = 0;
            for (int c = 1; c <= MaxColumns; ++c) {
                const QString t = cellText(book.cell(r, c));
                row << t;
                if (!t.isEmpty()) last = c;
            }
            // Trailing empty cells are cut, so a row holding nothing becomes an empty list.
            row = row.mid(0, last);
            empty = row.isEmpty() ? empty + 1 : 0;
            g.push_back(row);
        }
        sheets.push_back(std::move(g));
    }
    book.close();
    return sheets;
}

// ---- .xlsx: the parts of the package that hold the cells ----

bool readEntry(const ArchiveReader &zip, const QString &name, QByteArray &out)
{
    // Gives false when the entry is missing, when the read fails, or when its size would pass
    // MaxEntryBytes. In that last case, chunks beyond the limit are not appended.
    const zip_int64_t index = zip.find(name);
    if (index < 0) return false;
    out.clear();
    bool tooLarge = false;
    const bool read = zip.read(index, [&](const char *data, qint64 size) {
        if (out.size() + size > MaxEntryBytes) tooLarge = true;
        else out.append(data, size);
    });
    return read && !tooLarge;
}

// "BC12" → column 55 (1-based), 0 when it is no reference.
int columnOf(const QString &reference)
{
    // For example, "BC12": B gives 2, then 2 × 26 + 3 = 55 for C. The loop stops at the first
    // non-letter. Lower-case letters, or a value above MaxColumns, give 0.
    int column = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z') break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (column > MaxColumns) return 0;
    }
    return column;
}

int rowOf(const QString &reference)
{
    // Skips the column letters and reads the digits that follow. "BC12" gives 12, and a reference
    // with no digits gives 0.
    qsizetype i = 0;
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z') ++i;
    return reference.mid(i).toInt();
}

QStringList sharedStrings(const QByteArray &xml)
{
    // Each <si> becomes one entry, so positions match the shared-string indices in the sheets.
    // Rich text held in several <t> runs is joined. Broken XML ends the loop with the strings read
    // so far.
    QStringList strings;
    QXmlStreamReader r(xml);
    QString current;
    bool inString = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            inString = true;
            current.clear();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            inString = false;
            strings << current;
            // Stops after a million strings. Cells with a higher index then read as empty.
            if (strings.size() > 1000000) break;
        } else if (inString && r.isStartElement() && r.name() == QLatin1String("t")) {
            current += r.readElementText();
        } else if (inString && r.isStartElement() && (r.name() == QLatin1String("rPh"))) {
            r.skipCurrentElement();  // the reading in kana printed above a name is not the name
        }
    }
    return strings;
}

CellGrid sheetCells(const QByteArray &xml, const QStringList &strings)
{
    // Cells are placed by their r reference, not by the order they appear in. Rows and cells that
    // were skipped stay as empty texts, so column positions match the grid that xlsSheets builds.
    CellGrid g;
    QXmlStreamReader r(xml);
    QString reference, type, value;
    bool inCell = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            inCell = true;
            reference = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
            value.clear();
        } else if (inCell && r.isStartElement() && r.name() == QLatin1String("v")) {
            value = r.readElementText();
        } else if (inCell && r.isStartElement() && r.name() == QLatin1String("t")) {
            value += r.readElementText();  // an inline string
        } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
            inCell = false;
            const int row = rowOf(reference), column = columnOf(reference);
            // Cells with no usable reference, or in rows beyond MaxRows, are dropped.
            if (row < 1 || row > MaxRows || column < 1) continue;
            QString text = value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                // A shared-string index that is not a number, or that is out of range, gives an
                // empty cell.
                text = ok && i >= 0 && i < strings.size() ? strings[i] : QString();
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                Currency c;
                if (Currency::tryParse(value, c)) text = CurrencyText(c);
            }
            // Grows the grid to the cell's row, and the row to the cell's column, padding with
            // empty texts.
            if (int(g.size()) < row) g.resize(size_t(row));
            QStringList &cells = g[size_t(row - 1)];
            while (cells.size() < column) cells << QString();
            cells[column - 1] = text;
        }
    }
    return g;
}

std::vector<CellGrid> xlsxSheets(const QString &path, QString &failure)
{
    try {
        ArchiveReader zip(path);
        QByteArray workbook, relations, strings;
        // Only the workbook part and its relations are required. sharedStrings.xml is optional:
        // when it is missing, the list is empty and every shared-string cell reads as empty.
        if (!readEntry(zip, QStringLiteral("xl/workbook.xml"), workbook) || !readEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), relations)) {
            failure = QStringLiteral("Excel のブック（.xlsx）として読めませんでした。");
            return {};
        }
        readEntry(zip, QStringLiteral("xl/sharedStrings.xml"), strings);
        const QStringList shared = sharedStrings(strings);
        QHash<QString, QString> targets;
        QXmlStreamReader rel(relations);
        while (!rel.atEnd())
            if (rel.readNext() == QXmlStreamReader::StartElement && rel.name() == QLatin1String("Relationship"))
                targets.insert(rel.attributes().value(QLatin1String("Id")).toString(), rel.attributes().value(QLatin1String("Target")).toString());
        std::vector<CellGrid> sheets;
        QXmlStreamReader wb(workbook);
        while (!wb.atEnd()) {
            // Each <sheet> finds its part through its relationship id. The attribute is matched by
            // its local name, "id", whatever its namespace prefix.
            if (wb.readNext() != QXmlStreamReader::StartElement || wb.name() != QLatin1String("sheet")) continue;
            QString target;
            for (const QXmlStreamAttribute &a : wb.attributes())
                if (a.name() == QLatin1String("id")) target = targets.value(a.value().toString());
            if (target.isEmpty()) continue;
            // A target beginning with "/" is taken from the package root; any other target is
            // taken relative to xl/.
            if (target.startsWith(u'/')) target = target.mid(1);
            else target = QStringLiteral("xl/") + target;
            QByteArray xml;
            // A sheet whose part cannot be read is left out, and the other sheets are still
            // returned.
            if (readEntry(zip, target, xml)) sheets.push_back(sheetCells(xml, shared));
        }
        return sheets;
    } catch (const StoreError &) {
        failure = QStringLiteral("Excel のブック（.xlsx）として読めませんでした。");
        return {};
    }
}
}  // namespace

DesignRateTable DesignRatesFromGrids(const std::vector<CellGrid> &sheets, const QStringList &companyTrades)
{
    Reader reader;
    reader.company = companyNames(companyTrades);
    // All sheets feed one Reader, so rates from several sheets are combined and the first date
    // found applies to them all.
    for (const CellGrid &g : sheets) reader.sheet(g);
    return reader.result();
}

DesignRateTable DesignRatesFromCsv(const QByteArray &bytes, const QStringList &companyTrades)
{
    QString text;
    TextEncoding encoding;
    // Bytes that DecodeText cannot decode give a table with only the failure text set.
    if (!DecodeText(bytes, text, encoding)) {
        DesignRateTable t;
        t.failure = QStringLiteral("文字コードが Shift_JIS でも UTF-8 でもないため、読めませんでした。");
        return t;
    }
    CellGrid g;
    for (const CsvRecord &r : ParseCsv(text)) {
        // The CSV is cut to the same MaxRows and MaxColumns bounds as a workbook sheet.
        if (int(g.size()) >= MaxRows) break;
        g.push_back(r.fields.mid(0, MaxColumns));
    }
    return DesignRatesFromGrids({g}, companyTrades);
}

DesignRateTable ReadDesignRateTable(const QString &path, const QStringList &companyTrades)
{
    DesignRateTable t;
    // The suffix is compared in lower case. Any suffix other than csv, txt or xlsx, .xls included,
    // goes to the .xls reader, whose open then decides.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("txt")) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            t.failure = QStringLiteral("ファイルを開けませんでした（%1）。").arg(f.errorString());
            return t;
        }
        // The size is checked before readAll, so an oversized file is never loaded.
        if (f.size() > MaxEntryBytes) {
            t.failure = QStringLiteral("設計労務単価の表としては大きすぎるファイルです。");
            return t;
        }
        return DesignRatesFromCsv(f.readAll(), companyTrades);
    }
    QString failure;
    const std::vector<CellGrid> sheets = suffix == QStringLiteral("xlsx") ? xlsxSheets(path, failure) : xlsSheets(path, failure);
    // When a workbook yields sheets but no rate, failure stays empty here and result() supplies
    // its own failure text.
    if (!failure.isEmpty()) {
        t.failure = failure;
        return t;
    }
    return DesignRatesFromGrids(sheets, companyTrades);
}

int MergeDesignRates(std::vector<DesignRate> &design, const DesignRateTable &table, const QString &date)
{
    // Only prefectures that have at least one rate in the table are replaced. An empty table
    // removes nothing and adds nothing.
    QSet<int> replaced;
    for (const DesignRate &r : table.rates) replaced.insert(r.都道府県);
    // For example, if `design` holds rates for two prefectures at `date` and the table covers only
    // one of them, that prefecture's old rows at `date` go and the other prefecture's rows stay.
    design.erase(std::remove_if(design.begin(), design.end(),
                                [&](const DesignRate &d) { return d.適用日 == date && replaced.contains(d.都道府県); }),
                 design.end());
    // Each rate is stamped with `date`, which replaces whatever date was found in the file, even
    // an empty one.
    for (DesignRate r : table.rates) {
        r.適用日 = date;
        design.push_back(r);
    }
    // Kept sorted by date, then prefecture, then trade, so the new rows end up next to the rows
    // they replaced.
    std::sort(design.begin(), design.end(), [](const DesignRate &a, const DesignRate &b) {
        return std::tie(a.適用日, a.都道府県, a.職種) < std::tie(b.適用日, b.都道府県, b.職種);
    });
    return int(table.rates.size());
}
