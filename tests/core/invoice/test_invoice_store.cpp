/*
 * Runs Qt Test cases against the invoice store. Each case builds its own TestDataDir, saves a
 * sample estimate, and drives invoices made from it through saving, issuing, cancelling,
 * correcting and payments. It then reads the results back and compares headers, rows and totals.
 * An invoice's 前回金額 is taken from the other issued invoices of the same estimate, so the order in
 * which a case issues and cancels decides every later figure. Invoice ids read as year times
 * 100,000 plus a per-year sequence, so 202600001 prints as "2026-0001". The last case runs only on
 * a server and writes from two threads, each with its own Store.
 */
#include "invoice_fixture.h"
#include "estimate/estimate_totals.h"
#include "store/print_settings.h"

#include <QTest>
#include <thread>

// Registers Currency with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(Currency)

// Invoices in the store, on the files and (as test_invoice_store_on_server) on the server:
// progress billing of an estimate, numbers, the lock of an issued invoice, corrections, payments.
class TestInvoiceStore : public QObject {
    Q_OBJECT
private slots:
    // QTest runs each private slot as one test case, in declaration order. Each case that runs
    // creates its own TestDataDir, so no case sees another's invoices.
    void progressThirtyFortyAndTheRest();
    void laterChangesOfTheEstimateLeaveInvoicesAlone();
    void numbersAreGapFreePerYearAndCancelledOnesStayUsed();
    void everyChangeOfAnIssuedInvoiceIsRefused();
    void aStaleDraftIsNotWrittenOver();
    void correctionCancelsTheOriginalAndTakesItsPayments();
    void draftsNeverCountAndTwoDraftsAreAskedAsOne();
    void aCorrectionStartsFromTheOtherIssuedInvoices();
    void honorificAndTransactionDatesTravel();
    void anEstimateAndItsFullInvoiceAgree();
    void paymentsFollowTheState();
    void settingsRoundTripWithTheirVersion();
    void anInvoicedEstimateCannotBeDeleted();
    void twoPcsNumberingAtOnceGetConsecutiveNumbers();
};

namespace {
// Returns 今回金額 of the first row cut from the given estimate line. If no row matches, it returns a
// default Currency, which the tests use to mean nothing billed.
Currency sumOf(const InvoiceRecord &r, qint16 estimateLine)
{
    for (const InvoiceRow &row : r.rows)
        if (row.見積行番号 == estimateLine) return row.今回金額;
    return Currency();
}
}

void TestInvoiceStore::progressThirtyFortyAndTheRest()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());

    InvoiceRecord first = NewSampleInvoice(d, mstid, QDate(2026, 5, 31));
    // Billed in full by default, it still has everything left to bill.
    QVERIFY(!NothingLeftToBill(first.rows));
    QCOMPARE(first.rows.size(), size_t(5));  // the comment travels as a text row
    QVERIFY(first.rows[2].isText());
    // Bills 30 % on every row and leaves the rest of each contract for later invoices.
    BillAll(first, BillingMode::Percent, yen("30"));
    IssueInvoice(d.store(), first, settings, QDateTime(QDate(2026, 5, 31), QTime(9, 0)));
    // This is the first number handed out in 2026.
    QCOMPARE(InvoiceNumberText(first.header.請求ID), QStringLiteral("2026-0001"));
    // 300,000 + 45,000 - 3,000 at 10 %; the fee's 9,900 apart.
    QCOMPARE(first.header.税抜10, yen("342000"));
    QCOMPARE(first.header.消費税10, yen("34200"));
    QCOMPARE(first.header.対象外, yen("9900"));
    // 342,000 + 34,200 + 9,900 = 386,100.
    QCOMPARE(first.header.請求額, yen("386100"));

    InvoiceRecord second = NewSampleInvoice(d, mstid, QDate(2026, 6, 30));
    QCOMPARE(second.rows[0].前回金額, yen("300000"));
    BillAll(second, BillingMode::Percent, yen("40"));
    IssueInvoice(d.store(), second, settings, QDateTime(QDate(2026, 6, 30), QTime(9, 0)));
    // 40 % of the 1,140,000 taxable contract is 456,000. The request also adds 40 % of the 33,000
    // fee, so 456,000 + 45,600 + 13,200 = 514,800.
    QCOMPARE(second.header.税抜10, yen("456000"));
    QCOMPARE(second.header.消費税10, yen("45600"));
    QCOMPARE(second.header.請求額, yen("514800"));

    InvoiceRecord last = NewSampleInvoice(d, mstid, QDate(2026, 7, 31));
    // 300,000 + 400,000 from the two issued invoices.
    QCOMPARE(last.rows[0].前回金額, yen("700000"));
    BillAll(last, BillingMode::Full);
    IssueInvoice(d.store(), last, settings, QDateTime(QDate(2026, 7, 31), QTime(9, 0)));
    QCOMPARE(sumOf(last, 1), yen("300001"));
    // The discount line works the same way with negative amounts: after -3,000 and -4,000, the
    // rest is -3,001.
    QCOMPARE(sumOf(last, 5), yen("-3001"));
    // The tax of each invoice is its own sums times the rate: 342,001 -> 34,200.1 -> 34,200.
    QCOMPARE(last.header.税抜10, yen("342000"));
    QCOMPARE(last.header.消費税10, yen("34200"));
    const InvoiceRecord stored = ReadInvoice(d.store(), last.header.請求ID);
    // Once everything is billed, no row of the stored invoice has anything remaining.
    for (const InvoiceRow &row : stored.rows) QCOMPARE(row.残(), Currency());
    const InvoiceTotals t = ComputeInvoiceTotals(stored.rows, TaxRounding::Down);
    // 1,173,000 is the 1,140,000 taxable (342,000 / 30 %) plus the 33,000 fee (9,900 / 30 %).
    QCOMPARE(t.contract, yen("1173000"));
    QCOMPARE(t.cumulative, t.contract);
    QCOMPARE(t.remaining, Currency());

    // A fourth has nothing left to bill.
    const InvoiceRecord fourth = NewSampleInvoice(d, mstid);
    // With every row billed, a new invoice bills nothing and requests zero.
    QVERIFY(NothingLeftToBill(fourth.rows));
    QCOMPARE(fourth.header.請求額, Currency());
    // A cancelled invoice no longer counts as billed: its share comes back.
    InvoiceRecord cancel = ReadInvoice(d.store(), second.header.請求ID);
    // Cancelling needs a non-blank reason and a date. The cancelled invoice drops out of what
    // later invoices count as billed.
    CancelInvoice(d.store(), cancel, QStringLiteral("出来高の査定やり直し"), QDate(2026, 8, 1));
    const InvoiceRecord again = NewSampleInvoice(d, mstid);
    QCOMPARE(sumOf(again, 1), yen("400000"));
}

