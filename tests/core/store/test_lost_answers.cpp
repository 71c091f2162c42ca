// A PC whose link to the server lies: the answer to a commit lost on the way back, the commit
// itself lost on the way there, or the server silent in the middle of a call. Every kind of write
// is then reported as it truly ended (saved once, or not at all), and every kind of call gives up
// within the answer limit with a message instead of keeping the window waiting.
#include "archive/issued_archive.h"
#include "delay_proxy.h"
#include "invoice_fixture.h"
#include "master/classification_store.h"
#include "master/labour_rates.h"
#include "shell/operation_error.h"
#include "store/estimate_list.h"
#include "store/issued_documents.h"
#include "store/server_link.h"
#include "support/line_typing.h"
#include "support/server_pc.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

namespace {
// Short limits, so that a lost link is given up in seconds rather than the office's fifteen.
constexpr int AnswerLimit = 2;

ServerSetting through(ServerSetting s, const DelayProxy &relay)
{
    s.limits.lock = 1;
    s.limits.statement = 2;
    s.limits.idleInTransaction = 3;
    s.limits.keepalive = 2;
    s.limits.answer = AnswerLimit;
    s.host = QStringLiteral("127.0.0.1");
    s.port = relay.port();
    // The relay reads the program's messages to cut at one of them.
    s.sslmode = QStringLiteral("disable");
    return s;
}

// The kinds of call a PC makes on the server.
enum class Call {
    NewEstimate, Overwrite, DeleteEstimate, MasterWrite, Invoice, Payment, Archive,  // writes
    List, OpenEstimate, MasterRead, CostSettings, InvoiceRead, ArchiveRead           // reads
};

// An office with one saved estimate and one issued invoice of it, and a PC reaching the server
// through a relay that can lose what passes; the other PC (the test data directory's own store)
// looks at the server directly.
struct Office {
    TestDataDir d;
    DelayProxy relay{"127.0.0.1", d.serverDatabase()->port};
    ServerPc pc{through(*d.serverDatabase(), relay), TestDataDir::testServerPassword()};
    qint32 estimate = 0;
    qint32 spare = 0;  // an estimate nobody has open, to delete
    InvoiceRecord issued;

    Office()
    {
        estimate = SaveSampleEstimate(d);
        issued = NewSampleInvoice(d, estimate);
        BillAll(issued, BillingMode::Percent, yen("50"));
        IssueInvoice(d.store(), issued, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
        EstimateState other;
        other.HeaderRecord.件名 = QStringLiteral("消す見積");
        SaveNewEstimate(d.store(), other);
        spare = other.CurMSTID;
        // The PC has the estimate open, with a change not yet saved.
        if (!pc.session.open(estimate)) qFatal("the estimate did not open");
        typeLine(pc.session, 7, 2, QStringLiteral("追加の工事"), "100");
    }

    qint64 count(const QString &sql, const QVariantList &values = {})
    {
        return TestDataDir::scalar(d.store().EstimateDb(), sql, values).toLongLong();
    }
    // What the call changes on the server, as a number that it moves by one.
    qint64 mark(Call call)
    {
        switch (call) {
        case Call::NewEstimate:
        case Call::DeleteEstimate: return count(QStringLiteral("SELECT COUNT(*) FROM マスタ"));
        case Call::Overwrite: return count(QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {estimate});
        case Call::MasterWrite:
            return TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類大")).toLongLong();
        case Call::Invoice: return count(QStringLiteral("SELECT COUNT(*) FROM 請求書"));
        case Call::Payment: return count(QStringLiteral("SELECT COUNT(*) FROM 入金"));
        case Call::Archive: return count(QStringLiteral("SELECT COUNT(*) FROM 発行書類"));
        default: return 0;
        }
    }
    static int moves(Call call) { return call == Call::DeleteEstimate ? -1 : call <= Call::Archive ? 1 : 0; }

    // Makes the call as the PC's windows do; false when it failed (the messenger has the words).
    bool make(Call call)
    {
        switch (call) {
        case Call::NewEstimate:
            // A copy of the open estimate saved as a new one (tried again, the same copy).
            if (!pc.state.IsNewEstimate && !pc.session.copyAsNew()) return false;
            return pc.session.save();
        case Call::Overwrite: return pc.session.overwrite();
        default: break;
        }
        return Attempt(pc.messenger, [&] {
            Store &s = pc.store;
            switch (call) {
            case Call::DeleteEstimate: {
                EstimateState other;
                other.CurMSTID = spare;
                DeleteEstimate(s, other);
                break;
            }
            case Call::MasterWrite: Dai_Toroku(s, {0, QStringLiteral("新しい大分類")}); break;
            case Call::Invoice: {
                InvoiceRecord r = NewInvoiceFromEstimate(d.store(), estimate, ReadInvoiceSettings(d.store()), QDate(2026, 6, 1));
                SaveInvoice(s, r);
                break;
            }
            case Call::Payment: {
                InvoicePayment p;
                p.入金日 = QStringLiteral("2026-06-10");
                p.金額 = yen("1000");
                AddPayment(s, issued, p);
                break;
            }
            case Call::Archive: {
                IssuedDocument r;
                r.種類 = IssuedKind::Invoice;
                r.元ID = issued.header.請求ID;
                r.番号 = InvoiceNumberText(issued.header.請求ID);
                r.取引日 = QStringLiteral("2026-06-01");
                r.取引先 = QStringLiteral("見本　太郎");
                r.金額 = yen("1000");
                ArchiveIssued(s, r, IssuedHow::Pdf, QStringLiteral("/tmp/請求書.pdf"), "%PDF-1", QStringLiteral(".pdf"));
                break;
            }
            case Call::List: ListEstimateEntries(s); break;
            case Call::OpenEstimate: {
                EstimateState other;
                other.CurMSTID = estimate;
                OpenStoredEstimate(s, other);
                break;
            }
            case Call::MasterRead: ReadMajorClasses(s); break;
            case Call::CostSettings: ReadCostPolicy(s); break;
            case Call::InvoiceRead: ListInvoices(s); break;
            case Call::ArchiveRead: CountIssuedDocuments(s); break;
            default: break;
            }
        });
    }
    QString told() const { return pc.messenger.informations.join(u'|'); }
};

void addWrites()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("new estimate") << Call::NewEstimate;
    QTest::newRow("overwrite") << Call::Overwrite;
    QTest::newRow("delete estimate") << Call::DeleteEstimate;
    QTest::newRow("master") << Call::MasterWrite;
    QTest::newRow("invoice") << Call::Invoice;
    QTest::newRow("payment") << Call::Payment;
    QTest::newRow("archive") << Call::Archive;
}
}

