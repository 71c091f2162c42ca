#pragma once

#include "shell/rows.h"
#include "store/store_error.h"

#include <array>
#include <vector>

class Store;

// The company's labour rates (労務単価) and the settings of the statement of costs
// (材料費等設定), kept in the master beside the prices they explain.

// The insurances whose employer's share makes up 法定福利費, in the statement's order.
enum class Insurance { Health, Care, Pension, Child, Employment };
inline constexpr int InsuranceCount = 5;
const QString &InsuranceName(Insurance insurance);

struct CostSettings {
    // Employer's share of each insurance, in thousandths of a percent (5000 = 5 %).
    std::array<qint32, InsuranceCount> insuranceRates{5000, 795, 9150, 360, 1100};
    bool welfareOnTop = false;  // 法定福利費 is added as a line of its own instead of in the prices
    qint32 safetyRate = 0;      // 安全衛生経費, thousandths of a percent of a work kind's amount
    Currency kentaikyoDaily = Currency::fromRaw(320 * Currency::Scale);  // 建退共掛金 per worker-day
    qint32 standardShare = 100;  // the labour check's standard, percent of the design rate
    bool operator==(const CostSettings &) const = default;
};

// In ID order.
std::vector<LabourRate> ReadLabourRates(Store &store);
// Replaces the table with `rates` (IDs given anew in their order), in one transaction. Names are
// trimmed; an empty or repeated name is refused with StoreError, nothing written.
void SaveLabourRates(Store &store, const std::vector<LabourRate> &rates);

CostSettings ReadCostSettings(Store &store);
// The text form an estimate keeps its settings in ("1;" and the nine figures), and back; false
// for a text that is not one (then `settings` is left as it was).
QString CostSettingsText(const CostSettings &settings);
bool ParseCostSettingsText(const QString &text, CostSettings &settings);
// The settings of an estimate's statement: its own once saved, else the company's as they are now.
CostSettings EstimateCostSettings(Store &store, const EstimateHeader &header);
void SaveCostSettings(Store &store, const CostSettings &settings);

// What 労務単価・材料費等の設定 shows and saves: both tables.
struct CostTables {
    std::vector<LabourRate> rates;
    CostSettings settings;
    bool operator==(const CostTables &) const = default;
};
CostTables ReadCostTables(Store &store);
// Saves both in one transaction, only while they still hold `read` (what was shown): a save of
// another PC in between is refused with RowChangedElsewhere and nothing is written. Refuses bad
// rates as SaveLabourRates does.
void SaveCostTables(Store &store, const CostTables &read, const CostTables &wanted);
