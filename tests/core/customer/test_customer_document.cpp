/*
 * Drives CustomerDocument against a fresh TestDataDir store and a ScriptedMessenger that collects
 * the messages meant for the user, then reads rows back with ReadCustomer and ListCustomers to see
 * what was really written. Each slot builds its own directory and document, so no state carries
 * from one test to the next. The tests cover undo and redo of single edits, codes across undo,
 * version checks between two documents on the same store or on another PC's, a CSV import as one
 * undo step, an add that an estimate already names, and the due date an invoice takes from its
 * customer's terms.
 */
#include "customer/customer_csv.h"
#include "customer/customer_document.h"
#include "invoice/invoice_operations.h"
#include "invoice/invoice_rules.h"
#include "store/estimate_records.h"
#include "store/invoice_store.h"
#include "store/customer_store.h"
#include "store/store_error.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QSignalSpy>
#include <QTest>

// 取引先 as a document on the files and (as test_customer_document_on_server) on the server: each
// change one undo step, codes never given twice, and two PCs never writing over each other.
class TestCustomerDocument : public QObject {
    Q_OBJECT
private slots:
    void addChangeStopAndTheirUndo();
    void codesAreNeverGivenTwice();
    void aChangeSavedElsewhereIsNotWrittenOver();
    void aFileReadInIsOneStepAndAllOrNothing();
    void aCustomerNamedByAnEstimateIsNotTakenBack();
    void aNewInvoiceIsDueByItsCustomersTerms_data();
    void aNewInvoiceIsDueByItsCustomersTerms();
};

namespace {
// Builds a valid customer closing on the 15th, paid on the 10th of the next month, 40 % by bill on
// a 120-day site; later checks rely on these numbers, such as closing day 15 coming back on undo
// and 120 surviving an import that lacks the column.
Customer contractor(const QString &name = QStringLiteral("株式会社　元請建設"))
{
    Customer c;
    c.名称 = name;
    c.締日 = 15;
    c.支払月 = 1;
    c.支払日 = 10;
    c.手形割合 = 40;
    c.手形サイト = 120;
    return c;
}
}

void TestCustomerDocument::addChangeStopAndTheirUndo()
{
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument doc(d.store(), m);
    // The spy counts customersChanged signals; exactly one is expected for the add.
    QSignalSpy changed(&doc, &CustomerDocument::customersChanged);
    // add returns the code given to the new row, and the undo text quotes the customer's name.
    const qint32 code = doc.add(contractor());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(doc.undoText(), QStringLiteral("取引先「株式会社　元請建設」の追加"));

    // Reading from the store rather than from the document shows what was actually written.
    Customer c = *ReadCustomer(d.store(), code);
    QCOMPARE(c.手形割合, qint16(40));
    c.担当者 = QStringLiteral("工藤");
    doc.change(c);
    // Each call is its own undo step, so three steps now stand: the add, the change and the stop.
    doc.setStopped(code, true);
    QCOMPARE(ReadCustomer(d.store(), code)->取引停止, true);
    QCOMPARE(ReadCustomer(d.store(), code)->版, qint64(2));

    // Undo walks back in reverse: first the stop, then the contact's change, then the add, which
    // removes the row from the store and from the document's list.
    doc.undo();
    QCOMPARE(ReadCustomer(d.store(), code)->取引停止, false);
    doc.undo();
    QCOMPARE(ReadCustomer(d.store(), code)->担当者, QString());
    doc.undo();
    QVERIFY(!ReadCustomer(d.store(), code));
    QVERIFY(doc.customers().empty());
    // Three redos replay every step, and the document's own list must compare equal to the row in
    // the store.
    doc.redo();
    doc.redo();
    doc.redo();
    const Customer back = *ReadCustomer(d.store(), code);
    QCOMPARE(back.担当者, QStringLiteral("工藤"));
    QCOMPARE(back.取引停止, true);
    QCOMPARE(doc.customers().size(), size_t(1));
    QCOMPARE(doc.customers().front(), back);
    // None of the undo or redo steps reported an error to the user.
    QVERIFY(m.errors.isEmpty());

    // A form's mistake is refused with its reason and nothing is recorded.
    const int steps = doc.undoStack().count();
    Customer wrong = back;
    // A closing day of 29 is outside the allowed closing days, so the form's check refuses it.
    wrong.締日 = 29;
    QVERIFY_THROWS_EXCEPTION(CustomerRefused, doc.change(wrong));
    // This name differs from the stored one only by blanks and the honorific 御中, so it counts as
    // the same customer and is refused.
    QVERIFY_THROWS_EXCEPTION(CustomerRefused, doc.add(contractor(QStringLiteral("株式会社元請建設御中"))));
    // Neither refusal recorded a step or touched the stored row.
    QCOMPARE(doc.undoStack().count(), steps);
    QCOMPARE(*ReadCustomer(d.store(), code), back);
}

