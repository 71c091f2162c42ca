#include "invoice_totals.h"

#include <limits>

Currency YenOfInt128(__int128 yen)
{
    if (yen > std::numeric_limits<qint64>::max() / Currency::Scale || yen < std::numeric_limits<qint64>::min() / Currency::Scale)
        throw CurrencyOverflow();
    return Currency::fromYen(qint64(yen));
}

Currency RoundedTax(Currency base, int percent, TaxRounding rounding)
{
    const __int128 n = __int128(base.raw()) * percent;
    const bool negative = n < 0;
    const __int128 size = negative ? -n : n;
    __int128 q = size / PercentOfYen;
    const __int128 r = size % PercentOfYen;
    switch (rounding) {
    case TaxRounding::Down: break;
    case TaxRounding::HalfUp: if (2 * r >= PercentOfYen) ++q; break;
    case TaxRounding::Up: if (r > 0) ++q; break;
    }
    return YenOfInt128(negative ? -q : q);
}

InvoiceTotals InvoiceTotalsOf(const InvoiceRecord &record)
{
    return ComputeInvoiceTotals(record.rows, TaxRounding(record.header.端数処理));
}

InvoiceTotals ComputeInvoiceTotals(const std::vector<InvoiceRow> &rows, TaxRounding rounding)
{
    InvoiceTotals t;
    for (const InvoiceRow &r : rows) {
        if (r.isText()) continue;
        switch (TaxCategory(r.税区分)) {
        case TaxCategory::Reduced:
            t.base8 += r.今回金額;
            t.hasReduced = true;
            break;
        case TaxCategory::Exempt:
            t.exempt += r.今回金額;
            t.hasExempt = true;
            break;
        default: t.base10 += r.今回金額; break;
        }
        t.contract += r.契約金額;
        t.previous += r.前回金額;
    }
    // Once per rate, on the rate's sum: rounding each row would drift by a yen every few rows.
    t.tax10 = RoundedTax(t.base10, 10, rounding);
    t.tax8 = RoundedTax(t.base8, 8, rounding);
    t.cumulative = t.previous + t.net();
    t.remaining = t.contract - t.cumulative;
    return t;
}

void StoreTotals(InvoiceHeader &h, const InvoiceTotals &t)
{
    h.税抜10 = t.base10;
    h.消費税10 = t.tax10;
    h.税抜8 = t.base8;
    h.消費税8 = t.tax8;
    h.対象外 = t.exempt;
    h.請求額 = t.total();
}
