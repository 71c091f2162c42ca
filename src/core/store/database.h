#pragma once

#include "compaction.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the files live: the data directory plays the part of the program's own directory.
struct DataPaths {
    QString dir;       // ends with a separator
    QString master;    // 単価マスタ.dat
    QString estimate;  // 見積情報.dat
    QString scratch;   // Tmp.mdb, only while compacting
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
// this kind: tables missing, or their columns not those the program reads and writes.
void CheckDataFile(const QString &path, DataFileKind kind);

// Words for a failed system call, as the user reads them ("ディスクがいっぱいです").
QString PlainReason(int errnum);

// The two connections of a run, open from OpenDatabases until the object is destroyed.
class Store {
public:
    // The suffix keeps connection names apart when several stores live in one process (tests).
    explicit Store(const QString &dataDir, const QString &connectionSuffix = QString());
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Creates missing files, checks both, compacts them and opens PriceMasterDb and EstimateDb.
    // Throws StoreError only when a file cannot be used at all; housekeeping that had to be
    // skipped comes back as notices, one text per file, to be told to the user once.
    QStringList OpenDatabases(const CompactHook &hook = {}, const StartupProgress &progress = {});

    QSqlDatabase PriceMasterDb() const { return QSqlDatabase::database(mMasterName, false); }
    QSqlDatabase EstimateDb() const { return QSqlDatabase::database(mEstimateName, false); }
    const DataPaths &paths() const { return mPaths; }

private:
    DataPaths mPaths;
    QString mMasterName, mEstimateName;
};