Q_DECLARE_METATYPE(Call)

class TestLostAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    // The commit arrives and its answer is lost: the PC asks again on a new line and says it was
    // saved; exactly one write was made, and the next save of the estimate goes on from it
    // without taking it for another PC's.
    void aCommitWhoseAnswerIsLostIsFoundSaved_data() { addWrites(); }
    void aCommitWhoseAnswerIsLostIsFoundSaved()
    {
        QFETCH(Call, call);
        Office o;
        const qint64 before = o.mark(call);
        o.relay.cutAt("COMMIT", DelayProxy::Cut::AfterMessage);
        QVERIFY2(o.make(call), qPrintable(o.told()));
        QCOMPARE(o.relay.cuts(), 1);
        QVERIFY2(o.told().contains(QStringLiteral("保存されました")), qPrintable(o.told()));
        QVERIFY2(!o.told().contains(QStringLiteral("失敗")), qPrintable(o.told()));
        QCOMPARE(o.mark(call), before + Office::moves(call));

        // The next overwrite follows on from what was saved (the links still open are disarmed).
        o.relay.cutAt("never sent", DelayProxy::Cut::AfterMessage);
        o.pc.messenger.clear();
        typeLine(o.pc.session, 8, 2, QStringLiteral("その後の工事"), "10");
        QVERIFY2(o.pc.session.overwrite(), qPrintable(o.told()));
        QVERIFY2(o.pc.messenger.informations.isEmpty(), qPrintable(o.told()));
        QCOMPARE(o.pc.state.DataChanged, qint16(0));
        if (call == Call::NewEstimate) QCOMPARE(o.mark(call), before + 1);
    }

    // The commit is lost on its way: the PC asks again and says it was not saved, keeps what is
    // on screen, and the second try saves it once.
    void aCommitLostOnItsWayIsToldNotSaved_data() { addWrites(); }
    void aCommitLostOnItsWayIsToldNotSaved()
    {
        QFETCH(Call, call);
        Office o;
        const qint64 before = o.mark(call);
        o.relay.cutAt("COMMIT", DelayProxy::Cut::BeforeMessage);
        QVERIFY(!o.make(call));
        QVERIFY2(o.told().contains(QStringLiteral("保存されませんでした")), qPrintable(o.told()));
        QCOMPARE(o.mark(call), before);
        if (call == Call::NewEstimate || call == Call::Overwrite) {
            QCOMPARE(o.pc.state.DataChanged, qint16(1));
            QCOMPARE(o.pc.state.LineTable[7].名称, QStringLiteral("追加の工事"));
        }
        o.pc.messenger.clear();
        QVERIFY2(o.make(call), qPrintable(o.told()));
        QCOMPARE(o.mark(call), before + Office::moves(call));
    }

    // The commit arrives, its answer is lost and the server stays out of reach while the PC asks:
    // it says it cannot tell. Once the server answers again, saving once more finds the first
    // save there and writes over it: one estimate, never two.
    void aSaveNobodyCouldConfirmIsNotMadeTwice_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("arrived");  // whether the commit reached the server
        QTest::newRow("new save, arrived") << false << true;
        QTest::newRow("new save, lost") << false << false;
        QTest::newRow("overwrite, arrived") << true << true;
        QTest::newRow("overwrite, lost") << true << false;
    }
    void aSaveNobodyCouldConfirmIsNotMadeTwice()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, arrived);
        Office o;
        const qint64 estimates = o.count(QStringLiteral("SELECT COUNT(*) FROM マスタ"));
        const qint64 version = o.count(QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {o.estimate});
        const qint64 lines = o.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = ?"), {o.estimate});
        if (!overwrite) {
            // A new estimate of the PC's own, not saved yet.
            o.pc.session.prepareNew();
            QVERIFY(o.pc.session.startNew(o.pc.state.HeaderRecord));
            typeLine(o.pc.session, 1, 2, QStringLiteral("新しい工事"), "100");
        }
        o.relay.cutAt("COMMIT", arrived ? DelayProxy::Cut::AfterMessage : DelayProxy::Cut::BeforeMessage);
        // Once the link is cut, the whole network goes: the PC cannot ask either.
        std::atomic<bool> done = false;
        std::thread network([&] {
            while (!done && o.relay.cuts() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            o.relay.stall(true);
        });
        // What a window of the wait would say meanwhile.
        struct Said : ServerWaitWatcher {
            QStringList doing;
            bool waiting(const QString &, const QString &what, qint64) override
            {
                if (!what.isEmpty() && !doing.contains(what)) doing << what;
                return true;
            }
            void finished() override {}
        } said;
        o.pc.store.setServerWaitWatcher(&said);
        QElapsedTimer waited;
        waited.start();
        const bool saved = overwrite ? o.pc.session.overwrite() : o.pc.session.save();
        done = true;
        network.join();
        o.pc.store.setServerWaitWatcher(nullptr);
        // Past the answer limit the window says that the PC is asking whether it was saved.
        QCOMPARE(said.doing, QStringList{QStringLiteral("つなぎ直して、保存されたかどうかを確かめています")});
        QVERIFY(!saved);
        QVERIFY2(o.told().contains(QStringLiteral("保存されたかどうかを確かめられませんでした")), qPrintable(o.told()));
        // Told within the limit of the save and the limit of the asking.
        QVERIFY2(waited.elapsed() < (2 * AnswerLimit + 3) * 1000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(o.pc.state.DataChanged, qint16(1));

        o.relay.stall(false);
        o.pc.messenger.clear();
        QVERIFY2(overwrite ? o.pc.session.overwrite() : o.pc.session.save(), qPrintable(o.told()));
        QCOMPARE(o.pc.state.DataChanged, qint16(0));
        QCOMPARE(o.told().contains(QStringLiteral("保存されていました")), arrived);
        QVERIFY2(!o.told().contains(QStringLiteral("ほかのパソコン")), qPrintable(o.told()));
        QCOMPARE(o.count(QStringLiteral("SELECT COUNT(*) FROM マスタ")), estimates + (overwrite ? 0 : 1));
        QCOMPARE(o.count(QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = ?"), {o.pc.state.CurMSTID}),
                 overwrite ? lines + 1 : 1);
        if (overwrite)
            QCOMPARE(o.count(QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {o.estimate}), version + (arrived ? 2 : 1));
    }

    // The server goes silent in the middle of each kind of call (a link that still takes packets
    // and answers nothing): the call gives up within its answer limit and says so, nothing is left
    // half-written, and once the network is back the same call goes through.
    void aSilentServerIsGivenUpWithinTheLimit_data()
    {
        addWrites();
        QTest::newRow("list") << Call::List;
        QTest::newRow("open") << Call::OpenEstimate;
        QTest::newRow("master read") << Call::MasterRead;
        QTest::newRow("cost settings") << Call::CostSettings;
        QTest::newRow("invoice list") << Call::InvoiceRead;
        QTest::newRow("archive read") << Call::ArchiveRead;
    }
    void aSilentServerIsGivenUpWithinTheLimit()
    {
        QFETCH(Call, call);
        Office o;
        const qint64 before = o.mark(call);
        o.relay.stall(true);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!o.make(call));
        QVERIFY2(waited.elapsed() < (AnswerLimit + 2) * 1000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(o.told().contains(QStringLiteral("サーバーから応答がありません")), qPrintable(o.told()));
        QVERIFY2(o.told().contains(QStringLiteral("画面の内容はそのまま残っています")), qPrintable(o.told()));
        QCOMPARE(o.pc.state.DataChanged, qint16(1));
        o.relay.stall(false);
        QCOMPARE(o.mark(call), before);
        o.pc.messenger.clear();
        QVERIFY2(o.make(call), qPrintable(o.told()));
        QCOMPARE(o.mark(call), before + Office::moves(call));
    }
};

QTEST_GUILESS_MAIN(TestLostAnswers)
#include "test_lost_answers.moc"
