#pragma once

#include "shell/issued_rows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Messenger;
class Store;

// An output whose record cannot be stored because of where the data lives (it may only be read,
// or its disk is full) still goes out: a contractor at a customer's with a read-only copy of the
// data must be able to hand over the estimate. The user is told once, for that output, that it
// is not in 発行書類, and may keep the document's bytes in a folder of their choice beside a
// text of what its record would have held, to be recorded when the data can be written again.

// Stores the output's record as ArchiveIssued does and gives it. When the archive cannot be
// written for a reason of the place (StoreCause::ReadOnly or DiskFull), tells the user through
// the messenger, offers to keep the document in a folder, and gives the particulars of the record
// that was not made (記録ID 0). Any other failure throws, as ArchiveIssued does, and stops the
// output.
IssuedDocument RecordOutput(Store &store, Messenger &messenger, const IssuedDocument &particulars, const QString &how,
                            const QString &to, const QByteArray &bytes, const QString &suffix);

// The folder offered first for documents kept unrecorded: 発行書類に未記録 in the user's documents.
QString UnrecordedFolder();

// What the record would have held, one "名前: 値" line each, with why it was not made and the
// document's SHA-256, so that the kept file can be told to be the one that went out.
QString UnrecordedText(const IssuedDocument &record, const QString &why);

// Writes the document (its ファイル名, made unique by the time it left) and the text beside it
// ("…_記録.txt") into `folder`, made when missing; neither replaces a file there. Gives the two
// paths. Throws OperationError naming the file that could not be written.
QStringList KeepUnrecorded(const QString &folder, const IssuedDocument &record, const QString &why);
