// Restoring a backup archive: its files checked, their rows taken into files made fresh from the
// program's own schema, and both data files replaced together.
#include "restore.h"
#include "archive_file.h"
#include "data_file.h"
#include "database.h"
#include "invoice_store.h"
#include "schema.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace ArchiveNames;

const QString PendingMark = QStringLiteral("restore.pending");
// The new files beside the data files, and the archive's files taken out of it on the way.
const QString BesideSuffix = QStringLiteral(".restore");
const QString UnpackedSuffix = QStringLiteral(".unpacked.restore");
const QString NothingChanged = QStringLiteral("復元をやめました。今のデータは何も変わっていません。");

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Writes everything, retrying after a signal; false with errno set when the disk refuses.
bool writeAll(int fd, const char *d, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, d, size_t(n));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        d += w;
        n -= w;
    }
    return true;
}

// Takes one entry out of the archive into `target` (the owner's alone: it is a scratch copy) and
// checks its size and checksum on the way.
void unpack(const ArchiveReader &a, const QString &entry, const QString &target, qint64 size, const QByteArray &sha256)
{
    const zip_int64_t index = a.find(entry);
    if (index < 0) throw BackupError(CheckingBackup, QStringLiteral("バックアップに %1 がありません。").arg(entry));
    const QString damaged = QStringLiteral("バックアップの %1 が壊れています（チェックサムが一致しません）。").arg(entry);
    if (a.size(index) != size) throw BackupError(CheckingBackup, damaged);

    QFile::remove(target);
    const int fd = CreateDataFile(target);
    if (fd < 0) throw StoreError(CheckingBackup, PlainReason(errno) + QStringLiteral(": ") + target);
    Sha256 hash;
    int writeErr = 0;
    const bool whole = a.read(index, [&](const char *d, qint64 n) {
        hash.add(d, n);
        if (writeErr == 0 && !writeAll(fd, d, n)) writeErr = errno;
    });
    ::close(fd);
    if (writeErr != 0) throw StoreError(CheckingBackup, PlainReason(writeErr) + QStringLiteral(": ") + target);
    if (!whole || hash.hex() != sha256) throw BackupError(CheckingBackup, damaged);
}

// The archive's file against the program's list for its version: nothing but the program's own
// schema may come back from an archive, and one of a newer version is not read further. Gives the
// version.
int checkSchema(QSqlDatabase db, const QString &entry, DataFileKind kind)
{
    const SchemaCheck check = InspectSchema(db, {kind}, CheckingBackup);
    if (check.newer())
        throw BackupError(CheckingBackup, QStringLiteral("このバックアップは、このプログラムより新しい版のプログラムで作られたため、復元できません"
                                                         "（データの版 %1。このプログラムが読めるのは版 %2 までです）。"
                                                         "新しい版のプログラムで復元してください。")
                                              .arg(check.version)
                                              .arg(CurrentSchemaVersion()));
    if (const QString problems = SchemaProblems(check, QStringLiteral("バックアップの ") + entry, {kind}); !problems.isEmpty())
        throw BackupError(CheckingBackup, problems);
    return check.version;
}

// The engine's integrity check, the schema and the count the manifest gives. Gives the version.
int checkDatabase(const QString &file, const QString &entry, DataFileKind kind, const QString &table, qint64 count)
{
    MaintenanceConnection c(file, true);
    QSqlQuery q(c.db());
    QStringList result;
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        throw BackupError(CheckingBackup, QStringLiteral("バックアップの %1 はデータベースとして読めません（%2）。")
                                              .arg(entry, EngineReason(q.lastError())));
    while (q.next()) result << q.value(0).toString();
    q.finish();
    if (result != QStringList{QStringLiteral("ok")})
        throw BackupError(CheckingBackup, QStringLiteral("バックアップの %1 が壊れています（整合性検査: %2）。")
                                              .arg(entry, result.mid(0, 3).join(QStringLiteral(" / "))));
    const int version = checkSchema(c.db(), entry, kind);
    // The table is one of the program's, as the check has just made sure.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) || !q.next() || q.value(0).toLongLong() != count)
        throw BackupError(CheckingBackup, QStringLiteral("バックアップの %1 の件数が説明（%2）と一致しません。").arg(entry, ManifestEntry));
    return version;
}

