#pragma once

#include "shell/customer_rows.h"
#include "store_error.h"

#include <optional>
#include <vector>

class Store;
class Transaction;

// 取引先 in the store. Reads stand alone; writes run inside a transaction of the estimates'
// connection (store.EstimateDb()), which the customers' document makes, so that a change of many
// rows (a file read in) is written whole or not at all.

// Every customer, stopped ones included, by code. Throws StoreError.
std::vector<Customer> ListCustomers(Store &store);
// The customer of that code, or none. Throws StoreError.
std::optional<Customer> ReadCustomer(Store &store, qint32 code);
std::optional<Customer> ReadCustomer(Transaction &t, qint32 code);

// Moves one customer from `from` (as stored now; none: not there) to `to` (none: gone) and gives the
// 版 stored. A new customer (to without a code) gets the next code, never given before, written
// into `to`. A change is written only when the row is still at from's 版: otherwise, or when it
// is gone, RowChangedElsewhere names it and nothing is written. A customer is taken away only as
// the undo of its 追加, and only while no estimate or invoice names it (StoreError otherwise).
qint64 WriteCustomer(Transaction &t, const std::optional<Customer> &from, std::optional<Customer> &to);

// How many estimates and invoices name the customer. Throws StoreError.
struct CustomerUse {
    int estimates = 0, invoices = 0;
};
CustomerUse UseOfCustomer(Transaction &t, qint32 code);
