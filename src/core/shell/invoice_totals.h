#pragma once

#include "invoice_rows.h"

#include <vector>

// The figures of an invoice from its rows: one pure function of the row types, so that the invoice
// rules, its pages and workbook, and the store's check of a restored file all add up alike.

// Ten-thousandths in one yen, times the hundred of a percent: a share of an amount in percent is
// amount.raw() × percent ÷ this, in ten-thousandths.
inline constexpr qint64 PercentOfYen = Currency::Scale * 100;
// Whole yen of an exact count of yen; CurrencyOverflow beyond what an amount holds.
Currency YenOfInt128(__int128 yen);

// The tax on `base` at `percent`, brought to whole yen by `rounding` (on the amount's size, so a
// negative base rounds as its positive counterpart does, as a spreadsheet's ROUNDDOWN, ROUND and
// ROUNDUP do). Throws CurrencyOverflow beyond the currency range.
Currency RoundedTax(Currency base, int percent, TaxRounding rounding);

// What an invoice adds up to. The tax is computed once per rate on that rate's sum of this
// invoice's rows, never per row.
struct InvoiceTotals {
    Currency base10, tax10;  // 10%対象 and its tax
    Currency base8, tax8;    // 8%対象 (reduced rate) and its tax
    Currency exempt;         // 対象外
    bool hasReduced = false, hasExempt = false;  // some row is of that category
    Currency net() const { return base10 + base8 + exempt; }  // 今回御請求額（税抜）
    Currency tax() const { return tax10 + tax8; }
    Currency total() const { return net() + tax(); }           // 今回御請求額: the sums plus the taxes
    // The progress of the whole estimate, before tax: 御契約金額, 前回までの御請求額, 御請求累計, 残額.
    Currency contract, previous, cumulative, remaining;
};
InvoiceTotals ComputeInvoiceTotals(const std::vector<InvoiceRow> &rows, TaxRounding rounding);
// The figures of an invoice: its rows under its own rounding of the tax. Every view, page, workbook
// and record of an invoice takes them from here.
InvoiceTotals InvoiceTotalsOf(const InvoiceRecord &record);
// The stored totals of the header follow the rows.
void StoreTotals(InvoiceHeader &header, const InvoiceTotals &totals);
