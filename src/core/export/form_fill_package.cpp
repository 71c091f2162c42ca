/*
 * Reads an .xlsx package held in memory, and rewrites one, through the libzip functions that
 * FormFillLibraries() hands out. FormPackage opens the zip over its own copy of the bytes and
 * returns entries by name, each checked for size and read in full. ReadWorkbookParts follows the
 * package relationships to the workbook, then the workbook's relationships to its sheets, shared
 * strings, styles and calc chain. ReadStyleFormats, IsDateFormat and ReadSharedStrings turn the
 * styles and shared-string parts into format codes and texts. Each failure is thrown as
 * FormFillError naming the reading or filling operation, with libzip's or the XML reader's message
 * as the technical detail.
 */
#include "form_fill_package.h"
#include "form_fill.h"
#include "form_fill_functions.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

const QString ReadingFormOperation = QStringLiteral("様式の読込み");
const QString FillingFormOperation = QStringLiteral("様式で出力");

namespace {
// Every zip call in this file goes through this table of functions.
const FormFillFunctions &lib() { return FormFillLibraries(); }

// No part of a form comes near this; a larger one is a damaged or hostile file.
constexpr zip_uint64_t LargestPart = 256u << 20;

const QString NotWorkbook = QStringLiteral("Excel のブック（.xlsx）として読めません。");

// libzip's own message for an error, passed on as the technical detail of a FormFillError.
QString zipWords(zip_error_t *e) { return QString::fromUtf8(lib().zip_error_strerror(e)); }

// Gives back a zip source libzip did not take over.
struct SourceGuard {
    // Set to nullptr once libzip has accepted the source, so the destructor frees it only when it
    // was not taken.
    zip_source_t *source;
    ~SourceGuard()
    {
        if (source) lib().zip_source_free(source);
    }
};

// Throws only if the reader stopped on an error; `part` names the part in the user's message.
void requireXml(const QXmlStreamReader &r, const QString &part)
{
    if (r.hasError())
        throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（%1 が壊れています）").arg(part), r.errorString());
}
}

// The buffer source is made with freep 0, so libzip neither copies nor frees the bytes; mBytes
// keeps them alive as long as mZip. ZIP_CHECKCONS asks libzip to check the archive's consistency
// on opening.
FormPackage::FormPackage(const QByteArray &bytes) : mBytes(bytes)
{
    zip_error_t error;
    lib().zip_error_init(&error);
    zip_source_t *source = lib().zip_source_buffer_create(mBytes.constData(), zip_uint64_t(mBytes.size()), 0, &error);
    if (source) mZip = lib().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!mZip) {
        // A source that zip_open_from_source did not accept still belongs to us and is freed here.
        if (source) lib().zip_source_free(source);
        // The message is taken before zip_error_fini releases the error.
        const QString words = zipWords(&error);
        lib().zip_error_fini(&error);
        throw FormFillError(ReadingFormOperation, NotWorkbook, words);
    }
    lib().zip_error_fini(&error);
}

// zip_discard closes without writing anything back; this package is only read.
FormPackage::~FormPackage() { lib().zip_discard(mZip); }

QStringList FormPackage::names() const
{
    QStringList out;
    const zip_int64_t n = lib().zip_get_num_entries(mZip, 0);
    // Entries whose name libzip cannot return are skipped, so the list can be shorter than the
    // entry count.
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char *name = lib().zip_get_name(mZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) out << QString::fromUtf8(name);
    return out;
}

