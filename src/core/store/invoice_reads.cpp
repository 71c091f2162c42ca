// Reading invoices, their settings and the list, and the estimate an invoice is made from.
#include "invoice_store.h"
#include "invoice_schema.h"

#include "database.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QVariant>
#include <limits>

namespace {
// Operation name that Select and StoreError use to label failures while reading invoices.
const QString Reading = QStringLiteral("請求書の読み込み");

// A NULL column comes back as an empty, non-null string, so callers never have to tell NULL and
// empty apart.
QString textOf(const QSqlQuery &q, const char *column)
{
    const QVariant v = q.value(QString::fromUtf8(column));
    return v.isNull() ? QStringLiteral("") : v.toString();
}
// The column holds the raw integer that Currency::fromRaw rebuilds. NULL reads as 0.
Currency moneyOf(const QSqlQuery &q, const char *column) { return Currency::fromRaw(q.value(QString::fromUtf8(column)).toLongLong()); }
qint16 smallOf(const QSqlQuery &q, const char *column) { return qint16(q.value(QString::fromUtf8(column)).toInt()); }

// Reads by column name, so it works with SELECT * whatever the column order. Integer columns that
// are NULL become 0.
InvoiceHeader headerOf(const QSqlQuery &q)
{
    InvoiceHeader h;
    h.請求ID = q.value(QStringLiteral("請求ID")).toInt();
    h.MSTID = q.value(QStringLiteral("MSTID")).toInt();
    h.状態 = smallOf(q, "状態");
    h.請求日 = textOf(q, "請求日");
    h.支払期限 = textOf(q, "支払期限");
    h.宛名 = textOf(q, "宛名");
    h.件名 = textOf(q, "件名");
    h.現場名称 = textOf(q, "現場名称");
    h.備考 = textOf(q, "備考");
    h.敬称 = textOf(q, "敬称");
    h.取引先コード = q.value(QStringLiteral("取引先コード")).toInt();
    h.取引期間自 = textOf(q, "取引期間自");
    h.取引期間至 = textOf(q, "取引期間至");
    h.完成日 = textOf(q, "完成日");
    h.訂正元ID = q.value(QStringLiteral("訂正元ID")).toInt();
    h.取消理由 = textOf(q, "取消理由");
    h.取消日 = textOf(q, "取消日");
    h.発行日 = textOf(q, "発行日");
    h.端数処理 = smallOf(q, "端数処理");
    h.登録番号 = textOf(q, "登録番号");
    h.振込先 = textOf(q, "振込先");
    h.版 = q.value(QStringLiteral("版")).toLongLong();
    h.税抜10 = moneyOf(q, "税抜10");
    h.消費税10 = moneyOf(q, "消費税10");
    h.税抜8 = moneyOf(q, "税抜8");
    h.消費税8 = moneyOf(q, "消費税8");
    h.対象外 = moneyOf(q, "対象外");
    h.請求額 = moneyOf(q, "請求額");
    return h;
}

}

// Only the row with ID 1 is read. Without that row the settings keep their defaults, including the
// 版 that WriteInvoiceSettings later compares against.
InvoiceSettings ReadInvoiceSettings(Store &store)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("請求設定の読み込み"),
                         QStringLiteral("SELECT * FROM 請求設定 WHERE ID = 1"));
    InvoiceSettings s;
    if (!q.next()) return s;
    s.登録番号 = textOf(q, "登録番号");
    s.銀行名 = textOf(q, "銀行名");
    s.支店名 = textOf(q, "支店名");
    s.口座種別 = textOf(q, "口座種別");
    s.口座番号 = textOf(q, "口座番号");
    s.口座名義 = textOf(q, "口座名義");
    s.支払月 = smallOf(q, "支払月");
    s.支払日 = smallOf(q, "支払日");
    s.端数処理 = smallOf(q, "端数処理");
    s.版 = q.value(QStringLiteral("版")).toLongLong();
    return s;
}

// Runs the same query and values that WriteIssuedInvoice runs inside its transaction. Here no
// transaction is held, so the result can change before issuing, and issuing checks it again.
std::map<qint16, Currency> PreviouslyBilled(Store &store, qint32 mstid, qint32 self, qint32 corrected)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, PreviouslyBilledQuery(), PreviouslyBilledValues(mstid, self, corrected));
    return PreviouslyBilledOf(q);
}

