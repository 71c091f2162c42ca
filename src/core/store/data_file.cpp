/*
 * Handles the files behind the store: it turns errno values and SQLite result codes into short
 * Japanese reasons for the user and into a StoreCause, and measures free space for the disk-full
 * message. It also follows a data file's symlink before use, flushes files and folders, writes
 * user files through QSaveFile, and renames one file over another. Other functions create a data
 * file with another file's group and mode, make a folder chain only the owner can use, and get the
 * raw sqlite3 handle from a Qt connection. Failures either come back as a reason, as false or -1
 * with errno kept, or are thrown as StoreError naming the file.
 */
#include "data_file.h"
#include "store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
QByteArray native(const QString &path) { return QFile::encodeName(path); }
QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// Where a link points, as an absolute path, for the message about a link that leads nowhere.
QString symlinkTarget(const QByteArray &link)
{
    char buf[PATH_MAX];
    // readlink does not terminate its result, so its length n is used; if it fails, the link's own
    // path is shown instead.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n < 0) return QString::fromLocal8Bit(link);
    QString target = QFile::decodeName(QByteArray(buf, n));
    // A relative target is taken from the link's folder, not the working folder; cleanPath then
    // removes the . and .. parts.
    if (!target.startsWith(u'/')) target = QFileInfo(QFile::decodeName(link)).absolutePath() + u'/' + target;
    return QDir::cleanPath(target);
}
}

