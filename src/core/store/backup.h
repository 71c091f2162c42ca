#pragma once

#include "store_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

struct DataPaths;
class Store;

// A backup archive that cannot be used: not one of ours, damaged, or not matching what it says.
// Nothing was changed when this is thrown.
class BackupError : public StoreError {
public:
    using StoreError::StoreError;
};

// What an archive says about itself: its manifest.json.
struct BackupManifest {
    QDateTime created;        // when the copies were taken (local time with its offset)
    QString programVersion;   // version of the program that took them
    qint64 estimates = 0;     // saved estimates (rows of マスタ)
    qint64 masterItems = 0;   // priced items of the unit-price master (rows of 分類小)
    qint64 invoices = -1;     // invoices (rows of 請求書); -1 in an archive made before there were any
    qint64 masterSize = 0;    // bytes of 単価マスタ.dat in the archive
    qint64 estimateSize = 0;  // bytes of 見積情報.dat in the archive
    QByteArray masterSha256;  // hex SHA-256 of 単価マスタ.dat in the archive
    QByteArray estimateSha256;
};

inline const QString ManifestEntry = QStringLiteral("manifest.json");

QByteArray WriteManifest(const BackupManifest &manifest);
// Throws BackupError when the text is not a well-formed manifest of ours.
BackupManifest ReadManifest(const QByteArray &json);

// "Corvassa-backup-20261213-0930.zip": the name offered for a backup taken at `at`.
QString BackupFileName(const QDateTime &at);
// The data directory's "backup" folder, where the automatic generations and the copies kept
// before a restore go.
QString GenerationFolder(const DataPaths &paths);

// Writes one archive at `archivePath` holding consistent copies of both database files, taken
// through SQLite's online backup from connections of its own while the program runs (a write
// from another connection lands wholly before or wholly after the copies), and the manifest.
// The archive is written beside, flushed and renamed into place. Throws StoreError.
BackupManifest CreateBackup(const DataPaths &paths, const QString &archivePath);

// At the end of a run: when the data differs from the newest generation in the "backup" folder
// (or there is none), a new generation is written there and only the newest `keep` are kept.
// Gives the path of the new generation, or an empty text when nothing had changed.
QString WriteGenerationIfChanged(const DataPaths &paths, int keep = 10);
// The same, whether anything changed or not: the data as it was before an upgrade.
QString WriteGeneration(const DataPaths &paths, int keep = 10);
// The generations in the folder, oldest first.
QStringList Generations(const DataPaths &paths);

// Steps of replacing the data with an archive's, for tests that stop the process at each.
enum class RestoreStep { SaveCurrent, CloseConnections, MarkPending, ReplaceMaster, ReplaceEstimate, ClearPending, Reopen };
using RestoreHook = std::function<void(RestoreStep)>;

// An archive that passed every check, its two files already written (and flushed) beside the
// data files. Until CommitRestore takes them, destroying it removes them and nothing changed.
class PreparedRestore {
public:
    PreparedRestore() = default;
    PreparedRestore(PreparedRestore &&other) noexcept;
    PreparedRestore &operator=(PreparedRestore &&other) noexcept;
    ~PreparedRestore();

    const BackupManifest &manifest() const { return mManifest; }
    const QString &archive() const { return mArchive; }
    // The data version the archive was upgraded from in the prepared copies; -1 when it was current.
    int upgradedFrom() const { return mUpgradedFrom; }

private:
    friend PreparedRestore PrepareRestore(const DataPaths &, const QString &);
    friend QString CommitRestore(Store &, PreparedRestore &, const RestoreHook &);
    void discard();

    BackupManifest mManifest;
    QString mArchive;
    QStringList mBeside;  // the master's and the estimate file's new contents, in that order
    int mUpgradedFrom = -1;
};

// Reads and checks an archive: the manifest, the size and SHA-256 of both files, PRAGMA
// integrity_check, every object of their schema against the program's list for their version
// (an archive of a newer version is refused), the counts the manifest gives. The files of an
// archive of an older version are then upgraded where they were written, beside the data files.
// Throws BackupError naming what is wrong (StoreError when a data file's link leads nowhere);
// nothing is left behind then.
PreparedRestore PrepareRestore(const DataPaths &paths, const QString &archivePath);

// Replaces both data files with the prepared ones: the current files are first kept as an
// archive in the "backup" folder, the connections closed, the replacement marked as pending, both
// files renamed into place, the mark removed, the connections opened again. A process that stops
// at any point leaves the old data or, once the mark is written, the new data after
// FinishInterruptedRestore. Gives the path of the archive kept of the old data. Throws StoreError.
QString CommitRestore(Store &store, PreparedRestore &prepared, const RestoreHook &hook = {});

// At start-up, before the files are opened: a restore that was stopped after its mark is
// completed; the leftovers of one stopped before it are removed. Throws StoreError.
void FinishInterruptedRestore(const DataPaths &paths);
