// Filling a form: the cells of each sheet written, continuation sheets copied, the workbook told
// to recalculate, and the package written with only those parts replaced.

#include "form_fill.h"
#include "form_fill_package.h"
#include "form_fill_sheet.h"
#include "form_fill_workbook.h"

#include <QSet>
#include <algorithm>

namespace {
// The relationship type and the content type given to every sheet part a fill adds.
const QString WorksheetType = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet");
const QString WorksheetContent = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");

// Stops the fill with a message for the user; nothing is written once this is thrown.
[[noreturn]] void refuse(const QString &detail) { throw FormFillError(FillingFormOperation, detail); }

CellPlace placeOf(const FormCell &cell)
{
    // A cell name that does not parse stops the fill, naming the cell and its sheet.
    const auto place = ParseCellName(cell.cell);
    if (!place) refuse(QStringLiteral("「%1」はセルの番地ではありません（シート「%2」）。").arg(cell.cell, cell.sheet));
    return *place;
}

// The mapping checked against the workbook before anything is written.
void checkMapping(const FormTemplate &form, const FormWorkbookParts &parts)
{
    // The named sheet must exist and be marked as a worksheet.
    auto requireSheet = [&](const QString &name) {
        const FormSheetPart *sheet = parts.sheet(name);
        if (!sheet || !sheet->worksheet) refuse(QStringLiteral("様式のブックにシート「%1」がありません。").arg(name));
    };
    for (const auto &[field, cell] : form.header) {
        requireSheet(cell.sheet);
        // Called only so that a bad cell name is refused here, before any sheet is written.
        placeOf(cell);
    }
    if (!form.rows) return;
    const FormRowRange &range = *form.rows;
    requireSheet(range.sheet);
    // The first row is at least 1, the last no earlier than the first and no later than the last
    // row a worksheet can have.
    if (range.firstRow < 1 || range.lastRow < range.firstRow || range.lastRow > 1048576)
        refuse(QStringLiteral("明細の行の範囲（%1 行目から %2 行目）が正しくありません。").arg(range.firstRow).arg(range.lastRow));
    for (const auto &[column, letters] : range.columns)
        if (ColumnNumber(letters) < 1) refuse(QStringLiteral("「%1」は列の名前ではありません（%2）。").arg(letters, FormColumnCaption(column)));
}

std::vector<bool> dateStylesOf(const FormPackage &package, const FormWorkbookParts &parts)
{
    std::vector<bool> out;
    // With no styles part the list is empty.
    if (parts.stylesPath.isEmpty() || !package.has(parts.stylesPath)) return out;
    // Position s in the list answers for style s, one entry per format code ReadStyleFormats
    // returns.
    for (const QString &code : ReadStyleFormats(package.entry(parts.stylesPath))) out.push_back(IsDateFormat(code));
    return out;
}

std::vector<SheetCellWrite> headerWrites(const FormTemplate &form, const FormValues &values, const QString &sheet)
{
    std::vector<SheetCellWrite> out;
    for (const auto &[field, cell] : form.header) {
        if (cell.sheet != sheet) continue;
        const auto v = values.header.find(field);
        // A field with no value still has its cell written, with a default FormValue.
        out.push_back({placeOf(cell), v != values.header.end() ? v->second : FormValue{}});
    }
    return out;
}

// The rows of one page of the range: our rows from `first`, as many as the range holds.
void rowWrites(const FormRowRange &range, const std::vector<FormRowValues> &rows, size_t first, std::vector<SheetCellWrite> &out)
{
    // Stops after range.size() rows or at the end of the data: with a range of rows 10 to 19 (size
    // 10) and 25 rows, the page starting at 20 fills sheet rows 10 to 14.
    for (int n = 0; n < range.size() && first + size_t(n) < rows.size(); ++n) {
        const FormRowValues &row = rows[first + size_t(n)];
        for (const auto &[column, letters] : range.columns) {
            const auto v = row.find(column);
            // Row n of the page goes to sheet row firstRow + n, in each mapped column.
            out.push_back({{range.firstRow + n, ColumnNumber(letters)}, v != row.end() ? v->second : FormValue{}});
        }
    }
}

// Two mappings naming one cell would let the later silently win.
void refuseTwice(const std::vector<SheetCellWrite> &writes, const QString &sheet)
{
    QSet<QString> seen;
    for (const SheetCellWrite &w : writes) {
        // Cells are compared by their names, so two mappings to one place are found whichever way
        // they were written.
        const QString name = CellName(w.at.row, w.at.column);
        if (seen.contains(name)) refuse(QStringLiteral("シート「%1」のセル %2 に二つの項目が割り当てられています。").arg(sheet, name));
        seen.insert(name);
    }
}

// What a fill changes in the package, gathered before it is written.
struct PackageChanges {
    // `put` maps each part path to its new bytes; `remove` lists the parts to delete.
    std::map<QString, QByteArray> put;
    QStringList remove;
    bool formulaReplaced = false;
};

QString unusedPart(const FormPackage &package, const PackageChanges &changes, int &n)
{
    for (;; ++n) {
        const QString path = QStringLiteral("xl/worksheets/sheet%1.xml").arg(n);
        // Skips parts in the package and parts already planned; `n` is left at the returned
        // number, so the caller must put that path before asking again.
        if (!package.has(path) && !changes.put.count(path)) return path;
    }
}

// Continuation sheets, each a copy of the range's sheet as the form was handed out, with its
// header cells and its share of the rows. Relationships a copy cannot share (drawings, comments,
// tables) are left out of it; printer settings and links are kept.
void addContinuations(const FormPackage &package, const FormWorkbookParts &parts, const FormTemplate &form,
                      const FormValues &values, const std::vector<bool> &dateStyles, PackageChanges &changes,
                      QStringList &added, QByteArray &workbookXml, QByteArray &workbookRels)
{
    const FormRowRange &range = *form.rows;
    // Pages are rounded up: 25 rows at 10 a page make 3 pages; page 0 is the original sheet, so
    // pages 1 and on become copies.
    const size_t pages = (values.rows.size() + size_t(range.size()) - 1) / size_t(range.size());
    const FormSheetPart &source = *parts.sheet(range.sheet);
    const QByteArray sourceXml = package.entry(source.path);
    const QString sourceRelsPath = RelationshipsPathOf(source.path);
    std::vector<FormRelationship> kept;
    QSet<QString> dropped;
    // A source sheet without a relationships part gives no relationships, so everything is kept
    // and nothing dropped.
    for (const FormRelationship &rel : ReadRelationships(package.has(sourceRelsPath) ? package.entry(sourceRelsPath) : QByteArray())) {
        const bool keep = rel.type.endsWith(QLatin1String("/printerSettings")) || rel.type.endsWith(QLatin1String("/hyperlink"));
        // Internal targets are resolved against the source's path and made absolute, so they still
        // resolve from the copy's own path.
        if (keep) kept.push_back({rel.id, rel.type, rel.external ? rel.target : QStringLiteral("/") + ResolvePartPath(source.path, rel.target), rel.external});
        else dropped.insert(rel.id);
    }
    // One copy is made and reused for every page, taken from the unfilled sheet in the package.
    const QByteArray copyXml = SheetCopyXml(sourceXml, dropped);
    const auto workbookRelList = ReadRelationships(workbookRels);
    QStringList taken;
    int sheetId = 0, sourceIndex = 0;
    for (const FormSheetPart &s : parts.sheets) {
        taken << s.name;
        sheetId = std::max(sheetId, s.sheetId);
        // The source's index comes from its place in `parts.sheets`.
        if (s.name == source.name) sourceIndex = int(&s - parts.sheets.data());
    }
    std::vector<AddedSheet> sheets;
    std::vector<FormRelationship> newRels;
    // Relationship numbers start past the existing count; ids already used are skipped below.
    int part = 1, relNumber = int(workbookRelList.size()) + 1;
    // Content types are accumulated across pages and stored once after the loop.
    QByteArray types = package.entry(QStringLiteral("[Content_Types].xml"));
    for (size_t page = 1; page < pages; ++page) {
        std::vector<SheetCellWrite> writes = headerWrites(form, values, range.sheet);
        // Page p takes rows from p × range.size().
        rowWrites(range, values.rows, page * size_t(range.size()), writes);
        const SheetWriteResult filled = WriteSheetCells(copyXml, writes, dateStyles);
        const QString path = unusedPart(package, changes, part);
        changes.put[path] = filled.xml;
        // Each copy gets its own relationships part holding the kept relationships.
        if (!kept.empty()) changes.put[RelationshipsPathOf(path)] = RelationshipsXml(kept);
        types = AddContentOverride(types, QStringLiteral("/") + path, WorksheetContent);
        QString relId;
        do relId = QStringLiteral("rId%1").arg(relNumber++);
        while (std::any_of(workbookRelList.begin(), workbookRelList.end(), [&](const FormRelationship &r) { return r.id == relId; }));
        newRels.push_back({relId, WorksheetType, QStringLiteral("/") + path, false});
        // Page 1 is the second tab, so the first copy is named with (2), the next with (3).
        const QString name = UnusedSheetName(range.sheet, int(page) + 1, taken);
        taken << name;
        added << name;
        // Each copy gets a sheetId one past the highest so far and the tab index after every
        // existing and earlier added tab.
        sheets.push_back({name, relId, ++sheetId, sourceIndex, int(parts.sheets.size() + sheets.size()), range.sheet});
    }
    changes.put[QStringLiteral("[Content_Types].xml")] = types;
    // The workbook relationships and sheet list are returned through the parameters for FillForm
    // to store.
    workbookRels = AddRelationships(workbookRels, newRels);
    workbookXml = AddWorkbookSheets(workbookXml, sheets);
}

// The calculation chain names every formula cell; one that names a cell we overwrote, or misses
// the formulas of a sheet we added, is stale. Excel repairs a stale chain with a warning but
// rebuilds a missing one without a word, so a stale one is dropped with its relationship and
// content type; one still right is kept as it was.
void dropStaleChain(const FormPackage &package, const FormWorkbookParts &parts, PackageChanges &changes, QByteArray &workbookRels)
{
    // A package without a calculation chain has nothing to drop.
    if (parts.calcChainPath.isEmpty() || !package.has(parts.calcChainPath)) return;
    changes.remove << parts.calcChainPath;
    QSet<QString> ids;
    for (const FormRelationship &rel : ReadRelationships(workbookRels))
        if (rel.type.endsWith(QLatin1String("/calcChain"))) ids.insert(rel.id);
    workbookRels = RemoveRelationships(workbookRels, ids);
    const QString typesName = QStringLiteral("[Content_Types].xml");
    // Takes the content types already changed by addContinuations when there are any, so the added
    // sheets' overrides are not lost.
    const QByteArray types = changes.put.count(typesName) ? changes.put[typesName] : package.entry(typesName);
    changes.put[typesName] = RemoveContentOverride(types, QStringLiteral("/") + parts.calcChainPath);
}
}

