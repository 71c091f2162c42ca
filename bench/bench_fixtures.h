#pragma once

#include "estimate/estimate_totals.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/transaction.h"

#include <stdexcept>

// A messenger for benchmarks: any message means the measured path went wrong, so it stops the run.
class SilentMessenger : public Messenger {
public:
    void errorBox(const QString &text) override { throw std::runtime_error(text.toStdString()); }
    int questionBox(const QString &) override { return No; }
    using Messenger::information;
    void information(const QString &, const QString &text, const QString &) override { throw std::runtime_error(text.toStdString()); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
};

// Replaces the master with a wide one: 200 large classes, 200 middle classes under large class 1
// and 2,000 small classes under (1, 1).
inline void FillWideMaster(Store &store)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("benchmark master"));
    for (const char *table : {"分類小", "分類中", "分類大"})
        t.exec(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
    for (int d = 1; d <= 200; ++d)
        t.exec(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {d, QStringLiteral("大分類　給排水設備その%1").arg(d)});
    for (int c = 1; c <= 200; ++c)
        t.exec(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, ?, ?)"), {c, QStringLiteral("中分類　硬質塩化ビニル管%1").arg(c)});
    for (int s = 1; s <= 2000; ++s)
        t.exec(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (1, 1, ?, ?, 'ｍ', ?, 'ＶＰ管', ?)"),
               {s, QStringLiteral("ＶＰ管　φ%1").arg(s), qint64(s) * 10000, QStringLiteral("φ%1").arg(s)});
    t.commit();
}

// The largest estimate a user can make, open: a header with long texts and 23 work-kind lines,
// each with a breakdown of 39 rows in the work table (MSTID 1) and, as the session keeps them, in
// memory; and its totals.
inline void FillFullEstimate(Store &store, EstimateState &state)
{
    EstimateHeader &h = state.HeaderRecord;
    h.日付 = MakeEraDate(QDate(2024, 5, 20)).display;
    h.見積番号 = QStringLiteral("B0000001");
    h.設置者名 = QStringLiteral("見本　花子");
    h.件名 = QStringLiteral("見本邸給排水衛生設備工事");
    h.現場名称 = QStringLiteral("見本県見本市見本町１－２－３");
    h.期限 = QStringLiteral("御見積提出後３０日間");
    state.CurMSTID = 1;
    Transaction t(store.WorkDb(), QStringLiteral("benchmark estimate"));
    for (qint16 n = 1; n <= 23; ++n) {
        Currency lineTotal;
        for (qint16 k = 1; k <= 39; ++k) {
            const Currency quantity = Currency::fromRaw(15000 + k * 10000);
            const Currency price = Currency::fromYen(1000 + 37 * k);
            t.exec(QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {1, n, k, QStringLiteral("硬質塩化ビニル管%1").arg(k), QStringLiteral("φ%1").arg(k * 5), quantity.raw(),
                    QStringLiteral("ｍ"), price.raw(), QStringLiteral("既設撤去共")});
            lineTotal += quantity * price;
        }
        state.LineTable[size_t(n)] = {n, 1, QStringLiteral("給排水設備工事%1").arg(n), QStringLiteral("1"), QStringLiteral("式"), lineTotal};
    }
    t.commit();
    state.StoredBreakdowns = ReadStoredBreakdowns(store, 1);
    ComputeTotals(state);
}

// The full estimate made as a user would (lines, then each line's breakdown through the work
// table, then 保存), stored as a new estimate; gives its MSTID.
inline qint32 SaveTypedFullEstimate(Store &store, EstimateState &state)
{
    ClearInputTemp(store);
    for (qint16 line = 1; line <= 23; ++line) {
        state.CurLine = {line, 1, QStringLiteral("給排水設備工事その%1").arg(line), QStringLiteral("1"), QStringLiteral("式"), {}};
        state.BreakdownTable.fill(InputLine());
        Currency total;
        for (qint16 r = 1; r <= 39; ++r) {
            InputLine &l = state.BreakdownTable[r];
            l.行番号 = r;
            l.名称 = QStringLiteral("硬質塩化ビニル管　ＶＰ%1").arg(r);
            l.形状寸法 = QStringLiteral("φ%1").arg(r * 5);
            l.数量 = Currency::fromRaw(r * 25000);
            l.数量書式 = QStringLiteral("ｍ");
            l.単価 = Currency::fromYen(r * 333);
            l.金額 = (l.数量 * l.単価).truncated();
            total += l.金額;
        }
        WriteBreakdown(store, state.CurMSTID, state.CurLine.行番号, state.BreakdownTable);
        state.CurLine.金額 = total;
        state.LineTable[line] = state.CurLine;
    }
    state.HeaderRecord.現場名称 = QStringLiteral("見本県見本市見本町１－２－３");
    state.HeaderRecord.件名 = QStringLiteral("見本邸給排水設備工事");
    SaveNewEstimate(store, state);
    return state.CurMSTID;
}
