#pragma once

#include "schema.h"

// What the office's server itself refuses, whoever connects: the data step that seals the archive
// of issued documents and guards the tax records, and the rights the PCs keep.
//
// The archive's chain is sealed by the server: each new record's 記録ハッシュ is a keyed hash
// (HMAC-SHA-256) that a function of the database's owner computes with a key only the owner can
// read, and the PCs append through that function alone. A record written into the table by other
// means, with a hash computed as the files compute theirs, fails 検証. Records from before the
// step keep the hash they had and verify as before; the seal covers the records from 封印開始 on.
//
// Issued invoices (請求書 not a draft), their lines (請求明細) and their payments (入金) are
// guarded by triggers: an issued invoice changes only by its 取消, a payment only by moving to the
// invoice that corrects its own, and 採番 and 請求採番 only rise.
//
// The files have none of this: whoever can write a file can also replace it.

// The data step: on the server it makes the key, the functions and the triggers; on a file it
// does nothing.
void SealArchiveAndGuardTaxRecords(Transaction &t, const UpgradeContext &context);
void SealAndGuardObjects(SchemaObjects &objects);

// Run by the owner at every upgrade on the server from that step on, after the version is written:
// every role the owner's tables are granted to (the PCs' group, or a role of the PCs from before)
// keeps reading and writing rows but may only add to 単価履歴, may not write 発行書類 (it appends
// through the owner's function), データ版 or the seal's key, and may not delete 採番 nor 請求採番.
void LimitPcRights(Transaction &t);
// The version from which the server's archive is sealed and its rights limited.
int SealedServerVersion();

// On the server: the first 記録ID the server sealed, and the first record from there on whose
// 記録ハッシュ is not the server's seal of its fields (0 when every one is). Throws StoreError.
struct SealCheck {
    qint64 sealedFrom = 0;
    qint64 firstBroken = 0;
};
SealCheck CheckServerSeal(QSqlDatabase db, const QString &operation);
