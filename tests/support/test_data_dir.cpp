/*
 * Builds the stores the tests run on: a temporary folder of files, or, when the run names a test
 * server, a fresh uniquely named database on it that the destructor drops again; a folder started
 * on takes the instance lock instead and is not opened here. The static helpers run SQL for
 * arranging and checking rows, and failOn and stopFailing add and remove triggers that make chosen
 * statements fail on SQLite or PostgreSQL.
 */
#include "test_data_dir.h"
#include "store/print_settings.h"
#include "shell/application.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <stdexcept>

TestDataDir::TestDataDir(Place place) : TestDataDir(place, ServerRoute()) {}

TestDataDir::TestDataDir(const ServerRoute &route) : TestDataDir(Place::AsTheRunSays, route) {}

TestDataDir::TestDataDir(Place place, const ServerRoute &route)
{
    // With Place::Files no database is made, so mServerDatabase stays empty and the store opens on
    // the files even on a server run.
    if (place == Place::AsTheRunSays && onServer()) mServerDatabase = createServerDatabase();
    std::optional<ServerSetting> connect = mServerDatabase;
    // Only the setting the store connects with is rerouted; mServerDatabase keeps the server's
    // own, so the drop at the end goes straight to the server.
    if (connect && route) connect = route(*connect);
    mStore = std::make_unique<Store>(mDir.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), connect);
    // A different port means a relay that the pgpass line does not match, so the password is given
    // outright.
    if (connect && connect->port != mServerDatabase->port) mStore->setPassword(testServerPassword());
    mStore->OpenDatabases();
    ResetProgramState(*mStore, state, settings);
}

TestDataDir::TestDataDir(const StartOn &start) : mFolder(start.folder)
{
    mLock = std::make_unique<InstanceLock>(mFolder, LockHost::current(), KnownBootsFile());
    const InstanceLock::Outcome taken = mLock->acquire();
    // Only Acquired and ReadOnly let the start go on; any other outcome throws with the lock's own
    // message.
    if (taken != InstanceLock::Outcome::Acquired && taken != InstanceLock::Outcome::ReadOnly)
        throw std::runtime_error(("the folder's lock: " + mLock->message()).toStdString());
    mStore = std::make_unique<Store>(mFolder, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (taken == InstanceLock::Outcome::ReadOnly) mStore->setReadOnly(mLock->message());
}

TestDataDir::~TestDataDir()
{
    // The session works over the store, so it goes first; the database is dropped only once the
    // store's connections are closed.
    mSession.reset();
    mStore.reset();
    mLock.reset();
    if (mServerDatabase) dropServerDatabase(*mServerDatabase);
}

std::unique_ptr<Store> TestDataDir::anotherPc()
{
    if (!mServerDatabase) throw std::logic_error("another PC is for the server only");
    auto other = std::make_unique<Store>(mOtherPcDir.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), mServerDatabase);
    other->OpenDatabases();
    return other;
}

std::optional<ServerSetting> TestDataDir::testServer()
{
    // A function-local static, so the file is read and PGPASSFILE set only once per process; if
    // the lambda throws, the next call tries again.
    static const std::optional<ServerSetting> server = []() -> std::optional<ServerSetting> {
        const QString state = qEnvironmentVariable("CORVASSA_TEST_SERVER");
        if (state.isEmpty()) return std::nullopt;
        QFile uri(state + QStringLiteral("/uri"));
        if (!uri.open(QIODevice::ReadOnly))
            throw std::runtime_error("CORVASSA_TEST_SERVER is set but the test server is not running");
        qputenv("PGPASSFILE", QFile::encodeName(state + QStringLiteral("/pgpass")));
        QString why;
        std::optional<ServerSetting> s = ParseServerUri(QString::fromUtf8(uri.readAll()).trimmed(), &why);
        if (!s) throw std::runtime_error(why.toStdString());
        return s;
    }();
    return server;
}

