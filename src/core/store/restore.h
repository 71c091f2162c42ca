#pragma once

#include "backup.h"
#include "issued_documents.h"

#include <QString>
#include <QStringList>
#include <functional>

struct DataPaths;
class Store;

// Steps of replacing the data with an archive's, for tests that stop the process at each.
enum class RestoreStep {
    SaveCurrent,         // before the data as it is is kept in the "backup" folder
    SaveCurrentHalfway,  // with that archive half written
    CloseConnections,
    MergeArchive,        // the archive of issued documents of the current data into the new file
    MarkPending,
    ReplaceMaster,
    ReplaceEstimate,
    ClearPending,
    Reopen
};
using RestoreHook = std::function<void(RestoreStep)>;

// An archive that passed every check, its two files already made (and flushed) beside the data
// files. Until CommitRestore takes them, destroying it removes them and nothing changed.
class PreparedRestore {
public:
    PreparedRestore() = default;
    PreparedRestore(PreparedRestore &&other) noexcept;
    PreparedRestore &operator=(PreparedRestore &&other) noexcept;
    ~PreparedRestore();

    const BackupManifest &manifest() const { return mManifest; }
    const QString &archive() const { return mArchive; }
    // The data version the archive was upgraded from in the prepared files; -1 when it was current.
    int upgradedFrom() const { return mUpgradedFrom; }
    // What the upgrade's steps said of the archive's data.
    const QStringList &upgradeNotes() const { return mUpgradeNotes; }
    // What CommitRestore did with the archive of issued documents of both sides.
    const IssuedRestoreMerge &issued() const { return mIssued; }

private:
    friend PreparedRestore PrepareRestore(const DataPaths &, const QString &);
    friend QString CommitRestore(Store &, PreparedRestore &, const RestoreHook &);
    void discard();

    BackupManifest mManifest;
    QString mArchive;
    QStringList mBeside;  // the master's and the estimate file's new contents, in that order
    int mUpgradedFrom = -1;
    QStringList mUpgradeNotes;
    IssuedRestoreMerge mIssued;
};

// Reads and checks an archive: the manifest, the size and SHA-256 of both files, PRAGMA
// integrity_check, every object of their schema against the program's list for their version
// (an archive of a newer version is refused, anything not of the program's is refused by name),
// the counts the manifest gives. Then the new files are made beside the data files from the
// program's own schema at the archive's version, take the archive's rows table by table, and are
// upgraded when the archive is of an older version: nothing of the archive's files but their rows
// comes back, whatever the check might have missed. Throws BackupError naming what is wrong
// (StoreError when a data file's link leads nowhere or a file cannot be written); nothing is left
// behind then.
PreparedRestore PrepareRestore(const DataPaths &paths, const QString &archivePath);

// Replaces both data files with the prepared ones: the current files are first kept as an
// archive in the "backup" folder (the newest KeptBeforeRestore of those stay), the connections
// closed, the archive of issued documents of the current data merged into the prepared estimate
// file (MergeIssuedIntoRestored: a restore removes none of its records), the replacement marked
// as pending, both files renamed into place, the mark removed, the
// connections opened again. A process that stops at any point leaves the old data or, once the
// mark is written, the new data after FinishInterruptedRestore. Gives the path of the archive
// kept of the old data. Throws StoreError; when it is thrown before the mark, it says that the
// restore stopped and nothing changed.
QString CommitRestore(Store &store, PreparedRestore &prepared, const RestoreHook &hook = {});

// At start-up, before the files are opened: a restore that was stopped after its mark is
// completed; the leftovers of one stopped before it are removed, and so are archives left half
// written in the "backup" folder. Throws StoreError.
void FinishInterruptedRestore(const DataPaths &paths);
