#pragma once

#include "export/invoice_output.h"
#include "shell/issued_rows.h"
#include "shell/output_recorder.h"

#include <QByteArray>
#include <QString>
#include <functional>

class Messenger;
class Store;
struct EstimateState;
struct InvoiceRecord;

// Keeping what leaves the program. Every way out (印刷, PDF出力, Excel出力, メールで送る) makes the
// exact bytes first and hands them to a recorder; the recorders made here store them in the
// archive before the document is written or sent, so nothing leaves unrecorded: when the record
// cannot be stored, the output stops with the reason. Only where the data lives can keep the
// record from being made (the data may only be read, its disk is full) does the output go on,
// the user told and offered to keep the record in a folder (see issued_unrecorded.h).

// What a search needs of the open estimate: 見積書, its MSTID and number, its date (the day of
// the output when the date text is no date), the customer (設置者名) and the total with tax.
// Throws CurrencyOverflow.
IssuedDocument EstimateParticulars(const EstimateState &state);
// The same of an invoice: 請求書, its number, 請求日, 宛名 and the amount billed with tax.
IssuedDocument InvoiceParticulars(const InvoiceRecord &record);

// The record of `particulars` with the bytes, how and to whom they left, now, on this PC and by
// this PC's person (ThisPersonName), not yet stored. `suffix` (".pdf", ".xlsx") names the file as
// it will be exported.
IssuedDocument IssuedRecordOf(IssuedDocument particulars, const QString &how, const QString &to, const QByteArray &bytes,
                              const QString &suffix);
// Stores that record as the next one and gives it. Throws StoreError.
IssuedDocument ArchiveIssued(Store &store, const IssuedDocument &particulars, const QString &how, const QString &to,
                             const QByteArray &bytes, const QString &suffix);
// The counterparty as the search matches it.
QString FoldedCounterparty(const QString &text);

// A recorder storing what it is given as RecordOutput does.
OutputRecorder IssuedRecorder(Store &store, Messenger &messenger, const IssuedDocument &particulars, const QString &how,
                              const QString &to, const QString &suffix);
// The recorder of the invoice's outputs: 印刷 to the printer `printer`, PDF and Excel to the file,
// as RecordOutput records them. `recorded`, when given, receives the 記録ID of the record made
// (0 when none could be).
InvoiceOutputRecorder InvoiceIssuedRecorder(Store &store, Messenger &messenger, const QString &printer,
                                            const QString &fileName, qint64 *recorded = nullptr);

// A print is recorded before its job is sent; when the job then fails (the queue refused it, the
// printer went away), the record made for it is withdrawn with that reason, so the archive never
// claims a sheet that did not go out. Told through the messenger when even that fails.
void WithdrawUnfinishedPrint(Store &store, Messenger &messenger, qint64 recorded, bool printed);

// 取消 of an issued document: a record of its own naming the record withdrawn and why, holding
// no file. The withdrawn record stays as it was. A 取消 record, one withdrawn already, and an empty
// reason are refused. Throws StoreError.
IssuedDocument WithdrawIssued(Store &store, qint64 recordId, const QString &reason);

// The name of a record's file: "見積書_123.pdf", "請求書_2026-0001.xlsx".
QString IssuedFileName(const IssuedDocument &particulars, const QString &suffix);
// This PC's name as records carry it.
QString ThisPcName();
