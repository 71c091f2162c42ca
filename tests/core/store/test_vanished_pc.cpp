// A PC that vanishes in the middle of a save (its network gone: nothing it sent or was sent is
// answered any more, not even TCP's own probes) leaves a session on the server that holds the
// rows it was writing. The server ends that session, and its locks go, within a minute, long
// before the limits of a statement or of a silent transaction would. Runs in a network of its own
// (a private loopback it can take down), with a server of its own in it.
#include "estimate/estimate_session.h"
#include "store/engine.h"
#include "store/server_link.h"
#include "store/statement_batch.h"
#include "store/transaction.h"
#include "support/line_typing.h"
#include "support/own_server.h"
#include "support/server_pc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

namespace {
// The loopback of the test's own network up or down; false when it could not be changed.
bool network(bool up)
{
    return RunToEnd(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                          up ? QStringLiteral("up") : QStringLiteral("down")})[2] == QStringLiteral("0");
}

// A PC's limits: short probes of the line, and the other limits far beyond the test's minute, so
// that only the server's watch of the line can end the session.
ServerSetting withLimits(ServerSetting s)
{
    s.limits.lock = 1;
    s.limits.statement = 300;
    s.limits.idleInTransaction = 300;
    s.limits.keepalive = 2;
    s.limits.answer = 2;
    return s;
}

qint64 backend(ServerPc &pc)
{
    return TestDataDir::scalar(pc.store.EstimateDb(), QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}
}

class TestVanishedPc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CORVASSA_PRIVATE_NETWORK") != QStringLiteral("1"))
            QSKIP("needs a network of its own (unshare -n, as root)");
        QVERIFY(network(true));
    }

    // The PC has written the header of its save, holding that row, when its network goes.
    void aVanishedPcsLocksAreReleasedWithinAMinute_data()
    {
        QTest::addColumn<bool>("running");  // the server in the middle of a statement of the save, rather than waiting for the next
        QTest::newRow("waiting for the next statement") << false;
        QTest::newRow("running a statement") << true;
    }
    void aVanishedPcsLocksAreReleasedWithinAMinute()
    {
        QFETCH(bool, running);
        OwnServer own;
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        ServerPc office(withLimits(own.server));
        office.session.prepareNew();
        QVERIFY(office.session.startNew(office.state.HeaderRecord));
        typeLine(office.session, 1, 2, QStringLiteral("事務所の工事"), "100");
        QVERIFY(office.session.save());
        const qint32 id = office.state.CurMSTID;

        ServerPc lost(withLimits(own.server));
        // The server watches the line while it works for the PC, too.
        QSqlQuery watch = Select(lost.store.EstimateDb(), QStringLiteral("確認"), QStringLiteral("SELECT current_setting('client_connection_check_interval')"));
        QVERIFY(watch.next());
        QCOMPARE(watch.value(0).toString(), QStringLiteral("2s"));
        const qint64 pid = backend(lost);
        auto held = std::make_unique<StatementBatch>(lost.store.EstimateDb(), QStringLiteral("見積の上書保存"), StatementBatch::Write);
        held->add(QStringLiteral("UPDATE マスタ SET 版 = 版 + 1 WHERE MSTID = ?"), {id});
        held->send();
        QElapsedTimer gone;
        if (running) {
            // The next statement of the save is one the server works on for long; the network
            // goes while it does, and the PC's own wait ends at its answer limit.
            struct Cut : ServerWaitWatcher {
                QElapsedTimer *gone;
                bool waiting(const QString &, const QString &, qint64 waitedMs) override
                {
                    if (waitedMs >= 500 && !gone->isValid()) {
                        gone->start();
                        network(false);
                    }
                    return true;
                }
                void finished() override {}
            } cut;
            cut.gone = &gone;
            lost.store.setServerWaitWatcher(&cut);
            held->add(QStringLiteral("SELECT pg_sleep(600)"));
            QVERIFY_THROWS_EXCEPTION(StoreError, held->send());
            lost.store.setServerWaitWatcher(nullptr);
            QVERIFY(gone.isValid());
        } else {
            gone.start();
            QVERIFY(network(false));
        }

        // The server's log says when it gave the PC's session up (its lines name the session's process); nothing can be asked of it meanwhile.
        QFile log(own.cluster + QStringLiteral("/server.log"));
        auto givenUp = [&] {
            if (!log.open(QIODevice::ReadOnly)) return false;
            const QByteArray session = '[' + QByteArray::number(pid) + ']';
            bool ended = false;
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.contains(session) && (line.contains("Connection timed out") || line.contains("connection to client lost")))
                    ended = true;
            log.close();
            return ended;
        };
        QDeadlineTimer minute(60000);
        while (!givenUp() && !minute.hasExpired()) QThread::msleep(100);
        const qint64 seconds = gone.elapsed() / 1000;
        QVERIFY(network(true));
        QVERIFY2(givenUp(), "the server kept the vanished PC's session for a minute");
        QVERIFY2(seconds < 60, qPrintable(QString::number(seconds)));

        // Its session is gone, and the row it held is free: the office's PC overwrites it at once.
        QCOMPARE(TestDataDir::scalar(own.maintenance(), QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid})
                     .toLongLong(),
                 0);
        typeLine(office.session, 2, 2, QStringLiteral("その後の工事"), "10");
        office.messenger.clear();
        QVERIFY2(office.session.overwrite(), qPrintable(office.messenger.informations.join(u'|')));
        QCOMPARE(TestDataDir::scalar(own.maintenance(), QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {id}).toLongLong(), 1);
        held.reset();
    }
};

QTEST_GUILESS_MAIN(TestVanishedPc)
#include "test_vanished_pc.moc"