void TestInvoiceStore::laterChangesOfTheEstimateLeaveInvoicesAlone()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    InvoiceRecord r = NewSampleInvoice(d, mstid);
    BillAll(r, BillingMode::Percent, yen("50"));
    IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    const InvoiceRecord before = ReadInvoice(d.store(), r.header.請求ID);

    EstimateState s;
    s.CurMSTID = mstid;
    ReadEstimateHeader(d.store(), s);
    ReadEstimateLines(d.store(), s);
    s.LineTable[1].名称 = QStringLiteral("給水設備工事（変更）");
    s.LineTable[1].金額 = yen("1200000");
    OverwriteEstimate(d.store(), s);

    // The issued invoice keeps its own copy of names and amounts, so rewriting the estimate
    // changes neither its rows nor its header.
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).rows, before.rows);
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header, before.header);
    // A new invoice takes the estimate as it is now, with what was billed before.
    const InvoiceRecord next = NewSampleInvoice(d, mstid);
    QCOMPARE(next.rows[0].名称, QStringLiteral("給水設備工事（変更）"));
    QCOMPARE(next.rows[0].契約金額, yen("1200000"));
    // The 50 % already billed stays as 前回金額 although the contract is now 1,200,000.
    QCOMPARE(next.rows[0].前回金額, yen("500000"));
}