void TestCustomerDocument::codesAreNeverGivenTwice()
{
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument doc(d.store(), m);
    const qint32 first = doc.add(contractor());
    doc.undo();
    // The undone customer's code stays given: the next one gets a new code, and a redo its own.
    const qint32 second = doc.add(contractor(QStringLiteral("ミホン工務店")));
    // The undone add's code stays used, so the next customer gets first + 1 rather than first
    // again.
    QCOMPARE(second, first + 1);
    doc.undo();
    // Redo brings the row back under the same code it had, not a new one.
    doc.redo();
    QCOMPARE(ReadCustomer(d.store(), second)->名称, QStringLiteral("ミホン工務店"));
}

void TestCustomerDocument::aChangeSavedElsewhereIsNotWrittenOver()
{
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument mine(d.store(), m);
    const qint32 code = mine.add(contractor());
    const Customer read = mine.customers().front();

    // Another PC (its own list, read at the same time) saves first.
    std::unique_ptr<Store> otherStore = TestDataDir::onServer() ? d.anotherPc() : nullptr;
    Store &there = otherStore ? *otherStore : d.store();
    CustomerDocument theirs(there, m);
    // theirs reads the row at the same version mine holds, and its change is saved first, so the
    // stored version moves past mine.
    Customer their = theirs.customers().front();
    their.電話 = QStringLiteral("083-222-0000");
    theirs.change(their);

    Customer changed = read;
    changed.担当者 = QStringLiteral("工藤");
    try {
        // mine still carries the older version, so its write is refused with RowChangedElsewhere
        // instead of overwriting the phone number.
        mine.change(changed);
        QFAIL("wrote over another PC's change");
    } catch (const RowChangedElsewhere &e) {
        QVERIFY2(e.detail().contains(QStringLiteral("ほかのパソコンで変更されています")), qPrintable(e.detail()));
    }
    // The other PC's phone number is kept and mine's failed change added no step; only the add
    // remains on its stack.
    QCOMPARE(ReadCustomer(d.store(), code)->電話, QStringLiteral("083-222-0000"));
    QCOMPARE(mine.undoStack().count(), 1);

    // Read again, the change goes through; the other PC's undo of its own change is then refused.
    mine.reload();
    changed = *mine.find(code);
    changed.担当者 = QStringLiteral("工藤");
    mine.change(changed);
    // theirs' undo would put back the row as theirs last saved it, but the row has moved on; the
    // refusal comes through the messenger's error list rather than an exception, and the stored
    // row keeps both edits.
    theirs.undo();
    QCOMPARE(m.errors.size(), 1);
    QVERIFY2(m.errors.front().contains(QStringLiteral("元に戻せません")), qPrintable(m.errors.front()));
    const Customer now = *ReadCustomer(d.store(), code);
    QCOMPARE(now.担当者, QStringLiteral("工藤"));
    QCOMPARE(now.電話, QStringLiteral("083-222-0000"));
}

