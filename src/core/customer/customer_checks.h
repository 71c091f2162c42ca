#pragma once

#include "shell/customer_rows.h"

#include <QDate>
#include <vector>

// What 取引先's form and its CSV ask of a customer, and the dates its terms give.

// What is wrong with the customer as typed, in the user's words ("締日は1〜28日か末です。"); empty when
// nothing is. `others` are the stored customers: a name that matches another's (CustomerNameKey)
// is refused, since estimates and invoices choose a customer by its name.
QString CustomerProblem(const Customer &customer, const std::vector<Customer> &others);

// The closing an invoice dated `date` belongs to: the customer's closing day of that month, or of
// the next when the date is past it.
QDate ClosingDateOf(const Customer &customer, const QDate &date);
// Its due date: the customer's term after that closing.
QDate CustomerDueDate(const Customer &customer, const QDate &date);
// The terms in one line: "15日締め 翌月10日払い 手形40%（120日） 20日必着".
QString CustomerTermsText(const Customer &customer);