void TestInvoiceStore::numbersAreGapFreePerYearAndCancelledOnesStayUsed()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    QList<qint32> ids;
    // The dates are out of order on purpose: each number's sequence follows the year of its 請求日,
    // not the order of the saves.
    for (const QDate &date : {QDate(2026, 1, 5), QDate(2026, 3, 1), QDate(2027, 1, 4), QDate(2026, 12, 28)}) {
        InvoiceRecord r = NewSampleInvoice(d, mstid, date);
        BillAll(r, BillingMode::Percent, yen("10"));
        // Saving a draft is enough to take a number.
        SaveInvoice(d.store(), r);
        ids << r.header.請求ID;
    }
    // 2027 starts its own sequence at 1. The late 2026 invoice continues 2026 at 3.
    QCOMPARE(ids, (QList<qint32>{202600001, 202600002, 202700001, 202600003}));

    InvoiceRecord cancelled = ReadInvoice(d.store(), 202600002);
    CancelInvoice(d.store(), cancelled, QStringLiteral("宛名の誤り"), QDate(2026, 3, 2));
    InvoiceRecord next = NewSampleInvoice(d, mstid, QDate(2026, 3, 3));
    SaveInvoice(d.store(), next);
    // 0002 is cancelled but stays used, so the next 2026 number is 0004.
    QCOMPARE(InvoiceNumberText(next.header.請求ID), QStringLiteral("2026-0004"));

    const std::vector<InvoiceListEntry> list = ListInvoices(d.store());
    // The list still includes the cancelled invoice: four saves plus the one just made.
    QCOMPARE(list.size(), size_t(5));
    QCOMPARE(list.front().header.請求ID, 202700001);
    const auto it = std::find_if(list.begin(), list.end(), [](const InvoiceListEntry &e) { return e.header.請求ID == 202600002; });
    QVERIFY(it != list.end());
    QCOMPARE(InvoiceState(it->header.状態), InvoiceState::Cancelled);
    QCOMPARE(ReadInvoice(d.store(), 202600002).header.取消理由, QStringLiteral("宛名の誤り"));

    // A failed save gives its number back: the next save takes it.
    InvoiceRecord failing = NewSampleInvoice(d, mstid, QDate(2026, 4, 1));
    // Makes the next save fail while it writes its rows to 請求明細, after the header's number has
    // been taken. stopFailing undoes this under the same name.
    TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("no_rows"), QStringLiteral("BEFORE INSERT ON 請求明細"), QString(),
                        QStringLiteral("書込み失敗"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SaveInvoice(d.store(), failing));
    // The failed save leaves the record new, with no number.
    QCOMPARE(failing.header.請求ID, 0);
    TestDataDir::stopFailing(d.store().EstimateDb(), QStringLiteral("no_rows"), QStringLiteral("BEFORE INSERT ON 請求明細"));
    SaveInvoice(d.store(), failing);
    // 0005 was taken by the failed save and given back, so the retry gets it rather than 0006.
    QCOMPARE(InvoiceNumberText(failing.header.請求ID), QStringLiteral("2026-0005"));
}

void TestInvoiceStore::everyChangeOfAnIssuedInvoiceIsRefused()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    InvoiceRecord r = NewSampleInvoice(d, mstid);
    // Saved as a draft first, so that issuing works on a stored record.
    SaveInvoice(d.store(), r);
    IssueInvoice(d.store(), r, settings, QDateTime(QDate(2026, 5, 31), QTime(10, 0)));
    const InvoiceRecord issued = ReadInvoice(d.store(), r.header.請求ID);
    QCOMPARE(InvoiceState(issued.header.状態), InvoiceState::Issued);

    // As the window holds it, and as a window that lost track of its state would send it.
    InvoiceRecord edited = issued;
    edited.rows[0].今回金額 = yen("1");
    // The record still says Issued, and the store refuses it as locked.
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, SaveInvoice(d.store(), edited));
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, IssueInvoice(d.store(), edited, settings, QDateTime::currentDateTime()));
    // Claiming Draft in the record does not help: the lock comes from the stored state.
    edited.header.状態 = qint16(InvoiceState::Draft);
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, SaveInvoice(d.store(), edited));
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, IssueInvoice(d.store(), edited, settings, QDateTime::currentDateTime()));
    // A matching or newer 版 does not unlock it either.
    edited.header.版 = issued.header.版 + 1;
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, SaveInvoice(d.store(), edited));
    InvoiceRecord reasonless = issued;
    // A reason of blanks only is refused before anything is cancelled.
    QVERIFY_THROWS_EXCEPTION(StoreError, CancelInvoice(d.store(), reasonless, QStringLiteral("  "), QDate::currentDate()));
    // None of the refused calls changed the stored rows or header.
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).rows, issued.rows);
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header, issued.header);

    // Cancelled: nothing at all, cancelling again included.
    InvoiceRecord cancel = issued;
    CancelInvoice(d.store(), cancel, QStringLiteral("二重発行"), QDate(2026, 6, 1));
    const InvoiceRecord cancelled = ReadInvoice(d.store(), r.header.請求ID);
    InvoiceRecord again = cancelled;
    // A cancelled invoice is locked too, and cannot be cancelled a second time.
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, CancelInvoice(d.store(), again, QStringLiteral("もう一度"), QDate(2026, 6, 2)));
    again.header.状態 = qint16(InvoiceState::Draft);
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, SaveInvoice(d.store(), again));
    InvoicePayment p;
    p.入金日 = QStringLiteral("2026-06-10");
    p.金額 = yen("1000");
    // No payment can be added to a cancelled invoice.
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPayment(d.store(), again, p));
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header, cancelled.header);
    QVERIFY(ReadInvoice(d.store(), r.header.請求ID).payments.empty());
}

