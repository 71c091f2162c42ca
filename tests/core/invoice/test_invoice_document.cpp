// The invoice as a document: each change of a draft one step that undo takes back exactly (a run
// of typing in one field one step), its totals those of the rules, 保存 and 発行 written through the
// store, and an issued invoice refusing every edit; payments and the correction through it.
#include "invoice_fixture.h"
#include "invoice/invoice_document.h"
#include "support/scripted_messenger.h"

#include <QTest>

class InvoiceDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void eachChangeIsAStepUndoneExactly()
    {
        TestDataDir d;
        ScriptedMessenger m;
        const qint32 mstid = SaveSampleEstimate(d);
        InvoiceDocument doc(d.store(), m, NewSampleInvoice(d, mstid));
        std::vector<InvoiceRecord> seen{doc.record()};

        struct Change {
            const char *what;
            std::function<bool(InvoiceDocument &)> make;
            QString undoText;
        };
        auto header = [&doc](auto edit) {
            InvoiceHeader h = doc.record().header;
            edit(h);
            return h;
        };
        const Change changes[] = {
            {"宛名 typed in two goes", [&](InvoiceDocument &x) {
                 x.setHeader(header([](InvoiceHeader &h) { h.宛名 = QStringLiteral("株式会社"); }), QStringLiteral("宛名"));
                 return x.setHeader(header([](InvoiceHeader &h) { h.宛名 = QStringLiteral("株式会社 元請建設"); }), QStringLiteral("宛名"));
             }, QStringLiteral("請求書の宛名")},
            {"half of every row", [&](InvoiceDocument &x) {
                 InvoiceRecord r = x.record();
                 BillAll(r, BillingMode::Percent, Currency::fromYen(50));
                 return x.setRows(r.rows);
             }, QStringLiteral("請求書の行")},
            {"取引期間", [&](InvoiceDocument &x) {
                 return x.setHeader(header([](InvoiceHeader &h) {
                     h.取引期間自 = QStringLiteral("2026-05-01");
                     h.取引期間至 = QStringLiteral("2026-05-31");
                 }), QStringLiteral("取引年月日"));
             }, QStringLiteral("請求書の取引年月日")},
            {"備考", [&](InvoiceDocument &x) {
                 return x.setHeader(header([](InvoiceHeader &h) { h.備考 = QStringLiteral("５月分出来高"); }), QStringLiteral("備考"));
             }, QStringLiteral("請求書の備考")},
        };
        for (const Change &c : changes) {
            QVERIFY2(c.make(doc), c.what);
            QCOMPARE(doc.undoText(), c.undoText);
            seen.push_back(doc.record());
        }
        QCOMPARE(doc.undoStack().count(), int(std::size(changes)));
        QVERIFY(doc.isModified());
        // The figures are the rules' of the rows held: half of the contract.
        const InvoiceTotals t = doc.totals();
        QCOMPARE(t.total(), ComputeInvoiceTotals(doc.record().rows, TaxRounding(doc.record().header.端数処理)).total());
        QVERIFY(t.net() < t.contract);
        QVERIFY(!t.net().isZero());

        // Nothing that changes nothing is a step.
        QVERIFY(!doc.setRows(doc.record().rows));
        QVERIFY(!doc.setHeader(doc.record().header, QStringLiteral("備考")));

        for (int i = int(std::size(changes)); i > 0; --i) {
            doc.undo();
            QVERIFY2(doc.record().header == seen[i - 1].header && doc.record().rows == seen[i - 1].rows, changes[i - 1].what);
        }
        QVERIFY(!doc.isModified());
        for (size_t i = 1; i < seen.size(); ++i) doc.redo();
        QVERIFY(doc.record().header == seen.back().header && doc.record().rows == seen.back().rows);
        QVERIFY(m.errors.isEmpty());
    }

    void savedThenIssuedRefusesEveryEdit()
    {
        TestDataDir d;
        ScriptedMessenger m;
        m.defaultAnswer = Messenger::Yes;
        const qint32 mstid = SaveSampleEstimate(d);
        InvoiceDocument doc(d.store(), m, NewSampleInvoice(d, mstid));
        InvoiceRecord r = doc.record();
        BillAll(r, BillingMode::Percent, Currency::fromYen(30));
        QVERIFY(doc.setRows(r.rows));
        QVERIFY(doc.save());
        QVERIFY(!doc.isModified());
        QVERIFY(doc.record().header.請求ID != 0);
        QVERIFY(ReadInvoice(d.store(), doc.record().header.請求ID).rows == doc.record().rows);
        // Taken back after the save: the draft differs from what is stored, and is saved again.
        doc.undo();
        QVERIFY(doc.isModified());
        doc.redo();
        QVERIFY(!doc.isModified());

        QVERIFY(doc.issue());
        QCOMPARE(doc.record().state(), InvoiceState::Issued);
        QVERIFY(!doc.canUndo());
        const InvoiceRecord issued = doc.record();
        InvoiceHeader h = issued.header;
        h.備考 = QStringLiteral("書き換え");
        QVERIFY(!doc.setHeader(h, QStringLiteral("備考")));
        QVERIFY(!doc.setRows({}));
        QVERIFY(!doc.save());
        QVERIFY(!doc.issue());
        QVERIFY(ReadInvoice(d.store(), issued.header.請求ID).header == issued.header);

        // Paid through it; the payment deleted again.
        InvoicePayment p;
        p.入金日 = QStringLiteral("2026-06-10");
        p.金額 = Currency::fromYen(1000);
        QVERIFY(doc.addPayment(p));
        QCOMPARE(doc.received(), Currency::fromYen(1000));
        QCOMPARE(ReadInvoice(d.store(), issued.header.請求ID).payments.size(), size_t(1));
        QVERIFY(doc.deletePayment(doc.record().payments.front().入金番号));
        QVERIFY(doc.received().isZero());

        // 訂正: a new draft of the same estimate, never saved, its 前回 without the one corrected.
        QVERIFY(doc.correct());
        QVERIFY(doc.isDraft());
        QVERIFY(doc.record().isNew());
        QCOMPARE(doc.record().header.訂正元ID, issued.header.請求ID);
        QVERIFY(doc.isModified());
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(InvoiceDocumentTest)
#include "test_invoice_document.moc"
