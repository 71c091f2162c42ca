#pragma once

#include "store/invoice_store.h"

#include <QDate>
#include <QDateTime>

// Making, saving and issuing invoices: the invoice rules applied to what the store reads, and the
// record checked and totalled before the store writes it as given.

// A new, unsaved invoice of the saved estimate `mstid`: its recipient with the estimate's
// honorific, subject and site, one row per line with the line's amount as the contract amount and
// its tax category, what the issued invoices of the estimate billed on it, and the rest billed
// now. Dated `date`, due by the settings' term. Throws StoreError when the estimate is not stored.
InvoiceRecord NewInvoiceFromEstimate(Store &store, qint32 mstid, const InvoiceSettings &settings, const QDate &date);
// A draft follows what the other issued invoices billed now (one may have been issued or cancelled
// since); rows billed in full bill the new rest. Issued and cancelled invoices are left as they were.
void RefreshPreviouslyBilled(Store &store, InvoiceRecord &record);
// A new draft correcting the issued invoice `original`: its rows as it billed them, recipient,
// texts and dates; issuing it cancels the original. Its 前回 is refreshed from the store.
InvoiceRecord NewCorrection(Store &store, const InvoiceRecord &original, const InvoiceSettings &settings);

// 保存: a new invoice gets the next number of its date's year, allocated in this transaction;
// a draft is written over when nobody saved it since it was read. The stored totals follow the
// rows. The number's year stays that of the first save: a date moved into another year is refused.
void SaveInvoice(Store &store, InvoiceRecord &record);
// 発行: saves and issues in one transaction, fixing the registration number and bank account of
// `settings` into it. A correction cancels the invoice it corrects and takes over its payments.
// Refused (InvoicePreviousChanged, nothing written) when what the other issued invoices billed is
// no longer the record's 前回: another invoice of the estimate was issued or cancelled meanwhile.
void IssueInvoice(Store &store, InvoiceRecord &record, const InvoiceSettings &settings, const QDateTime &at);