void TestInvoiceStore::aStaleDraftIsNotWrittenOver()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    InvoiceRecord here = NewSampleInvoice(d, mstid);
    SaveInvoice(d.store(), here);
    // Reads a second copy, as another PC would. Saving it raises the stored 版 above that of
    // `here`.
    InvoiceRecord there = ReadInvoice(d.store(), here.header.請求ID);
    there.header.備考 = QStringLiteral("ほかのパソコン");
    SaveInvoice(d.store(), there);
    here.header.備考 = QStringLiteral("このパソコン");
    // `here` carries the older 版, so its save is refused rather than overwriting the other PC's
    // text.
    QVERIFY_THROWS_EXCEPTION(InvoiceChangedElsewhere, SaveInvoice(d.store(), here));
    QCOMPARE(ReadInvoice(d.store(), here.header.請求ID).header.備考, QStringLiteral("ほかのパソコン"));
    // Issued on the other PC meanwhile: the stale copy is refused as locked.
    IssueInvoice(d.store(), there, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    InvoiceRecord reread = here;
    reread.header.版 = there.header.版 - 1;
    // The copy is both locked and stale, and the lock is what gets reported.
    QVERIFY_THROWS_EXCEPTION(InvoiceLocked, SaveInvoice(d.store(), reread));
    // The number's year is that of its first save.
    InvoiceRecord other = NewSampleInvoice(d, mstid, QDate(2026, 12, 31));
    SaveInvoice(d.store(), other);
    other.header.請求日 = QStringLiteral("2027-01-05");
    // Moving 請求日 into another year after the first save would leave the number in the wrong year's
    // sequence, so the save is refused.
    QVERIFY_THROWS_EXCEPTION(StoreError, SaveInvoice(d.store(), other));
}

void TestInvoiceStore::correctionCancelsTheOriginalAndTakesItsPayments()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    InvoiceRecord first = NewSampleInvoice(d, mstid);
    BillAll(first, BillingMode::Percent, yen("30"));
    IssueInvoice(d.store(), first, settings, QDateTime::currentDateTime());
    InvoicePayment p;
    p.入金日 = QStringLiteral("2026-06-15");
    p.金額 = yen("100000");
    AddPayment(d.store(), first, p);
    // An invoice that has taken payments cannot simply be cancelled. It has to be corrected
    // instead.
    QVERIFY_THROWS_EXCEPTION(StoreError, CancelInvoice(d.store(), first, QStringLiteral("誤り"), QDate::currentDate()));

    // The correction points back to the original, keeps its 請求日, and starts from the amounts the
    // original billed.
    InvoiceRecord correction = NewCorrection(d.store(), ReadInvoice(d.store(), first.header.請求ID), settings);
    QCOMPARE(correction.header.訂正元ID, first.header.請求ID);
    QCOMPARE(correction.header.請求日, first.header.請求日);
    QCOMPARE(correction.rows[0].今回金額, yen("300000"));
    BillRow(correction.rows[0], BillingMode::Amount, yen("250000"));
    SaveInvoice(d.store(), correction);
    // Until it is issued, the original stands.
    QCOMPARE(InvoiceState(ReadInvoice(d.store(), first.header.請求ID).header.状態), InvoiceState::Issued);
    IssueInvoice(d.store(), correction, settings, QDateTime(QDate(2026, 6, 20), QTime(15, 0)));

    const InvoiceRecord original = ReadInvoice(d.store(), first.header.請求ID);
    QCOMPARE(InvoiceState(original.header.状態), InvoiceState::Cancelled);
    // The original's cancellation reason names the correction's number.
    QVERIFY(original.header.取消理由.contains(InvoiceNumberText(correction.header.請求ID)));
    // Its payment has moved to the correction.
    QVERIFY(original.payments.empty());
    const InvoiceRecord corrected = ReadInvoice(d.store(), correction.header.請求ID);
    QCOMPARE(corrected.payments.size(), size_t(1));
    // IssueInvoice also updates the in-memory record with the moved payments.
    QCOMPARE(correction.payments, corrected.payments);  // the issued record says so too
    QCOMPARE(corrected.payments[0].金額, yen("100000"));
    // The next invoice counts the correction, not the original.
    QCOMPARE(NewSampleInvoice(d, mstid).rows[0].前回金額, yen("250000"));
}

