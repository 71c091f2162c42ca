#pragma once

#include "shell/issued_rows.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Store;

// The archive of issued documents in the store (table 発行書類). Records are added and read,
// never changed nor removed; the table's triggers, and on the server the program's role, refuse
// both.

// Appends the record as the next of the chain: gives it the next 記録ID, the hash of the last
// record as 前ハッシュ, and its own SHA256 and 記録ハッシュ, in one transaction. On the server the
// owner's function does all of it and seals the record (server_guards.h), taking the appends of
// all PCs one at a time, so two PCs archiving at once still make one unbroken chain. `folded` is the
// counterparty as the search folds it. Throws StoreError; nothing is stored then.
void AppendIssuedDocument(Store &store, IssuedDocument &record, const QString &folded);

// The records matching the query, newest transaction date first, a document's records together
// in the order they were made; without their bytes. `foldedWords` are the counterparty's words
// folded as the records' were; the query's person words are matched with width and case folded.
// Throws StoreError.
std::vector<IssuedDocument> SearchIssuedDocuments(Store &store, const IssuedQuery &query, const QStringList &foldedWords);

// One record with its bytes. Throws StoreError when there is none of that 記録ID.
IssuedDocument ReadIssuedDocument(Store &store, qint64 id);

// Every record with its bytes in 記録ID order, a batch at a time so that the archive is never
// held in memory whole; `visit` returns false to stop. Throws StoreError.
void ForEachIssuedDocument(Store &store, const std::function<bool(const IssuedDocument &)> &visit);

// The 取消 record withdrawing record `id`; 0 when it was not withdrawn.
qint64 WithdrawalOf(Store &store, qint64 id);

// The number of records.
qint64 CountIssuedDocuments(Store &store);
// The highest 記録ID; 0 when there is no record.
qint64 LastIssuedRecordId(Store &store);
// 記録ハッシュ of record `id` as stored; nothing when there is no such record.
std::optional<QString> IssuedRecordHashAt(Store &store, qint64 id);

// What a restore did with the two archives it met: the restored backup's and the one of the data
// it replaced. Nothing of either is left behind.
struct IssuedRestoreMerge {
    qint64 fromBackup = 0;       // the backup's records kept as they were
    qint64 fromCurrent = 0;      // records of the replaced data carried over as they were
    qint64 renumbered = 0;       // records only the backup held, added after those as new records
    qint64 firstRenumbered = 0;  // the first of them's new 記録ID
    qint64 total() const { return fromBackup + fromCurrent + renumbered; }
};

// Before a restore replaces the data: merges the archive of `current` (the data file in use,
// connections closed) into that of `restored` (the backup's prepared copy), in one transaction.
// When one chain is the start of the other (the usual older backup), the longer one is kept as
// it is. When they part (another office's backup, or records made on both sides since), the
// current chain is kept whole and the backup's records that are not in it follow as new records:
// new numbers chained on, each with its own bytes, times and SHA256, and in 理由 where it came
// from (`origin`). Those records must still fit the backup's own chain; a changed one refuses
// the restore rather than being chained in afresh. `halfway` runs inside the transaction, for
// tests that stop there. Throws StoreError (BackupError for a broken chain); the prepared copy is
// then as it was.
IssuedRestoreMerge MergeIssuedIntoRestored(const QString &restored, const QString &current, const QString &origin,
                                           const std::function<void()> &halfway = {});
// For the restore's message: "発行書類：…"; empty when neither side had a record.
QString IssuedRestoreText(const IssuedRestoreMerge &merge);
