/*
 * Works out, without a database, how much an invoice row bills, whether a row goes beyond its
 * contract, whether the dates typed for the billed work are valid, how far an invoice has been
 * paid, the labels shown for states and kinds, a check of a typed registration number, and what
 * each customer still owes. BilledAmount is the single place that derives 今回 from a row's mode;
 * BillRow and the store's callers go through it. All money stays in Currency and is compared by
 * the sign of its raw value, so negative amounts are handled like positive ones.
 */
#include "invoice_rules.h"

#include "shell/numeric_text.h"
#include "shell/text_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <map>

namespace {
// Zero counts as positive, so zero and any positive amount have the same sign.
bool sameSign(Currency a, Currency b) { return (a.raw() < 0) == (b.raw() < 0); }
}

Currency BilledAmount(const InvoiceRow &row)
{
    switch (BillingMode(row.請求方法)) {
    case BillingMode::Percent: {
        // The share is cut to whole yen toward zero; the last invoice bills the rest exactly.
        const __int128 raw = __int128(row.契約金額.raw()) * row.請求率.raw() / PercentOfYen;
        return YenOfInt128(raw / Currency::Scale);
    }
    case BillingMode::Amount: return row.今回金額;
    case BillingMode::Full: break;
    }
    return row.契約金額 - row.前回金額;
}

void BillRow(InvoiceRow &row, BillingMode mode, Currency value)
{
    row.請求方法 = qint16(mode);
    // Any rate left over from an earlier Percent billing is cleared when the row switches to
    // another mode.
    row.請求率 = mode == BillingMode::Percent ? value : Currency();
    if (mode == BillingMode::Amount) row.今回金額 = value;
    // For Amount this returns the value just stored. For Full it returns 契約 - 前回, and for Percent
    // it returns the share cut to whole yen.
    row.今回金額 = BilledAmount(row);
}

bool BeyondContract(const InvoiceRow &row)
{
    if (row.isText()) return false;
    const Currency cumulative = row.累計();
    if (cumulative.isZero()) return false;
    // A cumulative amount against the sign of the contract, or any non-zero cumulative amount on a
    // zero contract, counts as beyond. For a contract of -50,000, a cumulative 30,000 is beyond.
    if (!sameSign(cumulative, row.契約金額) || row.契約金額.isZero()) return true;
    // For negative contracts the comparison is mirrored: with a contract of -50,000, a cumulative
    // -60,000 is beyond it and -40,000 is not.
    return row.契約金額.raw() < 0 ? cumulative < row.契約金額 : cumulative > row.契約金額;
}

bool NothingLeftToBill(const std::vector<InvoiceRow> &rows)
{
    // Asked of what the issued invoices left, before anything is billed on this one.
    for (const InvoiceRow &r : rows)
        if (!r.isText() && r.契約金額 != r.前回金額) return false;
    // Text rows are skipped, so an empty list, or one with only text rows, also counts as nothing
    // left.
    return true;
}

namespace {
QDate isoDay(const QString &text) { return QDate::fromString(text, Qt::ISODate); }
QString eraDay(const QString &iso) { return MakeEraDate(isoDay(iso)).display; }
}

QString TransactionDatesProblem(const InvoiceHeader &h)
{
    const bool from = !h.取引期間自.isEmpty(), to = !h.取引期間至.isEmpty();
    if (from != to) return QStringLiteral("取引期間は始まりと終わりの両方を入れてください。");
    if (from && (!isoDay(h.取引期間自).isValid() || !isoDay(h.取引期間至).isValid()))
        return QStringLiteral("取引期間の日付が正しくありません。");
    // Both ends are already known to be valid dates here, so they can be compared directly.
    if (from && isoDay(h.取引期間至) < isoDay(h.取引期間自)) return QStringLiteral("取引期間の終わりが始まりより前になっています。");
    if (!h.完成日.isEmpty() && !isoDay(h.完成日).isValid()) return QStringLiteral("完成日が正しくありません。");
    return {};
}

QString TransactionDatesText(const InvoiceHeader &h)
{
    if (!TransactionDatesProblem(h).isEmpty()) return {};
    // A period takes precedence over 完成日 when both are filled.
    if (!h.取引期間自.isEmpty()) return QStringLiteral("取引期間：%1～%2").arg(eraDay(h.取引期間自), eraDay(h.取引期間至));
    if (!h.完成日.isEmpty()) return QStringLiteral("完成日：") + eraDay(h.完成日);
    return {};
}

Currency ReceivedOf(const std::vector<InvoicePayment> &payments)
{
    Currency sum;
    for (const InvoicePayment &p : payments) sum += p.金額 + p.振込手数料;
    return sum;
}

PaymentState PaymentStateOf(Currency billed, Currency received)
{
    if (received == billed) return PaymentState::Paid;
    if (received.isZero()) return PaymentState::Unpaid;
    // Partly means the received amount has the same sign as the bill and is smaller in size. For
    // example, 40,000 received on 100,000 billed is Partly, while 120,000 or -5,000 received is
    // Overpaid.
    const bool within = sameSign(received, billed) && (billed.raw() < 0 ? received > billed : received < billed);
    return within ? PaymentState::Partly : PaymentState::Overpaid;
}