void TestInvoiceStore::draftsNeverCountAndTwoDraftsAreAskedAsOne()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    InvoiceRecord half = NewSampleInvoice(d, mstid);
    BillAll(half, BillingMode::Percent, yen("50"));
    SaveInvoice(d.store(), half);

    // A draft never issued bills nothing: the next invoice starts from zero.
    InvoiceRecord more = NewSampleInvoice(d, mstid);
    // The first invoice is still a draft, so nothing counts as previously billed.
    QCOMPARE(more.rows[0].前回金額, Currency());
    QVERIFY(!NothingLeftToBill(more.rows));
    BillAll(more, BillingMode::Percent, yen("60"));
    SaveInvoice(d.store(), more);
    // 60 % of the contract on its own fits within it.
    QVERIFY(!BeyondContract(more.rows[0]));

    // Issuing `half` now makes 500,000 count as billed on row 0.
    IssueInvoice(d.store(), half, settings, QDateTime::currentDateTime());
    // The second draft as it was read cannot be issued on the first's figures...
    InvoiceRecord stale = ReadInvoice(d.store(), more.header.請求ID);
    QCOMPARE(stale.rows[0].前回金額, Currency());
    // The stored draft still shows 前回金額 0, which no longer matches, so the issue is refused.
    QVERIFY_THROWS_EXCEPTION(InvoicePreviousChanged, IssueInvoice(d.store(), stale, settings, QDateTime::currentDateTime()));
    // The draft stays a draft after the refusal.
    QCOMPARE(InvoiceState(ReadInvoice(d.store(), more.header.請求ID).header.状態), InvoiceState::Draft);
    // ...and brought up to date it goes beyond the contract, which is asked as for one invoice.
    InvoiceRecord fresh = ReadInvoice(d.store(), more.header.請求ID);
    // Re-reads what was billed before and keeps the row's 今回金額.
    RefreshPreviouslyBilled(d.store(), fresh);
    QCOMPARE(fresh.rows[0].前回金額, yen("500000"));
    QCOMPARE(fresh.rows[0].今回金額, yen("600000"));
    // 500,000 + 600,000 is more than the contract.
    QVERIFY(BeyondContract(fresh.rows[0]));
    // Going beyond the contract only flags the row for asking. It does not stop the invoice from
    // being issued.
    IssueInvoice(d.store(), fresh, settings, QDateTime::currentDateTime());
    QCOMPARE(ReadInvoice(d.store(), fresh.header.請求ID).rows[0].前回金額, yen("500000"));
}

void TestInvoiceStore::aCorrectionStartsFromTheOtherIssuedInvoices()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    std::vector<InvoiceRecord> issued;
    // For the full bill, percent is ignored.
    const struct {
        BillingMode mode;
        const char *percent;
        QDate date;
    } series[] = {{BillingMode::Percent, "30", QDate(2026, 5, 31)}, {BillingMode::Percent, "40", QDate(2026, 6, 30)},
                  {BillingMode::Full, "0", QDate(2026, 7, 31)}};
    for (const auto &step : series) {
        InvoiceRecord r = NewSampleInvoice(d, mstid, step.date);
        // The transaction period runs from the first of the month to the invoice date.
        r.header.取引期間自 = QDate(step.date.year(), step.date.month(), 1).toString(Qt::ISODate);
        r.header.取引期間至 = step.date.toString(Qt::ISODate);
        BillAll(r, step.mode, yen(step.percent));
        IssueInvoice(d.store(), r, settings, QDateTime(step.date, QTime(9, 0)));
        issued.push_back(r);
    }

    // The first corrected after the others were issued: its 前回 is what the other two billed,
    // its rows start from what it billed itself, its dates stay the transactions' own.
    InvoiceRecord correction = NewCorrection(d.store(), ReadInvoice(d.store(), issued[0].header.請求ID), settings);
    // The correction excludes the original's own 300,000: only the second's 400,000 and the
    // third's 300,001 count.
    QCOMPARE(correction.rows[0].前回金額, yen("400000") + yen("300001"));
    QCOMPARE(correction.rows[0].今回金額, yen("300000"));
    // 700,001 + 300,000 gives the full 1,000,001 contract.
    QCOMPARE(correction.rows[0].累計(), correction.rows[0].契約金額);
    QCOMPARE(correction.header.請求日, QStringLiteral("2026-05-31"));
    QCOMPARE(correction.header.取引期間自, QStringLiteral("2026-05-01"));
    QCOMPARE(correction.header.取引期間至, QStringLiteral("2026-05-31"));
    for (const InvoiceRow &row : correction.rows) QVERIFY2(!BeyondContract(row), qPrintable(row.名称));
    // Billing more on a line than its contract leaves is asked, as on any invoice.
    BillRow(correction.rows[0], BillingMode::Amount, yen("326420"));
    QVERIFY(BeyondContract(correction.rows[0]));
    BillRow(correction.rows[0], BillingMode::Amount, yen("290000"));
    // 290,000 is within the 300,000 left. Issuing it cancels the original.
    IssueInvoice(d.store(), correction, settings, QDateTime(QDate(2026, 8, 5), QTime(9, 0)));
    QCOMPARE(InvoiceState(ReadInvoice(d.store(), issued[0].header.請求ID).header.状態), InvoiceState::Cancelled);
    const InvoiceRecord next = NewSampleInvoice(d, mstid);
    // 400,000 + 300,001 + 290,000 = 990,001.
    QCOMPARE(next.rows[0].前回金額, yen("990001"));
    // The full bill takes the 10,000 that the smaller correction left on the line.
    QCOMPARE(next.rows[0].今回金額, yen("10000"));
}

