#pragma once

#include "issued_document.h"

#include <QByteArray>
#include <QString>

class Store;

// The chain that makes a change of the archive noticed. Each record's 記録ハッシュ is the SHA-256
// of its fields (the bytes' SHA256 among them) and of the record before's 記録ハッシュ, so a record
// changed, removed, inserted or moved by hand no longer fits the records around it.

// SHA-256 of the bytes, lower-case hexadecimal.
QByteArray Sha256Hex(const QByteArray &bytes);
// 前ハッシュ of the first record.
QString FirstPreviousHash();
// 記録ハッシュ of the record as it stands (記録ハッシュ itself and 内容 are not read; SHA256 is).
QByteArray IssuedRecordHash(const IssuedDocument &record);

// What 検証 found.
struct ChainCheck {
    qint64 records = 0;     // records read
    qint64 brokenAt = 0;    // the 記録ID where the chain breaks; 0 when it holds
    QString problem;        // what is wrong there, in the user's words; empty when it holds
    QString lastHash;       // 記録ハッシュ of the last record, to be written down and compared later
    bool ok() const { return brokenAt == 0 && problem.isEmpty(); }
};
// Reads every record in order and checks its bytes against its SHA256, its fields against its
// 記録ハッシュ, its 前ハッシュ against the record before, and that the numbers run 1, 2, 3 ...
// without a gap. Stops at the first break. Throws StoreError when the archive cannot be read.
ChainCheck VerifyIssuedChain(Store &store);
// The result for the user: "発行書類 1,234 件の記録はすべて正しくつながっています。…" or where it breaks.
QString ChainCheckText(const ChainCheck &check);