QString PaymentStateText(PaymentState state)
{
    switch (state) {
    case PaymentState::Unpaid: return QStringLiteral("未入金");
    case PaymentState::Partly: return QStringLiteral("一部入金");
    case PaymentState::Paid: return QStringLiteral("入金済");
    case PaymentState::Overpaid: return QStringLiteral("過入金");
    }
    return {};
}

QString InvoiceStateText(InvoiceState state)
{
    switch (state) {
    case InvoiceState::Draft: return QStringLiteral("下書き");
    case InvoiceState::Issued: return QStringLiteral("発行済");
    case InvoiceState::Cancelled: return QStringLiteral("取消");
    }
    return {};
}

QStringList PaymentKindTexts()
{
    return {QStringLiteral("振込"), QStringLiteral("現金"), QStringLiteral("手形"), QStringLiteral("相殺")};
}

// The kind's value is used as an index into the list, so an out-of-range kind gives an empty
// string.
QString PaymentKindText(PaymentKind kind) { return PaymentKindTexts().value(int(kind)); }

QString TaxRoundingText(TaxRounding rounding)
{
    switch (rounding) {
    case TaxRounding::HalfUp: return QStringLiteral("四捨五入");
    case TaxRounding::Up: return QStringLiteral("切り上げ");
    case TaxRounding::Down: break;
    }
    // Any value outside the listed ones also falls back to 切り捨て.
    return QStringLiteral("切り捨て");
}

QString BankAccountText(const InvoiceSettings &s)
{
    QStringList parts;
    for (const QString &p : {s.銀行名, s.支店名, s.口座種別, s.口座番号, s.口座名義})
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    return parts.join(QStringLiteral("　"));
}

int CorporateCheckDigit(const QString &twelveDigits)
{
    int sum = 0;
    for (int n = 1; n <= 12 && n <= twelveDigits.size(); ++n) {
        // Here n counts from the rightmost digit. For "000000000001" the sum is 1, so the check
        // digit is 8, and the result always lies between 1 and 9.
        const int digit = twelveDigits[twelveDigits.size() - n].digitValue();
        sum += digit * (n % 2 == 1 ? 1 : 2);
    }
    return 9 - sum % 9;
}

RegistrationNumberCheck CheckRegistrationNumber(const QString &typed)
{
    RegistrationNumberCheck c;
    QString s = ToHalfWidth(typed).toUpper();
    // Whitespace and the hyphen and long-dash forms, including ー, are removed after the text is
    // turned to half width, before the form is matched.
    s.remove(QRegularExpression(QStringLiteral("[\\s\\-‐－―ー]")));
    if (s.isEmpty()) return c;
    static const QRegularExpression digits(QStringLiteral("^T?([1-9]\\d{12})$"));
    const QRegularExpressionMatch m = digits.match(s);
    if (!m.hasMatch()) {
        c.result = RegistrationNumberCheck::BadForm;
        return c;
    }
    const QString number = m.captured(1);
    c.normalized = u'T' + number;
    // The check digit is the first of the thirteen digits, and it is computed over the twelve
    // digits after it.
    c.expectedCheckDigit = CorporateCheckDigit(number.mid(1));
    c.result = number[0].digitValue() == c.expectedCheckDigit ? RegistrationNumberCheck::Valid
                                                               : RegistrationNumberCheck::BadCheckDigit;
    return c;
}

std::vector<CustomerBalance> CustomerBalances(const std::vector<InvoiceListEntry> &entries, const QDate &today)
{
    std::map<QString, CustomerBalance> byCustomer;
    for (const InvoiceListEntry &e : entries) {
        // Drafts, cancelled invoices and issued invoices with nothing open are left out of the
        // balances.
        if (InvoiceState(e.header.状態) != InvoiceState::Issued || e.open().isZero()) continue;
        QString key = e.header.宛名;
        key.removeIf([](QChar c) { return c.isSpace(); });
        CustomerBalance &b = byCustomer[key];
        if (b.invoices == 0) b.customer = e.header.宛名.trimmed();
        b.open += e.open();
        ++b.invoices;
        const QDate due = QDate::fromString(e.header.支払期限, Qt::ISODate);
        // Only a positive open amount past its due date counts toward overdue days, and each
        // customer keeps the largest count among its invoices.
        if (due.isValid() && due < today && e.open() > Currency()) b.daysOverdue = std::max(b.daysOverdue, int(due.daysTo(today)));
    }
    std::vector<CustomerBalance> out;
    for (auto &[key, b] : byCustomer) out.push_back(std::move(b));
    // The map has already put the customers in key order. With a stable sort, customers that tie
    // on both overdue days and open amount keep that order.
    std::stable_sort(out.begin(), out.end(), [](const CustomerBalance &a, const CustomerBalance &b) {
        return a.daysOverdue != b.daysOverdue ? a.daysOverdue > b.daysOverdue : a.open > b.open;
    });
    return out;
}