void TestInvoiceStore::honorificAndTransactionDatesTravel()
{
    TestDataDir d;
    const InvoiceSettings settings = ReadInvoiceSettings(d.store());
    const struct {
        const char *name, *honorific, *onInvoice;
    } cases[] = {{"株式会社　元請建設", "御中", "御中"}, {"見本　太郎", "様", "様"}, {"見本太郎様", "様", ""}, {"見本工務店", "", ""}};
    for (const auto &c : cases) {
        EstimateState s;
        s.HeaderRecord.設置者名 = QString::fromUtf8(c.name);
        s.HeaderRecord.敬称 = QString::fromUtf8(c.honorific);
        s.LineTable[1] = {1, 2, QStringLiteral("給水工事"), QStringLiteral("1"), QStringLiteral("式"), yen("100000")};
        SaveNewEstimate(d.store(), s);
        EstimateState read;
        read.CurMSTID = s.CurMSTID;
        ReadEstimateHeader(d.store(), read);
        // The estimate keeps the honorific as entered, even where the invoice drops it.
        QCOMPARE(read.HeaderRecord.敬称, QString::fromUtf8(c.honorific));
        InvoiceRecord r = NewInvoiceFromEstimate(d.store(), s.CurMSTID, settings, QDate(2026, 11, 30));
        QCOMPARE(r.header.敬称, QString::fromUtf8(c.onInvoice));
        r.header.取引期間自 = QStringLiteral("2026-11-01");
        r.header.取引期間至 = QStringLiteral("2026-11-30");
        SaveInvoice(d.store(), r);
        const InvoiceRecord stored = ReadInvoice(d.store(), r.header.請求ID);
        QCOMPARE(stored.header.敬称, QString::fromUtf8(c.onInvoice));
        QCOMPARE(stored.header.取引期間自, QStringLiteral("2026-11-01"));
        QCOMPARE(stored.header.取引期間至, QStringLiteral("2026-11-30"));
        // Dates print in the Reiwa era with full-width digits, and 2026 is Reiwa 8.
        QCOMPARE(TransactionDatesText(stored.header), QStringLiteral("取引期間：令和０８年１１月０１日～令和０８年１１月３０日"));
    }

    // Dates that do not make a period are refused and nothing is written.
    InvoiceRecord r = NewSampleInvoice(d, SaveSampleEstimate(d));
    const struct {
        const char *from, *to, *completed;
    } wrong[] = {{"2026-11-30", "2026-11-01", ""}, {"2026-11-01", "", ""}, {"", "", "2026-13-01"}};
    for (const auto &w : wrong) {
        InvoiceRecord bad = r;
        bad.header.取引期間自 = QString::fromUtf8(w.from);
        bad.header.取引期間至 = QString::fromUtf8(w.to);
        bad.header.完成日 = QString::fromUtf8(w.completed);
        QVERIFY_THROWS_EXCEPTION(StoreError, SaveInvoice(d.store(), bad));
        // A refused save assigns no number.
        QVERIFY(bad.isNew());
    }
    r.header.完成日 = QStringLiteral("2026-11-20");
    SaveInvoice(d.store(), r);
    // With no period but a completion date, the text shows the completion date.
    QCOMPARE(TransactionDatesText(ReadInvoice(d.store(), r.header.請求ID).header), QStringLiteral("完成日：令和０８年１１月２０日"));
}

void TestInvoiceStore::anEstimateAndItsFullInvoiceAgree()
{
    TestDataDir d;
    EstimateState s;
    s.HeaderRecord.設置者名 = QStringLiteral("見本　太郎");
    s.HeaderRecord.消費税率 = 10;
    s.LineTable[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("222717")};
    s.LineTable[2] = {2, 2, QStringLiteral("水道加入金"), QStringLiteral("1"), QStringLiteral("式"), yen("0")};
    s.LineTable[3] = {3, 2, QStringLiteral("茶菓（軽減税率）"), QStringLiteral("1"), QStringLiteral("式"), yen("1999")};
    s.LineTable[4] = {4, 2, QStringLiteral("出精値引き"), QStringLiteral("1"), QStringLiteral("式"), yen("-1")};
    s.LineTable[2].金額 = yen("5072");
    s.LineTable[2].税区分 = qint16(TaxCategory::Exempt);
    s.LineTable[3].税区分 = qint16(TaxCategory::Reduced);
    const SheetTotals estimate = ComputeSheetTotals(s.LineTable, 10);
    // 222,716 at 10 % (22,271), 1,999 at 8 % (159), 5,072 untaxed: 252,217.
    QCOMPARE(estimate.standardTax, yen("22271"));
    QCOMPARE(estimate.reducedTax, yen("159"));
    QCOMPARE(estimate.total, yen("252217"));
    SaveNewEstimate(d.store(), s);

    InvoiceRecord r = NewInvoiceFromEstimate(d.store(), s.CurMSTID, ReadInvoiceSettings(d.store()), QDate(2026, 12, 14));
    QCOMPARE(TaxCategory(r.rows[1].税区分), TaxCategory::Exempt);
    QCOMPARE(TaxCategory(r.rows[2].税区分), TaxCategory::Reduced);
    IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    const InvoiceRecord stored = ReadInvoice(d.store(), r.header.請求ID);
    // Billed in full, the invoice matches the estimate's total, its tax split by rate, and its
    // untaxed sum.
    QCOMPARE(stored.header.請求額, estimate.total);
    QCOMPARE(stored.header.消費税10 + stored.header.消費税8, estimate.tax);
    QCOMPARE(stored.header.対象外, estimate.exempt);
}

