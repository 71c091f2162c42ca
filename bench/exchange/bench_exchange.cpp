// Exchange with spreadsheet programs: a price list of 5,000 items out, read and compared, and
// applied with every price changed; an estimate of 23 breakdowns of 39 rows as a workbook.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "estimate/estimate_totals.h"
#include "export/estimate_workbook.h"
#include "master/price_list.h"
#include "shell/app_state.h"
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

    // The list as it goes out, with the price of every n-th item one yen higher.
    QByteArray changedPrices(int every)
    {
        QStringList lines = PriceListText(*store).split(QStringLiteral("\r\n"));
        for (int i = 1; i < lines.size(); i += every) {
            QString &l = lines[i];
            const qsizetype comma = l.lastIndexOf(u',');
            if (comma < 0) continue;
            l = l.left(comma + 1) + QString::number(l.mid(comma + 1).toLongLong() + 1);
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

// An open estimate of 23 work-kind lines, each with a breakdown of 39 rows.
struct FullEstimate {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    AppState state;

    FullEstimate()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_exchange_estimate"));
        store->OpenDatabases();
        ResetProgramState(*store, state);
        FillFullEstimate(*store, state);
    }
};

void BM_EstimateWorkbook(benchmark::State &state)
{
    static FullEstimate e;
    const QString file = e.dir.filePath(QStringLiteral("見積書.xlsx"));
    for (auto _ : state) WriteEstimateWorkbook(*e.store, e.state, file);
}
BENCHMARK(BM_EstimateWorkbook)->Unit(benchmark::kMillisecond);
}

CORVASSA_BENCHMARK_MAIN()
