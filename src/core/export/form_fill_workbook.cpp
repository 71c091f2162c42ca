/*
 * Edits the workbook-wide XML parts of a spreadsheet package as text, splicing new markup in at
 * offsets found by one streaming read, so that everything around an edit keeps its exact bytes.
 * `elements` walks a part with QXmlStreamReader and records, for each element with a wanted local
 * name, where its start tag, end tag and whole span lie, with its attributes and nesting depth.
 * The public functions pick elements from that list and insert, replace or remove text at those
 * offsets. Every part must round-trip as UTF-8, and a parse error or a missing root throws
 * FormFillError. Because a splice shifts every later offset, several edits on one list go from the
 * end backwards, or the part is read again.
 */
#include "form_fill_workbook.h"
#include "form_fill.h"
#include "form_fill_sheet.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace {
// Where one element stands in a part's text.
struct Element {
    // The qualified name as written, and its prefix with the colon ("x:"), or empty when the
    // element has none.
    QString qualifiedName, prefix;
    // Offsets into the decoded text: `begin` at the start tag's '<', `startTagEnd` just past its
    // '>', `endTagBegin` at the end tag's '<', `end` just past the element; for `<a/>` the last
    // two both equal `startTagEnd`.
    qsizetype begin = 0, startTagEnd = 0, endTagBegin = 0, end = 0;
    bool selfClosing = false;
    QXmlStreamAttributes attributes;
    // The number of elements open when this one began, wanted or not: the root is 0 and its
    // children are 1.
    int depth = 0;
};

[[noreturn]] void badPart(const QString &technical)
{
    // Every part that cannot be read gives the user the same message; the parser's words go only
    // into the technical detail.
    throw FormFillError(FillingFormOperation, QStringLiteral("様式のブックが読めません。"), technical);
}

// Every element of the part with one of these local names, in document order.
std::vector<Element> elements(const QString &text, const QStringList &names)
{
    std::vector<Element> found;
    std::vector<size_t> open;  // indices into found of the elements not yet closed; npos for others
    QXmlStreamReader r(text);
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // After a start tag the offset stands just past its '>', and after an end tag just past
        // the end tag.
        const qsizetype after = r.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            // Matched on the local name, so a part that binds its namespace to a prefix is found
            // as well.
            if (names.contains(r.name().toString())) {
                Element e;
                e.qualifiedName = r.qualifiedName().toString();
                e.prefix = r.prefix().isEmpty() ? QString() : r.prefix().toString() + QLatin1Char(':');
                e.begin = TagBegin(text, after);
                e.startTagEnd = after;
                e.attributes = r.attributes();
                // `open` holds one entry per open element, wanted or not, so this is the true
                // nesting depth.
                e.depth = int(open.size());
                found.push_back(e);
                open.push_back(found.size() - 1);
            } else {
                // A placeholder keeps `open` in step with the reader's nesting, so each end
                // element pops its own start.
                open.push_back(size_t(-1));
            }
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            if (open.back() != size_t(-1)) {
                Element &e = found[open.back()];
                // The reader reports the end of `<a/>` at the same offset as its start, which is
                // how a self-closing element is told apart.
                e.selfClosing = after == e.startTagEnd;
                e.endTagBegin = e.selfClosing ? after : TagBegin(text, after);
                e.end = after;
            }
            open.pop_back();
        }
    }
    // A malformed part throws here rather than handing back the elements read before the error.
    if (r.hasError()) badPart(r.errorString());
    return found;
}

// Matches on the qualified name, bare or with any prefix: "sheet" finds `<x:sheet>` but not
// `<x:sheets>`, since the suffix includes the colon.
const Element *first(const std::vector<Element> &list, const char *name)
{
    for (const Element &e : list)
        if (e.qualifiedName == QLatin1String(name) || e.qualifiedName.endsWith(QLatin1Char(':') + QLatin1String(name))) return &e;
    return nullptr;
}

QString localName(const Element &e) { return e.qualifiedName.mid(e.prefix.size()); }

// Puts `inner` as the last child of an element, opening a self-closing one.
QString appendChild(QString text, const Element &e, const QString &inner)
{
    // With an end tag, `inner` goes just before it.
    if (!e.selfClosing) return text.insert(e.endTagBegin, inner);
    QString tag = text.mid(e.begin, e.startTagEnd - e.begin);
    // Drops the "/>", and `trimmed` the space before it: `<sheets />` becomes `<sheets>` + inner +
    // `</sheets>`.
    tag.chop(2);
    return text.replace(e.begin, e.end - e.begin, tag.trimmed() + QStringLiteral(">") + inner + QStringLiteral("</%1>").arg(e.qualifiedName));
}

