#pragma once

#include <QString>
#include <QtGlobal>

// 税区分 of an estimate line and of an invoice row: the standard rate, the reduced rate of 8 %,
// or no consumption tax at all (non-taxable, or out of scope such as a water authority's fee
// passed on at cost). Stored as the number of the enum. On an estimate the standard rate is the
// estimate's own (消費税率, 10 % today); on an invoice it is 10 %.
enum class TaxCategory : qint16 { Exempt = 0, Reduced = 8, Standard = 10 };

// "10%", "8%※", "対象外": as the rows of an invoice print it.
QString TaxCategoryText(qint16 category);
// The category of a stored number; anything unknown is the standard rate, as lines were before
// they had a category.
TaxCategory TaxCategoryOf(qint16 stored);
// The percent a category taxes at, the standard one at `standardPercent`.
int TaxPercentOf(TaxCategory category, int standardPercent);
