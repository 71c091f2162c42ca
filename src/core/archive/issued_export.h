#pragma once

#include "shell/issued_rows.h"

#include <QByteArray>
#include <QString>
#include <vector>

class Store;

// 書出し: the records found, as a tax inspector's request for download asks for them: each
// record's file as it was archived, and an index 索引.csv with the transaction date, the amount,
// the counterparty, the kind, the number, the file's name and its SHA-256 (then the record's
// number, when, on which PC and by whom, how it left, and for a 取消 what it withdraws and why). Into the .zip `target`,
// or else into the new folder `target` (one that exists already is refused, so nothing of
// another export or of the user's is mixed in).

// The index as written: UTF-8 with a byte-order mark (spreadsheet programs then read it as
// such), CRLF line ends, every text quoted, and a text a spreadsheet would take for a formula
// (=, +, -, @, tab, CR at the start) led by an apostrophe so that it stays text.
QByteArray IssuedIndexCsv(const std::vector<IssuedDocument> &records);
// The name a record's file is given in an export: its number first, so that names never clash.
QString ExportedFileName(const IssuedDocument &record);

// Writes the export; gives the folder or the .zip written. Throws StoreError (reading) or
// OperationError (writing); a .zip appears whole or not at all.
QString ExportIssuedDocuments(Store &store, const std::vector<IssuedDocument> &records, const QString &target);