QString decoded(const QByteArray &xml)
{
    const QString text = QString::fromUtf8(xml);
    // Invalid UTF-8 would decode to replacement characters and come back as different bytes, so
    // the part is refused rather than silently altered.
    if (text.toUtf8() != xml) badPart(QStringLiteral("not UTF-8"));
    return text;
}

// The prefix the relationship namespace has on the workbook's sheet elements ("r:").
QString relationshipPrefix(const Element &sheet)
{
    // Takes the prefix of the first prefixed `id` attribute, so new sheet elements use the
    // workbook's own binding; "r:" only when no sheet has one.
    for (const QXmlStreamAttribute &a : sheet.attributes)
        if (a.name() == QLatin1String("id") && !a.prefix().isEmpty()) return a.prefix().toString() + QLatin1Char(':');
    return QStringLiteral("r:");
}
}

QByteArray RecalculateOnLoad(const QByteArray &workbookXml)
{
    QString text = decoded(workbookXml);
    // calcPr comes after these in the workbook's sequence, and before the rest.
    const QStringList after{QStringLiteral("oleSize"), QStringLiteral("customWorkbookViews"), QStringLiteral("pivotCaches"),
                            QStringLiteral("smartTagPr"), QStringLiteral("smartTagTypes"), QStringLiteral("webPublishing"),
                            QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"), QStringLiteral("extLst")};
    // Only the root, calcPr and the elements that must follow calcPr are located.
    const auto found = elements(text, QStringList{QStringLiteral("workbook"), QStringLiteral("calcPr")} + after);
    const Element *book = first(found, "workbook");
    if (!book) badPart(QStringLiteral("no workbook element"));
    if (const Element *calc = first(found, "calcPr")) {
        // Only the start tag is rewritten, so any children of calcPr stay as they were.
        QString tag = text.mid(calc->begin, calc->startTagEnd - calc->begin);
        static const QRegularExpression old(QStringLiteral("\\s+fullCalcOnLoad=\"[^\"]*\""));
        tag.remove(old);
        // The new attribute goes before "/>" or ">": `<calcPr calcId="1"/>` becomes `<calcPr
        // calcId="1" fullCalcOnLoad="1"/>`, whatever value the old attribute had.
        const qsizetype close = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
        tag.insert(close, QStringLiteral(" fullCalcOnLoad=\"1\""));
        return text.replace(calc->begin, calc->startTagEnd - calc->begin, tag).toUtf8();
    }
    const QString calc = QStringLiteral("<%1calcPr fullCalcOnLoad=\"1\"/>").arg(book->prefix);
    for (const Element &e : found)
        if (e.depth == 1 && after.contains(localName(e))) return text.insert(e.begin, calc).toUtf8();
    // With none of them, calcPr becomes the workbook's last child.
    return appendChild(text, *book, calc).toUtf8();
}

QByteArray AddWorkbookSheets(const QByteArray &workbookXml, const std::vector<AddedSheet> &sheets)
{
    QString text = decoded(workbookXml);
    const auto found = elements(text, {QStringLiteral("sheets"), QStringLiteral("sheet"), QStringLiteral("definedNames"),
                                       QStringLiteral("definedName")});
    const Element *list = first(found, "sheets");
    const Element *anySheet = first(found, "sheet");
    if (!list || !anySheet) badPart(QStringLiteral("no sheets"));
    // The print area and titles of a copied tab, for the copy; those of the other tabs are left.
    QString names;
    const Element *nameList = first(found, "definedNames");
    for (const AddedSheet &added : sheets) {
        for (const Element &e : found) {
            // A self-closing definedName holds no reference text to copy.
            if (localName(e) != QLatin1String("definedName") || e.selfClosing) continue;
            // The empty check is needed because a missing localSheetId reads as 0 and would match
            // a copy of the first tab.
            if (e.attributes.value(QLatin1String("localSheetId")).toInt() != added.copyOf ||
                e.attributes.value(QLatin1String("localSheetId")).isEmpty())
                continue;
            // The reference text as it stands in the XML, still escaped, which is why the names
            // below go through XmlText before matching.
            QString refers = text.mid(e.startTagEnd, e.endTagBegin - e.startTagEnd);
            const QString quotedOld = QLatin1Char('\'') + XmlText(added.copyOfName).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            const QString quotedNew = QLatin1Char('\'') + XmlText(added.name).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            // Quoted form first, then bare: for a copy "明細 (2)" of 明細, `'明細'!$A$1` and `明細!$A$1`
            // both become `'明細 (2)'!$A$1`; the new name is always quoted, and a quote inside it is
            // doubled.
            refers.replace(quotedOld + QLatin1Char('!'), quotedNew + QLatin1Char('!'));
            refers.replace(XmlText(added.copyOfName) + QLatin1Char('!'), quotedNew + QLatin1Char('!'));
            // The copy keeps the name and is scoped to the new tab's index.
            names += QStringLiteral("<%1definedName name=\"%2\" localSheetId=\"%3\">%4</%1definedName>")
                         .arg(e.prefix, XmlText(e.attributes.value(QLatin1String("name")).toString()))
                         .arg(added.index)
                         .arg(refers);
        }
    }
    QString tabs;
    const QString r = relationshipPrefix(*anySheet);
    for (const AddedSheet &added : sheets)
        tabs += QStringLiteral("<%1sheet name=\"%2\" sheetId=\"%3\" %4id=\"%5\"/>").arg(list->prefix, XmlText(added.name)).arg(added.sheetId).arg(r, added.relId);
    // The later place first, so that the earlier one still holds.
    if (!names.isEmpty() && nameList) text = appendChild(text, *nameList, names);
    text = appendChild(text, *list, tabs);
    if (!names.isEmpty() && !nameList) {
        // The text has changed, so sheets is found again before inserting a new definedNames right
        // after it.
        const auto again = elements(text, {QStringLiteral("sheets")});
        text.insert(again.front().end, QStringLiteral("<%1definedNames>%2</%1definedNames>").arg(list->prefix, names));
    }
    return text.toUtf8();
}

// An empty relationships part with these appended, built by the same path as additions to an
// existing part.
QByteArray RelationshipsXml(const std::vector<FormRelationship> &relationships)
{
    return AddRelationships(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"),
                            relationships);
}

QByteArray AddRelationships(const QByteArray &relsXml, const std::vector<FormRelationship> &relationships)
{
    const QString text = decoded(relsXml);
    const auto found = elements(text, {QStringLiteral("Relationships")});
    // The first element in document order is the root.
    if (found.empty()) badPart(QStringLiteral("no Relationships"));
    QString added;
    for (const FormRelationship &rel : relationships)
        added += QStringLiteral("<%1Relationship Id=\"%2\" Type=\"%3\" Target=\"%4\"%5/>")
                     .arg(found.front().prefix, XmlText(rel.id), XmlText(rel.type), XmlText(rel.target),
                          rel.external ? QStringLiteral(" TargetMode=\"External\"") : QString());
    // All relationships are appended together as the root's last children.
    return appendChild(text, found.front(), added).toUtf8();
}

QByteArray RemoveRelationships(const QByteArray &relsXml, const QSet<QString> &ids)
{
    QString text = decoded(relsXml);
    const auto found = elements(text, {QStringLiteral("Relationship")});
    // From the last match back, so each removal leaves the offsets of the earlier ones valid.
    for (auto e = found.rbegin(); e != found.rend(); ++e)
        if (ids.contains(e->attributes.value(QLatin1String("Id")).toString())) text.remove(e->begin, e->end - e->begin);
    return text.toUtf8();
}

QByteArray AddContentOverride(const QByteArray &typesXml, const QString &partName, const QString &contentType)
{
    const QString text = decoded(typesXml);
    const auto found = elements(text, {QStringLiteral("Types")});
    if (found.empty()) badPart(QStringLiteral("no Types"));
    // The override goes in as the last child of the root Types element.
    return appendChild(text, found.front(), QStringLiteral("<%1Override PartName=\"%2\" ContentType=\"%3\"/>")
                                                 .arg(found.front().prefix, XmlText(partName), XmlText(contentType)))
        .toUtf8();
}

QByteArray RemoveContentOverride(const QByteArray &typesXml, const QString &partName)
{
    QString text = decoded(typesXml);
    const auto found = elements(text, {QStringLiteral("Override")});
    for (auto e = found.rbegin(); e != found.rend(); ++e)
        if (e->attributes.value(QLatin1String("PartName")).compare(partName, Qt::CaseInsensitive) == 0)
            text.remove(e->begin, e->end - e->begin);
    return text.toUtf8();
}

QString UnusedSheetName(const QString &base, int number, const QStringList &taken)
{
    for (int n = number;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is cut so the whole stays within 31 characters: with " (2)" (4 characters) at
        // most 27 of the base are kept.
        const QString name = base.left(31 - suffix.size()) + suffix;
        // Taken names are compared ignoring case; "明細 (2)" taken means "明細 (3)" is tried next, and
        // the loop ends only at a free name.
        if (!taken.contains(name, Qt::CaseInsensitive)) return name;
    }
}
