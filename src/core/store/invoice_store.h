#pragma once

#include "shell/invoice_rows.h"
#include "store_error.h"

#include <QDate>
#include <QDateTime>
#include <map>
#include <vector>

class Store;
class Transaction;

// Invoices in the store. Each write is one transaction on the estimates' connection: it
// commits whole or throws StoreError and leaves the record and the stored rows as they were.
// An issued or cancelled invoice is never written again by any of these: only cancelling an
// issued one, and its payments, change what is stored about it.

// The invoice was issued or cancelled (here or on another PC): it cannot be changed.
class InvoiceLocked : public StoreError {
public:
    InvoiceLocked(const QString &operation, const QString &number, InvoiceState state);
};
// Another invoice of the same estimate was issued or cancelled since the draft's 前回 was read.
class InvoicePreviousChanged : public StoreError {
public:
    InvoicePreviousChanged(const QString &operation, const QString &number);
};
// The draft was saved on another PC after it was read here; nothing was written.
class InvoiceChangedElsewhere : public StoreError {
public:
    InvoiceChangedElsewhere(const QString &operation, const QString &number);
};

// 請求設定. Saving checks 版 as read, so settings saved elsewhere meanwhile are not replaced.
InvoiceSettings ReadInvoiceSettings(Store &store);
void SaveInvoiceSettings(Store &store, InvoiceSettings &settings);
// The same inside a transaction of the price master's connection; 版 is left as read (it counts
// up once the transaction commits). Throws StoreError when the settings were saved elsewhere.
void WriteInvoiceSettings(Transaction &t, const InvoiceSettings &settings);

// What the issued invoices of the estimate billed, by estimate line, leaving out the invoice
// `self` and the one it corrects (`corrected`); drafts and cancelled invoices never count.
std::map<qint16, Currency> PreviouslyBilled(Store &store, qint32 mstid, qint32 self = 0, qint32 corrected = 0);
// The saved estimate `mstid` as an invoice starts from it: 宛名, 件名 and 現場名称 of the estimate,
// its honorific as the estimate stores it, and a row for each sheet line that is not empty, with
// the line's amount as the contract amount and its tax category as stored; nothing billed, no
// dates (NewInvoiceFromEstimate fills them in). Throws StoreError when the estimate is not stored.
InvoiceRecord ReadEstimateForInvoice(Store &store, qint32 mstid);

// Writes the record as given, its stored totals included (SaveInvoice checks and totals it first):
// a new invoice gets the next number of its date's year, allocated in this transaction; a draft
// is written over when nobody saved it since it was read.
void WriteInvoiceDraft(Store &store, InvoiceRecord &record);
// Writes and issues the record as given in one transaction, fixing the registration number and the
// bank account as printed into it. A correction cancels the invoice it corrects and takes over its
// payments. Refused (InvoicePreviousChanged, nothing written) when what the other issued invoices
// billed is no longer the record's 前回: another invoice of the estimate was issued or cancelled
// meanwhile.
void WriteIssuedInvoice(Store &store, InvoiceRecord &record, const QString &registrationNumber, const QString &bankAccount,
                        const QDateTime &at);

// 取消 with a reason: the number stays used and listed. A draft or an issued invoice; one with
// payments is refused (they would be left on nothing).
void CancelInvoice(Store &store, InvoiceRecord &record, const QString &reason, const QDate &date);
// Payments of an issued invoice.
void AddPayment(Store &store, InvoiceRecord &record, InvoicePayment payment);
void DeletePayment(Store &store, InvoiceRecord &record, qint16 paymentNo);

// Throws StoreError when there is no invoice of that 請求ID.
InvoiceRecord ReadInvoice(Store &store, qint32 id);
// Every invoice, newest number first, with what was received on it.
std::vector<InvoiceListEntry> ListInvoices(Store &store);
// The numbers of the invoices made from an estimate, cancelled ones included, oldest first.
std::vector<qint32> InvoicesOfEstimate(Store &store, qint32 mstid);

// Inside the deletion of an estimate: refused (StoreError naming them) while invoices made from it
// exist, cancelled ones included, so every invoice keeps the estimate it came from.
void RefuseDeletingInvoicedEstimate(Transaction &t, qint32 mstid);

// What is wrong with the invoices of an estimate file about to be restored, in the user's words;
// empty when nothing is. Their number as the archive's description gives it (-1: not given);
// each invoice's stored totals against its rows; rows and payments of no invoice; and the
// numbering of every year, which must stand past the highest number given, or numbers would be
// given twice. Throws StoreError when the file cannot be read.
QString InvoiceArchiveProblems(const QString &estimateFile, qint64 expectedInvoices);
