// A PC that goes away in the middle of a save: its link stops (a relay that stops passing
// anything on) or its session is ended on the server. The other PCs wait no longer than the lock
// limit, are told why, keep their screen, and get through once the server has ended the lost
// session; the lost PC itself is told within the statement limit and goes on when the link is back.
#include "delay_proxy.h"
#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/engine.h"
#include "store/estimate_list.h"
#include "store/estimate_records.h"
#include "store/migration.h"
#include "store/statement_batch.h"
#include "support/line_typing.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// Short limits, so the test waits seconds rather than the office's tens of seconds.
ServerLimits testLimits()
{
    ServerLimits l;
    l.lock = 1;
    l.statement = 2;
    l.idleInTransaction = 3;
    l.keepalive = 2;
    l.answer = 2;
    return l;
}

// A PC on the test server's database with the short limits, directly or through a relay (whose
// port the server's pgpass line does not name).
ServerSetting through(ServerSetting s, const DelayProxy *relay)
{
    s.limits = testLimits();
    if (relay) {
        s.host = QStringLiteral("127.0.0.1");
        s.port = relay->port();
    }
    return s;
}

qint64 backend(ServerPc &pc)
{
    return TestDataDir::scalar(pc.store.EstimateDb(), QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}

bool sessionGone(Store &watcher, qint64 pid)
{
    return TestDataDir::scalar(watcher.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid})
               .toLongLong() == 0;
}
}

class TestServerLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    void aPcLostInTheMiddleOfASaveHoldsNobodyUp_data()
    {
        QTest::addColumn<bool>("overwrite");  // what the lost PC was doing: a new save, or an overwrite of the estimate B saves
        QTest::addColumn<bool>("killed");     // its session ended by the administrator, rather than its link stalled
        QTest::newRow("new save, link stalled") << false << false;
        QTest::newRow("new save, session killed") << false << true;
        QTest::newRow("overwrite, link stalled") << true << false;
        QTest::newRow("overwrite, session killed") << true << true;
    }
    void aPcLostInTheMiddleOfASaveHoldsNobodyUp()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, killed);
        TestDataDir d;
        const ServerSetting server = *d.serverDatabase();
        DelayProxy relay("127.0.0.1", server.port);
        ServerPc a(through(server, &relay), TestDataDir::testServerPassword()), b(through(server, nullptr));

        // B's estimate, saved once and being edited.
        b.session.prepareNew();
        QVERIFY(b.session.startNew(b.state.HeaderRecord));
        typeLine(b.session, 1, 2, QStringLiteral("Bの工事"), "100");
        QVERIFY(b.session.save());
        const qint32 id = b.state.CurMSTID;
        typeLine(b.session, 2, 2, QStringLiteral("Bの追加"), "50");

        // A has taken what its save takes in its first round trip (the table for a new number,
        // or the header row it overwrites) when its PC goes away.
        const qint64 lostPid = backend(a);
        StatementBatch held(a.store.EstimateDb(), QStringLiteral("見積の保存"), StatementBatch::Write);
        if (overwrite)
            held.add(QStringLiteral("UPDATE マスタ SET 版 = 版 + 1 WHERE MSTID = ?"), {id});
        else
            held.add(LockStatement(Engine::PostgreSQL, {QStringLiteral("マスタ")}));
        held.send();
        if (killed)
            TestDataDir::scalar(b.store.EstimateDb(), QStringLiteral("SELECT pg_terminate_backend(?)"), {lostPid});
        else
            relay.stall(true);

        // B saves its changes, or a copy of its estimate as a new one.
        if (!overwrite) QVERIFY(b.session.copyAsNew());
        auto saveB = [&] { return overwrite ? b.session.overwrite() : b.session.save(); };
        if (!killed) {
            // B waits no longer than the lock limit, is told why, and keeps what it typed.
            QElapsedTimer waited;
            waited.start();
            QVERIFY(!saveB());
            QVERIFY2(waited.elapsed() < (testLimits().lock + 4) * 1000, qPrintable(QString::number(waited.elapsed())));
            QCOMPARE(b.messenger.informations.size(), 1);
            const QString said = b.messenger.informations[0];
            QVERIFY2(said.contains(QStringLiteral("ほかのパソコンの保存が終わらないため")), qPrintable(said));
            QVERIFY(!said.contains(QStringLiteral("lock")));
            QCOMPARE(b.state.DataChanged, qint16(1));
            QCOMPARE(b.state.LineTable[2].名称, QStringLiteral("Bの追加"));

            // The server ends the silent session after its idle limit; its locks go with it.
            QElapsedTimer ending;
            ending.start();
            while (!sessionGone(b.store, lostPid) && ending.elapsed() < (testLimits().idleInTransaction + 10) * 1000) QTest::qWait(200);
            QVERIFY(sessionGone(b.store, lostPid));
        }
        b.messenger.clear();
        QVERIFY2(saveB(), qPrintable(b.messenger.informations.join(u'|')));
        QVERIFY(b.messenger.informations.isEmpty());
        QCOMPARE(b.state.DataChanged, qint16(0));
        QCOMPARE(TestDataDir::scalar(b.store.EstimateDb(), QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 2"),
                                     {b.state.CurMSTID}).toString(),
                 QStringLiteral("Bの追加"));

        // A itself hears within its answer limit that its link is gone, and then, asking the
        // server again within the limit, what became of its save: not saved when the server could
        // be asked (its session was ended), not known while the link stays dead. Nothing of it
        // stays. Once the link is back, its next save goes through.
        QElapsedTimer told;
        told.start();
        try {
            held.commit();
            QFAIL("committed over a lost link");
        } catch (const StoreError &e) {
            const QString expected = killed ? QStringLiteral("保存されませんでした") : QStringLiteral("保存されたかどうかを確かめられませんでした");
            QVERIFY2(e.detail().contains(expected), qPrintable(e.detail()));
        }
        QVERIFY2(told.elapsed() < (2 * testLimits().answer + 3) * 1000, qPrintable(QString::number(told.elapsed())));
        relay.stall(false);
        a.session.prepareNew();
        QVERIFY(a.session.startNew(a.state.HeaderRecord));
        typeLine(a.session, 1, 2, QStringLiteral("Aの工事"), "10");
        QVERIFY2(a.session.save(), qPrintable(a.messenger.informations.join(u'|')));
        QCOMPARE(TestDataDir::scalar(b.store.EstimateDb(), QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {id}).toLongLong(),
                 overwrite ? 1 : 0);
    }

    // The list and the move to the server, slow over a far link, can be stopped while they wait;
    // nothing is written, and the next try goes through.
    void longReadsAndTheMoveCanBeStopped()
    {
        TestDataDir d;
        const ServerSetting server = *d.serverDatabase();
        DelayProxy relay("127.0.0.1", server.port);
        ServerPc far(through(server, &relay), TestDataDir::testServerPassword());
        far.session.prepareNew();
        QVERIFY(far.session.startNew(far.state.HeaderRecord));
        typeLine(far.session, 1, 2, QStringLiteral("遠くの工事"), "10");
        QVERIFY(far.session.save());
        relay.setRoundTrip(600);
        int told = 0;
        QVERIFY_THROWS_EXCEPTION(StoreCancelled, ListEstimateEntries(far.store, [&](qint64) { return ++told < 2; }));
        QCOMPARE(told, 2);
        relay.setRoundTrip(0);
        QCOMPARE(ListEstimateEntries(far.store).size(), size_t(1));

        QTemporaryDir files;
        {
            Store local(files.path(), QStringLiteral("-stopped-move"));
            local.OpenDatabases();
            EstimateState s;
            s.HeaderRecord.件名 = QStringLiteral("移す見積");
            SaveNewEstimate(local, s);
        }
        const ServerSetting target = TestDataDir::createServerDatabase();
        {
            ServerPc mover(through(target, nullptr));
            QStringList seen;
            QVERIFY_THROWS_EXCEPTION(StoreCancelled, MigrateFilesToServer(DataPathsFor(files.path()), mover.store,
                                                                          [&](const QString &table, qint64) {
                                                                              seen << table;
                                                                              return seen.count(QStringLiteral("見積内容")) < 2;
                                                                          }));
            QCOMPARE(TestDataDir::scalar(mover.store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toLongLong(), 0);
            QCOMPARE(MigrateFilesToServer(DataPathsFor(files.path()), mover.store).size(), 23);
            QCOMPARE(TestDataDir::scalar(mover.store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toLongLong(), 1);
        }
        TestDataDir::dropServerDatabase(target);
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
