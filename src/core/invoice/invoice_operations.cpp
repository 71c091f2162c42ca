// Making an invoice from a saved estimate, correcting one, and the checks and totals before the
// store writes a draft or issues it.
#include "invoice_operations.h"

#include "invoice_rules.h"
#include "customer/customer_checks.h"
#include "shell/honorific.h"
#include "store/customer_store.h"

namespace {
const QString Saving = QStringLiteral("請求書の保存");
const QString Issuing = QStringLiteral("請求書の発行");

QString isoDate(const QDate &d) { return d.toString(Qt::ISODate); }

void checkRecord(const QString &operation, const InvoiceRecord &r)
{
    if (r.state() != InvoiceState::Draft)
        throw InvoiceLocked(operation, InvoiceNumberText(r.header.請求ID), r.state());
    const QDate date = QDate::fromString(r.header.請求日, Qt::ISODate);
    if (!date.isValid()) throw StoreError(operation, QStringLiteral("請求日が正しくありません。"));
    if (const QString problem = TransactionDatesProblem(r.header); !problem.isEmpty()) throw StoreError(operation, problem);
    if (!r.isNew() && date.year() != InvoiceYear(r.header.請求ID))
        throw StoreError(operation, QStringLiteral("請求書 %1 の請求日は %2 年の日付にしてください（番号の年は変えられません。"
                                                   "別の年の請求書にするには、取消して作り直してください）。")
                                        .arg(InvoiceNumberText(r.header.請求ID))
                                        .arg(InvoiceYear(r.header.請求ID)));
}
}

InvoiceRecord NewInvoiceFromEstimate(Store &store, qint32 mstid, const InvoiceSettings &settings, const QDate &date)
{
    InvoiceRecord r = ReadEstimateForInvoice(store, mstid);
    r.header.敬称 = HonorificFor(r.header.宛名, r.header.敬称);
    r.header.請求日 = isoDate(date);
    // The customer's closing and term when the estimate names one; the company's term else.
    const std::optional<Customer> customer = r.header.取引先コード ? ReadCustomer(store, r.header.取引先コード) : std::nullopt;
    r.header.支払期限 = isoDate(customer ? CustomerDueDate(*customer, date) : DueDate(date, settings.支払月, settings.支払日));
    r.header.端数処理 = settings.端数処理;

    const std::map<qint16, Currency> billed = PreviouslyBilled(store, mstid, 0, 0);
    for (InvoiceRow &row : r.rows) {
        // Each line is billed in the category the estimate gave it; its standard rate is today's 10 %.
        row.税区分 = qint16(TaxCategoryOf(row.税区分));
        const auto it = billed.find(row.見積行番号);
        if (it != billed.end()) row.前回金額 = it->second;
        row.今回金額 = BilledAmount(row);
    }
    StoreTotals(r.header, InvoiceTotalsOf(r));
    return r;
}

void RefreshPreviouslyBilled(Store &store, InvoiceRecord &record)
{
    if (record.state() != InvoiceState::Draft) return;
    const std::map<qint16, Currency> billed =
        PreviouslyBilled(store, record.header.MSTID, record.header.請求ID, record.header.訂正元ID);
    for (InvoiceRow &row : record.rows) {
        const auto it = billed.find(row.見積行番号);
        row.前回金額 = it == billed.end() ? Currency() : it->second;
        if (row.請求方法 == qint16(BillingMode::Full)) row.今回金額 = BilledAmount(row);
    }
    StoreTotals(record.header, InvoiceTotalsOf(record));
}

InvoiceRecord NewCorrection(Store &store, const InvoiceRecord &original, const InvoiceSettings &settings)
{
    InvoiceRecord r;
    // The dates stay those of the transactions corrected (請求日, 支払期限, 取引期間, 完成日).
    r.header = original.header;
    r.header.請求ID = 0;
    r.header.状態 = qint16(InvoiceState::Draft);
    r.header.訂正元ID = original.header.請求ID;
    r.header.取消理由.clear();
    r.header.取消日.clear();
    r.header.発行日.clear();
    r.header.登録番号.clear();
    r.header.振込先.clear();
    r.header.版 = 0;
    r.header.端数処理 = settings.端数処理;
    r.rows = original.rows;
    // What was billed stays as typed: a correction bills the same amounts unless they are changed.
    for (InvoiceRow &row : r.rows)
        if (!row.isText()) row.請求方法 = qint16(BillingMode::Amount);
    RefreshPreviouslyBilled(store, r);
    return r;
}

void SaveInvoice(Store &store, InvoiceRecord &r)
{
    checkRecord(Saving, r);
    StoreTotals(r.header, InvoiceTotalsOf(r));
    WriteInvoiceDraft(store, r);
}

void IssueInvoice(Store &store, InvoiceRecord &r, const InvoiceSettings &settings, const QDateTime &at)
{
    checkRecord(Issuing, r);
    StoreTotals(r.header, InvoiceTotalsOf(r));
    WriteIssuedInvoice(store, r, settings.登録番号, BankAccountText(settings), at);
}
