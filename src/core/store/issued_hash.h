#pragma once

#include "shell/issued_rows.h"

#include <QByteArray>
#include <QString>

// How the archive of issued documents chains its records, as the store writes them: each record's
// 記録ハッシュ is the SHA-256 of its fields (the bytes' SHA256 among them) and of the record before's
// 記録ハッシュ. The office's server computes the same in its own function (server_guards), and a
// restore chains the records it carries over with it; 検証 (archive/issued_chain.h) reads it back.

// SHA-256 of the bytes, lower-case hexadecimal.
QByteArray Sha256Hex(const QByteArray &bytes);
// 前ハッシュ of the first record.
QString FirstPreviousHash();
// 記録ハッシュ of the record as it stands (記録ハッシュ itself and 内容 are not read; SHA256 is), as
// a file's records and a server's records from before its seal have it.
// A record naming its person covers the person too; one without (every record made before
// records named the person) hashes as it always did, so that it still verifies.
QByteArray IssuedRecordHash(const IssuedDocument &record);
