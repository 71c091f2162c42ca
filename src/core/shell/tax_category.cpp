#include "tax_category.h"

QString TaxCategoryText(qint16 category)
{
    switch (TaxCategoryOf(category)) {
    case TaxCategory::Reduced: return QStringLiteral("8%※");
    case TaxCategory::Exempt: return QStringLiteral("対象外");
    case TaxCategory::Standard: break;
    }
    return QStringLiteral("10%");
}

TaxCategory TaxCategoryOf(qint16 stored)
{
    switch (stored) {
    case qint16(TaxCategory::Exempt): return TaxCategory::Exempt;
    case qint16(TaxCategory::Reduced): return TaxCategory::Reduced;
    default: return TaxCategory::Standard;
    }
}

int TaxPercentOf(TaxCategory category, int standardPercent)
{
    switch (category) {
    case TaxCategory::Exempt: return 0;
    case TaxCategory::Reduced: return 8;
    case TaxCategory::Standard: break;
    }
    return standardPercent;
}
