#pragma once

#include "schema.h"

// The invoices' tables, added by one step of the upgrade list (schema.cpp): 請求設定 in the master;
// 請求書, 請求明細, 入金 and 請求採番 beside the estimates.
void CreateInvoiceSettingsTable(Transaction &t, const UpgradeContext &context);
void CreateInvoiceTables(Transaction &t, const UpgradeContext &context);
// The previous version's objects with those tables added.
void AddInvoiceObjects(SchemaObjects &objects);
