#pragma once

#include "master/labour_rates.h"
#include "shell/row_amount.h"
#include "shell/rows.h"
#include "support/money.h"

#include <array>
#include <vector>

// The worked example of the statement of costs: three work kinds (one fully composed, one partly,
// one typed by hand) and an expense line, every figure of it computed by hand in the tests.
struct CostExample {
    std::array<EstimateLine, 24> lines{};
    std::array<BreakdownRows, 24> rows{};
    std::array<WorkKindCostEntry, 24> entries{};
    CostSettings settings;
    std::vector<LabourRate> rates{{1, QStringLiteral("配管工"), yen("25000")}, {2, QStringLiteral("普通作業員"), yen("19000")}};
    DesignRates design = tokyoDesign({{"配管工", "23800"}, {"普通作業員", "19900"}});

    static DesignRates tokyoDesign(std::initializer_list<std::pair<const char *, const char *>> rates)
    {
        DesignRates d;
        d.適用日 = QStringLiteral("2025-03-01");
        d.都道府県 = 13;
        for (const auto &[trade, rate] : rates) d.単価.insert(QString::fromUtf8(trade), yen(rate));
        return d;
    }

    static InputLine row(const char *name, const char *quantity, const char *price)
    {
        InputLine r;
        r.名称 = QString::fromUtf8(name);
        r.数量 = yen(quantity);
        r.数量書式 = QStringLiteral("m");
        r.単価 = yen(price);
        r.金額 = r.数量 * r.単価;
        return r;
    }
    static InputLine composed(const char *name, const char *quantity, const char *price, const char *material,
                              qint32 bukake, const char *trade, const char *rate)
    {
        InputLine r = row(name, quantity, price);
        r.構成 = true;
        r.材料単価 = yen(material);
        r.歩掛 = bukake;
        r.職種 = QString::fromUtf8(trade);
        r.労務単価 = yen(rate);
        return r;
    }
    void line(int n, qint16 kind, const char *name, Currency amount)
    {
        lines[size_t(n)] = {qint16(n), kind, QString::fromUtf8(name), QStringLiteral("1"), QStringLiteral("式"), amount};
    }

    CostExample()
    {
        settings.safetyRate = 1000;  // 1 %
        settings.careShare = 100;    // 介護保険 on all of the labour: the figures below were worked so
        // 1 給水工事: every row composed.
        rows[1][1] = composed("ＨＩＶＰ管 φ20", "10", "1500", "400", 20, "配管工", "25000");
        rows[1][2] = composed("甲形止水栓 φ20", "2", "6000", "2500", 80, "配管工", "25000");
        line(1, 1, "給水工事", yen("27000"));
        // 2 排水工事: two rows composed, one picked from an item without a composition.
        rows[2][1] = composed("ＶＵ管 φ100", "3", "3000", "1200", 50, "普通作業員", "19000");
        rows[2][2] = composed("ＶＵ管 φ75", "1.5", "2000", "500", 40, "配管工", "25000");
        rows[2][3] = row("汚水桝 φ150", "1", "5000");
        line(2, 1, "排水工事", yen("17000"));
        entries[2] = {3, 1, 2, 500 * Currency::Scale, 1, 300 * Currency::Scale};
        // 3 撤去工事: typed by hand, no safety cost of its own.
        rows[3][1] = row("既設管撤去", "1", "8000");
        line(3, 1, "撤去工事", yen("8000"));
        entries[3] = {1, 0, 2, 0, 0, 0};
        // 4 諸経費: an expense line.
        line(4, 2, "諸経費", yen("3000"));
    }
};

// The estimate whose rows have fractions of a yen, worked by hand: every page prints each row's
// quantity × price cut to the yen, so each of its two work kinds prints 3,998 (499 + 2,500 + 999).
// Settings without insurances, safety or 建退共, so that only the truncations are seen.
//  1 手直し工事, no composition: 1.5 × 333 = 499.5, 2.25 × 1,111.5 = 2,500.875, 0.3 × 3,333 = 999.9.
//  2 配管工事, the same quantities and prices, composed:
//    1.5 × 333, all material 333: material 499.5 → 499;
//    2.25 × 1,111.5, all labour (0.045 × 24,700 = 1,111.5): 0.10125 worker-days, labour 2,500.875 → 2,500;
//    0.3 × 3,333, material 1,333 and 0.084 × 23,800: material 399.9 → 399, 0.0252 worker-days,
//    labour 599.76 → 599.
//    Material 898, labour 3,099, the rest 3,998 − 898 − 3,099 = 1.
//  3 出精値引き, an expense line of −1,000 (with `discount`).
struct FractionalExample {
    std::array<EstimateLine, 24> lines{};
    std::array<BreakdownRows, 24> rows{};
    std::array<WorkKindCostEntry, 24> entries{};
    CostSettings settings;
    std::vector<LabourRate> rates{{1, QStringLiteral("配管工"), yen("23800")}};
    DesignRates design = CostExample::tokyoDesign({{"配管工", "23800"}});

    explicit FractionalExample(bool discount = false)
    {
        settings.insuranceRates.fill(0);
        settings.kentaikyoDaily = Currency();
        rows[1][1] = CostExample::row("ＶＰ管 φ13", "1.5", "333");
        rows[1][2] = CostExample::row("継手", "2.25", "1111.5");
        rows[1][3] = CostExample::row("支持金具", "0.3", "3333");
        rows[2][1] = CostExample::composed("ＶＰ管 φ13", "1.5", "333", "333", 0, "", "0");
        rows[2][2] = CostExample::composed("配管手間", "2.25", "1111.5", "0", 45, "配管工", "24700");
        rows[2][3] = CostExample::composed("支持金具取付", "0.3", "3333", "1333", 84, "配管工", "23800");
        for (int n : {1, 2}) {
            Currency sum;
            for (const InputLine &r : rows[size_t(n)]) sum += RowAmount(r.数量, r.単価);
            lines[size_t(n)] = {qint16(n), 1, n == 1 ? QStringLiteral("手直し工事") : QStringLiteral("配管工事"), QStringLiteral("1"),
                                QStringLiteral("式"), sum};
        }
        if (discount)
            lines[3] = {3, 2, QStringLiteral("出精値引き"), QStringLiteral("1"), QStringLiteral("式"), yen("-1000")};
    }
};

// The master's tables made to give an example's rates to any estimate of 東京都: one version each
// of the company's rates and of the insurance rates, the example's design rates, its way of working.
inline void SaveExampleTables(Store &store, const std::vector<LabourRate> &rates, const CostSettings &settings, const DesignRates &design)
{
    const CostTables read = ReadCostTables(store);
    CostTables t;
    t.labour = {{QStringLiteral("2025-03-01"), rates}};
    CostRates r;
    r.適用日 = QStringLiteral("2025-04-01");
    r.insuranceRates = settings.insuranceRates;
    r.safetyRate = settings.safetyRate;
    r.kentaikyoDaily = settings.kentaikyoDaily;
    t.rates = {r};
    for (auto it = design.単価.cbegin(); it != design.単価.cend(); ++it) t.design.push_back({design.適用日, design.都道府県, it.key(), it.value()});
    t.policy = {settings.welfareOnTop, settings.standardShare, settings.careShare, design.都道府県};
    SaveCostTables(store, read, t);
}
template <class Example> void SaveExampleTables(Store &store, const Example &e) { SaveExampleTables(store, e.rates, e.settings, e.design); }
