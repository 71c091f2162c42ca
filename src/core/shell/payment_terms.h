#pragma once

#include <QDate>
#include <QString>
#include <vector>

// Payment terms: a number of months after a date, on a day of that month. The invoices and the
// customers' terms share them.

// The due date of an invoice dated `date` under the payment term (months after it, on that
// day of the month; 31 or more means the month's last day).
QDate DueDate(const QDate &date, int months, int day);
// The term in words: "当月末", "翌月末", "翌月10日", "翌々月末", "3か月後の15日".
QString PaymentTermText(int months, int day);
// The terms a contractor chooses from, as (months, day).
struct PaymentTerm {
    qint16 months, day;
};
std::vector<PaymentTerm> CommonPaymentTerms();
