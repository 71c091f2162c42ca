#pragma once

#include "compaction.h"
#include "engine.h"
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

// Compacts the master file, then the estimate file (see CompactDatabaseFile); gives the notices.
QStringList CompactDatabases(const DataPaths &paths, const CompactHook &hook = {},
                             const StartupProgress &progress = {});

// The file a database path stands for: the path itself, or for a link the file it points to, so
// that a save reaches the link's target and the link stays a link. A link whose target cannot be
// reached throws StoreError naming the target; nothing is ever created over such a link.
QString ResolveDataFile(const QString &path);

// Creates a missing database file from the delivered SQL (written beside it, then renamed in).
// An existing file is never touched. Throws StoreError.
void CreateDeliveredFile(const QString &path, const QStringList &sqlResources);
// Throws StoreError naming the file when it is not a readable database.
void CheckReadable(const QString &path);

// Which of the two files a database is meant to be.
enum class DataFileKind { Master, Estimate };
// Throws StoreError naming the file and what is wrong when it is not a readable database of
// this kind: tables missing, or their columns not those the program reads and writes. An estimate
// file from before the header's 版 passes (it is given the column when it can be written).
void CheckDataFile(const QString &path, DataFileKind kind);
// Gives an estimate file from before the header's 版 that column; a file that cannot be written
// is left as it is. Throws StoreError.
void UpgradeDataFile(const QString &path);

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

// Words for a failed system call, as the user reads them ("ディスクがいっぱいです").
QString PlainReason(int errnum);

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

    // Creates missing files, checks both, compacts them and opens PriceMasterDb and EstimateDb.
    // Throws StoreError only when a file cannot be used at all; housekeeping that had to be
    // skipped comes back as notices, one text per file, to be told to the user once.
    QStringList OpenDatabases(const CompactHook &hook = {}, const StartupProgress &progress = {});

    QSqlDatabase PriceMasterDb() const { return QSqlDatabase::database(mMasterName, false); }
    QSqlDatabase EstimateDb() const { return QSqlDatabase::database(mEstimateName, false); }
    // 入力TEMP's connection: the estimate file's own on SQLite.
    QSqlDatabase WorkDb() const { return QSqlDatabase::database(mServer ? mWorkName : mEstimateName, false); }
    const DataPaths &paths() const { return mPaths; }

    Engine engine() const { return mServer ? Engine::PostgreSQL : Engine::SQLite; }
    const std::optional<ServerSetting> &server() const { return mServer; }
    // What was opened, in the user's words: the folder of the files, or the server's database.
    QString displayName() const;
    // The server's password for this run, when it is not in ~/.pgpass; kept in memory only.
    void setPasswordPrompt(PasswordPrompt prompt) { mPrompt = std::move(prompt); }
    void setPassword(const QString &password) { mPassword = password; }
    EstimateSource estimateSource() const;

private:
    QStringList openFiles(const CompactHook &hook, const StartupProgress &progress);
    void openServer(const StartupProgress &progress);

    DataPaths mPaths;
    QString mMasterName, mEstimateName, mWorkName;
    std::optional<ServerSetting> mServer;
    QString mPassword;
    PasswordPrompt mPrompt;
};

// Sets up an empty server database with the delivered tables and rows, under a lock so that two
// PCs connecting the first time do it once; a database that has the tables is never written.
// Then checks the tables and columns. Throws StoreError.
void PrepareServerDatabase(QSqlDatabase db);
