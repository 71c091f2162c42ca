#pragma once

#include "form_fill_package.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <vector>

// The workbook-wide parts a fill touches, each edited in place: the workbook's sheet list and its
// calculation settings, relationships, and the content types. What is not ours to change in them
// stays as it was.

// The workbook marked to compute every formula when it is opened (calcPr fullCalcOnLoad).
QByteArray RecalculateOnLoad(const QByteArray &workbookXml);

// A sheet added after the last tab, copied from the tab at `copyOf` (0-based): its print area and
// print titles are copied for it too.
struct AddedSheet {
    QString name, relId;
    int sheetId = 0;
    int copyOf = 0;
    int index = 0;  // its place among the tabs, from 0
    QString copyOfName;
};
QByteArray AddWorkbookSheets(const QByteArray &workbookXml, const std::vector<AddedSheet> &sheets);

QByteArray AddRelationships(const QByteArray &relsXml, const std::vector<FormRelationship> &relationships);
QByteArray RemoveRelationships(const QByteArray &relsXml, const QSet<QString> &ids);
// A relationships part holding only these.
QByteArray RelationshipsXml(const std::vector<FormRelationship> &relationships);

QByteArray AddContentOverride(const QByteArray &typesXml, const QString &partName, const QString &contentType);
QByteArray RemoveContentOverride(const QByteArray &typesXml, const QString &partName);

// A name for a new tab: unused, at most 31 characters, as the spreadsheet allows.
QString UnusedSheetName(const QString &base, int number, const QStringList &taken);
