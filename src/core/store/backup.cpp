#include "backup.h"
#include "archive_functions.h"
#include "sha256.h"
#include "invoice_store.h"
#include "data_file.h"
#include "database.h"
#include "schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
const QString MasterEntry = QStringLiteral("単価マスタ.dat");
const QString EstimateEntry = QStringLiteral("見積情報.dat");
const QString ManifestFormat = QStringLiteral("corvassa-backup");
constexpr int ManifestFormatVersion = 1;
const QString GenerationPrefix = QStringLiteral("Corvassa-auto-");
const QString KeptPrefix = QStringLiteral("Corvassa-before-restore-");
const QString PendingMark = QStringLiteral("restore.pending");
const QString BesideSuffix = QStringLiteral(".restore");

const QString Creating = QStringLiteral("バックアップの作成");
const QString Checking = QStringLiteral("バックアップの確認");
const QString Restoring = QStringLiteral("バックアップからの復元");

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QByteArray sha256Of(const void *data, qint64 size)
{
    Sha256 h;
    h.add(data, size);
    return h.hex();
}
QString fileName(const QString &path) { return QFileInfo(path).fileName(); }
void renameOver(const QString &from, const QString &to, const QString &operation)
{
    if (std::rename(native(from).constData(), native(to).constData()) != 0)
        throw StoreError(operation, fileName(to) + QStringLiteral(": ") + PlainReason(errno));
}

// A connection of the engine itself, closed on scope exit.
class Connection {
public:
    Connection(const QByteArray &name, int flags, const QString &operation) : mOperation(operation)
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
        const QString engine = mDb ? QString::fromUtf8(sqlite3_errmsg(mDb)) : QStringLiteral("out of memory");
        throw StoreError(mOperation, what.isEmpty() ? engine : what + QStringLiteral(": ") + engine);
    }
    void exec(const char *sql) const
    {
        if (sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    // Every row of a one-column statement, as text.
    QStringList column(const QString &sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(mDb, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) fail();
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) fail();
        return out;
    }
    qint64 count(const QString &table) const
    {
        const QStringList v = column(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        return v.isEmpty() ? 0 : v.first().toLongLong();
    }

private:
    QString mOperation;
    sqlite3 *mDb = nullptr;
};

Connection openReadOnly(const QString &path, const QString &operation)
{
    return Connection(native(path), SQLITE_OPEN_READONLY, operation);
}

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

void copyInto(const Connection &source, MemoryCopy &copy, const QString &operation)
{
    // memdb keeps the whole database in one block, which the archive then reads without a copy.
    copy.db = std::make_unique<Connection>(QByteArrayLiteral("file:copy?vfs=memdb"),
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, operation);
    // The block is made as large as the source at once: grown page by page it would be moved
    // about a dozen times on the way to tens of megabytes.
    const QStringList pages = source.column(QStringLiteral("PRAGMA page_count"));
    const QStringList pageSize = source.column(QStringLiteral("PRAGMA page_size"));
    const qint64 bytes = qMax<qint64>(pages.value(0).toLongLong() * pageSize.value(0).toLongLong(), 4096);
    auto *block = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(bytes)));
    if (!block) copy.db->fail(QStringLiteral("メモリが足りません"));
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

void hashCopies(Snapshot &s)
{
    s.manifest.masterSha256 = sha256Of(s.master.data, s.master.size);
    s.manifest.estimateSha256 = sha256Of(s.estimate.data, s.estimate.size);
}

