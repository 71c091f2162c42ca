#pragma once

#include "compaction.h"
#include "data_file.h"
#include "engine.h"
#include "schema.h"
#include "server.h"

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the files live: the data directory plays the part of the program's own directory.
struct DataPaths {
    QString dir;       // ends with a separator
    QString master;    // 単価マスタ.dat
    QString estimate;  // 見積情報.dat
    QString scratch;   // Tmp.mdb, only while compacting
    QString work;      // 作業中.dat: this PC's work table when the estimates are on a server
};
DataPaths DataPathsFor(const QString &dir);
// CORVASSA_DATA_DIR when set, otherwise the per-user application data folder.
QString DefaultDataDir();
// A process started without HOME (from cron, a service, some sudo set-ups) gets the home folder
// of its user from the system, so that its per-user folders are that user's and not under "/".
void SetHomeWhenMissing();

// Compacts the master file, then the estimate file (see CompactDatabaseFile); gives the notices.
QStringList CompactDatabases(const DataPaths &paths, const CompactHook &hook = {},
                             const StartupProgress &progress = {});

// The delivered SQL a new file of `kind` is made from (the first version of its schema and rows).
const QStringList &DeliveredSql(DataFileKind kind);

// Creates a missing database file of `kind` from the delivered SQL (the resources given, or the
// delivered set of the kind when none are), at the current version: built beside the file, taken
// through the upgrade steps and renamed in. An existing file is never touched. Throws StoreError.
void CreateDeliveredFile(const QString &path, DataFileKind kind, const QStringList &sqlResources = {});
// Throws StoreError naming the file when it is not a readable database. The file is opened for
// reading only when it or its folder may not be written (or `readOnly`): the journal of a save
// that was cut off is then left as it is, with a message that says so, for the engine would write
// the file to play it back.
void CheckReadable(const QString &path, bool readOnly = false);

// Throws StoreError naming the file and what is wrong when it is not a readable database of this
// kind at a version the program reads: its objects are checked against the program's list for
// that version (see schema.h), and a file of a newer version is refused. Gives its version.
int CheckDataFile(const QString &path, DataFileKind kind, bool readOnly = false);

// A way to open one more connection to the estimates, for a read on another thread: it carries
// what it needs by value, so it can be handed to that thread.
struct EstimateSource {
    QString file;                          // the SQLite file, or
    std::optional<ServerSetting> server;   // the server and the password of this run
    QString password;
    // The line names of every estimate, when the list read them already (on a server).
    std::shared_ptr<const QHash<qint32, QString>> lineNames;
    // Opens a read-only connection under the name; throws StoreError.
    QSqlDatabase open(const QString &connectionName) const;
};

// Asked when the server wants a password: the reason, and the password typed; empty to give up.
using PasswordPrompt = std::function<QString(const QString &reason)>;

// The connections of a run, open from OpenDatabases until the object is destroyed: the master
// and the estimates, in the data directory's two files or on one server database, and the work
// table of the open estimate's breakdowns, which always belongs to this PC (on a server it lives
// in 作業中.dat beside the program's other files, so that nobody else's rows mix with it and a
// server going away loses none of it).
class Store {
public:
    // The suffix keeps connection names apart when several stores live in one process (tests).
    explicit Store(const QString &dataDir, const QString &connectionSuffix = QString(),
                   std::optional<ServerSetting> server = std::nullopt);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Creates missing files, checks both, compacts them, upgrades files of an older version (a
    // generation of both taken first) and opens PriceMasterDb and EstimateDb.
    // Throws StoreError only when a file cannot be used at all; housekeeping that had to be
    // skipped comes back as notices, one text per file, to be told to the user once.
    QStringList OpenDatabases(const CompactHook &hook = {}, const StartupProgress &progress = {});
    // The two halves of OpenDatabases. PrepareFiles does the files' work (create, check, compact,
    // upgrade) and touches no connection of the store, so it may run on a thread of its own while
    // the windows come up; nothing to do on a server. OpenConnections then opens the connections
    // (on a server, preparing its database too). Each gives its notices.
    QStringList PrepareFiles(const CompactHook &hook = {}, const StartupProgress &progress = {}) const;
    QStringList OpenConnections(const StartupProgress &progress = {});

    // Works on the files as they are, for reading only (the data folder cannot be written): nothing
    // is created, upgraded or compacted, every write is refused naming the reason, and the open
    // estimate's working rows are kept in memory. `notice` is what the start tells the user, once.
    void setReadOnly(const QString &notice) { mReadOnlyNotice = notice; }
    bool readOnly() const { return !mReadOnlyNotice.isEmpty(); }

    QSqlDatabase PriceMasterDb() const { return QSqlDatabase::database(mMasterName, false); }
    QSqlDatabase EstimateDb() const { return QSqlDatabase::database(mEstimateName, false); }
    // 入力TEMP's connection: the estimate file's own on SQLite.
    QSqlDatabase WorkDb() const { return QSqlDatabase::database(mWorkConnection.isEmpty() ? mEstimateName : mWorkConnection, false); }
    // The working rows of the open estimate leave a file whose disk is full for a table in memory,
    // which the rest of the run uses, so that estimates can still be made, opened, viewed and
    // printed; the rows there are taken along. Throws StoreError.
    void moveWorkToMemory();
    bool workInMemory() const { return mWorkInMemory; }
    const DataPaths &paths() const { return mPaths; }

    Engine engine() const { return mServer ? Engine::PostgreSQL : Engine::SQLite; }
    const std::optional<ServerSetting> &server() const { return mServer; }
    // What was opened, in the user's words: the folder of the files, or the server's database.
    QString displayName() const;
    // The server's password for this run, when it is not in ~/.pgpass; kept in memory only.
    void setPasswordPrompt(PasswordPrompt prompt) { mPrompt = std::move(prompt); }
    void setPassword(const QString &password) { mPassword = password; }
    EstimateSource estimateSource() const;
    // Called at the points of an upgrade at start (tests stop the process there).
    void setUpgradeHook(UpgradeHook hook) { mUpgradeHook = std::move(hook); }

private:
    void openFiles(const StartupProgress &progress);
    QStringList openServer(const StartupProgress &progress);
    void openWorkInMemory();
    QStringList upgradeFiles(int fromVersion, const StartupProgress &progress) const;

    DataPaths mPaths;
    QString mMasterName, mEstimateName, mWorkName;
    std::optional<ServerSetting> mServer;
    QString mPassword;
    PasswordPrompt mPrompt;
    UpgradeHook mUpgradeHook;
    QString mReadOnlyNotice;
    // 入力TEMP's own connection when it is not the estimate file's: on a server, or in memory.
    QString mWorkConnection;
    bool mWorkInMemory = false;
};

// Why a write to a database opened read-only cannot be done, naming the file or its folder.
QString ReadOnlyReason(const QString &file);
// What the start tells the user of a data folder it cannot write (`why` in words): that the
// program opens it read-only, what can be done and what cannot.
QString ReadOnlyStartNotice(const QString &folder, const QString &why);

// Sets up an empty server database with the delivered tables and rows, or brings one of an older
// version up to the current one, under a lock so that two PCs starting at once do it once; a
// database of the current version is only checked, and one of a newer version or with objects not
// of the program's is refused and never written. Throws StoreError.
struct ServerPreparation {
    bool created = false;   // the database was empty and got the delivered tables and rows
    int upgradedFrom = -1;  // the version it was brought up from; -1 when it was current
    QStringList notes;      // what the upgrade's steps said of this data
};
ServerPreparation PrepareServerDatabase(QSqlDatabase db);