bool FormPackage::has(const QString &name) const
{
    return lib().zip_name_locate(mZip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

QByteArray FormPackage::entry(const QString &name) const
{
    const zip_int64_t index = lib().zip_name_locate(mZip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（%1 がありません）").arg(name));
    zip_stat_t st;
    lib().zip_stat_init(&st);
    // The size must be known and within LargestPart before a buffer of that size is allocated.
    if (lib().zip_stat_index(mZip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > LargestPart)
        throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（%1 の大きさが読めません）").arg(name));
    zip_file_t *f = lib().zip_fopen_index(mZip, zip_uint64_t(index), 0);
    if (!f) throw FormFillError(ReadingFormOperation, NotWorkbook, zipWords(lib().zip_get_error(mZip)));
    // Uninitialized is enough because the bytes are returned only when the read filled all of
    // them.
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = lib().zip_fread(f, out.data(), st.size);
    // Reading one byte more tells a complete entry (its CRC checked at the end) from a short one.
    char extra;
    const bool whole = n == zip_int64_t(st.size) && lib().zip_fread(f, &extra, 1) == 0;
    // Closed before any throw so that the file handle is not leaked.
    lib().zip_fclose(f);
    if (!whole) throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（%1 が壊れています）").arg(name));
    return out;
}

// libzip edits archives on disk, so the original is written to a temporary file, changed there and
// read back; the temporary folder and its file go away when `dir` leaves scope.
QByteArray RewritePackage(const QByteArray &original, const std::map<QString, QByteArray> &put, const QStringList &remove)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.xlsx"));
    QFile file(path);
    // A short write or a failed flush counts as failure, so the archive opened next is the whole
    // original.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(original) != original.size() || !file.flush())
        throw FormFillError(FillingFormOperation, QStringLiteral("作業用のファイルを作れません。"), file.errorString());
    file.close();
    int code = 0;
    // Flags 0 open the existing file for change; on failure `code` holds libzip's error number.
    zip_t *za = lib().zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!za) throw FormFillError(FillingFormOperation, NotWorkbook, QStringLiteral("zip_open: %1").arg(code));
    // Discards the archive, leaving the temporary file as it was, and throws with libzip's
    // message.
    auto fail = [&](const QString &what) {
        const QString words = zipWords(lib().zip_get_error(za));
        lib().zip_discard(za);
        throw FormFillError(FillingFormOperation, what, words);
    };
    for (const auto &[name, bytes] : put) {
        // The source points into `bytes` without copying; the map lives until this function
        // returns, beyond zip_close, which is when libzip reads it.
        SourceGuard guard{lib().zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0)};
        if (!guard.source) fail(QStringLiteral("ブックを書けません。"));
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index = lib().zip_name_locate(za, utf8.constData(), ZIP_FL_ENC_GUESS);
        // An entry already there is replaced at its index; a new one is added under its UTF-8
        // name.
        const bool ok = index >= 0 ? lib().zip_file_replace(za, zip_uint64_t(index), guard.source, 0) == 0
                                   : lib().zip_file_add(za, utf8.constData(), guard.source, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok) fail(QStringLiteral("ブックに %1 を書けません。").arg(name));
        // The archive now owns the source, so the guard must not free it; on failure the guard
        // frees it while the exception unwinds.
        guard.source = nullptr;
    }
    for (const QString &name : remove) {
        const zip_int64_t index = lib().zip_name_locate(za, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        // Names the package does not hold are passed over without error.
        if (index >= 0 && lib().zip_delete(za, zip_uint64_t(index)) != 0) fail(QStringLiteral("ブックから %1 を除けません。").arg(name));
    }
    // zip_close writes the new archive, copying the untouched entries, and ends the handle.
    if (lib().zip_close(za) != 0) fail(QStringLiteral("ブックを書けません。"));
    if (!file.open(QIODevice::ReadOnly)) throw FormFillError(FillingFormOperation, QStringLiteral("書いたブックを読めません。"), file.errorString());
    return file.readAll();
}

QString ResolvePartPath(const QString &sourcePart, const QString &target)
{
    // A leading slash means the path is from the package root. Otherwise the target is relative to
    // the source part's folder, and cleanPath resolves "..": "../media/a.png" from
    // "xl/drawings/d.xml" gives "xl/media/a.png"; with an empty source, as for the package
    // relationships, "xl/workbook.xml" stays as it is.
    if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target.mid(1));
    const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : sourcePart.left(slash + 1);
    return QDir::cleanPath(folder + target);
}

QString RelationshipsPathOf(const QString &part)
{
    // With no slash, `slash` is -1, so left(0) is empty and mid(0) is the whole name: "a.xml"
    // gives "_rels/a.xml.rels".
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

std::vector<FormRelationship> ReadRelationships(const QByteArray &xml)
{
    std::vector<FormRelationship> out;
    if (xml.isEmpty()) return out;
    QXmlStreamReader r(xml);
    while (!r.atEnd() && !r.hasError()) {
        // Every Relationship start element counts, whatever its namespace; missing attributes read
        // as empty strings.
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("Relationship")) continue;
        const auto a = r.attributes();
        out.push_back({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                       a.value(QLatin1String("Target")).toString(),
                       a.value(QLatin1String("TargetMode")) == QLatin1String("External")});
    }
    requireXml(r, QStringLiteral("関係"));
    return out;
}

const FormSheetPart *FormWorkbookParts::sheet(const QString &name) const
{
    // The first sheet with that exact name; the pointer refers into `sheets` and lasts only as
    // long as that vector is unchanged.
    for (const FormSheetPart &s : sheets)
        if (s.name == name) return &s;
    return nullptr;
}

namespace {
// The first internal relationship whose type ends with `typeEnd`, resolved from `source`'s folder;
// empty when there is none, which callers treat as the workbook lacking that part.
QString partOfType(const std::vector<FormRelationship> &rels, const QString &source, const char *typeEnd)
{
    for (const FormRelationship &rel : rels)
        if (!rel.external && rel.type.endsWith(QLatin1String(typeEnd))) return ResolvePartPath(source, rel.target);
    return {};
}
}

FormWorkbookParts ReadWorkbookParts(const FormPackage &package)
{
    FormWorkbookParts parts;
    if (!package.has(QStringLiteral("[Content_Types].xml")) || !package.has(QStringLiteral("_rels/.rels")))
        throw FormFillError(ReadingFormOperation, NotWorkbook);
    // The workbook is found through the package relationship of type officeDocument, resolved from
    // the root.
    parts.workbookPath = partOfType(ReadRelationships(package.entry(QStringLiteral("_rels/.rels"))), QString(), "/officeDocument");
    if (parts.workbookPath.isEmpty() || !package.has(parts.workbookPath)) throw FormFillError(ReadingFormOperation, NotWorkbook);
    const QString relsPath = RelationshipsPathOf(parts.workbookPath);
    // A workbook without a relationships part gives no relationships; each of its sheets then
    // fails the check below.
    const auto rels = ReadRelationships(package.has(relsPath) ? package.entry(relsPath) : QByteArray());
    parts.sharedStringsPath = partOfType(rels, parts.workbookPath, "/sharedStrings");
    parts.stylesPath = partOfType(rels, parts.workbookPath, "/styles");
    parts.calcChainPath = partOfType(rels, parts.workbookPath, "/calcChain");
    QXmlStreamReader r(package.entry(parts.workbookPath));
    while (!r.atEnd() && !r.hasError()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("sheet")) continue;
        FormSheetPart s;
        s.name = r.attributes().value(QLatin1String("name")).toString();
        s.sheetId = r.attributes().value(QLatin1String("sheetId")).toInt();
        // The relationship id is matched by its local name "id" in any namespace, so the prefix
        // the file uses does not matter.
        for (const QXmlStreamAttribute &a : r.attributes())
            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) s.relId = a.value().toString();
        // If several relationships share the id, the last one sets the path and kind; a type other
        // than a worksheet marks the sheet as having no cells.
        for (const FormRelationship &rel : rels)
            if (rel.id == s.relId) {
                s.path = ResolvePartPath(parts.workbookPath, rel.target);
                s.worksheet = rel.type.endsWith(QLatin1String("/worksheet"));
            }
        // One sheet whose part cannot be found fails the whole read.
        if (s.path.isEmpty() || !package.has(s.path))
            throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（シート「%1」がありません）").arg(s.name));
        parts.sheets.push_back(s);
    }
    requireXml(r, parts.workbookPath);
    if (parts.sheets.empty()) throw FormFillError(ReadingFormOperation, NotWorkbook + QStringLiteral("（シートがありません）"));
    return parts;
}

