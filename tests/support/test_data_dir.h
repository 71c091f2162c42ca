#pragma once

#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/property_list.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/instance_lock.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

// A fresh data directory with the delivered database files, opened, and a fresh estimate state,
// settings and property list. With CORVASSA_TEST_SERVER naming the state folder of
// scripts/test-server, the master and estimates are on a fresh database of that server instead
// (dropped again at the end), and only the work table stays in the directory.
// A data folder that is there already (on a small disk of the test's own), on which the program
// starts as it starts on any folder: the lock taken, the files read-only when the folder cannot be
// written; the start itself (the splash) is left to the caller.
struct StartOn {
    QString folder;
};

class TestDataDir {
public:
    // Where the data goes: as the run says (the test server when CORVASSA_TEST_SERVER is set),
    // or on the files even then (for a test that moves the files to the server itself).
    enum class Place { AsTheRunSays, Files };
    explicit TestDataDir(Place place = Place::AsTheRunSays);
    explicit TestDataDir(const StartOn &start);
    // Where a run on the server connects: the test server's setting changed as `route` says (a
    // relay's port and limits of its own); a port the server's pgpass line does not name gets its
    // password. On the files `route` is not used.
    using ServerRoute = std::function<ServerSetting(const ServerSetting &)>;
    explicit TestDataDir(const ServerRoute &route);
    ~TestDataDir();
    // The test server's maintenance database, when the tests run on one.
    static std::optional<ServerSetting> testServer();
    static bool onServer() { return testServer().has_value(); }
    // The test server's password, for a connection that its pgpass line does not match (another
    // port, through a relay).
    static QString testServerPassword();
    // A new, empty database on the test server; its setting.
    static ServerSetting createServerDatabase();
    static void dropServerDatabase(const ServerSetting &database);
    QString path() const { return mFolder.isEmpty() ? mDir.path() : mFolder; }
    Store &store() { return *mStore; }
    EstimateState state;
    ProgramSettings settings;
    PropertyList properties;
    // The estimate session over this directory's store, state and settings, made on first use with the
    // messenger given then.
    EstimateSession &session(Messenger &messenger);

    // Empties 分類大, 分類中 and 分類小 (and the price history), for cases that build their own classes and codes instead
    // of working around the delivered starter master.
    void clearMaster();

    // The connection a statement on the estimates runs on: the work table's (入力TEMP) has one of
    // its own when the estimates are on a server.
    QSqlDatabase estimatesFor(const QString &sql) const
    {
        return sql.contains(QStringLiteral("入力TEMP")) ? mStore->WorkDb() : mStore->EstimateDb();
    }
    // Makes statements of `event` ("BEFORE INSERT ON 見積内容") fail with `message` where `when`
    // holds (empty: always), on either engine; stopFailing takes it away again.
    static void failOn(QSqlDatabase db, const QString &name, const QString &event, const QString &when,
                       const QString &message);
    static void stopFailing(QSqlDatabase db, const QString &name, const QString &event);

    // Runs a statement on one of the two files (for arranging and checking rows).
    static void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {});
    static QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values = {});

    // Another PC on the same server database: a store of its own, with its own work table. To be
    // destroyed before this directory. On the files there is none (a second start would compact
    // the files under this one's connections).
    std::unique_ptr<Store> anotherPc();

    // The server database, when on a server.
    const std::optional<ServerSetting> &serverDatabase() const { return mServerDatabase; }

private:
    TestDataDir(Place place, const ServerRoute &route);

    QTemporaryDir mDir;
    QString mFolder;  // the folder started on, when it is not mDir
    std::unique_ptr<InstanceLock> mLock;
    QTemporaryDir mOtherPcDir;
    std::optional<ServerSetting> mServerDatabase;
    std::unique_ptr<Store> mStore;
    std::unique_ptr<EstimateSession> mSession;
};

// Maps the Windows font names to the IPA fonts, as the program does at start.
void InstallFontSubstitutions();

class QWidget;
// Saves a picture of the widget as NAME.png when CORVASSA_SNAPSHOT_DIR is set, for looking at it.
void SnapshotIfAsked(QWidget *widget, const QString &name);
