// An estimate's number stands for one estimate only, on the office's server: not after the newest
// estimate was deleted on one PC while another had it open, not after a pg_dump from before was
// restored, not after the move of the files.
#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/migration.h"
#include "support/line_typing.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
qint64 number(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    return TestDataDir::scalar(db, sql, values).toLongLong();
}

QString siteOf(QSqlDatabase db, qint32 id)
{
    return TestDataDir::scalar(db, QStringLiteral("SELECT 現場名称 FROM マスタ WHERE MSTID = ?"), {id}).toString();
}

// pg_dump or pg_restore of the test server's version on one of its databases; its words when it fails.
QString dumpTool(const QString &tool, const ServerSetting &db, const QStringList &args)
{
    const QString version = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(version, tool),
            QStringList{QStringLiteral("-h"), db.host, QStringLiteral("-p"), QString::number(db.port), QStringLiteral("-U"), db.user,
                        QStringLiteral("-d"), db.database} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return {};
}

// A new estimate on the session, saved; its number.
qint32 saveNew(EstimateSession &s, const QString &site)
{
    s.prepareNew();
    EstimateHeader header = s.state().HeaderRecord;
    header.現場名称 = site;
    if (!s.startNew(header)) return -1;
    typeLine(s, 1, 2, site, "100");
    return s.save() ? s.state().CurMSTID : -1;
}
}

class TestServerNumbers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    // PC B has the newest estimate open; PC A deletes it and saves a new one. B's 上書保存 must
    // neither write into A's new estimate nor go unnoticed.
    void overwriteAfterTheNewestWasDeletedElsewhere()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &a = d.session(m);
        saveNew(a, QStringLiteral("一件目"));
        const qint32 newest = saveNew(a, QStringLiteral("消される見積"));
        QCOMPARE(newest, 2);

        QTemporaryDir sync;
        auto b = StartServerWorker({QStringLiteral("overwrite"), d.serverDatabase()->uri(), QString::number(newest),
                                    QStringLiteral("Bの上書き"), sync.filePath(QStringLiteral("ready")), sync.filePath(QStringLiteral("go"))});
        while (!QFile::exists(sync.filePath(QStringLiteral("ready")))) QTest::qWait(10);
        QVERIFY(a.deleteStored(newest));
        const qint32 fresh = saveNew(a, QStringLiteral("Aの新しい見積"));
        QFile(sync.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
        QCOMPARE(FinishServerWorker(*b), 3);  // refused as changed or deleted elsewhere

        QVERIFY(fresh != newest);
        QSqlDatabase db = d.store().EstimateDb();
        QCOMPARE(siteOf(db, fresh), QStringLiteral("Aの新しい見積"));
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 1"), {fresh}).toString(),
                 QStringLiteral("Aの新しい見積"));
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 現場名称 = 'Bの上書き' OR MSTID = ?"), {newest}), 0);
    }

    // A pg_dump from before an estimate was saved, restored: the server's mark of numbers given
    // goes back with it, and the next new estimate gets the number of one a PC still has open.
    // That PC's 上書保存 is refused, and the new estimate stays as it is.
    void restoredDumpFromBeforeAnEstimate()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &a = d.session(m);
        saveNew(a, QStringLiteral("一件目"));
        saveNew(a, QStringLiteral("二件目"));
        QTemporaryDir dumps;
        const QString dump = dumps.filePath(QStringLiteral("office.dump"));
        QString failed = dumpTool(QStringLiteral("pg_dump"), *d.serverDatabase(), {QStringLiteral("-Fc"), QStringLiteral("-f"), dump});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const qint32 third = saveNew(a, QStringLiteral("三件目"));
        ServerPc b(*d.serverDatabase());
        QVERIFY(b.session.open(third));
        typeLine(b.session, 1, 2, QStringLiteral("Bの変更"), "300");

        failed = dumpTool(QStringLiteral("pg_restore"), *d.serverDatabase(), {QStringLiteral("--clean"), QStringLiteral("--if-exists"), dump});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(number(d.store().EstimateDb(), QStringLiteral("SELECT 最終 FROM 採番 WHERE 名前 = 'MSTID'")), 2);
        const qint32 again = saveNew(a, QStringLiteral("復元後の見積"));
        QCOMPARE(again, third);

        b.messenger.answers = {Messenger::No, Messenger::No};
        QVERIFY(!b.session.overwrite());
        QVERIFY2(!b.messenger.questions.isEmpty() && b.messenger.questions[0].contains(QStringLiteral("削除されました")),
                 qPrintable(b.messenger.questions.join(u'|')));
        QCOMPARE(siteOf(d.store().EstimateDb(), third), QStringLiteral("復元後の見積"));
        QCOMPARE(b.state.LineTable[1].名称, QStringLiteral("Bの変更"));

        // A mark behind the stored estimates (put back by the owner, who may delete and write it
        // anew; nobody may set it back in place): numbers still go on above them.
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM 採番"));
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO 採番 (名前, 最終) VALUES ('MSTID', 0)"));
        QCOMPARE(saveNew(a, QStringLiteral("その次")), third + 1);
    }

    // The move of the files carries their mark: a number the files gave to an estimate deleted
    // since is not given again on the server.
    void theMoveCarriesTheMark()
    {
        QTemporaryDir files;
        {
            Store local(files.path(), QStringLiteral("-numbers-files"));
            local.OpenDatabases();
            EstimateState s;
            for (const char *site : {"一件目", "二件目", "三件目"}) {
                s.HeaderRecord.現場名称 = QString::fromUtf8(site);
                SaveNewEstimate(local, s);
            }
            DeleteEstimate(local, s);
        }
        TestDataDir d;
        MigrateFilesToServer(DataPathsFor(files.path()), d.store());
        ScriptedMessenger m;
        QCOMPARE(saveNew(d.session(m), QStringLiteral("サーバーで初めての見積")), 4);
    }
};

QTEST_GUILESS_MAIN(TestServerNumbers)
#include "test_server_numbers.moc"