QString PlainReason(int errnum)
{
    // The reasons are for the user; an errno not listed is shown by its number.
    switch (errnum) {
    case EACCES: case EPERM: return QStringLiteral("書き込みが許可されていません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case ENOSPC: case EDQUOT: return QStringLiteral("ディスクがいっぱいです");
    case ENOTDIR: return QStringLiteral("フォルダではありません");
    case EISDIR: return QStringLiteral("フォルダになっています");
    case ENOENT: return QStringLiteral("見つかりません");
    case ELOOP: return QStringLiteral("リンクがたどれません");
    case EIO: return QStringLiteral("読み書きの途中でエラーが起きました");
    case EEXIST: return QStringLiteral("同じ名前のものがすでにあります");
    case EMFILE: case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
    case ENOMEM: case ENOBUFS: return QStringLiteral("メモリが足りません");
    case EFBIG: case EOVERFLOW: return QStringLiteral("ファイルが大きすぎます");
    case EBUSY: case ETXTBSY: return QStringLiteral("ほかのプログラムが使っています");
    case ENAMETOOLONG: return QStringLiteral("名前が長すぎます");
    case EXDEV: return QStringLiteral("別のドライブをまたいで移せません");
    case ENOTEMPTY: return QStringLiteral("フォルダが空ではありません");
    case EMLINK: return QStringLiteral("リンクが多すぎます");
    case EAGAIN: case EINTR: return QStringLiteral("一時的にできませんでした。もう一度試してください");
    case ENOLCK: case EDEADLK: return QStringLiteral("ファイルをロックできません");
    case ENXIO: case ENODEV: case ENOMEDIUM: return QStringLiteral("ドライブが見つかりません");
    case ESTALE: return QStringLiteral("ネットワーク上のファイルが見えなくなりました。接続し直してください");
    case ETIMEDOUT: return QStringLiteral("相手から応答がありません");
    case ENOTCONN: case ENETDOWN: case ENETUNREACH: case EHOSTDOWN: case EHOSTUNREACH: case ECONNRESET:
    case ECONNABORTED: case ECONNREFUSED: case EPIPE: case ESHUTDOWN: case ENOLINK: case ECOMM:
        return QStringLiteral("ネットワークの接続が切れています");
    case EUCLEAN: case EBADMSG: return QStringLiteral("ドライブのファイルシステムが傷んでいます");
    case EINVAL: case ENOTSUP: case ENOSYS: case ENOTTY: case ESPIPE:
        return QStringLiteral("この場所ではできない操作です");
    case EBADF: case EFAULT: return QStringLiteral("プログラムの内部でファイルの扱いを誤りました");
    case ECANCELED: return QStringLiteral("取り消されました");
    default: return QStringLiteral("システムのエラー %1").arg(errnum);
    }
}

QString EngineReason(int resultCode, int systemErrno)
{
    // A system errno of 0 or ENOENT is not taken as the cause, and the reason then comes from the
    // result code alone.
    const bool fromSystem = systemErrno != 0 && systemErrno != ENOENT;
    // An extended result code keeps its primary code in the low byte, so SQLITE_IOERR_WRITE, for
    // example, is handled as SQLITE_IOERR.
    switch (resultCode & 0xff) {
    case SQLITE_FULL: return PlainReason(ENOSPC);
    case SQLITE_IOERR: return fromSystem ? PlainReason(systemErrno) : PlainReason(EIO);
    case SQLITE_CANTOPEN:
        return fromSystem ? QStringLiteral("ファイルを開けません（%1）").arg(PlainReason(systemErrno))
                          : QStringLiteral("ファイルを開けません");
    case SQLITE_READONLY: return QStringLiteral("書き込みができません（読み取り専用です）");
    case SQLITE_PERM: case SQLITE_AUTH: return PlainReason(EACCES);
    case SQLITE_CORRUPT: return QStringLiteral("ファイルが壊れています");
    case SQLITE_NOTADB: return QStringLiteral("データベースのファイルではありません");
    case SQLITE_BUSY: case SQLITE_LOCKED: return QStringLiteral("ほかのプログラムが使っています");
    case SQLITE_NOMEM: return PlainReason(ENOMEM);
    case SQLITE_TOOBIG: case SQLITE_NOLFS: return PlainReason(EFBIG);
    case SQLITE_INTERRUPT: case SQLITE_ABORT: return PlainReason(ECANCELED);
    case SQLITE_PROTOCOL: return PlainReason(ENOLCK);
    case SQLITE_CONSTRAINT: return QStringLiteral("データの決まりに合いません");
    default: return QStringLiteral("データベースのエラー %1").arg(resultCode);
    }
}

QString EngineReason(sqlite3 *db)
{
    // A connection with no handle at all is reported as a lack of memory.
    if (!db) return PlainReason(ENOMEM);
    return EngineReason(sqlite3_extended_errcode(db), sqlite3_system_errno(db));
}

QString EngineReason(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A connection that failed before the engine said anything (no driver, no file name).
    if (!ok) return QStringLiteral("データベースを使えません");
    // No errno is passed, so the reason comes from the result code alone.
    return EngineReason(code);
}

// Only a full disk and a refused write get a cause of their own; every other errno is Other.
StoreCause ErrnoCause(int errnum)
{
    switch (errnum) {
    case ENOSPC: case EDQUOT: return StoreCause::DiskFull;
    case EROFS: case EACCES: case EPERM: return StoreCause::ReadOnly;
    default: return StoreCause::Other;
    }
}

StoreCause EngineCause(int resultCode, int systemErrno)
{
    switch (resultCode & 0xff) {
    case SQLITE_FULL: return StoreCause::DiskFull;
    case SQLITE_READONLY: return StoreCause::ReadOnly;
    // For these codes the system errno decides, so an I/O error caused by a full disk or a
    // read-only mount still gets that cause.
    case SQLITE_IOERR: case SQLITE_CANTOPEN: case SQLITE_PERM: return ErrnoCause(systemErrno);
    default: return StoreCause::Other;
    }
}

qint64 FreeSpace(const QString &path)
{
    // The nearest folder that is there: a file about to be made has none of its own yet.
    QFileInfo at(path);
    QString probe = at.isDir() ? at.absoluteFilePath() : at.absolutePath();
    struct statvfs fs;
    // Goes up at most 64 levels. Each ENOENT moves one folder up; any other error, or failing at
    // the root, gives -1 for unknown.
    for (int up = 0; up < 64; ++up) {
        // The space free to unprivileged users, counted in fragment-size units.
        if (::statvfs(native(probe).constData(), &fs) == 0) return qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (errno != ENOENT || probe == QLatin1String("/")) return -1;
        probe = QFileInfo(probe).absolutePath();
    }
    return -1;
}

QString SizeText(qint64 bytes, bool up)
{
    // When up is set, a need is rounded upward so it is never understated; free space is rounded
    // down.
    auto rounded = [up](qint64 n, qint64 unit) { return up ? (n + unit - 1) / unit : n / unit; };
    constexpr qint64 KB = 1024, MB = 1024 * 1024, GB = 1024 * MB;
    auto oneDecimal = [&](qint64 unit, const char *name) {
        // Counts tenths of the unit. Example: 1572864 bytes gives 15 tenths, shown as 1.5MB. One
        // decimal is shown below ten units, whole units above that.
        const qint64 tenths = rounded(bytes * 10, unit);
        return QStringLiteral("%1.%2%3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(name));
    };
    // Below 1MB the size is shown in whole KB: 1500 bytes gives 1KB rounded down and 2KB rounded
    // up.
    if (bytes < MB) return QStringLiteral("%1KB").arg(rounded(bytes, KB));
    if (bytes < 10 * MB) return oneDecimal(MB, "MB");
    if (bytes < GB) return QStringLiteral("%1MB").arg(rounded(bytes, MB));
    if (bytes < 10 * GB) return oneDecimal(GB, "GB");
    return QStringLiteral("%1GB").arg(rounded(bytes, GB));
}

QString DiskFullWords(const QString &path, qint64 needed)
{
    QFileInfo at(path);
    const QString folder = QDir::toNativeSeparators(at.isDir() ? at.absoluteFilePath() : at.absolutePath());
    const qint64 free = FreeSpace(path);
    QStringList said;
    // Free space is left out when it cannot be measured (-1), and the need when it is not
    // positive; with neither, only the plain sentence is left.
    if (free >= 0) said << QStringLiteral("%1 の空き 約%2").arg(folder, SizeText(free, false));
    if (needed > 0) said << QStringLiteral("少なくとも約%1の空きが要ります").arg(SizeText(needed, true));
    return QStringLiteral("ディスクの空きが足りません") + (said.isEmpty() ? QString() : u'（' + said.join(u'。') + u'）');
}

QString ResolveDataFile(const QString &path)
{
    const QByteArray p = native(path);
    struct stat st;
    // Anything that is not a symlink, including a path that does not exist, is returned as given.
    if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const QString op = fileName(path) + QStringLiteral(" の読み込み");
    char *real = ::realpath(p.constData(), nullptr);
    if (!real) {
        // Dangling: the drive or share the link points into is not there. Never stand in for it
        // with a new file, or the estimates would go where the user will not look for them.
        throw StoreError(op, QStringLiteral("%1 はリンクですが、リンク先 %2 に届きません（%3）。"
                                            "ドライブやネットワークの接続を確かめてください。")
                                 .arg(fileName(path), symlinkTarget(p), PlainReason(errno)));
    }
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    // A target that stat cannot read is let through; only one that exists and is not a regular
    // file is refused.
    if (::stat(native(resolved).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw StoreError(op, QStringLiteral("%1 のリンク先 %2 はファイルではありません。").arg(fileName(path), resolved));
    return resolved;
}

// Opens the file read-only only to fsync it; on false, errno holds the error from open or fsync.
bool FlushFile(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    // The errno from fsync is kept across close, so SyncFile reports the flush's own error.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

void SyncFile(const QString &path, const QString &operation)
{
    if (!FlushFile(path)) throw StoreError(operation, fileName(path) + QStringLiteral(": ") + PlainReason(errno));
}

void SyncFolder(const QString &dir)
{
    // The flush is best effort: a failure to open or fsync is ignored. It asks for the folder's
    // entries, such as a rename into it, to reach the disk.
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString SaveUserFile(const QString &path, const QByteArray &bytes, QString *technical)
{
    QSaveFile file(path);
    // errno is cleared first so that a failure which sets none can be told apart; its message then
    // has no reason in it.
    errno = 0;
    bool ok = file.open(QIODevice::WriteOnly);
    int failed = errno;
    if (ok) {
        ok = file.write(bytes) == bytes.size();
        if (!ok) failed = errno;
    }
    if (ok) {
        // commit puts the new file in place of the target only if everything before it succeeded,
        // and leaves the target untouched otherwise.
        ok = file.commit();
        if (!ok) failed = errno;
    }
    if (ok) return {};
    if (technical) *technical = file.errorString();
    const QString where = QDir::toNativeSeparators(path);
    if (!failed) return QStringLiteral("「%1」に書き込めません。").arg(where);
    return QStringLiteral("「%1」に書き込めません（%2）。").arg(where, PlainReason(failed));
}

void RenameOver(const QString &from, const QString &to, const QString &operation)
{
    // rename replaces an existing target in one step; between file systems it fails with EXDEV.
    if (std::rename(native(from).constData(), native(to).constData()) != 0)
        throw StoreError(operation, fileName(to) + QStringLiteral(": ") + PlainReason(errno));
}

int CreateDataFile(const QString &path, const struct stat *like)
{
    // The permission bits are copied from like, or owner read and write alone when like is null.
    const mode_t mode = like ? (like->st_mode & 0777) : mode_t(S_IRUSR | S_IWUSR);
    // O_EXCL and O_NOFOLLOW mean an existing file or link at path is never opened. The file starts
    // with no more than the owner's bits until its group has been set.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0600);
    if (fd < 0) return -1;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // The group first, so the file never takes the bits for a group it does not have yet.
    if (ok && like && st.st_gid != like->st_gid) ok = ::fchown(fd, uid_t(-1), like->st_gid) == 0;
    // fchmod rather than the creation mode alone: the umask must not take bits the original has.
    if (ok) ok = ::fchmod(fd, mode) == 0;
    // On any failure the half-made file is removed and the first errno is restored for the caller.
    if (ok) return fd;
    const int saved = errno;
    ::close(fd);
    ::unlink(native(path).constData());
    errno = saved;
    return -1;
}

bool MakePrivateFolder(const QString &path)
{
    // Walks down from the root, making each missing folder with mode 0700; folders already there
    // keep their own modes.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString at;
    for (const QString &part : clean.split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + part;
        const QByteArray p = native(at);
        struct stat st;
        if (::stat(p.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            errno = ENOTDIR;
            return false;
        }
        if (errno != ENOENT) return false;
        if (::mkdir(p.constData(), 0700) != 0) {
            // Another process may make the folder between stat and mkdir; a folder found there
            // then counts as done, and its mode is left as it is.
            if (errno == EEXIST && ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            return false;
        }
        // The umask may take the owner's own bits too; the folder is the owner's, whole.
        if (::chmod(p.constData(), 0700) != 0) return false;
    }
    return true;
}

sqlite3 *SqliteHandle(QSqlDatabase db)
{
    // The SQLite driver hands out its connection as a "sqlite3*"; anything else is not ours to use.
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // Anything but an open connection whose driver hands out a sqlite3* gives nullptr.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    // Debian's driver links the system library, as we do; a driver built with a copy of its own
    // would take our calls for its structures. The library is the same for the whole process, and
    // asked on a connection of its own: on the caller's, the statement would overwrite the result
    // of a failure the caller is about to read.
    static const bool sameLibrary = [] {
        const QString name = QStringLiteral("corvassa-library-check");
        bool same = false;
        {
            QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            probe.setDatabaseName(QStringLiteral(":memory:"));
            if (probe.open()) {
                QSqlQuery q(probe);
                same = q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next() &&
                       q.value(0).toString() == QLatin1String(sqlite3_sourceid());
            }
        }
        // Called only after the probe's scope has ended, so no QSqlDatabase copy still holds the
        // connection when it is removed.
        QSqlDatabase::removeDatabase(name);
        return same;
    }();
    if (!sameLibrary) return nullptr;
    // The variant holds the pointer itself; its data is read as a sqlite3 pointer.
    return *static_cast<sqlite3 *const *>(handle.constData());
}
