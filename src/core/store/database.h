#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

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

// Steps of compacting one file, for tests that inject a failure at each of them.
enum class CompactStep { RemoveStaleScratch, WriteScratch, FlushScratch, ReplaceOriginal };
using CompactHook = std::function<void(CompactStep, const QString &file)>;

// Compacts the master file, then the estimate file, each into Tmp.mdb which then replaces the
// original in one rename; a file with no free pages is left alone. Throws StoreError.
void CompactDatabases(const DataPaths &paths, const CompactHook &hook = {});

// Creates a missing database file from the delivered SQL (written beside it, then renamed in).
// An existing file is never touched. Throws StoreError.
void CreateDeliveredFile(const QString &path, const QStringList &sqlResources);
// Throws StoreError naming the file when it is not a readable database.
void CheckReadable(const QString &path);

// The two connections of a run, open from OpenDatabases until the object is destroyed.
class Store {
public:
    // The suffix keeps connection names apart when several stores live in one process (tests).
    explicit Store(const QString &dataDir, const QString &connectionSuffix = QString());
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Creates missing files, checks both, compacts them and opens PriceMasterDb and EstimateDb.
    void OpenDatabases(const CompactHook &hook = {});

    QSqlDatabase PriceMasterDb() const { return QSqlDatabase::database(mMasterName, false); }
    QSqlDatabase EstimateDb() const { return QSqlDatabase::database(mEstimateName, false); }
    const DataPaths &paths() const { return mPaths; }

private:
    DataPaths mPaths;
    QString mMasterName, mEstimateName;
};
