#pragma once

#include "schema.h"

#include "shell/currency.h"

#include <QVariantList>
#include <map>

class QSqlQuery;
struct InvoiceHeader;

// The invoices' tables, added by one step of the upgrade list (schema.cpp): 請求設定 in the master;
// 請求書, 請求明細, 入金 and 請求採番 beside the estimates.
void CreateInvoiceSettingsTable(Transaction &t, const UpgradeContext &context);
void CreateInvoiceTables(Transaction &t, const UpgradeContext &context);
// The previous version's objects with those tables added.
void AddInvoiceObjects(SchemaObjects &objects);

// The stored sums of an invoice from a row that selects 税抜10, 消費税10, 税抜8, 消費税8, 対象外
// and 請求額 in this order from its column `first` on.
void ReadStoredSums(const QSqlQuery &q, int first, InvoiceHeader &header);

// What the issued invoices of estimate `mstid` billed, by estimate line: drafts never count, nor
// do cancelled invoices, nor the invoice `self` and the one it corrects (`corrected`; 0 for none).
QString PreviouslyBilledQuery();
QVariantList PreviouslyBilledValues(qint32 mstid, qint32 self, qint32 corrected);
std::map<qint16, Currency> PreviouslyBilledOf(QSqlQuery &query);
