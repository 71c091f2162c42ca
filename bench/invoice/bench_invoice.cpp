// Invoices on the large data set (10,000 saved estimates of 23 lines), with one invoice made and
// issued from each: issuing an invoice of 23 lines, its PDF, and the list of 10,000 invoices read
// and shown, beside the estimates' list read on the same data (bench_estimate's BM_ListShown shows
// that list on the same data set).
#include "bench_fixtures.h"
#include "bench_main.h"
#include "dataset.h"

#include "estimate/estimate_session.h"
#include "invoice/frm_seikyu_list.h"
#include "export/invoice_output.h"
#include "invoice/invoice_rules.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_list.h"
#include "invoice/invoice_operations.h"
#include "store/print_settings.h"

#include <QAccessible>
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

namespace {
struct Fixture {
    QTemporaryDir dir;
    LargeDataSet data;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings program;
    SilentMessenger messenger;
    std::unique_ptr<EstimateSession> session;
    InvoiceSettings settings;
    InvoiceRecord issued;  // one of the 10,000, for its PDF
    std::vector<qint32> estimates;

    Fixture()
    {
        data = CopyDataSet(CachedLargeDataSet(), dir.path());
        store = std::make_unique<Store>(dir.path());
        store->OpenDatabases();
        ResetProgramState(*store, state, program);
        session = std::make_unique<EstimateSession>(*store, state, program, messenger);
        settings = ReadInvoiceSettings(*store);
        settings.登録番号 = QStringLiteral("T7123456789012");
        settings.銀行名 = QStringLiteral("見本銀行");
        SaveInvoiceSettings(*store, settings);
        // One invoice of each estimate, issued over two years, through the store as the window does.
        for (const EstimateListEntry &e : ListEstimateEntries(*store)) estimates.push_back(e.header.MSTID);
        for (qint32 id : estimates) {
            InvoiceRecord r = NewInvoiceFromEstimate(*store, id, settings, QDate(2025, 1, 1).addDays(id % 700));
            IssueInvoice(*store, r, settings, QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
            if (issued.isNew()) issued = r;
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// 請求書作成 and 発行 of an invoice of 23 lines: the estimate's lines read with what earlier
// invoices billed on them, the invoice numbered, stored and issued in one transaction.
void BM_IssueInvoice23Lines(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t next = 0;
    for (auto _ : state) {
        InvoiceRecord r = NewInvoiceFromEstimate(*f.store, f.estimates[next], f.settings, QDate(2026, 6, 30));
        if (r.rows.size() != 23) state.SkipWithError("not 23 lines");
        for (InvoiceRow &row : r.rows) BillRow(row, BillingMode::Percent, Currency::fromYen(1));
        IssueInvoice(*f.store, r, f.settings, QDateTime::currentDateTime());
        next = (next + 1) % f.estimates.size();
    }
}

// PDF出力 of an issued invoice of 23 lines, in memory.
void BM_InvoicePdf(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        if (InvoicePdfBytes(*f.store, f.issued, DraftMark::Without).size() < 1000) state.SkipWithError("no PDF");
}

// The 10,000 invoices read with what was received on each.
void BM_ReadInvoiceList(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        if (ListInvoices(*f.store).size() < f.estimates.size()) state.SkipWithError("wrong list");
}

// Beside it, the 10,000 saved estimates read for their list.
void BM_ReadEstimateList(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        if (ListEstimateEntries(*f.store).size() != f.estimates.size()) state.SkipWithError("wrong list");
}

// 請求一覧 opened on 10,000 invoices: read, folded for the search, the balances per customer
// computed, filled and painted; with range(0) 1, with the accessibility bridge active (a screen
// reader, or a desktop that turns it on for everyone).
void BM_InvoiceListShown(benchmark::State &state)
{
    Fixture &f = fixture();
    QAccessible::setActive(state.range(0) != 0);
    for (auto _ : state) {
        auto list = std::make_unique<frmSeikyuList>(*f.store, f.messenger);
        list->show();
        list->list()->viewport()->repaint();
        QCoreApplication::processEvents();
        if (list->list()->model()->rowCount() < int(f.estimates.size())) state.SkipWithError("wrong list");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    QAccessible::setActive(false);
}
}

BENCHMARK(BM_IssueInvoice23Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoicePdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInvoiceList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEstimateList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceListShown)->ArgName("accessible")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

CORVASSA_BENCHMARK_MAIN();
