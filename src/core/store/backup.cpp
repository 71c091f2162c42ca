// Making backup archives: consistent copies of both files, hashed and written into one .zip,
// for the user's own backups, the automatic generations and the copy kept before a restore.
#include "backup.h"
#include "archive_file.h"
#include "data_file.h"
#include "database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace ArchiveNames;

const ArchiveFunctions &lib() { return ArchiveLibraries(); }
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// A connection of the engine itself, closed on scope exit.
class Connection {
public:
    Connection(const QByteArray &name, int flags)
    {
        const int rc = sqlite3_open_v2(name.constData(), &mDb, flags, nullptr);
        if (rc != SQLITE_OK) fail();
        // Another connection may be in the middle of a write; it is waited for, not failed on.
        sqlite3_busy_timeout(mDb, 10000);
    }
    ~Connection() { sqlite3_close_v2(mDb); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *db() const { return mDb; }
    [[noreturn]] void fail(const QString &what = QString()) const
    {
        const QString engine = EngineReason(mDb);
        throw StoreError(CreatingBackup, what.isEmpty() ? engine : what + QStringLiteral(": ") + engine);
    }
    void exec(const char *sql) const
    {
        if (sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    qint64 number(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(mDb, sql, -1, &stmt, nullptr) != SQLITE_OK) fail();
        const int rc = sqlite3_step(stmt);
        const qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
        return n;
    }

private:
    sqlite3 *mDb = nullptr;
};

// A copy of one database file held in memory, made by the online backup.
struct MemoryCopy {
    std::unique_ptr<Connection> db;
    const unsigned char *data = nullptr;  // the copy's bytes, owned by its connection
    qint64 size = 0;
};

// Consistent copies of both files and what the manifest says of them.
struct Snapshot {
    MemoryCopy master, estimate;
    BackupManifest manifest;
};

void copyInto(const Connection &source, MemoryCopy &copy)
{
    // memdb keeps the whole database in one block, which the archive then reads without a copy.
    copy.db = std::make_unique<Connection>(QByteArrayLiteral("file:copy?vfs=memdb"),
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
    // The block is made as large as the source at once: grown page by page it would be moved
    // about a dozen times on the way to tens of megabytes.
    const qint64 bytes = qMax<qint64>(source.number("PRAGMA page_count") * source.number("PRAGMA page_size"), 4096);
    auto *block = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(bytes)));
    if (!block) copy.db->fail(PlainReason(ENOMEM));
    if (sqlite3_deserialize(copy.db->db(), "main", block, 0, bytes,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        copy.db->fail();
    copy.db->exec("PRAGMA journal_mode=OFF");
    sqlite3_backup *b = sqlite3_backup_init(copy.db->db(), "main", source.db(), "main");
    if (!b) copy.db->fail();
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) copy.db->fail();
    sqlite3_int64 size = 0;
    copy.data = sqlite3_serialize(copy.db->db(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!copy.data) copy.db->fail(QStringLiteral("コピーをメモリに置けません"));
    copy.size = size;
}

QByteArray sha256Of(const void *data, qint64 size)
{
    Sha256 h;
    h.add(data, size);
    return h.hex();
}

void hashCopies(Snapshot &s)
{
    s.manifest.masterSha256 = sha256Of(s.master.data, s.master.size);
    s.manifest.estimateSha256 = sha256Of(s.estimate.data, s.estimate.size);
}

Snapshot takeSnapshot(const DataPaths &paths)
{
    Snapshot s;
    const Connection master(native(paths.master), SQLITE_OPEN_READONLY);
    const Connection estimate(native(paths.estimate), SQLITE_OPEN_READONLY);
    // Both files are read inside one moment: read transactions are begun on both before either
    // is copied, so a write committed by another connection is in both copies or in neither, and
    // none can commit until the copies are taken.
    master.exec("BEGIN");
    estimate.exec("BEGIN");
    master.exec("SELECT count(*) FROM sqlite_master");
    estimate.exec("SELECT count(*) FROM sqlite_master");
    copyInto(master, s.master);
    copyInto(estimate, s.estimate);
    master.exec("COMMIT");
    estimate.exec("COMMIT");

    BackupManifest &m = s.manifest;
    m.created = QDateTime::currentDateTime();
    m.programVersion = QCoreApplication::applicationVersion();
    m.estimates = s.estimate.db->number("SELECT count(*) FROM \"マスタ\"");
    m.masterItems = s.master.db->number("SELECT count(*) FROM \"分類小\"");
    // Files of a version before invoices (copied in by hand, or kept from before an upgrade) have none.
    if (s.estimate.db->number("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '請求書'") == 1)
        m.invoices = s.estimate.db->number("SELECT count(*) FROM \"請求書\"");
    m.masterSize = s.master.size;
    m.estimateSize = s.estimate.size;
    return s;
}

void addSource(zip_t *za, const QString &name, zip_source_t *src, zip_int32_t method)
{
    if (!src) throw StoreError(CreatingBackup, ZipReason(za));
    const zip_int64_t index = lib().zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        lib().zip_source_free(src);
        throw StoreError(CreatingBackup, ZipReason(za));
    }
    if (lib().zip_set_file_compression(za, zip_uint64_t(index), method, 0) != 0) throw StoreError(CreatingBackup, ZipReason(za));
}

// The manifest entry, made only when the archive writer reaches it: by then the checksums,
// computed on another thread while the two files were being written, are ready.
struct LateManifest {
    std::function<QByteArray()> make;
    QByteArray text;
    qint64 pos = 0;
    zip_error_t error;
};

zip_int64_t lateManifestSource(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *m = static_cast<LateManifest *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (m->text.isNull()) m->text = m->make();
        m->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = qMin(qint64(len), m->text.size() - m->pos);
        std::memcpy(data, m->text.constData() + m->pos, size_t(n));
        m->pos += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        lib().zip_stat_init(st);
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return lib().zip_error_to_data(&m->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return lib().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        lib().zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Whose archive it is: the program's own, in its "backup" folder (owner only, as the data), or
// one the user saves where they choose (the umask's mode, never wider than a file it replaces).
enum class Privacy { Private, Export };

// What a writer stopped in the middle leaves of the archive `name`: the part it was writing
// ("<name>.part") and libzip's own temporary file beside that ("<name>.part.XXXXXX").
void removeParts(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString part = name + QStringLiteral(".part");
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f == part || f.startsWith(part + u'.')) QFile::remove(dir.filePath(f));
}

// The part libzip writes the archive into is made first, empty, with the archive's mode: libzip
// gives its own temporary file the mode of the file it will replace, so the archive never has
// another mode for a moment. Without such a file (an export that replaces nothing) libzip gives
// the umask's mode.
void makePart(const QString &part, const QString &archivePath, Privacy privacy)
{
    struct stat replaced;
    const bool replaces = ::stat(native(archivePath).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    if (privacy == Privacy::Export && !replaces) return;
    int fd = CreateDataFile(part, privacy == Privacy::Export ? &replaced : nullptr);
    // A group the user may not give leaves the copy to its owner alone.
    if (fd < 0 && errno == EPERM) fd = CreateDataFile(part);
    if (fd < 0) throw StoreError(CreatingBackup, PlainReason(errno) + QStringLiteral(": ") + archivePath);
    ::close(fd);
}

zip_t *openPart(const QString &part, const QString &archivePath)
{
    int err = 0;
    zip_t *za = lib().zip_open(native(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        const int sys = errno;
        QFile::remove(part);
        throw StoreError(CreatingBackup, ZipOpenReason(err, sys) + QStringLiteral(": ") + archivePath);
    }
    return za;
}

// Writes the snapshot's entries and closes the archive; a snapshot not yet hashed is hashed on
// another thread meanwhile, and its manifest gets the checksums. Gives zip_close's result.
int fillArchive(zip_t *za, Snapshot &s, const std::function<void()> &whileWriting)
{
    std::thread hashing;
    auto joinHashing = [&] { if (hashing.joinable()) hashing.join(); };
    if (s.manifest.masterSha256.isEmpty())
        hashing = std::thread([&s] {
            try {
                hashCopies(s);
            } catch (...) {
                s.manifest.masterSha256.clear();  // told by the caller
            }
        });
    LateManifest manifest;
    lib().zip_error_init(&manifest.error);
    manifest.make = [&] {
        joinHashing();
        if (whileWriting) whileWriting();
        return WriteManifest(s.manifest);
    };
    int closed = -1;
    try {
        // The databases are stored as they are: deflate, even at its fastest, costs several times
        // what taking the copies does, which a backup at every 終了 should not.
        addSource(za, MasterEntry, lib().zip_source_buffer(za, s.master.data, zip_uint64_t(s.master.size), 0), ZIP_CM_STORE);
        addSource(za, EstimateEntry, lib().zip_source_buffer(za, s.estimate.data, zip_uint64_t(s.estimate.size), 0), ZIP_CM_STORE);
        addSource(za, ManifestEntry, lib().zip_source_function(za, lateManifestSource, &manifest), ZIP_CM_DEFLATE);
        closed = lib().zip_close(za);
    } catch (...) {
        lib().zip_discard(za);
        joinHashing();
        lib().zip_error_fini(&manifest.error);
        throw;
    }
    joinHashing();
    lib().zip_error_fini(&manifest.error);
    return closed;
}

void writeArchive(Snapshot &s, const QString &archivePath, Privacy privacy, const std::function<void()> &whileWriting = {})
{
    const QString dir = QFileInfo(archivePath).absolutePath();
    const bool made = privacy == Privacy::Private ? MakePrivateFolder(dir) : QDir().mkpath(dir);
    if (!made) throw StoreError(CreatingBackup, QStringLiteral("フォルダを作れません（%1）: ").arg(PlainReason(errno)) + dir);
    // Written beside and renamed in: an archive under its own name is always a whole one.
    const QString part = archivePath + QStringLiteral(".part");
    removeParts(dir, QFileInfo(archivePath).fileName());
    makePart(part, archivePath, privacy);
    zip_t *za = openPart(part, archivePath);
    int closed = -1;
    try {
        closed = fillArchive(za, s, whileWriting);
    } catch (...) {
        removeParts(dir, QFileInfo(archivePath).fileName());
        throw;
    }
    if (closed == 0 && s.manifest.masterSha256.isEmpty()) {
        QFile::remove(part);
        throw StoreError(CreatingBackup, QStringLiteral("チェックサムを計算できません。"));
    }
    if (closed != 0) {
        const QString reason = ZipReason(za);
        lib().zip_discard(za);
        removeParts(dir, QFileInfo(archivePath).fileName());
        throw StoreError(CreatingBackup, reason + QStringLiteral(": ") + archivePath);
    }
    try {
        SyncFile(part, CreatingBackup);
        RenameOver(part, archivePath, CreatingBackup);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    SyncFolder(dir);
}

// The name `prefix` + time in the folder, a second later while it would not sort after every
// name of that prefix already there: names sort as the archives were made.
QString freshName(const QString &folder, const QString &prefix, QDateTime at)
{
    const QStringList taken = QDir(folder).entryList({prefix + QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (;;) {
        const QString name = prefix + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".zip");
        if (taken.isEmpty() || name > taken.last()) return QDir(folder).filePath(name);
        at = at.addSecs(1);
    }
}

// The archives of one prefix in the folder, oldest first.
QStringList archivesOf(const QString &folder, const QString &prefix)
{
    const QDir dir(folder);
    QStringList out;
    for (const QString &name : dir.entryList({prefix + QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

// Writes the snapshot as the newest archive of `prefix` in the "backup" folder and removes all
// but the newest `keep` of them.
QString addArchive(const DataPaths &paths, Snapshot &s, const QString &prefix, int keep,
                   const std::function<void()> &whileWriting = {})
{
    const QString folder = GenerationFolder(paths);
    const QString path = freshName(folder, prefix, s.manifest.created);
    writeArchive(s, path, Privacy::Private, whileWriting);
    QStringList all = archivesOf(folder, prefix);
    while (all.size() > keep) QFile::remove(all.takeFirst());
    return path;
}
}

QString BackupFileName(const QDateTime &at)
{
    return QStringLiteral("Corvassa-backup-") + at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".zip");
}

QString GenerationFolder(const DataPaths &paths) { return paths.dir + QStringLiteral("backup"); }

BackupManifest CreateBackup(const DataPaths &paths, const QString &archivePath)
{
    Snapshot s = takeSnapshot(paths);
    writeArchive(s, archivePath, Privacy::Export);
    return s.manifest;
}

QStringList Generations(const DataPaths &paths) { return archivesOf(GenerationFolder(paths), GenerationPrefix); }

QString WriteGenerationIfChanged(const DataPaths &paths, int keep)
{
    Snapshot s = takeSnapshot(paths);
    hashCopies(s);
    const QStringList before = Generations(paths);
    if (!before.isEmpty()) {
        const std::optional<BackupManifest> last = ManifestOf(before.last());
        if (last && last->masterSha256 == s.manifest.masterSha256 && last->estimateSha256 == s.manifest.estimateSha256)
            return {};
    }
    return addArchive(paths, s, GenerationPrefix, keep);
}

QString WriteGeneration(const DataPaths &paths, int keep)
{
    Snapshot s = takeSnapshot(paths);
    return addArchive(paths, s, GenerationPrefix, keep);
}

QString KeepCurrentData(const DataPaths &paths, int keep, const std::function<void()> &whileWriting)
{
    Snapshot s = takeSnapshot(paths);
    return addArchive(paths, s, KeptPrefix, keep, whileWriting);
}

void RemoveUnfinishedArchives(const DataPaths &paths)
{
    const QDir dir(GenerationFolder(paths));
    for (const QString &prefix : {GenerationPrefix, KeptPrefix})
        for (const QString &f : dir.entryList({prefix + QStringLiteral("*.zip.part"), prefix + QStringLiteral("*.zip.part.*")},
                                              QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(dir.filePath(f));
}
