#pragma once

#include "schema.h"

// The customers' table 取引先 beside the estimates, added by one step of the upgrade list
// (schema.cpp), with the customer's code on every estimate (マスタ) and invoice (請求書). The step
// makes a customer of each name the estimates and invoices stored until then carry (names that
// differ only in width, blanks or an honorific at the end are one) and links the records to it.
void AddCustomers(Transaction &t, const UpgradeContext &context);
void CustomerObjects(SchemaObjects &objects);
