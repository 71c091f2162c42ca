#pragma once

#include "shell/currency.h"
#include "shell/tax_category.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The invoices made from saved estimates: their rows, payments and the company's settings for
// them. Fields are named as the table columns, as the other row types are.

// 端数処理: how the tax of each rate is brought to whole yen, once per invoice.
enum class TaxRounding : qint16 { Down = 0, HalfUp = 1, Up = 2 };  // 切り捨て, 四捨五入, 切り上げ
// 状態 of an invoice. A draft may change; an issued one never does, it can only be cancelled.
enum class InvoiceState : qint16 { Draft = 0, Issued = 1, Cancelled = 2 };
// 請求方法 of a row: the rest of the line, a share of its contract amount, or an amount typed.
enum class BillingMode : qint16 { Full = 0, Percent = 1, Amount = 2 };
// 入金方法.
enum class PaymentKind : qint16 { Transfer = 0, Cash = 1, Bill = 2, Offset = 3 };  // 振込, 現金, 手形, 相殺
enum class PaymentState { Unpaid, Partly, Paid, Overpaid };  // 未入金, 一部入金, 入金済, 過入金

// 請求明細: one row of an invoice, copied from an estimate line when the invoice was made.
struct InvoiceRow {
    qint16 行番号 = 0;       // place on the invoice, from 1
    qint16 見積行番号 = 0;   // the estimate line it was copied from; what earlier invoices billed is matched on it
    qint16 種別 = 0;         // that line's kind
    QString 名称, 数量, 数量書式;
    Currency 契約金額;       // the line's amount in the estimate, before tax
    Currency 前回金額;       // what earlier invoices of the estimate billed on it
    Currency 今回金額;       // what this invoice bills on it
    qint16 税区分 = qint16(TaxCategory::Standard);
    qint16 請求方法 = qint16(BillingMode::Full);
    Currency 請求率;         // percent of the contract amount when 請求方法 is Percent
    // A line without an amount (a comment) travels as text: nothing is billed on it.
    bool isText() const { return 契約金額.isZero() && 前回金額.isZero() && 今回金額.isZero() && 請求方法 != qint16(BillingMode::Amount); }
    Currency 累計() const { return 前回金額 + 今回金額; }
    Currency 残() const { return 契約金額 - 累計(); }
    bool operator==(const InvoiceRow &) const = default;
};

// 請求書: one invoice. Its 請求ID is the year of its number times 100000 plus the number within
// the year, so the number "2026-0001" is 202600001; 0 until it was first saved.
struct InvoiceHeader {
    qint32 請求ID = 0;
    qint32 MSTID = 0;        // the estimate it was made from
    qint16 状態 = qint16(InvoiceState::Draft);
    QString 請求日, 支払期限; // yyyy-MM-dd
    QString 宛名, 件名, 現場名称, 備考;
    QString 敬称 = QStringLiteral("様");  // printed after 宛名: 様, 御中, 殿, or empty for none
    qint32 取引先コード = 0;  // the customer (取引先) 宛名 names; 0 for none
    // The date of the transactions billed, when it is not the invoice date: a period
    // (取引期間自 to 取引期間至, a month's progress) or the day the work was finished; yyyy-MM-dd,
    // empty when not given.
    QString 取引期間自, 取引期間至, 完成日;
    qint32 訂正元ID = 0;     // the invoice this one corrects; 0 for none
    QString 取消理由, 取消日;
    QString 発行日;          // yyyy-MM-dd hh:mm:ss when it was issued
    qint16 端数処理 = qint16(TaxRounding::Down);
    QString 登録番号;        // the company's registration number, fixed when issued
    QString 振込先;          // the bank account as printed, fixed when issued
    qint64 版 = 0;           // counts the saves, so that a draft saved elsewhere is not written over
    // The totals as computed when it was last saved, kept for the list.
    Currency 税抜10, 消費税10, 税抜8, 消費税8, 対象外, 請求額;
    bool operator==(const InvoiceHeader &) const = default;
};

// 入金: one payment received on an invoice.
struct InvoicePayment {
    qint16 入金番号 = 0;
    QString 入金日;          // yyyy-MM-dd
    Currency 金額;
    qint16 入金方法 = qint16(PaymentKind::Transfer);
    Currency 振込手数料;     // the transfer fee the customer deducted; it settles the invoice like money
    QString 備考;
    bool operator==(const InvoicePayment &) const = default;
};

// An invoice with its rows and payments.
struct InvoiceRecord {
    InvoiceHeader header;
    std::vector<InvoiceRow> rows;
    std::vector<InvoicePayment> payments;
    InvoiceState state() const { return InvoiceState(header.状態); }
    bool isNew() const { return header.請求ID == 0; }
};

// 請求設定: the company's settings for invoices (one row in the master).
struct InvoiceSettings {
    QString 登録番号;        // "T" and 13 digits
    QString 銀行名, 支店名, 口座種別, 口座番号, 口座名義;
    qint16 支払月 = 1;       // the due date: months after the invoice date ...
    qint16 支払日 = 31;      // ... on this day of that month; 31 means its last day
    qint16 端数処理 = qint16(TaxRounding::Down);
    qint64 版 = 0;
    bool operator==(const InvoiceSettings &) const = default;
};

// One invoice as the list of invoices shows it.
struct InvoiceListEntry {
    InvoiceHeader header;  // every field but the stored bank account and cancellation details
    Currency received;     // money and deducted fees recorded on it
    Currency open() const { return header.請求額 - received; }
};

// "2026-0001" for 請求ID 202600001.
QString InvoiceNumberText(qint32 id);
inline int InvoiceYear(qint32 id) { return id / 100000; }
inline qint32 InvoiceIdOf(int year, int sequence) { return qint32(year) * 100000 + sequence; }
// The 請求ID of a number typed as "2026-0001" (or "2026-1"); nothing when it is not one.
std::optional<qint32> ParseInvoiceNumber(const QString &text);