Snapshot takeSnapshot(const DataPaths &paths)
{
    Snapshot s;
    const Connection master = openReadOnly(paths.master, Creating);
    const Connection estimate = openReadOnly(paths.estimate, Creating);
    // Both files are read inside one moment: read transactions are begun on both before either
    // is copied, so a write committed by another connection is in both copies or in neither, and
    // none can commit until the copies are taken.
    master.exec("BEGIN");
    estimate.exec("BEGIN");
    master.exec("SELECT count(*) FROM sqlite_master");
    estimate.exec("SELECT count(*) FROM sqlite_master");
    copyInto(master, s.master, Creating);
    copyInto(estimate, s.estimate, Creating);
    master.exec("COMMIT");
    estimate.exec("COMMIT");

    BackupManifest &m = s.manifest;
    m.created = QDateTime::currentDateTime();
    m.programVersion = QCoreApplication::applicationVersion();
    m.estimates = s.estimate.db->count(QStringLiteral("マスタ"));
    m.masterItems = s.master.db->count(QStringLiteral("分類小"));
    // Files of a version before invoices (copied in by hand, or kept from before an upgrade) have none.
    if (s.estimate.db->column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '請求書'")).size() == 1)
        m.invoices = s.estimate.db->count(QStringLiteral("請求書"));
    m.masterSize = s.master.size;
    m.estimateSize = s.estimate.size;
    return s;
}

// libzip's failure in the user's words: one that a system call gave ("ディスクがいっぱいです") as
// the rest of the store words it, libzip's own as libzip says it.
QString zipReason(zip_error_t *e)
{
    if (ArchiveLibraries().zip_error_system_type(e) == ZIP_ET_SYS) return PlainReason(ArchiveLibraries().zip_error_code_system(e));
    return QString::fromUtf8(ArchiveLibraries().zip_error_strerror(e));
}
QString zipReason(zip_t *za) { return zipReason(ArchiveLibraries().zip_get_error(za)); }

void addSource(zip_t *za, const QString &name, zip_source_t *src, zip_int32_t method, const QString &operation)
{
    if (!src) throw StoreError(operation, zipReason(za));
    const zip_int64_t index = ArchiveLibraries().zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        ArchiveLibraries().zip_source_free(src);
        throw StoreError(operation, zipReason(za));
    }
    if (ArchiveLibraries().zip_set_file_compression(za, zip_uint64_t(index), method, 0) != 0) throw StoreError(operation, zipReason(za));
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
        ArchiveLibraries().zip_stat_init(st);
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return ArchiveLibraries().zip_error_to_data(&m->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return ArchiveLibraries().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        ArchiveLibraries().zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Writes the archive; a snapshot not yet hashed is hashed on another thread meanwhile, and its
// manifest gets the checksums.
void writeArchive(Snapshot &s, const QString &archivePath)
{
    const QString op = Creating;
    const QString dir = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(dir)) throw StoreError(op, QStringLiteral("フォルダを作れません: ") + dir);
    // Written beside and renamed in: an archive under its own name is always a whole one.
    const QString part = archivePath + QStringLiteral(".part");
    QFile::remove(part);
    int err = 0;
    zip_t *za = ArchiveLibraries().zip_open(native(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        const int sys = errno;
        zip_error_t e;
        ArchiveLibraries().zip_error_init_with_code(&e, err);
        const QString reason = ArchiveLibraries().zip_error_system_type(&e) == ZIP_ET_SYS ? PlainReason(sys) : zipReason(&e);
        ArchiveLibraries().zip_error_fini(&e);
        throw StoreError(op, reason + QStringLiteral(": ") + archivePath);
    }
    std::thread hashing;
    auto joinHashing = [&] { if (hashing.joinable()) hashing.join(); };
    if (s.manifest.masterSha256.isEmpty())
        hashing = std::thread([&s] {
            try {
                hashCopies(s);
            } catch (...) {
                s.manifest.masterSha256.clear();  // told below, after the join
            }
        });
    LateManifest manifest;
    ArchiveLibraries().zip_error_init(&manifest.error);
    manifest.make = [&] {
        joinHashing();
        return WriteManifest(s.manifest);
    };
    // The databases are stored as they are: deflate, even at its fastest, costs several times
    // what taking the copies does, which a backup at every 終了 should not.
    int closed = -1;
    try {
        addSource(za, MasterEntry, ArchiveLibraries().zip_source_buffer(za, s.master.data, zip_uint64_t(s.master.size), 0), ZIP_CM_STORE, op);
        addSource(za, EstimateEntry, ArchiveLibraries().zip_source_buffer(za, s.estimate.data, zip_uint64_t(s.estimate.size), 0), ZIP_CM_STORE, op);
        addSource(za, ManifestEntry, ArchiveLibraries().zip_source_function(za, lateManifestSource, &manifest), ZIP_CM_DEFLATE, op);
        closed = ArchiveLibraries().zip_close(za);
    } catch (...) {
        ArchiveLibraries().zip_discard(za);
        joinHashing();
        ArchiveLibraries().zip_error_fini(&manifest.error);
        throw;
    }
    joinHashing();
    ArchiveLibraries().zip_error_fini(&manifest.error);
    if (closed == 0 && s.manifest.masterSha256.isEmpty()) {
        QFile::remove(part);
        throw StoreError(op, QStringLiteral("チェックサムを計算できません。"));
    }
    if (closed != 0) {
        const QString reason = zipReason(za);
        ArchiveLibraries().zip_discard(za);
        QFile::remove(part);
        throw StoreError(op, reason + QStringLiteral(": ") + archivePath);
    }
    try {
        SyncFile(part, op);
        renameOver(part, archivePath, op);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    SyncFolder(dir);
}

// The manifest of an archive, or nothing when it has none that can be read.
std::optional<BackupManifest> manifestOf(const QString &archivePath);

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

// Writes the snapshot as the newest generation and removes all but the newest `keep`.
QString addGeneration(const DataPaths &paths, Snapshot &s, int keep)
{
    const QString path = freshName(GenerationFolder(paths), GenerationPrefix, s.manifest.created);
    writeArchive(s, path);
    QStringList all = Generations(paths);
    while (all.size() > keep) QFile::remove(all.takeFirst());
    return path;
}

// ---- reading an archive ----

class Archive {
public:
    explicit Archive(const QString &path)
    {
        int err = 0;
        mZip = ArchiveLibraries().zip_open(native(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!mZip) {
            if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ)
                throw BackupError(Checking, QStringLiteral("ファイルを読めません: ") + path);
            throw BackupError(Checking, QStringLiteral("%1 はバックアップとして読めません。\nzip ではないか、壊れているか、途中で切れています。")
                                            .arg(fileName(path)));
        }
    }
    ~Archive() { ArchiveLibraries().zip_discard(mZip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // The entry's index, or -1.
    zip_int64_t find(const QString &name) const { return ArchiveLibraries().zip_name_locate(mZip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8); }
    qint64 size(zip_int64_t index) const
    {
        zip_stat_t st;
        ArchiveLibraries().zip_stat_init(&st);
        if (ArchiveLibraries().zip_stat_index(mZip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
        return qint64(st.size);
    }
    // Reads the entry through, handing each piece to `sink`; false when it cannot be read whole
    // (a damaged entry fails its CRC here).
    bool read(zip_int64_t index, const std::function<void(const char *, qint64)> &sink) const
    {
        zip_file_t *f = ArchiveLibraries().zip_fopen_index(mZip, zip_uint64_t(index), 0);
        if (!f) return false;
        QByteArray buf(1 << 20, Qt::Uninitialized);
        zip_int64_t n;
        while ((n = ArchiveLibraries().zip_fread(f, buf.data(), zip_uint64_t(buf.size()))) > 0) sink(buf.constData(), n);
        ArchiveLibraries().zip_fclose(f);
        return n == 0;
    }

private:
    zip_t *mZip = nullptr;
};

QByteArray readManifestEntry(const Archive &a)
{
    const zip_int64_t index = a.find(ManifestEntry);
    if (index < 0)
        throw BackupError(Checking, QStringLiteral("Corvassa のバックアップではありません（%1 がありません）。").arg(ManifestEntry));
    if (a.size(index) > 64 * 1024)
        throw BackupError(Checking, QStringLiteral("バックアップの説明（%1）が壊れています。").arg(ManifestEntry));
    QByteArray text;
    if (!a.read(index, [&](const char *d, qint64 n) { text.append(d, n); }))
        throw BackupError(Checking, QStringLiteral("バックアップの説明（%1）が壊れています。").arg(ManifestEntry));
    return text;
}

std::optional<BackupManifest> manifestOf(const QString &archivePath)
{
    try {
        const Archive a(archivePath);
        return ReadManifest(readManifestEntry(a));
    } catch (const StoreError &) {
        return std::nullopt;
    }
}

// The archive's file against the program's list for its version: nothing but the program's own
// schema may come back from an archive, and one of a newer version is not read further. Gives the
// version.
int checkSchema(const QString &file, const QString &entry, DataFileKind kind)
{
    SchemaCheck check;
    {
        MaintenanceConnection c(file, true);
        check = InspectSchema(c.db(), {kind}, Checking);
    }
    if (check.newer())
        throw BackupError(Checking, QStringLiteral("このバックアップは、このプログラムより新しい版のプログラムで作られたため、復元できません"
                                                   "（データの版 %1。このプログラムが読めるのは版 %2 までです）。"
                                                   "新しい版のプログラムで復元してください。")
                                        .arg(check.version)
                                        .arg(CurrentSchemaVersion()));
    if (const QString problems = SchemaProblems(check, QStringLiteral("バックアップの ") + entry, {kind}); !problems.isEmpty())
        throw BackupError(Checking, problems);
    return check.version;
}

// Writes one entry of the archive beside the data file it is meant for and checks it there.
void extractAndCheck(const Archive &a, const QString &entry, const QString &target, const QString &like, qint64 size,
                     const QByteArray &sha256)
{
    const zip_int64_t index = a.find(entry);
    if (index < 0) throw BackupError(Checking, QStringLiteral("バックアップに %1 がありません。").arg(entry));
    const QString damaged = QStringLiteral("バックアップの %1 が壊れています（チェックサムが一致しません）。").arg(entry);
    if (a.size(index) != size) throw BackupError(Checking, damaged);

    QFile::remove(target);
    // The new file has the mode and group of the one it will replace, as a compacted copy has.
    struct stat data;
    int fd = ::stat(native(like).constData(), &data) == 0 ? CreateDataFile(target, &data) : -1;
    // A group the user may not give (no member of it) leaves the file to its owner alone.
    if (fd < 0 && (errno == EPERM || errno == ENOENT)) fd = CreateDataFile(target);
    if (fd < 0) throw StoreError(Checking, PlainReason(errno) + QStringLiteral(": ") + target);
    Sha256 hash;
    bool written = true;
    int writeErr = 0;
    const bool whole = a.read(index, [&](const char *d, qint64 n) {
        hash.add(d, n);
        while (written && n > 0) {
            const ssize_t w = ::write(fd, d, size_t(n));
            if (w < 0) {
                if (errno == EINTR) continue;
                written = false;
                writeErr = errno;
                return;
            }
            d += w;
            n -= w;
        }
    });
    const bool synced = written && ::fsync(fd) == 0;
    if (written && !synced) writeErr = errno;
    ::close(fd);
    if (!written || !synced)
        throw StoreError(Checking, PlainReason(writeErr) + QStringLiteral(": ") + target);
    if (!whole || hash.hex() != sha256) throw BackupError(Checking, damaged);
}

int checkDatabase(const QString &file, const QString &entry, DataFileKind kind, const QString &table, qint64 count)
{
    const Connection c = openReadOnly(file, Checking);
    QStringList result;
    try {
        result = c.column(QStringLiteral("PRAGMA integrity_check"));
    } catch (const StoreError &e) {
        throw BackupError(Checking, QStringLiteral("バックアップの %1 はデータベースとして読めません（%2）。").arg(entry, e.detail()));
    }
    if (result != QStringList{QStringLiteral("ok")})
        throw BackupError(Checking, QStringLiteral("バックアップの %1 が壊れています（整合性検査: %2）。")
                                        .arg(entry, result.mid(0, 3).join(QStringLiteral(" / "))));
    const int version = checkSchema(file, entry, kind);
    if (c.count(table) != count)
        throw BackupError(Checking, QStringLiteral("バックアップの %1 の件数が説明（%2）と一致しません。").arg(entry, ManifestEntry));
    return version;
}

QString markPath(const DataPaths &paths) { return paths.dir + PendingMark; }

// Renames every new file the mark names over its data file, then removes the mark.
void rollForward(const QString &mark, const QString &dir, const RestoreHook &hook)
{
    QFile f(mark);
    if (!f.open(QIODevice::ReadOnly)) throw StoreError(Restoring, QStringLiteral("ファイルを読めません: ") + mark);
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    f.close();
    const RestoreStep steps[] = {RestoreStep::ReplaceMaster, RestoreStep::ReplaceEstimate};
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        if (hook && i / 2 < 2) hook(steps[i / 2]);
        const QString &from = lines[i], &to = lines[i + 1];
        if (!QFileInfo::exists(from)) continue;  // renamed before the process stopped
        // A journal beside the old file belongs to the old file: it must never be played
        // into the new one.
        for (const char *suffix : {"-journal", "-wal", "-shm"}) QFile::remove(to + QLatin1String(suffix));
        renameOver(from, to, Restoring);
    }
    SyncFolder(dir);
    if (hook) hook(RestoreStep::ClearPending);
    if (!QFile::remove(mark)) throw StoreError(Restoring, QStringLiteral("ファイルを削除できません: ") + mark);
    SyncFolder(dir);
}

void setConnections(Store &store, bool open)
{
    for (QSqlDatabase db : {store.PriceMasterDb(), store.EstimateDb()}) {
        if (!open) {
            db.close();
            continue;
        }
        if (!db.open()) throw StoreError(Restoring, db.databaseName() + QStringLiteral(": ") + db.lastError().text());
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
}
}

QByteArray WriteManifest(const BackupManifest &m)
{
    auto file = [](const QString &name, qint64 size, const QByteArray &sha) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), double(size)},
                           {QStringLiteral("sha256"), QString::fromLatin1(sha)}};
    };
    QJsonObject o{
        {QStringLiteral("format"), ManifestFormat},
        {QStringLiteral("formatVersion"), ManifestFormatVersion},
        {QStringLiteral("created"), m.created.toOffsetFromUtc(m.created.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("programVersion"), m.programVersion},
        {QStringLiteral("estimates"), double(m.estimates)},
        {QStringLiteral("masterItems"), double(m.masterItems)},
        {QStringLiteral("files"), QJsonArray{file(MasterEntry, m.masterSize, m.masterSha256),
                                             file(EstimateEntry, m.estimateSize, m.estimateSha256)}}};
    if (m.invoices >= 0) o.insert(QStringLiteral("invoices"), double(m.invoices));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

BackupManifest ReadManifest(const QByteArray &json)
{
    const BackupError bad(Checking, QStringLiteral("バックアップの説明（%1）が正しくありません。").arg(ManifestEntry));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) throw bad;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != ManifestFormat)
        throw BackupError(Checking, QStringLiteral("Corvassa のバックアップではありません。"));
    if (o.value(QStringLiteral("formatVersion")).toInt(-1) != ManifestFormatVersion)
        throw BackupError(Checking, QStringLiteral("このバックアップは別の版の形式で書かれていて読めません。"));

    auto count = [&](const QString &key) {
        const QJsonValue v = o.value(key);
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d != double(qint64(d))) throw bad;
        return qint64(d);
    };
    BackupManifest m;
    m.created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(), Qt::ISODate);
    if (!m.created.isValid()) throw bad;
    if (!o.value(QStringLiteral("programVersion")).isString()) throw bad;
    m.programVersion = o.value(QStringLiteral("programVersion")).toString();
    m.estimates = count(QStringLiteral("estimates"));
    m.masterItems = count(QStringLiteral("masterItems"));
    // Archives from before invoices existed do not name them.
    if (o.contains(QStringLiteral("invoices"))) m.invoices = count(QStringLiteral("invoices"));

    const QJsonArray files = o.value(QStringLiteral("files")).toArray();
    bool haveMaster = false, haveEstimate = false;
    for (const QJsonValue &v : files) {
        const QJsonObject f = v.toObject();
        const QString name = f.value(QStringLiteral("name")).toString();
        const QByteArray sha = f.value(QStringLiteral("sha256")).toString().toLatin1();
        const QJsonValue sizeValue = f.value(QStringLiteral("size"));
        const double size = sizeValue.toDouble(-1);
        const bool shaOk = sha.size() == 64 && QByteArray::fromHex(sha).toHex() == sha;
        if (!shaOk || !sizeValue.isDouble() || size < 0 || size != double(qint64(size))) throw bad;
        if (name == MasterEntry && !haveMaster) {
            haveMaster = true;
            m.masterSha256 = sha;
            m.masterSize = qint64(size);
        } else if (name == EstimateEntry && !haveEstimate) {
            haveEstimate = true;
            m.estimateSha256 = sha;
            m.estimateSize = qint64(size);
        } else {
            throw bad;
        }
    }
    if (!haveMaster || !haveEstimate) throw bad;
    return m;
}

