#include "compaction.h"
#include "data_file.h"
#include "database.h"
#include "store_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const QString ScratchName = QStringLiteral("Tmp.mdb");

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }
QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString folderOf(const QString &file)
{
    QString dir = QFileInfo(file).absolutePath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

// The scratch file and whatever the engine may have left beside it.
void removeScratch(const QString &scratch)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(native(scratch + QString::fromLatin1(suffix)).constData());
}

QString userName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    if (const group *gr = ::getgrgid(gid)) return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

const QString DataKept = QStringLiteral("データは元のまま使えます。");

QString skipped(const QString &name, const QString &why)
{
    return why + QStringLiteral("、%1 の最適化を行いませんでした。").arg(name) + DataKept;
}

// The engine's failure in the user's words; empty when it says the file is damaged.
QString engineReason(const QSqlError &e, bool &damaged)
{
    damaged = false;
    switch (e.nativeErrorCode().toInt() & 0xff) {
    case 13: return QStringLiteral("ディスクの空きが足りません");              // SQLITE_FULL
    case 3: case 8: case 14: return QStringLiteral("書き込みができません");      // PERM, READONLY, CANTOPEN
    case 10: return QStringLiteral("読み書きの途中でエラーが起きました");         // SQLITE_IOERR
    case 11: case 26: damaged = true; return QString();                        // CORRUPT, NOTADB
    default: break;
    }
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text;
}

// True when a quick check of the file finds damage.
bool damageFound(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)"))) return true;
    return !q.next() || q.value(0).toString() != QLatin1String("ok");
}

QString damageNotice(const QString &name)
{
    return QStringLiteral("%1 に壊れた箇所が見つかりました。最適化を行わずにそのまま開きます。"
                          "読めないデータがあるかもしれません。早めにバックアップから戻してください。")
        .arg(name);
}

// Tells the splash, now and then while the engine copies a large file, that the work goes on,
// so that it can draw itself again.
class CopyProgress {
public:
    CopyProgress(QSqlDatabase db, const StartupProgress &progress, const QString &name)
        : mDb(progress ? SqliteHandle(db) : nullptr), mProgress(progress), mName(name)
    {
        if (mDb) sqlite3_progress_handler(mDb, 4000, &CopyProgress::tick, this);
    }
    ~CopyProgress()
    {
        if (mDb) sqlite3_progress_handler(mDb, 0, nullptr, nullptr);
    }

private:
    static int tick(void *self)
    {
        auto *p = static_cast<CopyProgress *>(self);
        if (!p->mTimer.isValid() || p->mTimer.elapsed() >= 100) {
            p->mTimer.start();
            p->mProgress(StartupStep::Compact, p->mName);
        }
        return 0;
    }
    sqlite3 *mDb;
    const StartupProgress &mProgress;
    QString mName;
    QElapsedTimer mTimer;
};

// What keeps the program from writing the file at all; empty when it may. Told at every start:
// the saves would fail too.
QString notWritable(const QString &file, const QString &name, const struct stat &st)
{
    const QString noSave = QStringLiteral("最適化を行わずに開きます。このファイルへの保存はできません。");
    if (!(st.st_mode & S_IWUSR)) return QStringLiteral("%1 は読み取り専用です。").arg(name) + noSave;
    if (::access(native(file).constData(), W_OK) != 0) {
        if (errno == EROFS) return QStringLiteral("%1 は読み取り専用の場所にあります。").arg(name) + noSave;
        return QStringLiteral("%1 に書き込む許可がありません。").arg(name) + noSave;
    }
    const QString folder = folderOf(file);
    if (::access(native(folder).constData(), W_OK) != 0) {
        const QString why = PlainReason(errno);
        return QStringLiteral("%1 のあるフォルダ（%2）に書き込めません（%3）。").arg(name, folder, why) + noSave;
    }
    return {};
}
}

QString StartupStepText(StartupStep step, const QString &fileName)
{
    switch (step) {
    case StartupStep::Create: return QStringLiteral("%1 を準備しています…").arg(fileName);
    case StartupStep::Check: return QStringLiteral("%1 を確かめています…").arg(fileName);
    case StartupStep::Compact: return QStringLiteral("%1 を最適化しています…").arg(fileName);
    case StartupStep::Upgrade: return QStringLiteral("%1 を新しい形式にしています…").arg(fileName);
    case StartupStep::Open: return QStringLiteral("%1 を開いています…").arg(fileName);
    }
    return {};
}

MaintenanceConnection::MaintenanceConnection(const QString &path, bool readOnly)
    : mName(QStringLiteral("corvassa-maint-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
    db.setDatabaseName(path);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY")
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open())
        throw StoreError(fileName(path) + QStringLiteral(" の読み込み"), db.lastError().text());
}

MaintenanceConnection::~MaintenanceConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(mName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(mName);
}

