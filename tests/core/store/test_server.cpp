// Several PCs on one server database at once, moving an office's files over, and the server going
// away in the middle of a save. The other PCs are processes of their own (server_worker).
#include "dataset.h"
#include "estimate/estimate_session.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/customer_store.h"
#include "store/migration.h"
#include "store/issued_documents.h"
#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "store/schema.h"
#include "store/transaction.h"
#include "store/server.h"
#include "support/own_server.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <thread>
#include <unistd.h>

namespace {
// Runs one query through TestDataDir::scalar and reads its single value as a 64-bit integer. It is
// used for counts, sums and single numbers, so every comparison below reads as a plain integer. A
// NULL or non-numeric result comes back as 0 from QVariant::toLongLong.
qint64 number(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    return TestDataDir::scalar(db, sql, values).toLongLong();
}

}

// Exercises the store against a PostgreSQL server. Other PCs are played either in this process by
// a ServerPc with its own store and messenger, or as separate processes through StartServerWorker
// and FinishServerWorker. Tests that must reconfigure, restart or stop a server start an OwnServer
// of their own rather than using the shared test server.
class TestServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping here skips every test in the class, so none of them has to check for a server
        // itself.
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    // The program's own connections run over TLS when the server offers it, and only over TLS
    // when told to require it.
    void connectionsAreEncryptedWhenTheServerOffersIt()
    {
        TestDataDir d;
        // Each of the default store's two connections asks pg_stat_ssl about its own backend
        // (pg_backend_pid), so the answer describes that exact connection and not some other
        // session.
        for (QSqlDatabase db : {d.store().PriceMasterDb(), d.store().EstimateDb()})
            QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toBool(), true);
        // A copy of the setting with sslmode "require" opens a fresh store in its own temporary
        // directory. It must still reach the server, encrypted, proving the required mode connects
        // rather than refusing.
        ServerSetting required = *d.serverDatabase();
        required.sslmode = QStringLiteral("require");
        QTemporaryDir pc;
        Store store(pc.path(), QStringLiteral("-tls"), required);
        store.OpenDatabases();
        QCOMPARE(TestDataDir::scalar(store.EstimateDb(), QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toBool(), true);
        // CheckServer with an empty password relies on whatever password the environment already
        // supplies, the same as the connections above.
        const ServerCheck check = CheckServer(required, QString());
        QCOMPARE(check.result, ServerCheck::Ok);
        QVERIFY(check.encrypted);
        QVERIFY(check.text.contains(QStringLiteral("暗号化された接続")));
    }

    void connectionFailuresAreNamed_data()
    {
        // Each row changes one thing and expects one outcome. "change" names the tweak to the
        // setting or environment, and an empty value leaves the test server as it is. "password"
        // is handed to CheckServer. "result" is the expected ServerCheck code, and "words" must
        // appear in its text.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("words");
        QTest::newRow("right") << QString() << QString() << int(ServerCheck::Ok) << QStringLiteral("につながりました");
        QTest::newRow("unencrypted by choice") << QStringLiteral("disable") << QString() << int(ServerCheck::Ok)
                                               << QStringLiteral("暗号化されていない");
        QTest::newRow("wrong password") << QString() << QStringLiteral("not-the-password") << int(ServerCheck::WrongPassword)
                                        << QStringLiteral("パスワードが違います");
        QTest::newRow("no password anywhere") << QStringLiteral("no-pgpass") << QString() << int(ServerCheck::NeedsPassword)
                                              << QStringLiteral("パスワードが必要です");
        QTest::newRow("database missing") << QStringLiteral("database") << QString() << int(ServerCheck::DatabaseMissing)
                                          << QStringLiteral("データベース「no_such_database」がありません");
        QTest::newRow("nothing listening") << QStringLiteral("port") << QString() << int(ServerCheck::Unreachable)
                                           << QStringLiteral("に届きません");
        // The verify rows are parsed as sslmode:root[:host]. For example,
        // "verify-full:server:localhost" gives sslmode verify-full, the server's own certificate
        // as root, and host localhost.
        QTest::newRow("no root certificate on this PC") << QStringLiteral("verify-ca:none") << QString()
                                                        << int(ServerCheck::CertificateFileMissing) << QStringLiteral("none.crt がありません");
        QTest::newRow("certificate of another authority") << QStringLiteral("verify-ca:other") << QString()
                                                          << int(ServerCheck::CertificateUntrusted)
                                                          << QStringLiteral("証明書を確かめられませんでした");
        QTest::newRow("certificate for another name") << QStringLiteral("verify-full:server:localhost") << QString()
                                                      << int(ServerCheck::CertificateNameMismatch)
                                                      << QStringLiteral("証明書は「localhost」のものではありません");
        QTest::newRow("certificate verified") << QStringLiteral("verify-full:server") << QString() << int(ServerCheck::Ok)
                                              << QStringLiteral("暗号化された接続");
    }
    void connectionFailuresAreNamed()
    {
        QFETCH(QString, change);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(QString, words);
        // Each row starts from an unchanged copy of the test server setting, so the rows cannot
        // affect one another through it.
        ServerSetting s = *TestDataDir::testServer();
        const QByteArray pgpass = qgetenv("PGPASSFILE");
        // PGPASSFILE is put back when the row ends, even on a failed QVERIFY, so a row that hides
        // the password file does not break the rows after it.
        auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", pgpass); });
        QTemporaryDir empty;
        if (change == QStringLiteral("disable")) s.sslmode = change;
        // Pointing PGPASSFILE at a file that is never created in an empty directory leaves no
        // stored password anywhere.
        if (change == QStringLiteral("no-pgpass")) qputenv("PGPASSFILE", QFile::encodeName(empty.filePath(QStringLiteral("none"))));
        if (change == QStringLiteral("database")) s.database = QStringLiteral("no_such_database");
        // Port 1 has nothing listening on it, so the connection cannot be made at all.
        if (change == QStringLiteral("port")) s.port = 1;
        // verify-ca / verify-full with a root certificate: none, one of another authority, or the
        // server's own (it signed itself); optionally the server reached by another name.
        const QByteArray rootCert = qgetenv("PGSSLROOTCERT");
        // Unlike PGPASSFILE, the root certificate variable is unset again when it was unset
        // before, so libpq's default lookup comes back for later tests.
        auto restoreRoot = qScopeGuard([&] { rootCert.isNull() ? qunsetenv("PGSSLROOTCERT") : qputenv("PGSSLROOTCERT", rootCert); });
        if (change.startsWith(QStringLiteral("verify"))) {
            const QStringList parts = change.split(u':');
            s.sslmode = parts[0];
            // none.crt is never created. Rows whose second part is neither "other" nor "server"
            // therefore name a root file that does not exist.
            QString root = empty.filePath(QStringLiteral("none.crt"));
            if (parts[1] == QStringLiteral("other")) {
                root = empty.filePath(QStringLiteral("other.crt"));
                // Creates a self-signed certificate with a new key for CN 127.0.0.1. It is valid,
                // but the server's certificate was not signed by it. Entry 2 of the RunToEnd
                // result is compared with "0", and entry 1 is shown when the comparison fails.
                const QStringList made = RunToEnd(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                                                                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-nodes"),
                                                                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                                                         QStringLiteral("-keyout"), empty.filePath(QStringLiteral("other.key")),
                                                                         QStringLiteral("-out"), root});
                QVERIFY2(made[2] == QStringLiteral("0"), qPrintable(made[1]));
            } else if (parts[1] == QStringLiteral("server")) {
                // The file "cluster" in the directory named by CORVASSA_TEST_SERVER holds the
                // cluster's path. server.crt under its data directory can serve as the root
                // because the server signed it itself.
                QFile cluster(qEnvironmentVariable("CORVASSA_TEST_SERVER") + QStringLiteral("/cluster"));
                QVERIFY(cluster.open(QIODevice::ReadOnly));
                root = QString::fromUtf8(cluster.readAll()).trimmed() + QStringLiteral("/data/server.crt");
            }
            // Replacing the host keeps the same server but makes the name checked by verify-full
            // differ from the one in the certificate.
            if (parts.size() > 2) s.host = parts[2];
            qputenv("PGSSLROOTCERT", QFile::encodeName(root));
        }
        const ServerCheck check = CheckServer(s, password);
        // The text is checked before the result code so that a wrong outcome prints the whole
        // message.
        QVERIFY2(check.text.contains(words), qPrintable(check.text));
        QCOMPARE(int(check.result), result);
        // A mistyped password must never be echoed back in the text shown to the user.
        if (!password.isEmpty()) QVERIFY(!check.text.contains(password));
    }

    // Two worker processes each save 500 new estimates at the same time, marked A and B. The
    // worker arguments are the mode, the database URI, the count and the mark.
    void twoPcsSavingNewEstimatesAtOnceGetDistinctNumbers()
    {
        TestDataDir d;
        const QString uri = d.serverDatabase()->uri();
        auto a = StartServerWorker({QStringLiteral("save-new"), uri, QStringLiteral("500"), QStringLiteral("A")});
        auto b = StartServerWorker({QStringLiteral("save-new"), uri, QStringLiteral("500"), QStringLiteral("B")});
        QCOMPARE(FinishServerWorker(*a), 0);
        QCOMPARE(FinishServerWorker(*b), 0);
        QSqlDatabase db = d.store().EstimateDb();
        // 1000 rows, 1000 distinct MSTIDs and 1000 distinct names mean no save was lost and no
        // number was handed out twice.
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1000);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(DISTINCT MSTID) FROM マスタ")), 1000);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(DISTINCT 件名) FROM マスタ")), 1000);
        // Every estimate whole: its two lines and the three breakdown rows named after it.
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM マスタ m WHERE "
                                           "(SELECT COUNT(*) FROM 見積内容 l WHERE l.MSTID = m.MSTID AND "
                                           " (l.名称 = m.件名 OR l.名称 = '諸経費')) = 2 AND "
                                           "(SELECT COUNT(*) FROM 入力DATA i WHERE i.MSTID = m.MSTID AND i.名称 = m.件名) = 3")),
                 1000);
        // With every header holding exactly its own 2 lines and 3 input rows, these totals (1000 ×
        // 3 and 1000 × 2) show there are no stray rows outside any estimate.
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), 3000);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 2000);
    }

    void twoPcsOverwritingOneEstimateAtOnce()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        // One estimate is saved through the test's own session first, so the workers have a stored
        // estimate to overwrite.
        s.prepareNew();
        QVERIFY(s.startNew(s.state().HeaderRecord));
        typeLine(s, 1, 2, QStringLiteral("元の工事"), "100");
        QVERIFY(s.save());
        const qint32 id = d.state.CurMSTID;

        QTemporaryDir sync;
        const QString uri = d.serverDatabase()->uri();
        std::vector<std::unique_ptr<QProcess>> pcs;
        // Each worker gets the estimate id, its own name, its own ready file and the shared go
        // file.
        for (const char *who : {"PC1", "PC2"})
            pcs.push_back(StartServerWorker({QStringLiteral("overwrite"), uri, QString::number(id), QString::fromLatin1(who),
                                       sync.filePath(QString::fromLatin1(who)), sync.filePath(QStringLiteral("go"))}));
        // The go file is created only once both ready files exist. Both workers have then loaded
        // the estimate before either starts overwriting, which gives the closest race possible.
        for (const char *who : {"PC1", "PC2"})
            while (!QFile::exists(sync.filePath(QString::fromLatin1(who)))) QTest::qWait(10);
        QFile(sync.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
        const int first = FinishServerWorker(*pcs[0]), second = FinishServerWorker(*pcs[1]);
        // Exactly one is written; the other is refused and writes nothing.
        QCOMPARE(QSet<int>({first, second}), QSet<int>({0, 3}));
        const QString winner = first == 0 ? QStringLiteral("PC1") : QStringLiteral("PC2");
        QSqlDatabase db = d.store().EstimateDb();
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 現場名称 FROM マスタ WHERE MSTID = ?"), {id}).toString(), winner);
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 1"), {id}).toString(), winner);
        QCOMPARE(number(db, QStringLiteral("SELECT 版 FROM マスタ WHERE MSTID = ?"), {id}), 1);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1);
    }

    void overwriteRefusedOffersSaveAsNewOrReload()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &a = d.session(m);
        a.prepareNew();
        QVERIFY(a.startNew(a.state().HeaderRecord));
        typeLine(a, 1, 2, QStringLiteral("元の工事"), "100");
        QVERIFY(a.save());
        const qint32 id = d.state.CurMSTID;

        // B is a second PC on the same server, with its own store and session. It opens the
        // estimate before A overwrites it, so B's copy is stale when B tries to save.
        ServerPc b(*d.serverDatabase());
        QVERIFY(b.session.open(id));
        typeLine(a, 1, 2, QStringLiteral("Aの工事"), "200");
        QVERIFY(a.overwrite());
        typeLine(b.session, 1, 2, QStringLiteral("Bの工事"), "300");

        // Saved as a new estimate: A's work stays, B's becomes an estimate of its own.
        b.messenger.answers = {Messenger::Yes};
        // The single Yes answers the question about the estimate having been changed on another
        // PC. B's work then goes to a new MSTID, and the original id keeps A's line.
        QVERIFY(b.session.overwrite());
        QCOMPARE(b.messenger.questions.size(), 1);
        QVERIFY(b.messenger.questions[0].contains(QStringLiteral("ほかのパソコンで変更され")));
        QVERIFY(b.state.CurMSTID != id);
        QSqlDatabase db = d.store().EstimateDb();
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 1"), {id}).toString(),
                 QStringLiteral("Aの工事"));
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 1"),
                                     {b.state.CurMSTID}).toString(),
                 QStringLiteral("Bの工事"));

        // Reloaded: B gets what A saved, and may overwrite from there.
        QVERIFY(b.session.open(id));
        typeLine(a, 1, 2, QStringLiteral("Aの二度目"), "250");
        QVERIFY(a.overwrite());
        typeLine(b.session, 1, 2, QStringLiteral("Bの二度目"), "350");
        b.messenger.clear();
        // No declines saving as a new estimate, and Yes accepts the reload. overwrite still
        // returns true, and B's table then holds A's second text with DataChanged cleared, so B's
        // own edit was dropped.
        b.messenger.answers = {Messenger::No, Messenger::Yes};
        QVERIFY(b.session.overwrite());
        QCOMPARE(b.messenger.questions.size(), 2);
        QCOMPARE(b.state.LineTable[1].名称, QStringLiteral("Aの二度目"));
        QCOMPARE(b.state.DataChanged, qint16(0));
        typeLine(b.session, 1, 2, QStringLiteral("Bの三度目"), "400");
        // After the reload B holds the latest version, so its next overwrite goes through to the
        // original id without any question.
        QVERIFY(b.session.overwrite());
        QCOMPARE(TestDataDir::scalar(db, QStringLiteral("SELECT 名称 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 1"), {id}).toString(),
                 QStringLiteral("Bの三度目"));

        // Deleted by A meanwhile: B may only save as new.
        QVERIFY(a.deleteStored(id));
        typeLine(b.session, 1, 2, QStringLiteral("Bの四度目"), "500");
        b.messenger.clear();
        b.messenger.answers = {Messenger::No};
        QVERIFY(!b.session.overwrite());
        QCOMPARE(b.messenger.questions.size(), 1);
        QVERIFY(b.messenger.questions[0].contains(QStringLiteral("削除されました")));
        QCOMPARE(b.state.DataChanged, qint16(1));
    }

    // Two worker processes each add 150 small classes under DCODE 1, CCODE 1. Each worker prints
    // the code it was given, one per line on its standard output.
    void twoEditorsAddingSmallClassesToOneMiddleClass()
    {
        TestDataDir d;
        QSqlDatabase db = d.store().PriceMasterDb();
        // The count before the test is kept because the dataset may already hold small classes
        // under this middle class.
        const qint64 before = number(db, QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1"));
        const QString uri = d.serverDatabase()->uri();
        auto a = StartServerWorker({QStringLiteral("add-small"), uri, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("150")});
        auto b = StartServerWorker({QStringLiteral("add-small"), uri, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("150")});
        QCOMPARE(FinishServerWorker(*a), 0);
        QCOMPARE(FinishServerWorker(*b), 0);
        QSet<QString> codes;
        for (QProcess *p : {a.get(), b.get()})
            for (const QString &c : QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) codes << c;
        // 300 distinct printed codes, together with a row count and a distinct SCODE count each
        // grown by exactly 300, show that no code was given twice.
        QCOMPARE(codes.size(), 300);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1")), before + 300);
        QCOMPARE(number(db, QStringLiteral("SELECT COUNT(DISTINCT SCODE) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1")), before + 300);
    }

    // A class deleted on one PC while another PC's editor still shows it: nothing can be added
    // under it any more, and the delete took what was under it whole.
    void classDeletedOnOnePcTakesNoNewItemsFromAnother()
    {
        TestDataDir d;
        ServerPc other(*d.serverDatabase());
        // The classes are made through the test's store, but the item goes in through the other
        // PC's store. Deleting the major class afterwards must cover rows that another connection
        // added.
        const qint16 dcode = Dai_Toroku(d.store(), MajorClass{0, QStringLiteral("消える大分類")});
        const qint16 ccode = Chu_Toroku(d.store(), MiddleClass{dcode, 0, QStringLiteral("消える中分類")});
        MinorClass item;
        item.DCODE = dcode;
        item.CCODE = ccode;
        item.名称 = QStringLiteral("品");
        item.種別 = QStringLiteral("品");
        item.数量書式 = QStringLiteral("個");
        Sho_Toroku(other.store, item);
        Dai_Del(d.store(), dcode);
        try {
            // The other PC still holds the deleted class codes in its item, so this second add
            // must fail with a StoreError that names the missing parent class.
            Sho_Toroku(other.store, item);
            QFAIL("an item went in under a deleted class");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("上の分類がありません")), qPrintable(e.detail()));
        }
        QVERIFY_THROWS_EXCEPTION(StoreError, Chu_Toroku(other.store, MiddleClass{dcode, 0, QStringLiteral("遅れた中分類")}));
        // Both counts are 0, so the delete removed the item added earlier by the other PC along
        // with the middle class.
        QCOMPARE(number(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = ?"), {dcode}), 0);
        QCOMPARE(number(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類中 WHERE DCODE = ?"), {dcode}), 0);
    }

    // A database of the first version (as the first version set it up, with estimates saved at
    // the company's 8 %) and two PCs of the new version starting on it at the same moment: the
    // upgrade is made once, under the lock, and every estimate keeps the 8 %.
    void twoPcsOfTheNewVersionUpgradeOnce()
    {
        // A new, empty server database is set up here in the old layout directly. The resource
        // scripts run through CreateSchema with version 0, outside any program start.
        const ServerSetting target = TestDataDir::createServerDatabase();
        const QString name = QStringLiteral("first-version");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            ConfigureServerConnection(db, target, QString());
            QVERIFY(db.open());
            Transaction t(db, QStringLiteral("test"));
            CreateSchema(t, {DataFileKind::Master, DataFileKind::Estimate},
                         {QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                          QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/estimate_schema.sql")},
                         0);
            // Setting the 緒言 row with ID 8 to 8 is what the upgrade is expected to carry into each
            // estimate's 消費税率, which is checked after both PCs have opened.
            t.exec(QStringLiteral("UPDATE 緒言 SET 数値 = 8 WHERE ID = 8"));
            // 500 headers at 版 0, each with one line generated by generate_series, give the
            // upgrade rows to convert.
            t.exec(QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size, 版) SELECT g, 'estimate ' || g, 11, 0 FROM generate_series(1, 500) g"));
            t.exec(QStringLiteral("INSERT INTO 見積内容 SELECT g, 1, 2, '諸経費', '1', '式', 100000000 FROM generate_series(1, 500) g"));
            t.commit();
            QCOMPARE(SchemaVersionOf(db, QStringLiteral("test")), 0);
        }
        // The connection is removed only after the block has closed, because Qt warns about
        // removing a connection that a live QSqlDatabase still refers to.
        QSqlDatabase::removeDatabase(name);

        QTemporaryDir sync;
        const QString go = sync.filePath(QStringLiteral("go"));
        std::vector<std::unique_ptr<QProcess>> pcs;
        // Each worker opens the database once the shared go file appears, after first writing its
        // own ready file. Both are released at the same moment, as in the overwrite race.
        for (int i = 0; i < 2; ++i)
            pcs.push_back(StartServerWorker({QStringLiteral("open"), target.uri(), sync.filePath(QStringLiteral("ready%1").arg(i)), go}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sync.filePath(QStringLiteral("ready0"))) && QFile::exists(sync.filePath(QStringLiteral("ready1"))), 30000);
        QFile(go).open(QIODevice::WriteOnly);
        int upgraded = 0;
        for (auto &pc : pcs) {
            QCOMPARE(FinishServerWorker(*pc), 0);
            // Only a worker that performed the upgrade prints the line reporting version 0 going
            // to the current one, so exactly one such line means the second worker found the work
            // already done.
            if (QString::fromUtf8(pc->readAllStandardOutput()).contains(QStringLiteral("データの版 0 → %1").arg(CurrentSchemaVersion()))) ++upgraded;
        }
        QCOMPARE(upgraded, 1);
        {
            QTemporaryDir pc;
            Store s(pc.path(), QStringLiteral("-after"), target);
            // An empty list from OpenDatabases is taken to mean the store opened with nothing to
            // report.
            QVERIFY(s.OpenDatabases().isEmpty());
            QCOMPARE(SchemaVersionOf(s.EstimateDb(), QStringLiteral("test")), CurrentSchemaVersion());
            QCOMPARE(number(s.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 消費税率 = 8")), 500);
            // A single row in データ版 shows the second opener did not record a version of its own.
            QCOMPARE(number(s.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM データ版")), 1);
            EstimateState st;
            // Estimate 7 is one of the generated rows. Reading it through the program's header
            // reader confirms the rate is seen as 8 by the program, not only in the table.
            st.CurMSTID = 7;
            ReadEstimateHeader(s, st);
            QCOMPARE(st.HeaderRecord.消費税率, qint16(8));
        }
        TestDataDir::dropServerDatabase(target);
    }

    // A database a newer program has upgraded is refused, and this program writes nothing to it;
    // so is one with a trigger the program did not make.
    void newerOrForeignServerDatabaseIsRefused()
    {
        TestDataDir d;
        // The stored version is raised one beyond what this program knows, so opening must be
        // refused.
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE データ版 SET 版数 = ?"), {CurrentSchemaVersion() + 1});
        auto refused = [&](const QString &words) {
            QTemporaryDir pc;
            // A random UUID as the store's suffix gives every attempt a separate local name, so
            // two attempts never share one.
            Store other(pc.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), d.serverDatabase());
            try {
                other.OpenDatabases();
                QFAIL("the server's database was opened");
            } catch (const StoreError &e) {
                qInfo("%s", qPrintable(e.detail()));
                QVERIFY2(e.detail().contains(words), qPrintable(e.detail()));
            }
        };
        refused(QStringLiteral("新しい版のプログラム"));
        // The version is still current+1 after the refusal, so the refused open did not write it
        // back down.
        QCOMPARE(number(d.store().EstimateDb(), QStringLiteral("SELECT 版数 FROM データ版")), CurrentSchemaVersion() + 1);
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE データ版 SET 版数 = ?"), {CurrentSchemaVersion()});

        // failOn is called here with no condition and the message "x", adding a trigger named
        // "empties" that the program did not make. The refusal must name it.
        TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("empties"), QStringLiteral("AFTER INSERT ON 見積内容"),
                            QString(), QStringLiteral("x"));
        refused(QStringLiteral("トリガー「empties」"));
        TestDataDir::stopFailing(d.store().EstimateDb(), QStringLiteral("empties"), QStringLiteral("AFTER INSERT ON 見積内容"));
        QTemporaryDir pc;
        Store again(pc.path(), QStringLiteral("-again"), d.serverDatabase());
        // After the trigger is removed a new store opens normally, so the earlier refusals came
        // from the version and the trigger alone.
        QVERIFY(again.OpenDatabases().isEmpty());
    }

    void officeFilesMoveOverWhole()
    {
        QTemporaryDir files;
        LargeDataSetOptions o;
        o.estimates = 400;
        o.masterItems = 1000;
        // Old-style data files are generated with 400 estimates and 1000 master items. Their paths
        // are then passed to the migration.
        GenerateLargeDataSet(files.path(), o);
        const DataPaths paths = DataPathsFor(files.path());
        // Documents issued from the files, of every byte value, go over as they were, chain and all.
        QByteArray bytes;
        // All 256 byte values, so the archived contents test every byte and not only text.
        for (int i = 0; i < 256; ++i) bytes += char(i);
        {
            Store issuing(files.path(), QStringLiteral("-issuing"));
            issuing.OpenDatabases();
            // Customers, one stopped, with their terms; the next code goes on from theirs.
            Transaction t(issuing.EstimateDb(), QStringLiteral("test"));
            // Two customers get the same terms, and only the second (i == 1) is stopped. The
            // server's second customer must keep both the term and the stop.
            for (int i = 0; i < 2; ++i) {
                std::optional<Customer> c = Customer{};
                c->名称 = QStringLiteral("取引先%1").arg(i + 1);
                c->締日 = 15;
                c->手形割合 = 40;
                c->手形サイト = 120;
                c->取引停止 = i == 1;
                // std::nullopt is passed as the first argument, with the customer data as the
                // second.
                WriteCustomer(t, std::nullopt, c);
            }
            t.commit();
            for (int i = 0; i < 3; ++i) {
                IssuedDocument r;
                r.種類 = IssuedKind::Estimate;
                r.番号 = QStringLiteral("M%1").arg(i);
                r.取引日 = QStringLiteral("2026-01-0%1").arg(i + 1);
                // Each document holds the 256 bytes plus the digit of i, so each differs. The one
                // with i = 1 is read back from the server under number 2.
                ArchiveIssued(issuing, r, IssuedHow::Mail, QStringLiteral("a@example.jp"), bytes + QByteArray::number(i), QStringLiteral(".pdf"));
            }
        }

        const ServerSetting target = TestDataDir::createServerDatabase();
        {
            QTemporaryDir pc;
            Store server(pc.path(), QStringLiteral("-migration"), target);
            server.OpenDatabases();
            // The returned counts pair each moved table with its row count, 23 tables in all.
            const TableCounts counts = MigrateFilesToServer(paths, server);
            Store local(files.path(), QStringLiteral("-source"));
            local.OpenDatabases();
            QCOMPARE(counts.size(), 23);
            QCOMPARE(ListCustomers(server).size(), size_t(2));
            QCOMPARE(ListCustomers(server)[1].手形サイト, qint16(120));
            QVERIFY(ListCustomers(server)[1].取引停止);
            QCOMPARE(ReadIssuedDocument(server, 2).内容, bytes + "1");
            QVERIFY(VerifyIssuedChain(server).ok());
            QCOMPARE(VerifyIssuedChain(server).records, qint64(3));
            for (const auto &[table, n] : counts) {
                // Tables named with these prefixes and names are counted in the local price master
                // file, and all others in the estimate file. Each must equal both the moved count
                // and the server's count.
                QSqlDatabase from = table.startsWith(u'分') || table.startsWith(u'緒') || table.startsWith(u'印') || table == QStringLiteral("請求設定")
                                                || table == QStringLiteral("会社労務単価") || table == QStringLiteral("料率")
                                                || table == QStringLiteral("設計労務単価") || table == QStringLiteral("材料費等設定")
                                                || table == QStringLiteral("単価履歴")
                                        ? local.PriceMasterDb() : local.EstimateDb();
                QCOMPARE(n, number(from, QStringLiteral("SELECT COUNT(*) FROM ") + table));
                QCOMPARE(number(server.PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM ") + table), n);
            }
            QCOMPARE(number(server.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 400);
            // Sums of amounts, of quantity × price and of master prices catch altered values that
            // matching row counts would miss. A query that mentions 分 is summed from the local
            // master file.
            for (const QString &sum : {QStringLiteral("SELECT SUM(金額) FROM 見積内容"), QStringLiteral("SELECT SUM(数量 * 単価) FROM 入力DATA"),
                                       QStringLiteral("SELECT SUM(単価) FROM 分類小")})
                QCOMPARE(number(server.EstimateDb(), sum), number(sum.contains(u'分') ? local.PriceMasterDb() : local.EstimateDb(), sum));
            // A texts' round trip, tabs and line feeds of the page texts included.
            QCOMPARE(TestDataDir::scalar(server.PriceMasterDb(), QStringLiteral("SELECT string_agg(Text1, '|' ORDER BY LINE_NO) FROM 印刷表紙")),
                     TestDataDir::scalar(local.PriceMasterDb(), QStringLiteral("SELECT group_concat(Text1, '|') FROM (SELECT Text1 FROM 印刷表紙 ORDER BY LINE_NO)")));

            // The program opens an estimate that came over as it was.
            EstimateState s;
            s.CurMSTID = qint32(number(server.EstimateDb(), QStringLiteral("SELECT MAX(MSTID) FROM マスタ")));
            ReadEstimateHeader(server, s);
            ReadEstimateLines(server, s);
            QVERIFY(!s.HeaderRecord.件名.isEmpty());
            QVERIFY(!s.LineTable[1].名称.isEmpty());

            // A second migration would mix two offices' estimates: refused, nothing written.
            QVERIFY_THROWS_EXCEPTION(StoreError, MigrateFilesToServer(paths, server));
            QCOMPARE(number(server.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 400);
        }
        TestDataDir::dropServerDatabase(target);
    }

    // Values old files may hold that the server's columns cannot: carried as the program shows
    // them, or refused before anything is written, naming where they are.
    void oddValuesOfOldFiles_data()
    {
        QTest::addColumn<QString>("arrange");  // run on the estimate file (見積情報.dat) or, with a leading M, the master file
        QTest::addColumn<QString>("refusal");  // words of the refusal; empty when carried over
        QTest::addColumn<QString>("note");     // words of the note on what was carried differently
        // Each row gives a statement to run against the old files, the words of the expected
        // refusal, and the words of the expected note. Exactly one of the last two is non-empty.
        QTest::newRow("text line number")
            << "INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (1, 'Ａ', 2, '行', '1', '式', 0)"
            << "見積情報.dat の表「見積内容」の行（MSTID 1、行番号 Ａ）：行番号「Ａ」は数ではありません" << "";
        QTest::newRow("fractional amount")
            << "UPDATE 見積内容 SET 金額 = 15000000.6 WHERE MSTID = 1 AND 行番号 = 1" << ""
            << "金額 15000000.6 を、画面に出るとおり 15000001 として移しました";
        QTest::newRow("NUL in a text")
            << "UPDATE マスタ SET 件名 = '古い' || char(0) || '件名' WHERE MSTID = 1" << ""
            << "件名 の中の表示されない文字（文字コード0）を除きました";
        QTest::newRow("fractional code in the master")
            << "MUPDATE 分類小 SET SCODE = 1.5 WHERE rowid = (SELECT MIN(rowid) FROM 分類小)"
            << "単価マスタ.dat の表「分類小」の行（DCODE 1、CCODE 1、SCODE 1.5）：SCODE「1.5」は整数ではありません" << "";
        QTest::newRow("text price in the master")
            << "MUPDATE 分類小 SET 単価 = '時価' WHERE rowid = (SELECT MIN(rowid) FROM 分類小)"
            << "：単価「時価」は数ではありません" << "";
    }
    // Builds old files holding one estimate, damages them with the row's statement, and records
    // how the program shows that estimate from the files. It then migrates into the test server
    // and compares what the server shows.
    void oddValuesOfOldFiles()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, refusal);
        QFETCH(QString, note);
        QTemporaryDir files;
        {
            Store local(files.path(), QStringLiteral("-odd-arrange"));
            local.OpenDatabases();
            EstimateState s;
            s.HeaderRecord.件名 = QStringLiteral("古い見積");
            s.LineTable[1] = {1, 2, QStringLiteral("工事"), QStringLiteral("1"), QStringLiteral("式"), yen("1500")};
            SaveNewEstimate(local, s);
            const bool master = arrange.startsWith(u'M');
            // The leading M only chooses the master file and is cut off before the statement runs.
            TestDataDir::exec(master ? local.PriceMasterDb() : local.EstimateDb(), master ? arrange.mid(1) : arrange);
        }
        // What the program shows of the file.
        EstimateState fromFile;
        {
            Store local(files.path(), QStringLiteral("-odd-read"));
            local.OpenDatabases();
            fromFile.CurMSTID = 1;
            OpenStoredEstimate(local, fromFile);
        }
        TestDataDir d;
        QStringList adjusted;
        try {
            // The notes on values carried differently are collected in "adjusted", and the third
            // argument is left at its default.
            MigrateFilesToServer(DataPathsFor(files.path()), d.store(), {}, &adjusted);
            QVERIFY2(refusal.isEmpty(), "moved what should have been refused");
        } catch (const StoreError &e) {
            // A refused row must say both where the bad value is and that nothing was written. The
            // empty マスタ table confirms the second.
            QVERIFY2(!refusal.isEmpty() && e.detail().contains(refusal), qPrintable(e.detail()));
            QVERIFY(e.detail().contains(QStringLiteral("何も書き込んでいません")));
            QCOMPARE(number(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);
            return;
        }
        // A carried row may add exactly one note containing its words. A clean row must add no
        // note at all.
        QVERIFY2(note.isEmpty() ? adjusted.isEmpty() : adjusted.size() == 1 && adjusted[0].contains(note), qPrintable(adjusted.join(u'|')));
        // The server shows the estimate as the file did.
        EstimateState fromServer;
        fromServer.CurMSTID = 1;
        OpenStoredEstimate(d.store(), fromServer);
        // Only the NUL character is removed from the file's name before comparing, as the note
        // says. The amount and line name must match exactly, which includes the rounded 15000001.
        QCOMPARE(fromServer.HeaderRecord.件名, QString(fromFile.HeaderRecord.件名).remove(QChar(0)));
        QCOMPARE(fromServer.LineTable[1].金額, fromFile.LineTable[1].金額);
        QCOMPARE(fromServer.LineTable[1].名称, fromFile.LineTable[1].名称);
    }

    void failedMigrationLeavesTheServerAsItWas()
    {
        QTemporaryDir files;
        LargeDataSetOptions o;
        o.estimates = 50;
        o.masterItems = 200;
        GenerateLargeDataSet(files.path(), o);
        TestDataDir d;
        // The number of master items before the migration is kept, so a partial master insert
        // would show as a changed count.
        const qint64 items = number(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類小"));
        // The last table fails part-way, after the master and the headers went in.
        TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("fail_rows"), QStringLiteral("BEFORE INSERT ON 入力DATA"),
                            QStringLiteral("NEW.行番号 = 15"), QStringLiteral("disk full"));
        try {
            MigrateFilesToServer(DataPathsFor(files.path()), d.store());
            QFAIL("the migration should have failed");
        } catch (const StoreError &e) {
            // The server's own message goes into the technical text of the StoreError, not into
            // its detail.
            QVERIFY2(e.technical().contains(QStringLiteral("disk full")), qPrintable(e.technical()));
        }
        // No headers, no input rows and an unchanged master count show that the earlier tables'
        // inserts were undone together with the failing one.
        QCOMPARE(number(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);
        QCOMPARE(number(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), 0);
        QCOMPARE(number(d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類小")), items);
    }

    // A server that offers no encryption: preferred encryption falls back and the test says so;
    // required encryption refuses it with its own words.
    void serverWithoutEncryption()
    {
        OwnServer own;
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        // ssl is switched off through the private server's maintenance connection and the
        // configuration is reloaded. New connections are then offered no encryption.
        TestDataDir::exec(own.maintenance(), QStringLiteral("ALTER SYSTEM SET ssl = off"));
        TestDataDir::exec(own.maintenance(), QStringLiteral("SELECT pg_reload_conf()"));
        ServerSetting s = own.server;
        // With the default sslmode the check still succeeds, but it reports that it fell back to
        // an unencrypted connection.
        const ServerCheck preferred = CheckServer(s, QString());
        QCOMPARE(preferred.result, ServerCheck::Ok);
        QVERIFY(!preferred.encrypted);
        QVERIFY(preferred.fellBack);
        QVERIFY2(preferred.text.contains(QStringLiteral("暗号化に対応していないため、暗号化されていない接続です")), qPrintable(preferred.text));
        s.sslmode = QStringLiteral("require");
        const ServerCheck required = CheckServer(s, QString());
        QCOMPARE(required.result, ServerCheck::NoEncryption);
        QVERIFY2(required.text.contains(QStringLiteral("暗号化された接続に対応していません")), qPrintable(required.text));
        // With encryption turned off by choice there is no fallback to report, even though the
        // connection is unencrypted.
        s.sslmode = QStringLiteral("disable");
        const ServerCheck chosen = CheckServer(s, QString());
        QCOMPARE(chosen.result, ServerCheck::Ok);
        QVERIFY(!chosen.fellBack);
    }

    // The server restarts between two saves (its administrator's restart, or a crash): every
    // connection of the PC is opened again before the first statement of its next operation, its
    // statements prepared afresh, and the user sees no failure.
    void aServerThatRestartedIsReconnectedUnseen_data()
    {
        QTest::addColumn<QString>("mode");
        // The mode is passed to pg_ctl -m. "fast" is an orderly restart, and "immediate" stops
        // without a clean shutdown, as a crash would.
        QTest::newRow("restart") << QStringLiteral("fast");
        QTest::newRow("crash") << QStringLiteral("immediate");
    }
    void aServerThatRestartedIsReconnectedUnseen()
    {
        QFETCH(QString, mode);
        OwnServer own;
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        // A crash keeps what was committed, as on an office's server (the test servers trade that for speed).
        TestDataDir::exec(own.maintenance(), QStringLiteral("ALTER SYSTEM SET synchronous_commit = on"));
        TestDataDir::exec(own.maintenance(), QStringLiteral("SELECT pg_reload_conf()"));
        ServerPc pc(own.server);
        pc.session.prepareNew();
        QVERIFY(pc.session.startNew(pc.state.HeaderRecord));
        typeLine(pc.session, 1, 2, QStringLiteral("再起動の前"), "100");
        QVERIFY(pc.session.save());
        // Reading the major classes before the restart shows the price master connection is open,
        // so that connection too has to be opened again afterwards.
        QCOMPARE(ReadMajorClasses(pc.store).empty(), false);

        // own.ctl runs pg_ctl for the private cluster, logging to server.log. Entry 2 of its
        // result must be "0", and entry 1 is shown otherwise.
        const QStringList restarted = own.ctl({QStringLiteral("-m"), mode, QStringLiteral("-l"), own.cluster + QStringLiteral("/server.log"),
                                               QStringLiteral("restart")});
        QVERIFY2(restarted[2] == QStringLiteral("0"), qPrintable(restarted[1]));

        typeLine(pc.session, 2, 2, QStringLiteral("再起動の後"), "50");
        // On failure the messenger's informations are printed, since any reconnect problem would
        // be reported to the user there.
        QVERIFY2(pc.session.overwrite(), qPrintable(pc.messenger.informations.join(u'|')));
        QCOMPARE(ReadMajorClasses(pc.store).empty(), false);
        // copyAsNew and save give a second header carrying the same lines. The counts then expect
        // 2 headers and 2 lines named as typed after the restart.
        QVERIFY(pc.session.copyAsNew());
        QVERIFY2(pc.session.save(), qPrintable(pc.messenger.informations.join(u'|')));
        // No information shown to the user at all, so the reconnect went unseen.
        QVERIFY2(pc.messenger.informations.isEmpty(), qPrintable(pc.messenger.informations.join(u'|')));
        QCOMPARE(number(pc.store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 2);
        QCOMPARE(number(pc.store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE 名称 = '再起動の後'")), 2);
    }

    void serverStoppedInTheMiddleOfASave()
    {
        OwnServer own;
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        ServerSetting server = own.server;
        // The server is asked again for a few seconds only, rather than the office's fifteen.
        server.limits.answer = 3;
        const QString cluster = own.cluster;
        // The lambda lets the stopper thread call pg_ctl through the same OwnServer.
        auto ctl = [&](const QStringList &args) { return own.ctl(args); };

        QTemporaryDir pc;
        Store store(pc.path(), QStringLiteral("-stopped"), server);
        store.OpenDatabases();
        EstimateState s;
        s.HeaderRecord.件名 = QStringLiteral("止まる前");
        s.LineTable[1] = {1, 2, QStringLiteral("工事"), QStringLiteral("1"), QStringLiteral("式"), yen("100")};
        s.LineTable[2] = {2, 2, QStringLiteral("遅い行"), QStringLiteral("1"), QStringLiteral("式"), yen("1")};
        // The save stops on its second line long enough for the server to go away under it.
        TestDataDir::failOn(store.EstimateDb(), QStringLiteral("slow_line"), QStringLiteral("BEFORE INSERT ON 見積内容"),
                            QStringLiteral("NEW.名称 = '遅い行' AND (SELECT FALSE FROM pg_sleep(3))"), QStringLiteral("never"));
        // CurMSTID is kept from before the save to show that the failed save does not leave a
        // number in the state.
        const qint32 unsaved = s.CurMSTID;
        std::thread stopper([&] {
            // 800 ms is well inside the 3-second sleep, so the immediate stop lands while the
            // insert is still waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            ctl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        });
        try {
            SaveNewEstimate(store, s);
            // The thread is joined on both paths, because a std::thread that is still joinable
            // when destroyed ends the program.
            stopper.join();
            QFAIL("the save went through a stopped server");
        } catch (const StoreError &e) {
            stopper.join();
            // The commit was on its way: with the server down, nobody can say whether it arrived.
            QVERIFY2(e.detail().contains(QStringLiteral("保存されたかどうかを確かめられませんでした")), qPrintable(e.detail()));
            // The message must not expose connection details, which is checked here against the
            // word "password".
            QVERIFY(!e.detail().contains(QStringLiteral("password")));
        }
        QCOMPARE(s.CurMSTID, unsaved);

        // While it is down: a clear message, nothing else (the save before is still asked about first).
        try {
            // A second save while the server is down must fail with its own words, stating that
            // the earlier save still cannot be confirmed.
            SaveNewEstimate(store, s);
            QFAIL("saved with the server down");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("まだ確かめられません")), qPrintable(e.detail()));
        }

        // Back again: the same store goes on (its connection is opened again by the next save), and
        // the stopped save left nothing: one header and its two lines are all there is.
        const QStringList started = ctl({QStringLiteral("-l"), cluster + QStringLiteral("/server.log"), QStringLiteral("start")});
        QVERIFY2(started[2] == QStringLiteral("0"), qPrintable(started[1]));
        // The stopped save had drawn number 1, so this save gets 2. One header and two lines show
        // the stopped save left no rows behind.
        SaveNewEstimate(store, s);
        // The number the stopped save had taken is not given again.
        QCOMPARE(s.CurMSTID, 2);
        QCOMPARE(number(store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1);
        QCOMPARE(number(store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 2);
    }
};

// QTEST_GUILESS_MAIN runs the test slots under a QCoreApplication. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