QString quotedName(const QString &name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// The columns a table of the archive has, in order.
QStringList archivedColumns(Transaction &t, const QString &table)
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT name FROM pragma_table_xinfo(?, 'archived') ORDER BY cid"), {table});
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

// Copies the rows of every table of `kind` at `version` from the attached archive file. Names
// come from the program's own list, never from the archive.
void copyRows(Transaction &t, DataFileKind kind, int version)
{
    for (const TableShape &table : ExpectedObjects(version).tables) {
        if (table.file != kind || table.serverOnly) continue;
        QStringList expected, common;
        for (const ColumnShape &c : table.columns) expected << c.name;
        const QStringList archived = archivedColumns(t, table.name);
        const QString name = quotedName(table.name);
        t.execPlain(QStringLiteral("DELETE FROM main.") + name);
        if (archived == expected) {
            // The whole row as it stands: the engine then copies the records without decoding them.
            t.execPlain(QStringLiteral("INSERT INTO main.%1 SELECT * FROM archived.%1").arg(name));
            continue;
        }
        // A column the file of this version may lack (see ColumnShape) takes its default.
        for (const QString &c : expected)
            if (archived.contains(c)) common << quotedName(c);
        t.execPlain(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM archived.%1").arg(name, common.join(u',')));
    }
}

// Makes `fresh` from the program's own schema at `version` (with the mode and group of `like`,
// the data file it will replace) and copies into it the rows of `unpacked`, which has passed the
// check: the tables, indexes and settings are the program's, whatever else the archive's file
// held.
void refill(const QString &unpacked, const QString &fresh, const QString &like, DataFileKind kind, int version)
{
    // A journal left beside by a stopped restore belongs to that file, never to this one.
    for (const QString &f : {fresh, fresh + QStringLiteral("-journal")}) QFile::remove(f);
    struct stat data;
    int fd = ::stat(native(like).constData(), &data) == 0 ? CreateDataFile(fresh, &data) : -1;
    // A group the user may not give (no member of it) leaves the file to its owner alone.
    if (fd < 0 && (errno == EPERM || errno == ENOENT)) fd = CreateDataFile(fresh);
    if (fd < 0) throw StoreError(CheckingBackup, PlainReason(errno) + QStringLiteral(": ") + fresh);
    ::close(fd);

    MaintenanceConnection c(fresh);
    QSqlQuery q(c.db());
    // A scratch file until the restore takes it: it is flushed once, when it is whole.
    q.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
    q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    q.finish();
    {
        Transaction t(c.db(), CheckingBackup);
        CreateSchema(t, {kind}, DeliveredSql(kind), version);
        t.commit();
    }
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS archived"));
    q.addBindValue(unpacked);
    if (!q.exec()) throw StoreError(CheckingBackup, EngineReason(q.lastError()) + QStringLiteral(": ") + unpacked);
    q.finish();
    {
        Transaction t(c.db(), CheckingBackup);
        copyRows(t, kind, version);
        t.commit();
    }
    q.exec(QStringLiteral("DETACH DATABASE archived"));
}

QString markPath(const DataPaths &paths) { return paths.dir + PendingMark; }

// Renames every new file the mark names over its data file, then removes the mark.
void rollForward(const QString &mark, const QString &dir, const RestoreHook &hook)
{
    QFile f(mark);
    if (!f.open(QIODevice::ReadOnly)) throw StoreError(RestoringBackup, QStringLiteral("ファイルを読めません: ") + mark);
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
        RenameOver(from, to, RestoringBackup);
    }
    SyncFolder(dir);
    if (hook) hook(RestoreStep::ClearPending);
    if (!QFile::remove(mark)) throw StoreError(RestoringBackup, QStringLiteral("ファイルを削除できません: ") + mark);
    SyncFolder(dir);
}

// Writes the mark naming each new file and the data file it replaces, flushed, under its name.
void writeMark(const QString &mark, const QString &text, const QString &dir)
{
    const QString writing = mark + QStringLiteral(".new");
    QFile::remove(writing);
    const int fd = CreateDataFile(writing);
    const QByteArray bytes = text.toUtf8();
    const bool written = fd >= 0 && writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!written) throw StoreError(RestoringBackup, QStringLiteral("%1: %2").arg(PlainReason(err), writing));
    RenameOver(writing, mark, RestoringBackup);
    SyncFolder(dir);
}

