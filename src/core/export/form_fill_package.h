#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

struct zip;
struct zip_source;

// The .xlsx package of a customer's form: a zip of XML parts tied together by relationships.
// Reading takes the package from memory; writing copies it and replaces only the parts given.

// What the user is told the operation was when it fails.
extern const QString ReadingFormOperation;  // 様式の読込み
extern const QString FillingFormOperation;  // 様式で出力

// One package read from memory. Throws FormFillError when the bytes are no zip that can be read.
class FormPackage {
public:
    explicit FormPackage(const QByteArray &bytes);
    ~FormPackage();
    FormPackage(const FormPackage &) = delete;
    FormPackage &operator=(const FormPackage &) = delete;

    QStringList names() const;
    bool has(const QString &name) const;
    // The entry's bytes; FormFillError when it is missing, too large or damaged.
    QByteArray entry(const QString &name) const;

private:
    QByteArray mBytes;
    zip *mZip = nullptr;
};

// The package `original` with the entries of `put` replaced or added and those of `remove` taken
// out; every other entry is copied as it was stored, compressed data and all. Throws FormFillError.
QByteArray RewritePackage(const QByteArray &original, const std::map<QString, QByteArray> &put,
                          const QStringList &remove);

// The part a relationship's target names, from the folder of the part that holds it.
QString ResolvePartPath(const QString &sourcePart, const QString &target);
// The relationships part of a part: "xl/_rels/workbook.xml.rels" of "xl/workbook.xml".
QString RelationshipsPathOf(const QString &part);

struct FormRelationship {
    QString id, type, target;
    bool external = false;
};
// The relationships of a .rels part (empty bytes give none). Throws FormFillError on bad XML.
std::vector<FormRelationship> ReadRelationships(const QByteArray &xml);

// One sheet of the workbook, in the order of its tabs.
struct FormSheetPart {
    QString name;
    QString path;   // "xl/worksheets/sheet1.xml"
    QString relId;
    int sheetId = 0;
    bool worksheet = true;  // a chart sheet or dialog sheet has no cells
};
// The workbook's parts: where it is, its sheets, shared strings and styles.
struct FormWorkbookParts {
    QString workbookPath;  // "xl/workbook.xml"
    std::vector<FormSheetPart> sheets;
    QString sharedStringsPath, stylesPath, calcChainPath;  // empty when it has none
    const FormSheetPart *sheet(const QString &name) const;
};
// Throws FormFillError when the package is no spreadsheet workbook.
FormWorkbookParts ReadWorkbookParts(const FormPackage &package);

// The number format of each cell style (cellXfs), as its code ("General", "#,##0", "yyyy/m/d").
std::vector<QString> ReadStyleFormats(const QByteArray &stylesXml);
// The format shows a date (a builtin date format, or a code with y, m, d, e or g outside quotes).
bool IsDateFormat(const QString &code);
// The shared strings in order, phonetic guides left out.
QStringList ReadSharedStrings(const QByteArray &xml);