bool WritableDataFile(const QString &path)
{
    struct stat st;
    const QByteArray p = native(path);
    return ::stat(p.constData(), &st) == 0 && (st.st_mode & S_IWUSR) && ::access(p.constData(), W_OK) == 0;
}

QStringList CompactDatabaseFile(const QString &path, const CompactHook &hook, const StartupProgress &progress)
{
    const QString name = fileName(path);
    auto step = [&](CompactStep s) { if (hook) hook(s, path); };
    if (progress) progress(StartupStep::Compact, name);

    // A link is followed: the work happens beside the file the link points to.
    const QString file = ResolveDataFile(path);
    const QString folder = folderOf(file);
    const QString scratch = folder + ScratchName;
    struct stat st;
    if (::stat(native(file).constData(), &st) != 0)
        throw StoreError(name + QStringLiteral(" の読み込み"), PlainReason(errno) + QStringLiteral(": ") + file);

    if (const QString why = notWritable(file, name, st); !why.isEmpty()) return {why};

    MaintenanceConnection source(file, true);
    qint64 pageSize = 0, pages = 0, freePages = 0;
    {
        QSqlQuery q(source.db());
        auto pragma = [&](const char *which, qint64 &out) {
            if (!q.exec(QStringLiteral("PRAGMA ") + QLatin1String(which)) || !q.next())
                throw StoreError(name + QStringLiteral(" の読み込み"), q.lastError().text());
            out = q.value(0).toLongLong();
        };
        pragma("page_size", pageSize);
        pragma("page_count", pages);
        pragma("freelist_count", freePages);
    }

    struct stat scratchSt;
    const bool scratchThere = ::lstat(native(scratch).constData(), &scratchSt) == 0;
    if (freePages == 0) {
        // Nothing to reclaim: the outcome would be the same file. A scratch file left by an
        // interrupted start is only a disposable copy; anything else of that name is not ours.
        if (scratchThere && !S_ISDIR(scratchSt.st_mode)) removeScratch(scratch);
        return {};
    }
    if (st.st_uid != ::geteuid())
        return {skipped(name, QStringLiteral("%1 は他の利用者（%2）のファイルのため").arg(name, userName(st.st_uid)))};

    step(CompactStep::RemoveStaleScratch);
    if (scratchThere && S_ISDIR(scratchSt.st_mode))
        return {skipped(name, QStringLiteral("%1 に「Tmp.mdb」という名前のフォルダがあるため").arg(folder))};
    removeScratch(scratch);
    if (::lstat(native(scratch).constData(), &scratchSt) == 0)
        return {skipped(name, QStringLiteral("%1 の「Tmp.mdb」を削除できないため").arg(folder))};

    // The copy needs room for the pages in use, and a little for the file system's own records.
    const qint64 needed = (pages - freePages) * pageSize;
    struct statvfs fs;
    if (::statvfs(native(folder).constData(), &fs) == 0) {
        const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (available < needed + needed / 100 + (256 << 10))
            return {skipped(name, QStringLiteral("ディスクの空きが足りないため（必要 約%1MB、空き 約%2MB）")
                                      .arg(megabytes(needed), megabytes(available)))};
    }

    step(CompactStep::WriteScratch);
    auto failed = [&](const QString &reason) {
        removeScratch(scratch);
        return QStringList{QStringLiteral("%1 の最適化を途中でやめました（%2）。").arg(name, reason) + DataKept};
    };
    if (const int fd = CreateDataFile(scratch, &st); fd >= 0) {
        ::close(fd);
    } else {
        const int err = errno;
        removeScratch(scratch);
        if (err == EPERM)
            return {skipped(name, QStringLiteral("写しにグループ「%1」を付けられないため").arg(groupName(st.st_gid)))};
        return failed(PlainReason(err));
    }
    {
        QSqlQuery vac(source.db());
        // The copy streams through page by page: a small cache makes it no slower, and the start's
        // memory, with the windows coming up meanwhile, smaller.
        vac.exec(QStringLiteral("PRAGMA cache_size = -256"));
        vac.prepare(QStringLiteral("VACUUM INTO ?"));
        vac.addBindValue(scratch);
        CopyProgress ticks(source.db(), progress, name);
        if (!vac.exec()) {
            bool damaged = false;
            const QString reason = engineReason(vac.lastError(), damaged);
            vac.finish();
            removeScratch(scratch);
            if (damaged || damageFound(source.db())) return {damageNotice(name)};
            return failed(reason);
        }
    }
    step(CompactStep::FlushScratch);
    if (!FlushFile(scratch)) return failed(PlainReason(errno));
    step(CompactStep::ReplaceOriginal);
    if (std::rename(native(scratch).constData(), native(file).constData()) != 0) return failed(PlainReason(errno));
    SyncFolder(folder);
    return {};
}
