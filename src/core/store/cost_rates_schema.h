#pragma once

#include "schema.h"

// The step that dates the tables of the statement of costs: the company's labour rates, the
// insurance, safety and 建退共 rates and the published design labour rates by prefecture each
// become versions by the date they take effect, with the versions of 2025 and 2026 that the
// published sources give; each estimate gets the prefecture of its work.
void DateTheCostTables(Transaction &t, const UpgradeContext &context);
void AddPrefectureToEstimates(Transaction &t, const UpgradeContext &context);
void CostTablesByDateObjects(SchemaObjects &objects);

// The published design labour rates delivered with the program (the README names each source):
// 適用日, prefecture (JIS code), trade, yen.
struct DeliveredDesignRate {
    const char *適用日;
    qint16 都道府県;
    const char16_t *職種;
    qint64 yen;
};
QList<DeliveredDesignRate> DeliveredDesignRates();

// The published insurance rates of each year as the step delivers them, in thousandths of a
// percent of the employer's share, in the order of Insurance; -1 where a version takes the
// company's own rate of the version before.
struct DeliveredRates {
    const char *適用日;
    std::array<qint32, 6> insurance;
};
QList<DeliveredRates> DeliveredInsuranceRates();
