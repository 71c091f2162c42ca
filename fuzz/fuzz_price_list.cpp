// Fuzz target of the price list reader: any bytes read as a price list against a small master
// (two large classes, names given twice, items whose prices and texts a list may change). Besides
// crashes, it checks what the plan promises: every code in range, no item planned twice, texts
// within the editor's limits, every refused line named with a reason, in line order.
#include "master/price_list.h"
#include "shell/text_rules.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <set>
#include <tuple>

namespace {
PriceMaster smallMaster()
{
    PriceMaster m;
    m.majors = {{1, QStringLiteral("給水")}, {2, QStringLiteral("排水")}, {7, QStringLiteral("給水")}};
    m.middles = {{{1, 1}, QStringLiteral("配管")}, {{1, 2}, QStringLiteral("器具")}, {{2, 1}, QStringLiteral("配管")}};
    auto item = [&](qint16 d, qint16 c, qint16 s, const char *name, const char *unit, qint64 yen) {
        MinorClass x;
        x.DCODE = d;
        x.CCODE = c;
        x.SCODE = s;
        x.名称 = QString::fromUtf8(name);
        x.種別 = QString::fromUtf8(name);
        x.形状寸法 = QStringLiteral("φ20");
        x.数量書式 = QString::fromUtf8(unit);
        x.単価 = Currency::fromYen(yen);
        m.items.emplace(PriceMaster::ItemKey{d, c, s}, x);
    };
    item(1, 1, 1, "架橋ポリエチレン管", "ｍ", 1250);
    item(1, 1, 2, "架橋ポリエチレン管", "ｍ", 1680);
    item(1, 2, 1, "止水栓", "個", 8400);
    item(2, 1, 32767, "塩ビ管ＶＵ", "ｍ", 2100);
    m.stamp = "master";
    return m;
}

bool codesInRange(qint16 d, qint16 c, qint16 s, bool item)
{
    return d >= 1 && c >= 0 && s >= 0 && (!item || (c >= 1 && s >= 1));
}

void check(const PriceImportPlan &plan, const PriceMaster &master)
{
    std::set<std::tuple<qint16, qint16, qint16>> planned;
    for (const auto *changes : {&plan.newItems, &plan.changedItems}) {
        for (const ItemChange &c : *changes) {
            const MinorClass &m = c.item;
            if (!codesInRange(m.DCODE, m.CCODE, m.SCODE, true)) __builtin_trap();
            if (!planned.insert({m.DCODE, m.CCODE, m.SCODE}).second) __builtin_trap();
            if (m.名称.isEmpty() || m.種別.isEmpty() || m.数量書式.isEmpty()) __builtin_trap();
            if (ShiftJisLength(m.名称) > PriceListLimits::ClassName || ShiftJisLength(m.種別) > PriceListLimits::ItemName ||
                ShiftJisLength(m.形状寸法) > PriceListLimits::Shape || ShiftJisLength(m.数量書式) > PriceListLimits::Unit)
                __builtin_trap();
            const bool known = master.items.count({m.DCODE, m.CCODE, m.SCODE}) > 0;
            if (known != (changes == &plan.changedItems) || known != c.old.has_value()) __builtin_trap();
            if (c.line < 2) __builtin_trap();
        }
    }
    for (const auto *classes : {&plan.newMajors, &plan.newMiddles, &plan.renamedMajors, &plan.renamedMiddles})
        for (const ClassChange &c : *classes)
            if (c.dcode < 1 || c.ccode < 0 || c.line < 2 || ShiftJisLength(c.name) > PriceListLimits::ClassName)
                __builtin_trap();
    int last = 0;
    for (const RefusedRow &r : plan.refused) {
        if (r.line < 1 || r.line < last || r.reason.isEmpty()) __builtin_trap();
        last = r.line;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PriceMaster master = smallMaster();
    try {
        const PriceImportPlan plan =
            PlanPriceImport([] { return master; }, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        check(plan, master);
    } catch (const PriceListError &) {
        // A file refused as a whole (no text, no heading line): what it should do.
    }
    return 0;
}
