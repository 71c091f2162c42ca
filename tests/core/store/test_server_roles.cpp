// The office's server set up as the README says (docs/office-server.sql run by psql): the owner's
// first start makes the tables, the PCs' role, which may only read and write rows, runs the
// program, and nobody else may connect.
#include "estimate/estimate_session.h"
#include "master/classification_store.h"
#include "shell/app_state.h"
#include "store/database.h"
#include "store/estimate_list.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "store/server.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
QString unique(const char *prefix) { return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Runs one statement on the test server as its superuser, in `database`.
void asAdministrator(const QString &sql, const QString &database = QStringLiteral("postgres"))
{
    ServerSetting s = *TestDataDir::testServer();
    s.database = database;
    const QString name = unique("roles-admin-");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        ConfigureServerConnection(db, s, QString());
        QSqlQuery q(db);
        if (!db.open() || !q.exec(sql)) failure = db.lastError().text() + q.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) qWarning("%s: %s", qPrintable(sql), qPrintable(failure));
}

// Two roles and a database made as the README says, dropped at the end.
struct OfficeServer {
    QString owner = unique("corvassa_owner_"), pcs = unique("corvassa_pcs_"), stranger = unique("corvassa_other_");
    QString database = unique("corvassa_office_");
    QString password = QUuid::createUuid().toString(QUuid::Id128);
    QString scriptOutput;
    bool made = false;

    OfficeServer()
    {
        for (const QString &role : {owner, pcs, stranger})
            asAdministrator(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
        const ServerSetting admin = *TestDataDir::testServer();
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(QStringLiteral("psql"), {QStringLiteral("-h"), admin.host, QStringLiteral("-p"), QString::number(admin.port),
                                            QStringLiteral("-U"), admin.user, QStringLiteral("-d"), admin.database,
                                            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                            QStringLiteral("-v"), QStringLiteral("owner=") + owner,
                                            QStringLiteral("-v"), QStringLiteral("pcs=") + pcs,
                                            QStringLiteral("-v"), QStringLiteral("database=") + database,
                                            QStringLiteral("-f"), QStringLiteral(CORVASSA_SOURCE_DIR "/docs/office-server.sql")});
        psql.waitForFinished(60000);
        scriptOutput = QString::fromLocal8Bit(psql.readAll());
        made = psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
    }
    ~OfficeServer()
    {
        asAdministrator(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        for (const QString &role : {owner, pcs, stranger}) asAdministrator(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }
    ServerSetting as(const QString &role) const
    {
        ServerSetting s = *TestDataDir::testServer();
        s.database = database;
        s.user = role;
        return s;
    }
};

}

class TestServerRoles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    void thePcsRoleRunsTheProgram()
    {
        OfficeServer office;
        QVERIFY2(office.made, qPrintable(office.scriptOutput));

        // A PC started with the PCs' role on the empty database is told who must start first.
        {
            ServerPc early(office.as(office.pcs), office.password, false);
            try {
                early.store.OpenDatabases();
                QFAIL("the PCs' role set the database up");
            } catch (const StoreError &e) {
                QVERIFY2(e.detail().contains(QStringLiteral("一度、データベースの所有者のユーザーで起動してください")), qPrintable(e.detail()));
            }
        }
        // The owner's first start makes the tables.
        {
            ServerPc first(office.as(office.owner), office.password);
        }

        ServerPc pc(office.as(office.pcs), office.password);
        ResetProgramState(pc.store, pc.state);
        EstimateSession &s = pc.session;
        // An estimate with a breakdown: saved, overwritten, listed, opened again, deleted.
        s.prepareNew();
        QVERIFY(s.startNew(pc.state.HeaderRecord));
        typeLine(s, 1, 1, QStringLiteral("給水工事"), "0");
        std::array<InputLine, 40> rows{};
        rows[1].行番号 = 1;
        rows[1].名称 = QStringLiteral("ＶＰ管");
        rows[1].数量 = yen("3");
        rows[1].数量書式 = QStringLiteral("ｍ");
        rows[1].単価 = yen("1200");
        WriteBreakdown(pc.store, pc.state.CurMSTID, 1, rows);
        QVERIFY2(s.save(), qPrintable(pc.messenger.informations.join(u'|')));
        const qint32 id = pc.state.CurMSTID;
        typeLine(s, 2, 2, QStringLiteral("諸経費"), "500");
        QVERIFY2(s.overwrite(), qPrintable(pc.messenger.informations.join(u'|')));
        EstimateSource names = pc.store.estimateSource();
        QCOMPARE(ListEstimateEntries(pc.store, {}, &names).size(), size_t(1));
        QVERIFY(ReadLineNamesOfAll(names).value(id).contains(QStringLiteral("諸経費")));
        QVERIFY(s.close());
        QVERIFY(s.open(id));
        QCOMPARE(pc.state.LineTable[2].名称, QStringLiteral("諸経費"));
        QCOMPARE(ReadWorkRows(pc.store, id).size(), size_t(1));
        QVERIFY(s.close());
        QVERIFY(s.deleteStored(id));

        // The master and the company particulars.
        const qint16 d = Dai_Toroku(pc.store, MajorClass{0, QStringLiteral("役割の大分類")});
        const qint16 c = Chu_Toroku(pc.store, MiddleClass{d, 0, QStringLiteral("役割の中分類")});
        MinorClass item;
        item.DCODE = d;
        item.CCODE = c;
        item.名称 = QStringLiteral("役割の品");
        item.種別 = QStringLiteral("品");
        item.数量書式 = QStringLiteral("個");
        Sho_Toroku(pc.store, item);
        Dai_Del(pc.store, d);
        pc.state.PrintSettings[2].文字 = QStringLiteral("株式会社　役割設備");
        SavePrintSettings(pc.store, pc.state);
        SaveCoverTexts(pc.store, pc.state);
        QVERIFY(pc.messenger.informations.isEmpty());

        // And nothing more: no tables of its own.
        QSqlQuery create(pc.store.PriceMasterDb());
        QVERIFY(!create.exec(QStringLiteral("CREATE TABLE 勝手な表 (a integer)")));
        QVERIFY(!create.exec(QStringLiteral("CREATE TEMPORARY TABLE 勝手な表 (a integer)")));

        // A role the office did not name may not connect at all.
        const ServerCheck other = CheckServer(office.as(office.stranger), office.password);
        QCOMPARE(other.result, ServerCheck::NotPermitted);
        QVERIFY2(other.text.contains(QStringLiteral("接続する権限がありません")), qPrintable(other.text));
    }
};

QTEST_GUILESS_MAIN(TestServerRoles)
#include "test_server_roles.moc"
