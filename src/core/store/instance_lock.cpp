#include "instance_lock.h"
#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString LockName = QStringLiteral("corvassa.lock");

QByteArray readSmallFile(const QString &path)
{
    QByteArray out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return out;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out = QByteArray(buf, n);
    }
    ::close(fd);
    return out;
}

QByteArray hostName()
{
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return QByteArray(buf);
}

// Changes at every boot, so a lock written before it is known to be nobody's.
QByteArray bootId() { return readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed(); }

QByteArray processName(qint64 pid)
{
    return readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

// What a lock file says about its holder.
struct LockInfo {
    bool parsed = false;
    qint64 pid = 0;
    QByteArray host, boot, name;
};

QByteArray lockText()
{
    const qint64 pid = ::getpid();
    return "corvassa\n" + QByteArray::number(pid) + '\n' + hostName() + '\n' + bootId() + '\n' + processName(pid) +
           "\nend\n";
}

LockInfo parse(const QByteArray &text)
{
    LockInfo info;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || lines[0] != "corvassa" || lines[5] != "end") return info;
    bool ok = false;
    info.pid = lines[1].toLongLong(&ok);
    if (!ok || info.pid <= 0) return info;
    info.host = lines[2];
    info.boot = lines[3];
    info.name = lines[4];
    info.parsed = true;
    return info;
}

// A copy of this program on this machine, running now.
bool liveHere(const LockInfo &info)
{
    if (!info.parsed || info.host != hostName() || info.boot != bootId()) return false;
    if (::kill(pid_t(info.pid), 0) != 0 && errno != EPERM) return false;
    // The process number may have been given to another program since.
    const QByteArray now = processName(info.pid);
    return now.isEmpty() || now == info.name;
}
}

InstanceLock::InstanceLock(const QString &dataDir)
    : mDir(QDir::cleanPath(dataDir)), mPath(QDir(mDir).filePath(LockName))
{
}

InstanceLock::~InstanceLock()
{
    if (mFd < 0) return;
    // Only our own file: a start that judged ours stale may have put its own in its place.
    struct stat mine, there;
    const QByteArray path = QFile::encodeName(mPath);
    if (::fstat(mFd, &mine) == 0 && ::stat(path.constData(), &there) == 0 && mine.st_ino == there.st_ino &&
        mine.st_dev == there.st_dev)
        ::unlink(path.constData());
    ::close(mFd);
}

InstanceLock::Outcome InstanceLock::fail(const QString &reason)
{
    mMessage = QStringLiteral("データフォルダ %1 を使えません（%2）。\nプログラムを終了します").arg(mDir, reason);
    return Outcome::Failed;
}

InstanceLock::Outcome InstanceLock::acquire()
{
    const QByteArray dir = QFile::encodeName(mDir), path = QFile::encodeName(mPath);
    const QString running =
        QStringLiteral("すでに請求書作成は実行されています\n（データフォルダ：%1）\nプログラムを終了します").arg(mDir);
    struct stat st;
    if (::stat(dir.constData(), &st) != 0) {
        if (errno != ENOENT) return fail(PlainReason(errno));
        if (!QDir().mkpath(mDir)) {
            // The reason lies with the nearest part of the path that is there.
            QString part = mDir;
            while (part.size() > 1 && ::stat(QFile::encodeName(part).constData(), &st) != 0) part = QFileInfo(part).path();
            if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("%1 はフォルダではありません").arg(part));
            if (::access(QFile::encodeName(part).constData(), W_OK) != 0) return fail(PlainReason(errno));
            return fail(QStringLiteral("フォルダを作れません"));
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(PlainReason(ENOTDIR));
    }

    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            const int err = errno;
            if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                return fail(QStringLiteral("「%1」という名前のフォルダがあります").arg(LockName));
            if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
                return fail(QStringLiteral("「%1」がリンクになっています").arg(LockName));
            if (err == EACCES && ::lstat(path.constData(), &st) == 0) {
                // Another user's lock that we may not open for writing: judged by what it says.
                if (liveHere(parse(readSmallFile(mPath)))) {
                    mMessage = running;
                    return Outcome::RunningHere;
                }
                if (::unlink(path.constData()) != 0)
                    return fail(QStringLiteral("ほかの利用者が残した「%1」を削除できません").arg(LockName));
                continue;
            }
            return fail(PlainReason(err));
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(QStringLiteral("「%1」がファイルではありません").arg(LockName));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                // Held: the holder writes its name right after taking the lock, so give it a moment.
                LockInfo info;
                for (int i = 0; i < 20 && !(info = parse(readSmallFile(mPath))).parsed; ++i) QThread::msleep(25);
                ::close(fd);
                if (liveHere(info)) {
                    mMessage = running;
                    return Outcome::RunningHere;
                }
                // Held from another host through a shared folder, or never named: not a copy on
                // this machine, so it does not keep this start from running.
                ::unlink(path.constData());
                continue;
            }
            // A file system without locks: judged by what the file says.
            if (liveHere(parse(readSmallFile(mPath)))) {
                ::close(fd);
                mMessage = running;
                return Outcome::RunningHere;
            }
        }
        // The file may have been removed and made anew between our open and our lock.
        struct stat now;
        if (::stat(path.constData(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        const QByteArray text = lockText();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()) {
            const int err = errno;
            ::unlink(path.constData());
            ::close(fd);
            return fail(PlainReason(err));
        }
        mFd = fd;
        return Outcome::Acquired;
    }
    return fail(QStringLiteral("「%1」を作れません").arg(LockName));
}