void TestInvoiceStore::paymentsFollowTheState()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d, QStringLiteral("株式会社　見本建設"));
    InvoiceRecord r = NewSampleInvoice(d, mstid);
    BillAll(r, BillingMode::Percent, yen("10"));
    SaveInvoice(d.store(), r);
    InvoicePayment p;
    p.入金日 = QStringLiteral("2026-06-30");
    p.金額 = yen("100000");
    // Payments are taken only by issued invoices.
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPayment(d.store(), r, p));  // a draft takes none
    IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
    const Currency billed = r.header.請求額;
    AddPayment(d.store(), r, p);
    // 100,000 covers only part of what was billed.
    QCOMPARE(PaymentStateOf(billed, ReceivedOf(ReadInvoice(d.store(), r.header.請求ID).payments)), PaymentState::Partly);
    InvoicePayment rest;
    rest.入金日 = QStringLiteral("2026-07-31");
    // The payer withheld a 660 transfer fee. The amount plus the fee makes up the rest, and the
    // state becomes Paid.
    rest.金額 = billed - p.金額 - yen("660");
    rest.振込手数料 = yen("660");
    rest.入金方法 = qint16(PaymentKind::Transfer);
    AddPayment(d.store(), r, rest);
    const InvoiceRecord stored = ReadInvoice(d.store(), r.header.請求ID);
    QCOMPARE(stored.payments.size(), size_t(2));
    // Payments are numbered from 1 in the order they were added.
    QCOMPARE(stored.payments[1].入金番号, qint16(2));
    QCOMPARE(PaymentStateOf(billed, ReceivedOf(stored.payments)), PaymentState::Paid);
    const std::vector<InvoiceListEntry> list = ListInvoices(d.store());
    // The list's received figure counts the fee, so it equals the billed amount.
    QCOMPARE(list.front().received, billed);
    // Deletes the payment numbered 1 and keeps the other one.
    DeletePayment(d.store(), r, 1);
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).payments.size(), size_t(1));
    InvoicePayment nothing;
    nothing.入金日 = QStringLiteral("2026-07-31");
    // A payment with no amount is refused.
    QVERIFY_THROWS_EXCEPTION(StoreError, AddPayment(d.store(), r, nothing));
}

void TestInvoiceStore::settingsRoundTripWithTheirVersion()
{
    TestDataDir d;
    InvoiceSettings s = ReadInvoiceSettings(d.store());
    // Without saved settings, the term is one month to the 31st, rounded down.
    QCOMPARE(s.支払月, qint16(1));
    QCOMPARE(s.支払日, qint16(31));
    QCOMPARE(TaxRounding(s.端数処理), TaxRounding::Down);
    // Keeps the version read before the save below, so that it goes stale.
    InvoiceSettings stale = s;
    s.登録番号 = QStringLiteral("T7123456789012");
    s.銀行名 = QStringLiteral("見本銀行");
    s.支店名 = QStringLiteral("本店");
    s.口座番号 = QStringLiteral("1234567");
    s.口座名義 = QStringLiteral("ミホンセツビコウギヨウ（カ");
    s.端数処理 = qint16(TaxRounding::HalfUp);
    s.支払月 = 2;
    s.支払日 = 10;
    SaveInvoiceSettings(d.store(), s);
    QCOMPARE(ReadInvoiceSettings(d.store()), s);
    stale.登録番号 = QStringLiteral("T4011001098993");
    // The save above moved the version, so this older copy is refused and nothing of it is stored.
    QVERIFY_THROWS_EXCEPTION(StoreError, SaveInvoiceSettings(d.store(), stale));
    QCOMPARE(ReadInvoiceSettings(d.store()).登録番号, QStringLiteral("T7123456789012"));
    // A new invoice takes the term and rounding; issuing fixes the number and account into it.
    const qint32 mstid = SaveSampleEstimate(d);
    InvoiceRecord r = NewInvoiceFromEstimate(d.store(), mstid, s, QDate(2026, 5, 20));
    // Invoiced on 2026-05-20 with a term of 2 months to the 10th gives 2026-07-10.
    QCOMPARE(r.header.支払期限, QStringLiteral("2026-07-10"));
    QCOMPARE(TaxRounding(r.header.端数処理), TaxRounding::HalfUp);
    IssueInvoice(d.store(), r, s, QDateTime::currentDateTime());
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header.登録番号, QStringLiteral("T7123456789012"));
    // The account is joined with full-width spaces, and its kind reads 普通 when none was set.
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header.振込先, QStringLiteral("見本銀行　本店　普通　1234567　ミホンセツビコウギヨウ（カ"));

    // 会社名の設定 stores the company's texts and these settings together: stale settings store
    // neither, current ones both.
    LoadPrintSettings(d.store(), d.settings);
    // PrintSettings[2] holds the company name text.
    const QString name = d.settings.PrintSettings[2].文字;
    d.settings.PrintSettings[2].文字 = QStringLiteral("見本設備工業株式会社");
    // The stale settings make the combined save fail, and the company name is not written either.
    QVERIFY_THROWS_EXCEPTION(StoreError, SaveCompanySettings(d.store(), d.settings, &stale));
    ProgramSettings stored;
    LoadPrintSettings(d.store(), stored);
    QCOMPARE(stored.PrintSettings[2].文字, name);
    InvoiceSettings current = ReadInvoiceSettings(d.store());
    current.口座種別 = QStringLiteral("当座");
    // With current settings, both the company text and the changed account kind are stored.
    SaveCompanySettings(d.store(), d.settings, &current);
    LoadPrintSettings(d.store(), stored);
    QCOMPARE(stored.PrintSettings[2].文字, QStringLiteral("見本設備工業株式会社"));
    QCOMPARE(ReadInvoiceSettings(d.store()), current);
}

