#pragma once

#include "invoice/invoice_rules.h"
#include "store/estimate_records.h"
#include "invoice/invoice_operations.h"
#include "support/money.h"
#include "support/test_data_dir.h"

#include <QDate>

// A saved estimate to invoice: a work kind, an expense, a comment, a discount and a water
// authority's fee passed on at cost. Contract before tax 1,140,000 plus the fee 33,000.
inline qint32 SaveSampleEstimate(TestDataDir &d, const QString &customer = QStringLiteral("見本　太郎"))
{
    EstimateState s;
    s.HeaderRecord.設置者名 = customer;
    s.HeaderRecord.件名 = QStringLiteral("給排水設備工事");
    s.HeaderRecord.現場名称 = QStringLiteral("見本市中央町１－２－３");
    s.HeaderRecord.日付 = QStringLiteral("令和０８年０４月１０日");
    s.LineTable[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("1000001")};
    s.LineTable[2] = {2, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen("150000")};
    s.LineTable[3] = {3, 3, QStringLiteral("※ 既設配管の撤去処分は別途"), QString(), QString(), Currency()};
    s.LineTable[5] = {5, 2, QStringLiteral("出精値引き"), QStringLiteral("1"), QStringLiteral("式"), yen("-10001")};
    s.LineTable[6] = {6, 2, QStringLiteral("給水負担金（市水道局）"), QStringLiteral("1"), QStringLiteral("式"), yen("33000")};
    SaveNewEstimate(d.store(), s);
    return s.CurMSTID;
}

// The fee of the water authority carries no tax.
inline void MarkFeeExempt(InvoiceRecord &r)
{
    for (InvoiceRow &row : r.rows)
        if (row.見積行番号 == 6) row.税区分 = qint16(TaxCategory::Exempt);
}

// Bills every row of the invoice by one mode.
inline void BillAll(InvoiceRecord &r, BillingMode mode, Currency value = Currency())
{
    for (InvoiceRow &row : r.rows)
        if (!row.isText()) BillRow(row, mode, value);
}

inline InvoiceRecord NewSampleInvoice(TestDataDir &d, qint32 mstid, const QDate &date = QDate(2026, 5, 31))
{
    InvoiceRecord r = NewInvoiceFromEstimate(d.store(), mstid, ReadInvoiceSettings(d.store()), date);
    MarkFeeExempt(r);
    return r;
}
