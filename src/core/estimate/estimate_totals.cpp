#include "estimate_totals.h"
#include "shell/estimate_state.h"

#include <limits>

Currency ConsumptionTax(Currency sum, qint16 ratePercent)
{
    // raw × rate / 100 is the tax in ten-thousandths; whole yen toward zero is a further
    // division by the scale. __int128 keeps the product exact for any sum and rate.
    const __int128 perYen = __int128(100) * Currency::Scale;
    const __int128 yen = __int128(sum.raw()) * ratePercent / perYen;
    const __int128 raw = yen * Currency::Scale;
    if (raw > std::numeric_limits<qint64>::max() || raw < std::numeric_limits<qint64>::min())
        throw CurrencyOverflow();
    return Currency::fromRaw(qint64(raw));
}

SheetTotals ComputeSheetTotals(const std::array<EstimateLine, 24> &lines, qint16 ratePercent)
{
    SheetTotals t;
    for (int i = 1; i <= 23; ++i) {
        const EstimateLine &l = lines[size_t(i)];
        t.sum += l.金額;
        switch (TaxCategoryOf(l.税区分)) {
        case TaxCategory::Reduced:
            t.reducedBase += l.金額;
            t.hasReduced = t.hasReduced || !l.金額.isZero();
            break;
        case TaxCategory::Exempt:
            t.exempt += l.金額;
            t.hasExempt = t.hasExempt || !l.金額.isZero();
            break;
        case TaxCategory::Standard: t.standardBase += l.金額; break;
        }
    }
    t.standardTax = ConsumptionTax(t.standardBase, ratePercent);
    t.reducedTax = ConsumptionTax(t.reducedBase, qint16(TaxPercentOf(TaxCategory::Reduced, ratePercent)));
    t.tax = t.standardTax + t.reducedTax;
    t.total = t.sum + t.tax;
    return t;
}

void ComputeTotals(EstimateState &state)
{
    const SheetTotals t = ComputeSheetTotals(state.LineTable, state.HeaderRecord.消費税率);
    state.SheetSum = t.sum;
    state.SheetTax = t.tax;
    state.SheetTotal = t.total;
}
