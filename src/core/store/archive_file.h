#pragma once

// What making a backup and restoring one share: the names inside an archive and in the "backup"
// folder, checksums, libzip's failures in the user's words, and reading an archive.
#include "archive_functions.h"
#include "backup.h"
#include "sha256.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace ArchiveNames {
inline const QString MasterEntry = QStringLiteral("単価マスタ.dat");
inline const QString EstimateEntry = QStringLiteral("見積情報.dat");
inline const QString GenerationPrefix = QStringLiteral("Corvassa-auto-");
inline const QString KeptPrefix = QStringLiteral("Corvassa-before-restore-");
}

inline const QString CreatingBackup = QStringLiteral("バックアップの作成");
inline const QString CheckingBackup = QStringLiteral("バックアップの確認");
inline const QString RestoringBackup = QStringLiteral("バックアップからの復元");

// libzip's failure in the user's words: one that a system call gave ("ディスクがいっぱいです") as
// the rest of the store words it, libzip's own by its code.
QString ZipReason(zip_error_t *error);
QString ZipReason(zip_t *archive);
// The reason zip_open gave `code` (errno as it left it): a failed system call or libzip's own.
QString ZipOpenReason(int code, int systemErrno);

// One archive opened for reading. Throws BackupError when the file is no archive that can be
// read, naming entries that stand in it twice.
class ArchiveReader {
public:
    explicit ArchiveReader(const QString &path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The entry's index, or -1.
    zip_int64_t find(const QString &name) const;
    // The entry's size, or -1 when the archive does not say.
    qint64 size(zip_int64_t index) const;
    // Reads the entry through, handing each piece to `sink`; false when it cannot be read whole
    // (a damaged entry fails its CRC here).
    bool read(zip_int64_t index, const std::function<void(const char *, qint64)> &sink) const;
    // The manifest's text; BackupError when there is none or it cannot be read.
    QByteArray manifestText() const;

private:
    zip_t *mZip = nullptr;
};

// The manifest of an archive, or nothing when it has none that can be read.
std::optional<BackupManifest> ManifestOf(const QString &archivePath);
