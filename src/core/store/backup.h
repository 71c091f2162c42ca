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
// before a restore go: the folder is made readable by its owner only, and so is every archive the
// program writes into it.
QString GenerationFolder(const DataPaths &paths);

// Writes one archive at `archivePath` holding consistent copies of both database files, taken
// through SQLite's online backup from connections of its own while the program runs (a write
// from another connection lands wholly before or wholly after the copies), and the manifest.
// The archive is written beside, flushed and renamed into place. It is a file the user saves
// where they choose: it gets the mode the user's umask gives, or the mode of the file it replaces.
// Throws StoreError.
BackupManifest CreateBackup(const DataPaths &paths, const QString &archivePath);

// At the end of a run: when the data differs from the newest generation in the "backup" folder
// (or there is none), a new generation is written there and only the newest `keep` are kept.
// Gives the path of the new generation, or an empty text when nothing had changed.
QString WriteGenerationIfChanged(const DataPaths &paths, int keep = 10);
// The same, whether anything changed or not: the data as it was before an upgrade.
QString WriteGeneration(const DataPaths &paths, int keep = 10);
// The generations in the folder, oldest first.
QStringList Generations(const DataPaths &paths);

// How many copies of the data as it was before a restore the "backup" folder keeps.
inline constexpr int KeptBeforeRestore = 5;
// Before a restore replaces the data: the data as it is goes into the "backup" folder as
// "Corvassa-before-restore-<date>-<time>.zip", and only the newest `keep` of those stay.
// `whileWriting` is called with the archive half written (tests stop the process there). Gives
// the path of the archive; throws StoreError.
QString KeepCurrentData(const DataPaths &paths, int keep = KeptBeforeRestore,
                        const std::function<void()> &whileWriting = {});
// Removes what the writing of an archive into the "backup" folder left when the process stopped
// in the middle of it.
void RemoveUnfinishedArchives(const DataPaths &paths);