// Starts an invoice from a saved estimate: the header comes from マスタ and one line comes from each
// non-zero-type estimate row. Throws StoreError when the estimate is not saved.
InvoiceRecord ReadEstimateForInvoice(Store &store, qint32 mstid)
{
    InvoiceRecord r;
    QSqlQuery h = Select(store.EstimateDb(), Reading,
                         QStringLiteral("SELECT 設置者名, 件名, 現場名称, 敬称, 取引先コード FROM マスタ WHERE MSTID = ?"), {mstid});
    if (!h.next()) throw StoreError(QStringLiteral("請求書作成"), QStringLiteral("見積（No.%1）が保存されていません。").arg(mstid));
    r.header.MSTID = mstid;
    r.header.宛名 = textOf(h, "設置者名");
    r.header.件名 = textOf(h, "件名");
    r.header.現場名称 = textOf(h, "現場名称");
    r.header.敬称 = textOf(h, "敬称");
    r.header.取引先コード = h.value(QStringLiteral("取引先コード")).toInt();
    h.finish();

    // SheetRowCondition depends on the database engine and is appended to the WHERE clause. The
    // ORDER BY fixes the order in which lines are numbered below.
    QSqlQuery l = Select(store.EstimateDb(), Reading,
                         QStringLiteral("SELECT 行番号, 種別, 名称, 数量, 数量書式, 金額, 税区分 FROM 見積内容 WHERE MSTID = ? AND ") +
                             SheetRowCondition(store.engine()) + QStringLiteral(" ORDER BY 行番号"),
                         {mstid});
    qint16 place = 0;
    while (l.next()) {
        InvoiceRow row;
        row.行番号 = ++place;
        row.見積行番号 = qint16(l.value(0).toInt());
        row.種別 = qint16(l.value(1).toInt());
        // A type-0 row is dropped and the line number it took is handed back.
        if (row.種別 == 0) {
            --place;
            continue;
        }
        row.名称 = l.value(2).toString().trimmed();
        row.数量 = l.value(3).toString().trimmed();
        row.数量書式 = l.value(4).toString().trimmed();
        // Only the contract amount comes from the estimate. 前回金額, 今回金額, 請求方法 and 請求率 keep the
        // defaults of InvoiceRow.
        row.契約金額 = Currency::fromRaw(l.value(5).toLongLong());
        row.税区分 = qint16(l.value(6).toInt());
        r.rows.push_back(row);
    }
    return r;
}

// Reads the header, then the lines ordered by 行番号, then the payments ordered by 入金番号, in three
// separate selects. Throws StoreError when the invoice does not exist.
InvoiceRecord ReadInvoice(Store &store, qint32 id)
{
    InvoiceRecord r;
    QSqlQuery h = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT * FROM 請求書 WHERE 請求ID = ?"), {id});
    if (!h.next()) throw StoreError(Reading, QStringLiteral("請求書 %1 がありません。").arg(InvoiceNumberText(id)));
    r.header = headerOf(h);
    h.finish();
    QSqlQuery d = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT * FROM 請求明細 WHERE 請求ID = ? ORDER BY 行番号"), {id});
    while (d.next()) {
        InvoiceRow row;
        row.行番号 = smallOf(d, "行番号");
        row.見積行番号 = smallOf(d, "見積行番号");
        row.種別 = smallOf(d, "種別");
        row.名称 = textOf(d, "名称");
        row.数量 = textOf(d, "数量");
        row.数量書式 = textOf(d, "数量書式");
        row.契約金額 = moneyOf(d, "契約金額");
        row.前回金額 = moneyOf(d, "前回金額");
        row.今回金額 = moneyOf(d, "今回金額");
        row.税区分 = smallOf(d, "税区分");
        row.請求方法 = smallOf(d, "請求方法");
        row.請求率 = moneyOf(d, "請求率");
        r.rows.push_back(row);
    }
    d.finish();
    QSqlQuery p = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT * FROM 入金 WHERE 請求ID = ? ORDER BY 入金番号"), {id});
    while (p.next()) {
        InvoicePayment pay;
        pay.入金番号 = smallOf(p, "入金番号");
        pay.入金日 = textOf(p, "入金日");
        pay.金額 = moneyOf(p, "金額");
        pay.入金方法 = smallOf(p, "入金方法");
        pay.振込手数料 = moneyOf(p, "振込手数料");
        pay.備考 = textOf(p, "備考");
        r.payments.push_back(pay);
    }
    return r;
}

// Newest 請求ID first. received sums 金額 + 振込手数料 per invoice. Through the LEFT JOIN an invoice
// without payments gets NULL, which reads as 0.
std::vector<InvoiceListEntry> ListInvoices(Store &store)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("請求一覧の読み込み"),
                         QStringLiteral("SELECT h.請求ID, h.MSTID, h.状態, h.請求日, h.支払期限, h.宛名, h.件名, h.現場名称, h.訂正元ID, "
                                        "h.端数処理, h.税抜10, h.消費税10, h.税抜8, h.消費税8, h.対象外, h.請求額, h.版, p.received "
                                        "FROM 請求書 h LEFT JOIN (SELECT 請求ID, SUM(金額 + 振込手数料) AS received FROM 入金 "
                                        "GROUP BY 請求ID) p ON p.請求ID = h.請求ID ORDER BY h.請求ID DESC"));
    std::vector<InvoiceListEntry> list;
    while (q.next()) {
        InvoiceListEntry e;
        InvoiceHeader &h = e.header;
        h.請求ID = q.value(0).toInt();
        h.MSTID = q.value(1).toInt();
        h.状態 = qint16(q.value(2).toInt());
        h.請求日 = q.value(3).toString();
        h.支払期限 = q.value(4).toString();
        h.宛名 = q.value(5).toString();
        h.件名 = q.value(6).toString();
        h.現場名称 = q.value(7).toString();
        h.訂正元ID = q.value(8).toInt();
        h.端数処理 = qint16(q.value(9).toInt());
        // Columns 10 to 15 are the six stored sums, which puts 版 at 16 and received at 17. A
        // column added before them shifts these indexes.
        ReadStoredSums(q, 10, h);
        h.版 = q.value(16).toLongLong();
        e.received = Currency::fromRaw(q.value(17).toLongLong());
        list.push_back(std::move(e));
    }
    return list;
}

// Every invoice made from the estimate, in ascending 請求ID order; empty when there are none.
std::vector<qint32> InvoicesOfEstimate(Store &store, qint32 mstid)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT 請求ID FROM 請求書 WHERE MSTID = ? ORDER BY 請求ID"), {mstid});
    std::vector<qint32> ids;
    while (q.next()) ids.push_back(q.value(0).toInt());
    return ids;
}
