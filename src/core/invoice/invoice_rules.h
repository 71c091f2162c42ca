#pragma once

#include "shell/invoice_rows.h"
#include "shell/invoice_totals.h"
#include "shell/payment_terms.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The rules of an invoice that need no database: billing a row, the dates billed, due dates and
// the state of payment. The tax per rate and the totals are in shell/invoice_totals.h, numbers in
// shell/invoice_rows.h: the store checks a restored file with them.

// A draft goes out only with "（下書き）" across it; the caller asked the user first.
enum class DraftMark { Without, With };

// 今回 of a row by its billing mode: the rest (契約 - 前回), a share of the contract amount cut to
// whole yen toward zero, or the amount typed (kept as it is).
Currency BilledAmount(const InvoiceRow &row);
// Bills the row by `mode` (with the percent or amount given for those modes) and sets 今回.
void BillRow(InvoiceRow &row, BillingMode mode, Currency value = Currency());
// The row's cumulative bill goes beyond its contract amount (or past zero the other way).
bool BeyondContract(const InvoiceRow &row);
// The issued invoices before this one billed every row with an amount in full (契約 = 前回):
// a new invoice would have nothing to bill, whatever this one bills now.
bool NothingLeftToBill(const std::vector<InvoiceRow> &rows);

// What is wrong with the dates of the transactions billed as typed (a period's end before its
// start, a date that is not one), in the user's words; empty when nothing is.
QString TransactionDatesProblem(const InvoiceHeader &header);
// How the page names them beside the invoice date: "取引期間：令和８年１１月１日～令和８年１１月３０日",
// "完成日：令和８年１１月２０日", or empty when the invoice date stands for them.
QString TransactionDatesText(const InvoiceHeader &header);

// What has been received on an invoice: money and the fees the customer deducted.
Currency ReceivedOf(const std::vector<InvoicePayment> &payments);
PaymentState PaymentStateOf(Currency billed, Currency received);
QString PaymentStateText(PaymentState state);   // 未入金, 一部入金, 入金済, 過入金
QString InvoiceStateText(InvoiceState state);   // 下書き, 発行済, 取消
QString PaymentKindText(PaymentKind kind);      // 振込, 現金, 手形, 相殺
QStringList PaymentKindTexts();
QString TaxRoundingText(TaxRounding rounding);  // 切り捨て, 四捨五入, 切り上げ

// The bank account in one line as the invoice prints it: "見本銀行　本店　普通　1234567　ミホンセツビ（カ".
QString BankAccountText(const InvoiceSettings &settings);

// A registration number as typed: full-width letters and digits, blanks and hyphens are
// forgiven ("Ｔ１２３４-５６７８…"). The thirteen digits carry a check digit in front, computed
// as for a corporate number: 9 minus (the sum of the other twelve digits, counted from the
// right, each odd place once and each even place twice) modulo 9.
struct RegistrationNumberCheck {
    enum Result { Empty, Valid, BadForm, BadCheckDigit };
    Result result = Empty;
    QString normalized;  // "T" and 13 digits when the form is right
    int expectedCheckDigit = 0;
};
RegistrationNumberCheck CheckRegistrationNumber(const QString &typed);
// The check digit of twelve digits.
int CorporateCheckDigit(const QString &twelveDigits);

// What a customer still owes on issued invoices: the open balance, how many invoices it is
// spread over, and how many days the oldest of them is past its due date (0 when none is).
struct CustomerBalance {
    QString customer;
    Currency open;
    int invoices = 0;
    int daysOverdue = 0;
};
// Customers with an open balance, the longest overdue first. Names are matched with their blanks
// left out ("見本　太郎" and "見本 太郎" are one customer).
std::vector<CustomerBalance> CustomerBalances(const std::vector<InvoiceListEntry> &entries, const QDate &today);