void setConnections(Store &store, bool open)
{
    for (QSqlDatabase db : {store.PriceMasterDb(), store.EstimateDb()}) {
        if (!open) {
            db.close();
            continue;
        }
        if (!db.open())
            throw StoreError(RestoringBackup, QStringLiteral("%1 を開けません（%2）。").arg(db.databaseName(), EngineReason(db.lastError())));
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
}

// The restore stops before anything of the data was replaced: said as such, whatever the
// reason, so that no one takes it for a failed backup of their own.
[[noreturn]] void stopped(const QString &why)
{
    throw StoreError(RestoringBackup, why + u'\n' + NothingChanged);
}
}

PreparedRestore::PreparedRestore(PreparedRestore &&other) noexcept
    : mManifest(std::move(other.mManifest)), mArchive(std::move(other.mArchive)), mBeside(std::move(other.mBeside)),
      mUpgradedFrom(other.mUpgradedFrom), mUpgradeNotes(other.mUpgradeNotes), mIssued(other.mIssued)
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
        mUpgradeNotes = other.mUpgradeNotes;
        mIssued = other.mIssued;
        other.mBeside.clear();
    }
    return *this;
}

PreparedRestore::~PreparedRestore() { discard(); }

void PreparedRestore::discard()
{
    for (const QString &f : std::as_const(mBeside))
        for (const QString &suffix : {QString(), QStringLiteral("-journal")}) QFile::remove(f + suffix);
    mBeside.clear();
}

PreparedRestore PrepareRestore(const DataPaths &paths, const QString &archivePath)
{
    PreparedRestore p;
    p.mArchive = archivePath;
    const ArchiveReader a(archivePath);
    p.mManifest = ReadManifest(a.manifestText());
    const BackupManifest &m = p.mManifest;
    // A link stays a link: the new files go beside its target, and one that leads nowhere stops
    // the restore before anything is written.
    const QString master = ResolveDataFile(paths.master), estimate = ResolveDataFile(paths.estimate);
    p.mBeside = {master + BesideSuffix, estimate + BesideSuffix};
    // The archive's own files are only read from: checked, then their rows copied.
    const QStringList unpacked{master + UnpackedSuffix, estimate + UnpackedSuffix};
    struct Unpacked {
        const QStringList &files;
        ~Unpacked()
        {
            for (const QString &f : files) QFile::remove(f);
        }
    } removeUnpacked{unpacked};
    unpack(a, MasterEntry, unpacked[0], m.masterSize, m.masterSha256);
    unpack(a, EstimateEntry, unpacked[1], m.estimateSize, m.estimateSha256);
    const int masterVersion = checkDatabase(unpacked[0], MasterEntry, DataFileKind::Master, QStringLiteral("分類小"), m.masterItems);
    const int estimateVersion = checkDatabase(unpacked[1], EstimateEntry, DataFileKind::Estimate, QStringLiteral("マスタ"), m.estimates);
    refill(unpacked[0], p.mBeside[0], master, DataFileKind::Master, masterVersion);
    refill(unpacked[1], p.mBeside[1], estimate, DataFileKind::Estimate, estimateVersion);
    // An archive of an older version is brought up to date in the new files, before they replace
    // anything; the estimates take the archive's own company tax rate.
    const int oldest = qMin(masterVersion, estimateVersion);
    if (oldest < CurrentSchemaVersion()) {
        const UpgradeContext context = FileUpgradeContext(p.mBeside[0]);
        UpgradeDataFile(p.mBeside[0], DataFileKind::Master, context);
        UpgradeDataFile(p.mBeside[1], DataFileKind::Estimate, context);
        p.mUpgradedFrom = oldest;
        p.mUpgradeNotes = *context.notes;
    }
    // The invoices are documents handed to customers: what the archive holds of them must add up.
    const QString invoices = InvoiceArchiveProblems(p.mBeside[1], m.invoices);
    if (!invoices.isEmpty())
        throw BackupError(CheckingBackup, QStringLiteral("バックアップの %1 の請求書に不整合があります（%2）。").arg(EstimateEntry, invoices));
    for (const QString &f : std::as_const(p.mBeside)) SyncFile(f, CheckingBackup);
    return p;
}

