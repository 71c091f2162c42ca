#pragma once

#include "schema.h"

// The step that lets a price say what it is made of (material, worker-days of a trade, the rest)
// and an estimate keep, per work kind, what its statement of costs needs besides the rows.
void AddCompositionToMaster(Transaction &t, const UpgradeContext &context);
void AddCompositionToEstimates(Transaction &t, const UpgradeContext &context);
void CompositionObjects(SchemaObjects &objects);

// The starter table of the company's labour rates and the statement's settings, as a new or
// upgraded master holds them.
struct StarterLabourRate {
    const char16_t *職種;
    qint64 yen;  // the company's rate and the published design rate it starts from
};
QList<StarterLabourRate> StarterLabourRates();