void TestInvoiceStore::anInvoicedEstimateCannotBeDeleted()
{
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    const qint32 other = SaveSampleEstimate(d);
    InvoiceRecord r = NewSampleInvoice(d, mstid);
    SaveInvoice(d.store(), r);
    EstimateState s;
    s.CurMSTID = mstid;
    // An estimate that has an invoice, even a draft one, is refused.
    QVERIFY_THROWS_EXCEPTION(StoreError, DeleteEstimate(d.store(), s));
    // The estimate's row is still in マスタ.
    QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE MSTID = ?"), {mstid}).toInt(), 1);
    s.CurMSTID = other;
    // An estimate with no invoice deletes normally.
    DeleteEstimate(d.store(), s);
    QCOMPARE(InvoicesOfEstimate(d.store(), mstid), std::vector<qint32>{r.header.請求ID});
}

void TestInvoiceStore::twoPcsNumberingAtOnceGetConsecutiveNumbers()
{
    if (!TestDataDir::onServer()) QSKIP("two PCs at once are a server's case; a file has a single writer");
    TestDataDir d;
    const qint32 mstid = SaveSampleEstimate(d);
    constexpr int PerPc = 15;
    std::vector<qint32> numbers[2];
    QString failures[2];
    // Each thread acts as a PC: it has its own temporary directory, its own store name and its own
    // Store on the same server database. Both threads write to their own slot of numbers and
    // failures.
    auto pc = [&](int which) {
        try {
            QTemporaryDir dir;
            Store store(dir.path(), QStringLiteral("pc%1").arg(which), d.serverDatabase());
            store.OpenDatabases();
            const InvoiceSettings settings = ReadInvoiceSettings(store);
            for (int n = 0; n < PerPc; ++n) {
                InvoiceRecord r = NewInvoiceFromEstimate(store, mstid, settings, QDate(2026, 5, 1));
                BillAll(r, BillingMode::Percent, yen("1"));
                // Issued as a person issues it: on the figures as they stand, again when the
                // other PC issued one of the same estimate meanwhile.
                for (bool issued = n % 2 == 0; !issued;) {
                    RefreshPreviouslyBilled(store, r);
                    try {
                        IssueInvoice(store, r, settings, QDateTime::currentDateTime());
                        issued = true;
                    } catch (const InvoicePreviousChanged &) {
                    }
                }
                // Saving a draft takes a number, just as issuing does.
                if (n % 2 == 0) SaveInvoice(store, r);
                numbers[which].push_back(r.header.請求ID);
            }
        } catch (const std::exception &e) {
            // An exception must not leave a std::thread, so it is recorded and checked after join.
            failures[which] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(pc, 0), b(pc, 1);
    a.join();
    b.join();
    QCOMPARE(failures[0], QString());
    QCOMPARE(failures[1], QString());
    std::vector<qint32> all = numbers[0];
    all.insert(all.end(), numbers[1].begin(), numbers[1].end());
    std::sort(all.begin(), all.end());
    // Sorted, the 30 ids are exactly 2026's numbers 1 to 30, with no gap and no repeat.
    for (int i = 0; i < 2 * PerPc; ++i) QCOMPARE(all[size_t(i)], InvoiceIdOf(2026, i + 1));
    // Every invoice from both PCs was stored once.
    QCOMPARE(ListInvoices(d.store()).size(), size_t(2 * PerPc));
}

// Runs the suite with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestInvoiceStore)
#include "test_invoice_store.moc"
