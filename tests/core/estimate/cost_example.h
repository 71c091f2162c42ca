#pragma once

#include "master/labour_rates.h"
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
    std::vector<LabourRate> rates{{1, QStringLiteral("配管工"), yen("25000"), yen("23800")},
                                  {2, QStringLiteral("普通作業員"), yen("19000"), yen("19900")}};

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