namespace {
// Maps a builtin number format id to a code; ids not listed, including 0, give "General". For
// example 38 gives "#,##0" and 31 gives "yyyy/m/d".
QString builtinFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: case 37: case 38: return QStringLiteral("#,##0");
    case 4: case 39: case 40: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 14: case 15: case 16: case 17: case 22: return QStringLiteral("yyyy/m/d");
    case 49: return QStringLiteral("@");
    default: break;
    }
    // The Japanese builtins: dates with the era (27-36, 50-58).
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return QStringLiteral("yyyy/m/d");
    return QStringLiteral("General");
}
}

// The index into the result is a cell's style number (its s attribute), since xf elements are
// pushed in file order.
std::vector<QString> ReadStyleFormats(const QByteArray &stylesXml)
{
    std::vector<QString> out;
    if (stylesXml.isEmpty()) return out;
    // Custom formats override builtins of the same id; an xf sees only numFmt elements read before
    // it, and the styles schema places numFmts ahead of cellXfs.
    std::map<int, QString> custom;
    QXmlStreamReader r(stylesXml);
    // Tracks being inside cellXfs, so that the xf elements of cellStyleXfs do not shift the
    // numbering.
    bool inCellXfs = false;
    while (!r.atEnd() && !r.hasError()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("numFmt"))
            custom[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
        else if (r.name() == QLatin1String("cellXfs")) inCellXfs = true;
        else if (inCellXfs && r.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            out.push_back(custom.count(id) ? custom[id] : builtinFormat(id));
        }
    }
    requireXml(r, QStringLiteral("styles"));
    return out;
}

bool IsDateFormat(const QString &code)
{
    // Text in quotes, a character after a backslash and bracketed sections are skipped; a code
    // counts as a date when y or d in either case, or e or g, remains. An m alone, as in "mm:ss",
    // does not count, and "[Red]0.00" gives false because its d and e are inside brackets.
    bool quoted = false, bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('[')) bracket = true;
        else if (c == QLatin1Char(']')) bracket = false;
        else if (!bracket && QStringLiteral("yYdDeg").contains(c)) return true;
    }
    return false;
}

QStringList ReadSharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    // A depth counter rather than a flag, so that t elements anywhere inside a phonetic run are
    // skipped.
    int phonetic = 0;
    while (!r.atEnd() && !r.hasError()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The texts of all t elements of an si are joined, so rich text with several runs
            // becomes one string.
            if (r.name() == QLatin1String("si")) current.clear();
            else if (r.name() == QLatin1String("rPh")) ++phonetic;
            else if (r.name() == QLatin1String("t") && phonetic == 0) current += r.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            // Every si adds an entry, an empty one if it holds no text, so the indexes cells refer
            // to stay aligned.
            if (r.name() == QLatin1String("si")) out << current;
            else if (r.name() == QLatin1String("rPh")) --phonetic;
        }
    }
    requireXml(r, QStringLiteral("sharedStrings"));
    return out;
}
