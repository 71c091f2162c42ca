#pragma once

#include "shell/rows.h"
#include "store/store_error.h"

#include <QDate>
#include <QMap>
#include <array>
#include <vector>

class Store;

// The tables the statement of costs (材料費等内訳書) is worked out with, kept in the master beside
// the prices they explain. Rates change by the year, so each table is dated: a version takes
// effect on its 適用日 and holds until the next one. An estimate uses the versions in force at its
// own date, and keeps what it used once saved (see StatementRates), as it keeps its tax rate.
//  - the company's labour rate of each trade (会社労務単価), which rows are priced with;
//  - the employer's insurance rates, the safety rate and the 建退共 daily amount (料率);
//  - the published design labour rates (設計労務単価) by prefecture, the labour check's standard;
//  - and, undated, how the company works: 法定福利費 inside the prices or on top, the check's
//    share of the design rate, the share of labour on which 介護保険 is paid, its prefecture
//    (材料費等設定).

// The insurances whose employer's share makes up 法定福利費, in the statement's order.
// 子ども・子育て支援金 is collected with health insurance from April 2026, at a rate of its own.
enum class Insurance { Health, Care, Pension, Child, Employment, Support };
inline constexpr int InsuranceCount = 6;
const QString &InsuranceName(Insurance insurance);

// Dates of the tables are written "2026-04-01", so that they sort as text.
QString TableDateText(const QDate &date);
QDate TableDate(const QString &text);
// "令和8年4月1日から" for the windows and the page.
QString TableDateCaption(const QString &date);

// One version of the company's labour rates.
struct LabourRates {
    QString 適用日;
    std::vector<LabourRate> rates;  // in ID order
    bool operator==(const LabourRates &) const = default;
};

// One version of the rates of the statement that change by the year.
struct CostRates {
    QString 適用日;
    // Employer's share of each insurance, in thousandths of a percent (5000 = 5 %).
    std::array<qint32, InsuranceCount> insuranceRates{5000, 795, 9150, 360, 1100, 0};
    qint32 safetyRate = 0;  // 安全衛生経費, thousandths of a percent of a work kind's amount
    Currency kentaikyoDaily = Currency::fromYen(320);  // 建退共掛金 per worker-day
    bool operator==(const CostRates &) const = default;
};

// How the company works, whatever the year.
struct CostPolicy {
    bool welfareOnTop = false;    // 法定福利費 is added as a line of its own instead of in the prices
    qint32 standardShare = 100;   // the labour check's standard, percent of the design rate
    qint32 careShare = 50;        // percent of labour earned by workers aged 40 to 64 (介護保険)
    qint16 prefecture = 0;        // the company's prefecture, a new estimate's work's (0: none)
    bool operator==(const CostPolicy &) const = default;
};

// One published design rate.
struct DesignRate {
    QString 適用日;
    qint16 都道府県 = 0;
    QString 職種;
    Currency 単価;
    bool operator==(const DesignRate &) const = default;
};

// What a statement is computed with: the rates in force and the company's way of working.
struct CostSettings {
    std::array<qint32, InsuranceCount> insuranceRates{5000, 795, 9150, 360, 1100, 0};
    qint32 careShare = 50;  // percent of the labour 介護保険 is paid on
    bool welfareOnTop = false;
    qint32 safetyRate = 0;
    Currency kentaikyoDaily = Currency::fromYen(320);
    qint32 standardShare = 100;
    QString ratesFrom;  // the 適用日 of the rates taken; empty when there were none
    bool operator==(const CostSettings &) const = default;
};
CostSettings SettingsOf(const CostRates &rates, const CostPolicy &policy);

// The design rates of one prefecture in force at a date: the labour check's standard.
struct DesignRates {
    QString 適用日;        // of the table taken; empty when the prefecture has none
    qint16 都道府県 = 0;
    QMap<QString, Currency> 単価;  // by trade
    bool operator==(const DesignRates &) const = default;
};

// What an estimate's statement uses, and keeps once saved.
struct StatementRates {
    CostSettings settings;
    DesignRates design;
    bool operator==(const StatementRates &) const = default;
};

// Every table, as 労務単価・材料費等の設定 shows and saves them.
struct CostTables {
    std::vector<LabourRates> labour;  // by 適用日
    std::vector<CostRates> rates;     // by 適用日
    std::vector<DesignRate> design;   // by 適用日, prefecture, trade
    CostPolicy policy;
    bool operator==(const CostTables &) const = default;

    // The version in force at `date`: the latest taking effect on or before it; before the first
    // one, the first (an estimate older than every table is worked with the oldest); null when
    // there is none.
    const LabourRates *labourAt(const QDate &date) const;
    const CostRates *ratesAt(const QDate &date) const;
    // The design rates of `prefecture` in force at `date`, the same way; none when the
    // prefecture has no table.
    DesignRates designAt(qint16 prefecture, const QDate &date) const;
    StatementRates statementAt(qint16 prefecture, const QDate &date) const;
    // The dates of the design tables, of one prefecture (or of all when -1), ascending.
    QStringList designDates(int prefecture = -1) const;
};

CostTables ReadCostTables(Store &store);
CostPolicy ReadCostPolicy(Store &store);
// Saves every table in one transaction, only while they still hold `read` (what was shown): a
// save of another PC in between is refused with RowChangedElsewhere and nothing is written.
// Refuses (StoreError, nothing written) a version without its date or two of one date, a trade
// without a name or twice in a version, a rate below zero.
void SaveCostTables(Store &store, const CostTables &read, const CostTables &wanted);

// The company's labour rates of the newest version (what the classification editor offers), and
// of the version in force at a date (what a row priced for an estimate of that date takes).
std::vector<LabourRate> ReadLabourRates(Store &store);
std::vector<LabourRate> ReadLabourRatesAt(Store &store, const QDate &date);
// A composed row with its trade's rate from `rates`; as it was when the trade is not there.
InputLine WithLabourRate(InputLine row, const std::vector<LabourRate> &rates);

// The rates a statement of an estimate of `date` for work in `prefecture` takes from the tables
// (reading only that prefecture's design rates).
StatementRates ReadStatementRatesAt(Store &store, qint16 prefecture, const QDate &date);
// The text an estimate keeps its rates in, and back. The first form of the text (settings only,
// from before the tables were dated) reads with 介護保険 on all labour and no 子ども・子育て支援金,
// as its statement was printed; it kept no design rates (`designKept` false: those are then
// the tables' at the estimate's date). False for a text that is neither.
QString StatementRatesText(const StatementRates &rates);
bool ParseStatementRatesText(const QString &text, StatementRates &rates, bool &designKept);

// What the tables lack for the fiscal year of `today` (April to March): its rates, and the
// design rates of `prefecture` published for it (from February on). One sentence each; empty
// when nothing is missing.
QStringList MissingYearTables(const CostTables &tables, qint16 prefecture, const QDate &today);
// The fiscal year (年度) a date falls in: April 2026 to March 2027 is 2026.
int FiscalYear(const QDate &date);
