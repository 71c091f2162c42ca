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
#include <optional>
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

const QString DataKept = QStringLiteral("データは元のまま使えます。");

QString skipped(const QString &name, const QString &why)
{
    return why + QStringLiteral("、%1 の最適化を行いませんでした。").arg(name) + DataKept;
}

// The engine's failure in the user's words; empty when it says the file is damaged.
QString engineReason(const QSqlError &e, bool &damaged)
{
    const int code = e.nativeErrorCode().toInt() & 0xff;
    damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    if (damaged) return QString();
    if (code == SQLITE_FULL) return QStringLiteral("ディスクの空きが足りません");
    if (code == SQLITE_PERM || code == SQLITE_READONLY || code == SQLITE_CANTOPEN) return QStringLiteral("書き込みができません");
    return EngineReason(e);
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
        throw StoreError(fileName(path) + QStringLiteral(" の読み込み"), EngineReason(db.lastError()) + QStringLiteral(": ") + path);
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
    return ::stat(p.constData(), &st) == 0 && (st.st_mode & S_IWUSR) && ::access(p.constData(), W_OK) == 0 &&
           ::access(native(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
}

namespace {
// One compaction's file, where its copy goes, and how to tell the tests and the splash.
struct Compaction {
    QString path, name, file, folder, scratch;
    struct stat st {};
    const CompactHook &hook;
    const StartupProgress &progress;
    void step(CompactStep s) const
    {
        if (hook) hook(s, path);
    }
    QStringList failed(const QString &reason) const
    {
        removeScratch(scratch);
        return {QStringLiteral("%1 の最適化を途中でやめました（%2）。").arg(name, reason) + DataKept};
    }
};

struct PageCounts {
    qint64 pageSize = 0, pages = 0, freePages = 0;
};

PageCounts pageCounts(QSqlDatabase db, const QString &name)
{
    PageCounts c;
    QSqlQuery q(db);
    auto pragma = [&](const char *which, qint64 &out) {
        if (!q.exec(QStringLiteral("PRAGMA ") + QLatin1String(which)) || !q.next())
            throw StoreError(name + QStringLiteral(" の読み込み"), EngineReason(q.lastError()));
        out = q.value(0).toLongLong();
    };
    pragma("page_size", c.pageSize);
    pragma("page_count", c.pages);
    pragma("freelist_count", c.freePages);
    return c;
}

// Why the file is not to be compacted this time (nothing to reclaim: no words), or nothing when it
// is: what is left of an earlier copy is removed on the way.
std::optional<QStringList> reasonToLeaveAlone(const Compaction &c, const PageCounts &counts)
{
    struct stat scratchSt;
    const bool scratchThere = ::lstat(native(c.scratch).constData(), &scratchSt) == 0;
    if (counts.freePages == 0) {
        // Nothing to reclaim: the outcome would be the same file. A scratch file left by an
        // interrupted start is only a disposable copy; anything else of that name is not ours.
        if (scratchThere && !S_ISDIR(scratchSt.st_mode)) removeScratch(c.scratch);
        return QStringList();
    }
    if (c.st.st_uid != ::geteuid())
        return QStringList{skipped(c.name, QStringLiteral("%1 は他の利用者（%2）のファイルのため").arg(c.name, userName(c.st.st_uid)))};

    c.step(CompactStep::RemoveStaleScratch);
    if (scratchThere && S_ISDIR(scratchSt.st_mode))
        return QStringList{skipped(c.name, QStringLiteral("%1 に「Tmp.mdb」という名前のフォルダがあるため").arg(c.folder))};
    removeScratch(c.scratch);
    if (::lstat(native(c.scratch).constData(), &scratchSt) == 0)
        return QStringList{skipped(c.name, QStringLiteral("%1 の「Tmp.mdb」を削除できないため").arg(c.folder))};

    // The copy needs room for the pages in use, and a little for the file system's own records.
    const qint64 pagesInUse = (counts.pages - counts.freePages) * counts.pageSize;
    const qint64 needed = pagesInUse + pagesInUse / 100 + (256 << 10);
    struct statvfs fs;
    if (::statvfs(native(c.folder).constData(), &fs) == 0) {
        const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (available < needed)
            return QStringList{skipped(c.name, QStringLiteral("ディスクの空きが足りないため（必要 約%1、空き 約%2）")
                                                   .arg(SizeText(needed, true), SizeText(available, false)))};
    }
    return std::nullopt;
}

// Copies the file into the scratch file, flushes it and renames it over the file.
QStringList copyAndReplace(const Compaction &c, QSqlDatabase source)
{
    c.step(CompactStep::WriteScratch);
    if (const int fd = CreateDataFile(c.scratch, &c.st); fd >= 0) {
        ::close(fd);
    } else {
        const int err = errno;
        removeScratch(c.scratch);
        if (err == EPERM)
            return {skipped(c.name, QStringLiteral("写しにグループ「%1」を付けられないため").arg(groupName(c.st.st_gid)))};
        return c.failed(PlainReason(err));
    }
    {
        QSqlQuery vac(source);
        // The copy streams through page by page: a small cache makes it no slower, and the start's
        // memory, with the windows coming up meanwhile, smaller.
        vac.exec(QStringLiteral("PRAGMA cache_size = -256"));
        vac.prepare(QStringLiteral("VACUUM INTO ?"));
        vac.addBindValue(c.scratch);
        CopyProgress ticks(source, c.progress, c.name);
        if (!vac.exec()) {
            bool damaged = false;
            const QString reason = engineReason(vac.lastError(), damaged);
            vac.finish();
            removeScratch(c.scratch);
            if (damaged || damageFound(source)) return {damageNotice(c.name)};
            return c.failed(reason);
        }
    }
    c.step(CompactStep::FlushScratch);
    if (!FlushFile(c.scratch)) return c.failed(PlainReason(errno));
    c.step(CompactStep::ReplaceOriginal);
    if (std::rename(native(c.scratch).constData(), native(c.file).constData()) != 0) return c.failed(PlainReason(errno));
    SyncFolder(c.folder);
    return {};
}
}

QStringList CompactDatabaseFile(const QString &path, const CompactHook &hook, const StartupProgress &progress)
{
    // A link is followed: the work happens beside the file the link points to.
    const QString file = ResolveDataFile(path);
    Compaction c{path, fileName(path), file, folderOf(file), folderOf(file) + ScratchName, {}, hook, progress};
    if (progress) progress(StartupStep::Compact, c.name);
    if (::stat(native(file).constData(), &c.st) != 0)
        throw StoreError(c.name + QStringLiteral(" の読み込み"), PlainReason(errno) + QStringLiteral(": ") + file);
    if (const QString why = notWritable(file, c.name, c.st); !why.isEmpty()) return {why};

    MaintenanceConnection source(file, true);
    if (std::optional<QStringList> why = reasonToLeaveAlone(c, pageCounts(source.db(), c.name))) return *why;
    return copyAndReplace(c, source.db());
}
