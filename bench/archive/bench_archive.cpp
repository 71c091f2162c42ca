// The archive of issued documents: searching 10,000 records of estimate-sized PDFs (about 100 KB
// each, 1 GB in the file) by date, amount, counterparty and person, and what archiving one
// estimate's PDF costs beside making that PDF. Beside the search of everything, the same records
// read with the person taken from the row itself, where it stands after the PDF's bytes.
#include "bench_fixtures.h"
#include "bench_main.h"

#include "archive/issued_archive.h"
#include "estimate/estimate_search.h"
#include "print/page_layout.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/issued_documents.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

namespace {
constexpr int Records = 10000;
const QStringList Customers{QStringLiteral("山田工務店"), QStringLiteral("ヤマダ設備"), QStringLiteral("佐藤　一郎"),
                            QStringLiteral("鈴木建設株式会社"), QStringLiteral("ﾀﾅｶ住宅"), QStringLiteral("高橋商事")};
const QStringList Persons{QStringLiteral("山田　花子"), QStringLiteral("suzuki"), QStringLiteral("佐藤　次郎")};

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    SilentMessenger messenger;
    SearchFolding folding;

    Fixture()
    {
        store = std::make_unique<Store>(dir.path());
        store->OpenDatabases();
        FillFullEstimate(*store, state);
        // 10,000 records of 100 KB laid in one transaction; what is measured is the reading.
        QByteArray pdf(100 * 1024, '\0');
        for (char &c : pdf) c = char(QRandomGenerator::global()->bounded(256));
        QSqlDatabase db = store->EstimateDb();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO 発行書類 (記録ID, 種類, 元ID, 番号, 取引日, 取引先, 取引先検索, 金額, 方法, ファイル名, 内容, 担当者) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= Records; ++i) {
            const QString who = Customers[i % Customers.size()] + QString::number(i % 97);
            for (const QVariant &v : QVariantList{i, i % 3 ? QStringLiteral("見積書") : QStringLiteral("請求書"), i / 2,
                                                  QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')),
                                                  QDate(2020, 1, 1).addDays(i % 2500).toString(Qt::ISODate), who, folding.fold(who),
                                                  Currency::fromYen(50000 + (i * 7919) % 5000000).raw(), QStringLiteral("PDF"),
                                                  QStringLiteral("見積書.pdf"), pdf, Persons[i % Persons.size()]})
                q.addBindValue(v);
            q.exec();
        }
        db.commit();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void search(benchmark::State &state, const IssuedQuery &query, size_t atLeast)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const auto found = SearchIssuedDocuments(*f.store, query, f.folding.queryWords(query.counterparty));
        if (found.size() < atLeast) state.SkipWithError("too few found");
        benchmark::DoNotOptimize(found.data());
    }
}

// A year, an amount range and part of a name (folded), as an inspector's request combines them.
void BM_SearchCombined10000(benchmark::State &state)
{
    IssuedQuery q;
    q.from = QDate(2023, 1, 1);
    q.to = QDate(2023, 12, 31);
    q.minAmount = Currency::fromYen(100000);
    q.maxAmount = Currency::fromYen(3000000);
    q.counterparty = QStringLiteral("やまだ");
    search(state, q, 1);
}

// The counterparty alone: every record's folded name is looked at.
void BM_SearchCounterparty10000(benchmark::State &state)
{
    IssuedQuery q;
    q.counterparty = QStringLiteral("鈴木建設");
    search(state, q, 100);
}

// One month of transactions, through the date's index.
void BM_SearchMonth10000(benchmark::State &state)
{
    IssuedQuery q;
    q.from = QDate(2024, 5, 1);
    q.to = QDate(2024, 5, 31);
    search(state, q, 1);
}

// Every record listed, as the window opens.
void BM_SearchAll10000(benchmark::State &state) { search(state, IssuedQuery(), Records); }

// One person's records.
void BM_SearchPerson10000(benchmark::State &state)
{
    IssuedQuery q;
    q.person = QStringLiteral("山田");
    search(state, q, Records / 3);
}

// The list's columns of every record with the person read from the row, as a search would read
// it without the person's index: the engine walks each record's PDF to reach the column after it.
void BM_AllWithPersonFromTheRow10000(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QSqlQuery q(f.store->EstimateDb());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT 記録ID, 種類, 元ID, 番号, 取引日, 取引先, 金額, 作成日時, 端末, 方法, 送付先, ファイル名, 取消対象, "
                              "理由, SHA256, 前ハッシュ, 記録ハッシュ, 担当者 FROM 発行書類 ORDER BY 取引日 DESC, 種類, 元ID, 番号, 記録ID"));
        int n = 0;
        while (q.next()) n += q.value(17).toString().size() > 0;
        if (n != Records) state.SkipWithError("persons missing");
    }
}

// PDF出力 of the largest estimate (24 pages) without the archive, beside the next two.
void BM_EstimatePdf(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(EstimatePdfBytes(*f.store, f.state, f.settings, PrintedPages(f.state)).size());
}

// Archiving that PDF: its SHA-256, the record's hash, the last record read and one insert committed.
void BM_ArchiveEstimatePdf(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray pdf = EstimatePdfBytes(*f.store, f.state, f.settings, PrintedPages(f.state));
    const IssuedDocument particulars = EstimateParticulars(f.state);
    for (auto _ : state) ArchiveIssued(*f.store, particulars, IssuedHow::Pdf, QStringLiteral("/tmp/見積書.pdf"), pdf, QStringLiteral(".pdf"));
    state.counters["pdf_KiB"] = double(pdf.size()) / 1024.0;
}
}

BENCHMARK(BM_SearchCombined10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCounterparty10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMonth10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAll10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPerson10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllWithPersonFromTheRow10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimatePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveEstimatePdf)->Unit(benchmark::kMillisecond);

CORVASSA_BENCHMARK_MAIN();
