#pragma once

#include "archive/issued_document.h"

#include <QStringList>
#include <functional>
#include <vector>

class Store;

// The archive of issued documents in the store (table 発行書類). Records are added and read,
// never changed nor removed; the table's triggers, and on the server the program's role, refuse
// both.

// Appends the record as the next of the chain: gives it the next 記録ID, the hash of the last
// record as 前ハッシュ, and its own SHA256 and 記録ハッシュ, in one transaction. On the server the
// appends of all PCs are taken one at a time (an advisory lock, which needs no right to change
// the table), so two PCs archiving at once still make one unbroken chain. `folded` is the
// counterparty as the search folds it. Throws StoreError; nothing is stored then.
void AppendIssuedDocument(Store &store, IssuedDocument &record, const QString &folded);

// The records matching the query, newest transaction date first, a document's records together
// in the order they were made; without their bytes. `foldedWords` are the counterparty's words
// folded as the records' were. Throws StoreError.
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
