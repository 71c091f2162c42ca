#pragma once

#include "master/price_list_csv.h"
#include "shell/customer_rows.h"
#include "shell/operation_error.h"

#include <QByteArray>
#include <utility>
#include <vector>

// Customers as a CSV file, to be kept or edited in a spreadsheet and read back: one row per
// customer under a heading line, in Shift_JIS or UTF-8 as the price list is. Reading compares the
// file with the stored customers and makes a plan that is shown before anything is written.

// The file is no text or has no heading line of customers.
class CustomerCsvError : public OperationError {
public:
    using OperationError::OperationError;
};

// The heading line, in the order the columns are written.
QStringList CustomerCsvHeading();
// Every customer as a file's text (heading first).
QString CustomersCsvText(const std::vector<Customer> &customers);

struct RefusedCustomerRow {
    int line = 0;
    QString name;
    QString reason;
};
struct CustomerImportPlan {
    TextEncoding encoding = TextEncoding::ShiftJis;  // as detected
    std::vector<Customer> added;                          // new customers (no code yet)
    std::vector<std::pair<Customer, Customer>> changed;   // as stored, and as the file has it
    std::vector<RefusedCustomerRow> refused;
    int unchanged = 0;
    bool hasChanges() const { return !added.empty() || !changed.empty(); }
};
// A row with a code changes that customer; a row without one is a new customer, or changes the
// customer of the same name. A row is refused with its reason when its code is of no customer,
// a field is not as the form would take it, or its name is another row's or another customer's.
// Throws CustomerCsvError when the bytes are no text or lack the heading line.
CustomerImportPlan PlanCustomerImport(const QByteArray &bytes, const std::vector<Customer> &stored);
// The plan in a few lines for the question before it is applied.
QString CustomerImportSummary(const CustomerImportPlan &plan);
