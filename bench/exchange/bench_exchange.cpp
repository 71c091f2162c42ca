// Exchange with spreadsheet programs: a price list of 5,000 items out, read and compared, and
// applied with every price changed; an estimate of 23 breakdowns of 39 rows as a workbook. And
// the master's own price changes: a bulk change of 5,000 items, and one item's price history.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/estimate_totals.h"
#include "export/estimate_workbook.h"
#include "master/bulk_price_change.h"
#include "master/price_history.h"
#include "master/price_list.h"
#include "store/transaction.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace {
// 5,000 small classes: 10 large classes of 10 middle classes of 50 items each.
struct PriceMaster {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    QByteArray unchanged;  // the list as it goes out
    QByteArray edited;     // the list with every tenth price changed
    QByteArray raised;     // the list with every price changed

    PriceMaster()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_exchange_master"));
        store->OpenDatabases();
        Transaction t(store->PriceMasterDb(), QStringLiteral("benchmark master"));
        for (const char *table : {"分類小", "分類中", "分類大"}) t.exec(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
        QSqlQuery item(store->PriceMasterDb());
        item.prepare(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, 'ｍ', ?, ?, ?)"));
        for (int d = 1; d <= 10; ++d) {
            t.exec(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {d, QStringLiteral("給排水設備その%1").arg(d)});
            for (int c = 1; c <= 10; ++c) {
                t.exec(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"), {d, c, QStringLiteral("硬質塩化ビニル管%1").arg(c)});
                for (int s = 1; s <= 50; ++s) {
                    for (const QVariant &v : QVariantList{d, c, s, QStringLiteral("ＶＰ管　φ%1").arg(s * 5),
                                                          qint64(1000 + d * 100 + c * 10 + s) * 10000, QStringLiteral("ＶＰ管"),
                                                          QStringLiteral("φ%1").arg(s * 5)})
                        item.addBindValue(v);
                    if (!item.exec()) throw std::runtime_error("insert failed");
                }
            }
        }
        t.commit();
        EncodeText(PriceListText(*store), TextEncoding::ShiftJis, unchanged);
        edited = changedPrices(10);
        raised = changedPrices(1);
    }

    // The list as it goes out, with the price of every n-th item one yen higher. No text of this
    // master holds a comma, so the fields split plainly; the price is the one before the cost.
    QByteArray changedPrices(int every)
    {
        QStringList lines = PriceListText(*store).split(QStringLiteral("\r\n"));
        const qsizetype price = PriceListHeadings().indexOf(QStringLiteral("単価"));
        for (int i = 1; i < lines.size(); i += every) {
            QStringList fields = lines[i].split(u',');
            if (fields.size() <= price) continue;
            fields[price] = QString::number(fields[price].toLongLong() + 1);
            lines[i] = fields.join(u',');
        }
        QByteArray bytes;
        EncodeText(lines.join(QStringLiteral("\r\n")), TextEncoding::ShiftJis, bytes);
        return bytes;
    }
};

PriceMaster &priceMaster()
{
    static PriceMaster m;
    return m;
}

void BM_PriceListOut(benchmark::State &state)
{
    PriceMaster &m = priceMaster();
    const QString file = m.dir.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        if (WritePriceList(*m.store, file, TextEncoding::ShiftJis) != 5000) throw std::runtime_error("not 5,000 items");
    }
}
BENCHMARK(BM_PriceListOut)->Unit(benchmark::kMillisecond);