FilledForm FillForm(const FormTemplate &form, const FormValues &values, FormOverflow overflow)
{
    // The package is read from the form's own bytes, which are never changed; every edit goes to
    // `changes`.
    const FormPackage package(form.workbook);
    const FormWorkbookParts parts = ReadWorkbookParts(package);
    // Every mapping problem is refused before any part is written.
    checkMapping(form, parts);
    const size_t capacity = form.rows ? size_t(form.rows->size()) : 0;
    // With 25 rows and room for 10, Refuse stops the fill, saying 15 rows do not fit.
    if (form.rows && values.rows.size() > capacity && overflow == FormOverflow::Refuse)
        refuse(QStringLiteral("明細が %1 行あり、様式の %2 行に入りきりません。入らない行は %3 行です。")
                   .arg(values.rows.size()).arg(capacity).arg(values.rows.size() - capacity));
    const std::vector<bool> dateStyles = dateStylesOf(package, parts);
    PackageChanges changes;
    for (const FormSheetPart &sheet : parts.sheets) {
        std::vector<SheetCellWrite> writes = headerWrites(form, values, sheet.name);
        // The first page of rows goes on the range's own sheet; the rest go to copies.
        if (form.rows && form.rows->sheet == sheet.name) rowWrites(*form.rows, values.rows, 0, writes);
        // A sheet with nothing to write is left out of the changes.
        if (writes.empty()) continue;
        refuseTwice(writes, sheet.name);
        const SheetWriteResult result = WriteSheetCells(package.entry(sheet.path), writes, dateStyles);
        changes.put[sheet.path] = result.xml;
        // Any sheet that lost a formula marks the whole fill.
        changes.formulaReplaced = changes.formulaReplaced || result.replacedFormula;
    }
    FilledForm filled;
    // The workbook is always rewritten to recompute on opening, so formulas reading the written
    // cells are up to date.
    QByteArray workbookXml = RecalculateOnLoad(package.entry(parts.workbookPath));
    const QString relsPath = RelationshipsPathOf(parts.workbookPath);
    QByteArray workbookRels = package.entry(relsPath);
    // Kept to compare, so the relationships part is rewritten only when something changed it.
    const QByteArray originalRels = workbookRels;
    if (form.rows && values.rows.size() > capacity)
        addContinuations(package, parts, form, values, dateStyles, changes, filled.addedSheets, workbookXml, workbookRels);
    // The chain is dropped only when a formula was overwritten or sheets were added; otherwise it
    // is kept as it was.
    if (changes.formulaReplaced || !filled.addedSheets.isEmpty()) {
        dropStaleChain(package, parts, changes, workbookRels);
        // True only when a chain existed and was removed.
        filled.calcChainDropped = changes.remove.contains(parts.calcChainPath);
    }
    changes.put[parts.workbookPath] = workbookXml;
    if (workbookRels != originalRels) changes.put[relsPath] = workbookRels;
    filled.bytes = RewritePackage(form.workbook, changes.put, changes.remove);
    // The changed entries list every part replaced or added, then every part removed.
    for (const auto &[name, bytes] : changes.put) filled.changedEntries << name;
    filled.changedEntries << changes.remove;
    return filled;
}