QString BackupFileName(const QDateTime &at)
{
    return QStringLiteral("Corvassa-backup-") + at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".zip");
}

QString GenerationFolder(const DataPaths &paths) { return paths.dir + QStringLiteral("backup"); }

BackupManifest CreateBackup(const DataPaths &paths, const QString &archivePath)
{
    Snapshot s = takeSnapshot(paths);
    writeArchive(s, archivePath);
    return s.manifest;
}

QStringList Generations(const DataPaths &paths)
{
    const QDir dir(GenerationFolder(paths));
    QStringList out;
    for (const QString &name : dir.entryList({GenerationPrefix + QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QString WriteGenerationIfChanged(const DataPaths &paths, int keep)
{
    Snapshot s = takeSnapshot(paths);
    hashCopies(s);
    const QStringList before = Generations(paths);
    if (!before.isEmpty()) {
        const std::optional<BackupManifest> last = manifestOf(before.last());
        if (last && last->masterSha256 == s.manifest.masterSha256 && last->estimateSha256 == s.manifest.estimateSha256)
            return {};
    }
    return addGeneration(paths, s, keep);
}

QString WriteGeneration(const DataPaths &paths, int keep)
{
    Snapshot s = takeSnapshot(paths);
    return addGeneration(paths, s, keep);
}

PreparedRestore::PreparedRestore(PreparedRestore &&other) noexcept
    : mManifest(std::move(other.mManifest)), mArchive(std::move(other.mArchive)), mBeside(std::move(other.mBeside)),
      mUpgradedFrom(other.mUpgradedFrom)
{
    other.mBeside.clear();
}

PreparedRestore &PreparedRestore::operator=(PreparedRestore &&other) noexcept
{
    if (this != &other) {
        discard();
        mManifest = std::move(other.mManifest);
        mArchive = std::move(other.mArchive);
        mBeside = std::move(other.mBeside);
        mUpgradedFrom = other.mUpgradedFrom;
        other.mBeside.clear();
    }
    return *this;
}

PreparedRestore::~PreparedRestore() { discard(); }

void PreparedRestore::discard()
{
    for (const QString &f : std::as_const(mBeside)) QFile::remove(f);
    mBeside.clear();
}

PreparedRestore PrepareRestore(const DataPaths &paths, const QString &archivePath)
{
    PreparedRestore p;
    p.mArchive = archivePath;
    const Archive a(archivePath);
    p.mManifest = ReadManifest(readManifestEntry(a));
    const BackupManifest &m = p.mManifest;
    // A link stays a link: the new files go beside its target, and one that leads nowhere stops
    // the restore before anything is written.
    const QString master = ResolveDataFile(paths.master), estimate = ResolveDataFile(paths.estimate);
    p.mBeside = {master + BesideSuffix, estimate + BesideSuffix};
    extractAndCheck(a, MasterEntry, p.mBeside[0], master, m.masterSize, m.masterSha256);
    extractAndCheck(a, EstimateEntry, p.mBeside[1], estimate, m.estimateSize, m.estimateSha256);
    const int masterVersion = checkDatabase(p.mBeside[0], MasterEntry, DataFileKind::Master, QStringLiteral("分類小"), m.masterItems);
    const int estimateVersion = checkDatabase(p.mBeside[1], EstimateEntry, DataFileKind::Estimate, QStringLiteral("マスタ"), m.estimates);
    // An archive of an older version is brought up to date in these copies, before they replace
    // anything; the estimates take the archive's own company tax rate.
    const int oldest = qMin(masterVersion, estimateVersion);
    if (oldest < CurrentSchemaVersion()) {
        const UpgradeContext context = FileUpgradeContext(p.mBeside[0]);
        UpgradeDataFile(p.mBeside[0], DataFileKind::Master, context);
        UpgradeDataFile(p.mBeside[1], DataFileKind::Estimate, context);
        p.mUpgradedFrom = oldest;
    }
    // The invoices are documents handed to customers: what the archive holds of them must add up.
    const QString invoices = InvoiceArchiveProblems(p.mBeside[1], m.invoices);
    if (!invoices.isEmpty())
        throw BackupError(Checking, QStringLiteral("バックアップの %1 の請求書に不整合があります（%2）。").arg(EstimateEntry, invoices));
    return p;
}

QString CommitRestore(Store &store, PreparedRestore &prepared, const RestoreHook &hook)
{
    const DataPaths &paths = store.paths();
    if (prepared.mBeside.size() != 2) throw StoreError(Restoring, QStringLiteral("復元するファイルがありません。"));
    auto step = [&](RestoreStep s) { if (hook) hook(s); };

    step(RestoreStep::SaveCurrent);
    const QString kept = freshName(GenerationFolder(paths), KeptPrefix, QDateTime::currentDateTime());
    CreateBackup(paths, kept);

    step(RestoreStep::CloseConnections);
    setConnections(store, false);
    const QString mark = markPath(paths);
    try {
        step(RestoreStep::MarkPending);
        // From here on the new data wins: a process stopped after the mark is flushed has its
        // replacement completed at the next start.
        const QString text = prepared.mBeside[0] + u'\n' + ResolveDataFile(paths.master) + u'\n' + prepared.mBeside[1] +
                             u'\n' + ResolveDataFile(paths.estimate) + u'\n';
        const QString writing = mark + QStringLiteral(".new");
        QFile f(writing);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0 || !f.flush())
            throw StoreError(Restoring, f.errorString() + QStringLiteral(": ") + writing);
        f.close();
        SyncFile(writing, Restoring);
        renameOver(writing, mark, Restoring);
        SyncFolder(paths.dir);
    } catch (...) {
        QFile::remove(mark + QStringLiteral(".new"));
        setConnections(store, true);
        throw;
    }
    prepared.mBeside.clear();
    try {
        rollForward(mark, paths.dir, hook);
    } catch (const StoreError &e) {
        // The files may be one old and one new now: they are not opened again in this run; the
        // next start completes the replacement from the mark.
        throw StoreError(Restoring, e.detail() + QStringLiteral("\nプログラムを終了して、もう一度起動してください。起動するときに復元を終えます。"));
    }
    step(RestoreStep::Reopen);
    setConnections(store, true);
    return kept;
}

void FinishInterruptedRestore(const DataPaths &paths)
{
    const QString mark = markPath(paths);
    QFile::remove(mark + QStringLiteral(".new"));
    if (QFileInfo::exists(mark)) {
        rollForward(mark, paths.dir, {});
        return;
    }
    for (const QString &f : {paths.master, paths.estimate}) {
        QFile::remove(f + BesideSuffix);
        // A link that leads nowhere has nothing beside its target; the start names it next.
        try {
            QFile::remove(ResolveDataFile(f) + BesideSuffix);
        } catch (const StoreError &) {
        }
    }
}