void BM_PriceListReadAndCompare(benchmark::State &state)
{
    PriceMaster &m = priceMaster();
    const QString file = m.dir.filePath(QStringLiteral("edited.csv"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(m.edited);
    f.close();
    for (auto _ : state) {
        const PriceImportPlan plan = PlanPriceImportFile(*m.store, file);
        if (plan.changedItems.size() != 500) throw std::runtime_error("not 500 changes");
    }
}
BENCHMARK(BM_PriceListReadAndCompare)->Unit(benchmark::kMillisecond);

// Every price changes; the next round changes them back, so each round writes 5,000 rows.
void BM_PriceListApply(benchmark::State &state)
{
    PriceMaster &m = priceMaster();
    static bool raisedNow = false;  // the master is shared by repetitions
    for (auto _ : state) {
        state.PauseTiming();
        const PriceImportPlan plan = PlanPriceImport(*m.store, raisedNow ? m.unchanged : m.raised);
        if (plan.changedItems.size() != 5000) throw std::runtime_error("not 5,000 changes");
        state.ResumeTiming();
        ApplyPriceImport(*m.store, plan);
        raisedNow = !raisedNow;
    }
}
BENCHMARK(BM_PriceListApply)->Unit(benchmark::kMillisecond);

// 5,000 items under one large class (100 middle classes of 50), every one with a cost: the
// bulk change of the whole class, previewed and applied, and one item's history among the
// rows that leaves.
struct BulkMaster {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;

    BulkMaster()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_exchange_bulk"));
        store->OpenDatabases();
        Transaction t(store->PriceMasterDb(), QStringLiteral("benchmark master"));
        for (const char *table : {"分類小", "分類中", "分類大", "単価履歴"}) t.exec(QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
        t.exec(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (1, '給排水設備')"));
        QSqlQuery item(store->PriceMasterDb());
        item.prepare(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, 原価単価) "
                                    "VALUES (1, ?, ?, ?, 'ｍ', ?, 'ＶＰ管', ?, ?)"));
        for (int c = 1; c <= 100; ++c) {
            t.exec(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, ?, ?)"), {c, QStringLiteral("硬質塩化ビニル管%1").arg(c)});
            for (int s = 1; s <= 50; ++s) {
                const qint64 price = 1000 + c * 10 + s;
                for (const QVariant &v : QVariantList{c, s, QStringLiteral("ＶＰ管　φ%1").arg(s * 5), price * 10000,
                                                      QStringLiteral("φ%1").arg(s * 5), price * 7000})
                    item.addBindValue(v);
                if (!item.exec()) throw std::runtime_error("insert failed");
            }
        }
        t.commit();
    }
};

BulkMaster &bulkMaster()
{
    static BulkMaster m;
    return m;
}

BulkChange threePercent(bool up)
{
    BulkChange c;
    c.percentHundredths = 300;
    c.up = up;
    c.target = BulkTarget::Both;
    c.unitYen = 1;
    c.rule = RoundingRule::Nearest;
    return c;
}

void BM_BulkChangePreview(benchmark::State &state)
{
    BulkMaster &m = bulkMaster();
    for (auto _ : state) {
        const BulkPlan plan = PlanBulkChange(*m.store, {1, std::nullopt, {}}, threePercent(true));
        if (plan.rows.size() != 5000) throw std::runtime_error("not 5,000 items");
    }
}
BENCHMARK(BM_BulkChangePreview)->Unit(benchmark::kMillisecond);

// Up 3 %, then down 3 % the next round: every round writes 5,000 items and 10,000 history rows.
void BM_BulkChangeApply(benchmark::State &state)
{
    BulkMaster &m = bulkMaster();
    static bool up = true;
    for (auto _ : state) {
        state.PauseTiming();
        const BulkPlan plan = PlanBulkChange(*m.store, {1, std::nullopt, {}}, threePercent(up));
        if (plan.changedCount() != 5000) throw std::runtime_error("not 5,000 changes");
        state.ResumeTiming();
        ApplyBulkChange(*m.store, plan);
        up = !up;
    }
}
BENCHMARK(BM_BulkChangeApply)->Unit(benchmark::kMillisecond);

// One item's history among those of every bulk change so far, copied under other codes
// until the table holds some hundreds of thousands of rows.
void BM_ItemHistory(benchmark::State &state)
{
    BulkMaster &m = bulkMaster();
    static bool filled = false;
    if (!filled) {
        for (int i = 0; i < 20; ++i) ApplyBulkChange(*m.store, PlanBulkChange(*m.store, {1, 50, {}}, threePercent(i % 2 == 0)));
        Transaction t(m.store->PriceMasterDb(), QStringLiteral("benchmark history"));
        t.exec(QStringLiteral("INSERT INTO 単価履歴 SELECT 連番 + 10000000, DCODE, CCODE + 100, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法 "
                              "FROM 単価履歴"));
        t.exec(QStringLiteral("INSERT INTO 単価履歴 SELECT 連番 + 20000000, DCODE, CCODE + 200, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法 "
                              "FROM 単価履歴"));
        t.commit();
        filled = true;
    }
    for (auto _ : state) {
        if (ReadPriceHistory(*m.store, 1, 50, 25).size() < 40) throw std::runtime_error("history too short");
    }
}
BENCHMARK(BM_ItemHistory)->Unit(benchmark::kMicrosecond);

// An open estimate of 23 work-kind lines, each with a breakdown of 39 rows.
struct FullEstimate {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;

    FullEstimate()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_exchange_estimate"));
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        FillFullEstimate(*store, state);
    }
};

void BM_EstimateWorkbook(benchmark::State &state)
{
    static FullEstimate e;
    const QString file = e.dir.filePath(QStringLiteral("見積書.xlsx"));
    for (auto _ : state) WriteEstimateWorkbook(*e.store, e.state, e.settings, file);
}
BENCHMARK(BM_EstimateWorkbook)->Unit(benchmark::kMillisecond);
}

CORVASSA_BENCHMARK_MAIN()