QString CommitRestore(Store &store, PreparedRestore &prepared, const RestoreHook &hook)
{
    const DataPaths &paths = store.paths();
    if (prepared.mBeside.size() != 2) throw StoreError(RestoringBackup, QStringLiteral("復元するファイルがありません。"));
    auto step = [&](RestoreStep s) { if (hook) hook(s); };

    step(RestoreStep::SaveCurrent);
    QString kept;
    try {
        kept = KeepCurrentData(paths, KeptBeforeRestore, [&] { step(RestoreStep::SaveCurrentHalfway); });
    } catch (const StoreError &e) {
        stopped(QStringLiteral("今のデータを backup フォルダに残せませんでした（%1）。").arg(e.detail()));
    }

    step(RestoreStep::CloseConnections);
    setConnections(store, false);
    const QString mark = markPath(paths);
    try {
        // Nothing of ours writes the data now: its archive of issued documents goes into the new
        // file, so that records made since the backup (or only in it) all stay.
        const QString origin = QStringLiteral("バックアップ %1（%2 作成）")
                                   .arg(QFileInfo(prepared.mArchive).fileName(),
                                        prepared.mManifest.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        prepared.mIssued = MergeIssuedIntoRestored(prepared.mBeside[1], ResolveDataFile(paths.estimate), origin,
                                                   [&] { step(RestoreStep::MergeArchive); });
        step(RestoreStep::MarkPending);
        // From here on the new data wins: a process stopped after the mark is flushed has its
        // replacement completed at the next start.
        writeMark(mark,
                  prepared.mBeside[0] + u'\n' + ResolveDataFile(paths.master) + u'\n' + prepared.mBeside[1] + u'\n' +
                      ResolveDataFile(paths.estimate) + u'\n',
                  paths.dir);
    } catch (const StoreError &e) {
        QFile::remove(mark + QStringLiteral(".new"));
        setConnections(store, true);
        stopped(QStringLiteral("復元の準備を書き込めませんでした（%1）。").arg(e.detail()));
    }
    prepared.mBeside.clear();
    try {
        rollForward(mark, paths.dir, hook);
    } catch (const StoreError &e) {
        // The files may be one old and one new now: they are not opened again in this run; the
        // next start completes the replacement from the mark.
        throw StoreError(RestoringBackup, e.detail() + QStringLiteral("\nプログラムを終了して、もう一度起動してください。起動するときに復元を終えます。"));
    }
    step(RestoreStep::Reopen);
    setConnections(store, true);
    return kept;
}

void FinishInterruptedRestore(const DataPaths &paths)
{
    RemoveUnfinishedArchives(paths);
    const QString mark = markPath(paths);
    QFile::remove(mark + QStringLiteral(".new"));
    if (QFileInfo::exists(mark)) {
        rollForward(mark, paths.dir, {});
        return;
    }
    for (const QString &f : {paths.master, paths.estimate}) {
        QStringList beside{f};
        // A link that leads nowhere has nothing beside its target; the start names it next.
        try {
            beside << ResolveDataFile(f);
        } catch (const StoreError &) {
        }
        for (const QString &file : std::as_const(beside))
            for (const QString &suffix : {BesideSuffix, BesideSuffix + QStringLiteral("-journal"), UnpackedSuffix})
                QFile::remove(file + suffix);
    }
}