QString TestDataDir::testServerPassword()
{
    QFile f(qEnvironmentVariable("CORVASSA_TEST_SERVER") + QStringLiteral("/pgpass"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the test server's pgpass cannot be read");
    // A pgpass line is host:port:database:user:password, so everything from the fifth field on is
    // taken: "h:5432:*:u:pw" gives "pw", and a password holding colons stays whole.
    return QString::fromUtf8(f.readAll()).trimmed().section(u':', 4);
}

namespace {
void maintenance(const QString &sql)
{
    const std::optional<ServerSetting> server = TestDataDir::testServer();
    const QString name = QStringLiteral("test-maintenance-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The error is kept and thrown only after removeDatabase, so a failure never leaves the named
    // connection behind.
    QString failure;
    {
        // The handle lives in its own block so that it is gone before removeDatabase is called for
        // its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        ConfigureServerConnection(db, *server, QString());
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql)) failure = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) throw std::runtime_error((sql + QStringLiteral(": ") + failure).toStdString());
}
}

ServerSetting TestDataDir::createServerDatabase()
{
    ServerSetting s = *testServer();
    // Id128 gives 32 hex digits without braces or hyphens, so the name can stand unquoted in
    // CREATE and DROP DATABASE.
    s.database = QStringLiteral("corvassa_test_") + QUuid::createUuid().toString(QUuid::Id128);
    maintenance(QStringLiteral("CREATE DATABASE %1").arg(s.database));
    return s;
}

void TestDataDir::dropServerDatabase(const ServerSetting &database)
{
    try {
        // Called from the destructor, so a failure is only warned about, never thrown.
        maintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database.database));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

void TestDataDir::clearMaster()
{
    for (const char *table : {"分類小", "分類中", "分類大", "単価履歴"})
        exec(mStore->PriceMasterDb(), QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
}

void TestDataDir::exec(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    // Without values a statement runs unprepared: the server cannot prepare DDL.
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const QVariant &v : values) q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QVariant TestDataDir::scalar(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values) q.addBindValue(v);
    // A query that returns no row throws as well, even when the error text is empty.
    if (!q.exec() || !q.next()) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(0);
}

void InstallFontSubstitutions() { CorvassaApplication::setUpFontsAndTranslations(); }

void SnapshotIfAsked(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

EstimateSession &TestDataDir::session(Messenger &messenger)
{
    // The messenger is used only on the first call; later calls return the same session whatever
    // they pass.
    if (!mSession) mSession = std::make_unique<EstimateSession>(*mStore, state, settings, messenger);
    return *mSession;
}

namespace {
void run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}
}

void TestDataDir::failOn(QSqlDatabase db, const QString &name, const QString &event, const QString &when,
                         const QString &message)
{
    if (EngineOf(db) == Engine::SQLite) {
        // A TEMP trigger exists only on this connection and disappears when the connection closes.
        run(db, QStringLiteral("CREATE TEMP TRIGGER %1 %2 %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                    .arg(name, event, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, message));
        return;
    }
    // PostgreSQL needs a trigger function; a BEFORE DELETE trigger must return OLD, because
    // returning NEW, which is null there, would silently skip the row.
    run(db, QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                           "IF %2 THEN RAISE EXCEPTION '%3'; END IF; "
                           "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $f$")
                .arg(name, when.isEmpty() ? QStringLiteral("TRUE") : when, message));
    // For event "BEFORE INSERT ON 見積内容" this runs CREATE TRIGGER name BEFORE INSERT ON 見積内容 FOR
    // EACH ROW EXECUTE FUNCTION name().
    run(db, QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, event));
}

void TestDataDir::stopFailing(QSqlDatabase db, const QString &name, const QString &event)
{
    if (EngineOf(db) == Engine::SQLite) {
        run(db, QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // The table is the event's last word: "見積内容" in "BEFORE INSERT ON 見積内容".
    const QString table = event.section(u' ', -1);
    run(db, QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    // The function goes after the trigger, since the trigger depends on it.
    run(db, QStringLiteral("DROP FUNCTION %1()").arg(name));
}
