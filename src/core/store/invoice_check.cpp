// The check of the invoices in an estimate file before a restore puts it in place.
#include "invoice_store.h"
#include "invoice_schema.h"

#include "compaction.h"
#include "transaction.h"
#include "shell/invoice_totals.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>
#include <map>

namespace {
// Joins the numbers with "、" and keeps at most three of them, so a problem line stays short. For
// example, five orphan numbers show the first three followed by " ほか".
QString listed(const QStringList &numbers)
{
    return numbers.size() > 3 ? numbers.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral(" ほか") : numbers.join(QStringLiteral("、"));
}
}

// Counts, cross-checks and recomputes the invoices, then returns every problem found as one line
// joined by "、". An empty string means nothing was found. A negative expectedInvoices skips the
// count check.
QString InvoiceArchiveProblems(const QString &estimateFile, qint64 expectedInvoices)
{
    MaintenanceConnection c(estimateFile, true);
    const QSqlDatabase db = c.db();
    const QString op = QFileInfo(estimateFile).fileName() + QStringLiteral(" の確認");
    QStringList problems;

    QSqlQuery count = Select(db, op, QStringLiteral("SELECT COUNT(*) FROM 請求書"));
    // A count that returns no row is taken as zero invoices.
    const qint64 invoices = count.next() ? count.value(0).toLongLong() : 0;
    count.finish();
    if (expectedInvoices >= 0 && invoices != expectedInvoices)
        problems << QStringLiteral("請求書が%1件あり、説明の%2件と一致しません").arg(invoices).arg(expectedInvoices);

    // Each invoice's totals as stored against its rows, computed as the program computes them.
    std::map<qint32, InvoiceHeader> headers;
    QSqlQuery h = Select(db, op, QStringLiteral("SELECT 請求ID, 端数処理, 税抜10, 消費税10, 税抜8, 消費税8, 対象外, 請求額 FROM 請求書"));
    while (h.next()) {
        // operator[] creates the header the first time a 請求ID is seen; the map is keyed and
        // ordered by that ID.
        InvoiceHeader &header = headers[h.value(0).toInt()];
        header.請求ID = h.value(0).toInt();
        header.端数処理 = qint16(h.value(1).toInt());
        // The stored sums begin at column 2: 税抜10 through 請求額, in the order of the SELECT.
        ReadStoredSums(h, 2, header);
    }
    h.finish();
    std::map<qint32, std::vector<InvoiceRow>> rows;
    QStringList orphans;
    QSqlQuery d = Select(db, op, QStringLiteral("SELECT 請求ID, 契約金額, 前回金額, 今回金額, 税区分, 請求方法 FROM 請求明細"));
    while (d.next()) {
        const qint32 id = d.value(0).toInt();
        // A line whose 請求ID has no invoice is only listed as an orphan. It never enters rows, so
        // it cannot change any totals.
        if (!headers.count(id)) {
            orphans << InvoiceNumberText(id);
            continue;
        }
        InvoiceRow r;
        r.契約金額 = Currency::fromRaw(d.value(1).toLongLong());
        r.前回金額 = Currency::fromRaw(d.value(2).toLongLong());
        r.今回金額 = Currency::fromRaw(d.value(3).toLongLong());
        r.税区分 = qint16(d.value(4).toInt());
        r.請求方法 = qint16(d.value(5).toInt());
        rows[id].push_back(r);
    }
    d.finish();
    // Payments that point at a missing invoice are orphans too. DISTINCT lists each such 請求ID
    // once, even when several payments share it.
    QSqlQuery p = Select(db, op, QStringLiteral("SELECT DISTINCT 請求ID FROM 入金 WHERE 請求ID NOT IN (SELECT 請求ID FROM 請求書)"));
    while (p.next()) orphans << InvoiceNumberText(p.value(0).toInt());
    p.finish();
    if (!orphans.isEmpty()) problems << QStringLiteral("請求書のない明細・入金（%1）").arg(listed(orphans));

    QStringList wrong;
    for (const auto &[id, header] : headers) {
        // Works on a copy so that only the fields StoreTotals rewrites can differ from the stored
        // header when the two are compared.
        InvoiceHeader computed = header;
        try {
            // rows[id] yields an empty list for an invoice with no lines, so its totals are
            // computed from nothing and compared like any other.
            StoreTotals(computed, ComputeInvoiceTotals(rows[id], TaxRounding(header.端数処理)));
        } catch (const CurrencyOverflow &) {
            wrong << InvoiceNumberText(id);
            continue;
        }
        if (!(computed == header)) wrong << InvoiceNumberText(id);
    }
    if (!wrong.isEmpty()) problems << QStringLiteral("金額が明細と合わない請求書（%1）").arg(listed(wrong));

    // The next number of each year must come after every number already given in it.
    std::map<int, int> highest, counter;
    // The remainder by 100000 is the number within its year. highest keeps the largest such number
    // per InvoiceYear.
    for (const auto &[id, header] : headers) highest[InvoiceYear(id)] = std::max(highest[InvoiceYear(id)], id % 100000);
    QSqlQuery n = Select(db, op, QStringLiteral("SELECT 年, 最終番号 FROM 請求採番"));
    while (n.next()) counter[n.value(0).toInt()] = n.value(1).toInt();
    // counter[year] reads 0 for a year with no 請求採番 row. For example, a counter at 40 while 42 is
    // already used is reported, since the next number given would be 41 and then 42 again.
    for (const auto &[year, top] : highest)
        if (counter[year] < top)
            problems << QStringLiteral("%1年の採番が %2 のまま、%3 まで使われています").arg(year).arg(counter[year]).arg(top);
    return problems.join(QStringLiteral("、"));
}