void TestCustomerDocument::aFileReadInIsOneStepAndAllOrNothing()
{
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument doc(d.store(), m);
    const qint32 code = doc.add(contractor());
    // The file changes the existing row by its code and adds two rows that have no code; the
    // closing and payment cells accept 末 as well as numbers.
    QByteArray bytes;
    QVERIFY(EncodeText(QStringLiteral("コード,名称,敬称,締日,支払月,支払日\r\n"
                                      "%1,株式会社　元請建設,御中,20,1,10\r\n"
                                      ",ミホン工務店,御中,末,2,末\r\n"
                                      ",山口管工,様,10,1,末\r\n")
                           .arg(code),
                       TextEncoding::ShiftJis, bytes));
    // Columns left out of the file leave a customer's as they are, and give a new one the form's.
    CustomerImportPlan plan = PlanCustomerImport(bytes, doc.customers());
    QVERIFY2(plan.refused.empty(), qPrintable(CustomerImportSummary(plan)));
    QCOMPARE(plan.added.size(), size_t(2));
    // The whole plan is applied as one undo step whose text counts the rows it touched, here one
    // change plus two adds.
    doc.applyImport(plan);
    QCOMPARE(ListCustomers(d.store()).size(), size_t(3));
    QCOMPARE(doc.undoText(), QStringLiteral("取引先の読込み（3件）"));
    // One undo removes both added rows and gives the changed row back its closing day of 15.
    doc.undo();
    QCOMPARE(ListCustomers(d.store()).size(), size_t(1));
    QCOMPARE(ReadCustomer(d.store(), code)->締日, qint16(15));
    doc.redo();
    QCOMPARE(ReadCustomer(d.store(), code)->締日, qint16(20));
    // 手形サイト is not a column of this file, so the stored 120 is kept.
    QCOMPARE(ReadCustomer(d.store(), code)->手形サイト, qint16(120));

    // A plan made before another change of one of its rows is refused whole.
    plan = PlanCustomerImport(bytes, doc.customers());
    Customer c = *doc.find(code);
    QVERIFY(!plan.hasChanges());
    QVERIFY(EncodeText(QStringLiteral("コード,名称,締日\r\n%1,株式会社　元請建設,25\r\n,下関設備,末\r\n").arg(code), TextEncoding::Utf8, bytes));
    // This plan holds the row at its current version; the change made after it moves the version
    // on, so applying the plan throws and none of its rows is written, not even the new one.
    plan = PlanCustomerImport(bytes, doc.customers());
    c.備考 = QStringLiteral("別のパソコンで");
    doc.change(c);
    QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere, doc.applyImport(plan));
    // Still three rows, and the closing day left by the first import.
    QCOMPARE(ListCustomers(d.store()).size(), size_t(3));
    QCOMPARE(ReadCustomer(d.store(), code)->締日, qint16(20));
}

void TestCustomerDocument::aCustomerNamedByAnEstimateIsNotTakenBack()
{
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument doc(d.store(), m);
    const qint32 code = doc.add(contractor());
    // Adds an estimate to the estimate database whose 取引先コード names the new customer.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名, 設置者名, 取引先コード) VALUES (1, 'x', 'y', ?)"), {code});
    // Undoing the add would delete a customer that an estimate names, so the document informs the
    // user with a count of estimates, keeps the row, and leaves the undo index at 1 with the add
    // still done.
    doc.undo();
    QCOMPARE(m.informations.size(), 1);
    QVERIFY2(m.informations.front().contains(QStringLiteral("見積1件")), qPrintable(m.informations.front()));
    QVERIFY(ReadCustomer(d.store(), code));
    QCOMPARE(doc.undoStack().index(), 1);
}

void TestCustomerDocument::aNewInvoiceIsDueByItsCustomersTerms_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("due");
    // 15日締め翌月10日払い; the company's term as delivered (翌月末) for a name of no customer.
    QTest::newRow("on the closing day") << true << QDate(2026, 5, 15) << QStringLiteral("2026-06-10");
    QTest::newRow("the day after it") << true << QDate(2026, 5, 16) << QStringLiteral("2026-07-10");
    QTest::newRow("no customer") << false << QDate(2026, 5, 16) << QStringLiteral("2026-06-30");
}

void TestCustomerDocument::aNewInvoiceIsDueByItsCustomersTerms()
{
    QFETCH(bool, named);
    QFETCH(QDate, date);
    QFETCH(QString, due);
    TestDataDir d;
    ScriptedMessenger m;
    CustomerDocument doc(d.store(), m);
    const qint32 code = doc.add(contractor());
    // The estimate carries the customer's exact name either way, and only the code changes, so the
    // due date follows the code and not the name.
    d.state.HeaderRecord.設置者名 = QStringLiteral("株式会社　元請建設");
    d.state.HeaderRecord.取引先コード = named ? code : 0;
    // A single expense line of 100,000 yen gives the estimate something to invoice.
    d.state.LineTable[1] = {1, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(100000)};
    SaveNewEstimate(d.store(), d.state);
    // The estimate keeps its customer, and the invoice made from it takes it.
    QCOMPARE(ReadEstimateForInvoice(d.store(), d.state.CurMSTID).header.取引先コード, named ? code : 0);
    // The invoice date given here is what the customer's terms are applied to.
    InvoiceRecord r = NewInvoiceFromEstimate(d.store(), d.state.CurMSTID, ReadInvoiceSettings(d.store()), date);
    QCOMPARE(r.header.支払期限, due);
    SaveInvoice(d.store(), r);
    QCOMPARE(ReadInvoice(d.store(), r.header.請求ID).header.取引先コード, named ? code : 0);
}

QTEST_GUILESS_MAIN(TestCustomerDocument)
#include "test_customer_document.moc"
