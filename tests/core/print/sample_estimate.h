#pragma once

// A small estimate of every line kind, for the print tests and the print benchmark.

#include "estimate/estimate_totals.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/row_amount.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/input_lines.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace sample {

struct Item {
    qint16 row;
    const char *name, *shape;
    const char *quantity;  // decimal text
    const char *unit;
    qint64 price;          // yen
    const char *remark;
};

// A breakdown row stored in the work table under estimate `mstid` and line `line`; when that is
// the open estimate, also where the session keeps the stored rows in memory, as it does with
// every row it writes.
inline void insertRow(Store &store, EstimateState &s, qint32 mstid, qint16 line, const Item &it)
{
    QSqlQuery q(store.WorkDb());
    q.prepare(QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Currency quantity;
    if (!Currency::tryParse(QString::fromUtf8(it.quantity), quantity)) throw std::runtime_error("bad quantity");
    for (const QVariant &v : QVariantList{mstid, line, it.row, QString::fromUtf8(it.name), QString::fromUtf8(it.shape),
                                          quantity.raw(), QString::fromUtf8(it.unit), Currency::fromYen(it.price).raw(),
                                          QString::fromUtf8(it.remark)})
        q.addBindValue(v);
    if (!q.exec()) throw std::runtime_error("insert into 入力TEMP failed");
    if (mstid == s.CurMSTID) s.StoredBreakdowns = ReadStoredBreakdowns(store, mstid);
}

inline void setLine(EstimateState &s, qint16 n, qint16 kind, const QString &name, const QString &quantity,
                    const QString &unit, Currency amount)
{
    EstimateLine &l = s.LineTable[n];
    l.行番号 = n;
    l.種別 = kind;
    l.名称 = name;
    l.数量 = quantity;
    l.数量書式 = unit;
    l.金額 = amount;
}

// Sum, tax and total, as the estimate sheet computes them.
inline void computeTotals(EstimateState &s) { ComputeTotals(s); }

inline Currency breakdownTotal(const std::initializer_list<Item> &items)
{
    Currency sum;
    for (const Item &it : items) {
        Currency q;
        Currency::tryParse(QString::fromUtf8(it.quantity), q);
        sum += RowAmount(q, Currency::fromYen(it.price));
    }
    return sum;
}

inline void header(EstimateState &s)
{
    EstimateHeader &h = s.HeaderRecord;
    const EraDate d = MakeEraDate(QDate(2024, 5, 20));
    h.YY = d.YY;
    h.MM = d.MM;
    h.DD = d.DD;
    h.日付 = d.display;
    h.見積番号 = QStringLiteral("A2405017");
    h.設置者名 = QStringLiteral("山田　太郎");
    h.件名 = QStringLiteral("山田邸給排水衛生設備工事");
    h.現場名称 = QStringLiteral("見本県見本市見本町３丁目４番５号");
    h.期限 = QStringLiteral("御見積提出後３０日間");
    h.F_Size = 11;
}

// Lines 1 (work kind, breakdown with gaps and a quantity of 1.5), 2 (work kind), 3 (expense),
// 4 (comment), 6 (work kind without rows), 9 (expense of 0); the rest empty.
inline void build(Store &store, EstimateState &s)
{
    s.CurMSTID = -1;
    header(s);
    const auto water = {
        Item{1, "架橋ポリエチレン管", "φ13", "24", "ｍ", 1250, "   "},
        Item{2, "架橋ポリエチレン管", "φ20", "1.5", "ｍ", 1680, "   "},
        Item{4, "止水栓", "φ20", "1", "個", 8400, "既設撤去共"},
        Item{5, "名称だけの行", "  ", "3", "本", 0, "   "},
        Item{7, "メーター廻り配管工", "  ", "0.5", "人工", 25000, "   "},
    };
    const auto drain = {
        Item{1, "塩ビ管ＶＵ", "φ100", "12", "ｍ", 2100, "   "},
        Item{2, "小口径桝", "φ150", "3", "箇所", 15800, "   "},
        Item{39, "残土処分", "  ", "1", "式", 12000, "場外搬出"},
    };
    for (const Item &it : water) insertRow(store, s, s.CurMSTID, 1, it);
    for (const Item &it : drain) insertRow(store, s, s.CurMSTID, 2, it);
    setLine(s, 1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), breakdownTotal(water));
    setLine(s, 2, 1, QStringLiteral("排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), breakdownTotal(drain));
    setLine(s, 3, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(35000));
    setLine(s, 4, 3, QStringLiteral("※既設配管の撤去を含む"), QString(), QString(), Currency());
    setLine(s, 6, 1, QStringLiteral("衛生器具設置工事"), QStringLiteral("1"), QStringLiteral("式"), Currency());
    setLine(s, 9, 2, QStringLiteral("値引き予定"), QString(), QString(), Currency());
    computeTotals(s);
}

} // namespace sample
