#include "instance_lock.h"
#include "database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString LockName = QStringLiteral("corvassa.lock");
// btime is worked out from the clock and the uptime, so it moves by a few seconds as the clock
// is set; a boot that differs by less is the same boot.
constexpr qint64 BootSlack = 120;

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

QByteArray processName(qint64 pid)
{
    return readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

qint64 bootTime()
{
    // Read whole: a file of /proc says it is empty until it is read.
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : stat.readAll().split('\n'))
        if (line.startsWith("btime ")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

// The file's time, for locks written before they said since when.
qint64 modified(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtime) : 0;
}

// The first six lines are what every version wrote; what follows "end" was added later, and
// older versions read past it.
LockHolder parse(const QByteArray &text, qint64 fileTime)
{
    LockHolder info;
    info.since = fileTime;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || lines[0] != "corvassa" || lines[5] != "end") return info;
    bool ok = false;
    info.pid = lines[1].toLongLong(&ok);
    if (!ok || info.pid <= 0) return info;
    info.host = lines[2];
    info.boot = lines[3];
    info.process = lines[4];
    for (qsizetype i = 6; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = lines[i].left(eq), value = lines[i].mid(eq + 1);
        if (key == "machine") info.machine = value;
        else if (key == "booted") info.bootedAt = value.toLongLong();
        else if (key == "since" && value.toLongLong() > 0) info.since = value.toLongLong();
    }
    info.named = true;
    return info;
}

QString when(qint64 secs)
{
    if (secs <= 0) return QStringLiteral("（時刻不明）");
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy年M月d日 H時mm分"));
}

// The folder the lock would go in is missing and cannot be made: the reason lies with the nearest
// part of the path that is there.
QString whyNoFolder(const QString &dir)
{
    QString part = dir;
    struct stat st;
    while (::stat(QFile::encodeName(part).constData(), &st) != 0) {
        const QString up = QFileInfo(part).path();
        if (up == part) return QStringLiteral("フォルダを作れません");
        part = up;
    }
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 はフォルダではありません").arg(part);
    if (::access(QFile::encodeName(part).constData(), W_OK) != 0)
        return QStringLiteral("%1 に書き込めません：%2").arg(part, PlainReason(errno));
    return QStringLiteral("フォルダを作れません");
}
}

LockHost LockHost::current()
{
    LockHost h;
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    h.name = buf;
    h.machine = readSmallFile(QStringLiteral("/etc/machine-id")).trimmed();
    if (h.machine.isEmpty()) h.machine = readSmallFile(QStringLiteral("/var/lib/dbus/machine-id")).trimmed();
    h.boot = readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    h.bootedAt = bootTime();
    return h;
}

QString KnownBootsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("hosts"));
}

InstanceLock::InstanceLock(const QString &dataDir, const LockHost &host, const QString &knownBoots)
    : mDir(QDir::cleanPath(dataDir)), mPath(QDir(mDir).filePath(LockName)), mKnownBoots(knownBoots), mHost(host)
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

QByteArray InstanceLock::lockText() const
{
    const qint64 pid = ::getpid();
    return "corvassa\n" + QByteArray::number(pid) + '\n' + mHost.name + '\n' + mHost.boot + '\n' + processName(pid) +
           "\nend\nmachine=" + mHost.machine + "\nbooted=" + QByteArray::number(mHost.bootedAt) +
           "\nsince=" + QByteArray::number(qint64(std::time(nullptr))) + '\n';
}

bool InstanceLock::otherPc(const LockHolder &holder) const
{
    if (!holder.machine.isEmpty() && !mHost.machine.isEmpty()) return holder.machine != mHost.machine;
    return holder.host != mHost.name;
}

// A copy of this program on this machine, running now.
bool InstanceLock::liveHere(const LockHolder &holder) const
{
    if (!holder.named || otherPc(holder) || holder.boot != mHost.boot) return false;
    if (::kill(pid_t(holder.pid), 0) != 0 && errno != EPERM) return false;
    // The process number may have been given to another program since.
    const QByteArray now = processName(holder.pid);
    return now.isEmpty() || now == holder.process;
}

// The other PC is known to have booted since its lock was written: nobody holds it any more.
bool InstanceLock::knownStale(const LockHolder &holder) const
{
    if (mKnownBoots.isEmpty() || !holder.named) return false;
    QFile f(mKnownBoots);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray who = holder.machine.isEmpty() ? holder.host : holder.machine;
    while (!f.atEnd()) {
        const QList<QByteArray> field = f.readLine().trimmed().split('\t');
        if (field.size() < 2 || field[0] != who) continue;
        const qint64 booted = field[1].toLongLong();
        // Compared with the holder's own boot where the lock gives it: no clocks of two PCs meet.
        if (holder.bootedAt > 0) return booted > holder.bootedAt + BootSlack;
        return holder.since > 0 && booted > holder.since + BootSlack;
    }
    return false;
}

void InstanceLock::remember(const LockHolder &holder) const
{
    if (mKnownBoots.isEmpty() || !holder.named || holder.bootedAt <= 0 || !otherPc(holder)) return;
    const QByteArray who = holder.machine.isEmpty() ? holder.host : holder.machine;
    QList<QByteArray> lines;
    {
        QFile f(mKnownBoots);
        if (f.open(QIODevice::ReadOnly)) lines = f.readAll().split('\n');
    }
    QByteArray out;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> field = line.trimmed().split('\t');
        if (field.size() < 2) continue;
        if (field[0] == who) {
            if (field[1].toLongLong() >= holder.bootedAt) return;
            continue;
        }
        out += line.trimmed() + '\n';
    }
    out += who + '\t' + QByteArray::number(holder.bootedAt) + '\t' + holder.host + '\n';
    const QString folder = QFileInfo(mKnownBoots).absolutePath();
    if (!MakePrivateFolder(folder)) return;
    QSaveFile save(mKnownBoots);
    // It names the office's PCs: the user's own.
    if (save.open(QIODevice::WriteOnly)) {
        save.write(out);
        save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        save.commit();
    }
}

InstanceLock::Outcome InstanceLock::fail(const QString &reason)
{
    mMessage = QStringLiteral("データフォルダ %1 を使えません（%2）。\nプログラムを終了します").arg(mDir, reason);
    return Outcome::Failed;
}

InstanceLock::Outcome InstanceLock::heldElsewhere(const LockHolder &holder)
{
    mHolder = holder;
    const QString pc = holder.named ? QStringLiteral("「%1」").arg(QString::fromUtf8(holder.host)) : QString();
    if (holder.named)
        mMessage = QStringLiteral("データフォルダ %1 は、ほかのパソコン%2の Corvassa が %3 から使っています。\n")
                       .arg(mDir, pc, when(holder.since));
    else
        mMessage = QStringLiteral("データフォルダ %1 は、%2 から、ほかで動いている Corvassa が使っています"
                                  "（どのパソコンかは分かりません）。\n")
                       .arg(mDir, when(holder.since));
    mMessage += QStringLiteral("同じデータを二台で同時に使うと、データが壊れることがあります。"
                               "そのパソコンで Corvassa を終了してから起動してください。\n\n"
                               "そのパソコンで Corvassa が動いていないことを確かめた場合だけ、"
                               "「はい」で起動してください。起動しますか？");
    return Outcome::HeldElsewhere;
}

InstanceLock::Outcome InstanceLock::acquire() { return take(false); }

InstanceLock::Outcome InstanceLock::takeOver() { return take(true); }

InstanceLock::Verdict InstanceLock::stop(Outcome &out, Outcome outcome)
{
    out = outcome;
    return Verdict::Stop;
}

InstanceLock::Outcome InstanceLock::runningHere()
{
    mMessage = QStringLiteral("すでに請求書作成は実行されています\n（データフォルダ：%1）\nプログラムを終了します").arg(mDir);
    return Outcome::RunningHere;
}

// A lock left by another PC stands unless the user chose otherwise, or that PC has booted since.
bool InstanceLock::standsForOtherPc(const LockHolder &holder, bool overrideOtherPc) const
{
    return !overrideOtherPc && otherPc(holder) && !knownStale(holder);
}

InstanceLock::Verdict InstanceLock::cannotOpen(int err, bool overrideOtherPc, Outcome &out)
{
    const QByteArray path = QFile::encodeName(mPath);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return stop(out, fail(QStringLiteral("「%1」という名前のフォルダがあります").arg(LockName)));
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return stop(out, fail(QStringLiteral("「%1」がリンクになっています").arg(LockName)));
    const bool folderWritable = ::access(QFile::encodeName(mDir).constData(), W_OK) == 0;
    if (err == EROFS || ((err == EACCES || err == EPERM) && !folderWritable)) {
        // Nothing can be written here, the lock included: the files can still be read.
        mMessage = ReadOnlyStartNotice(mDir, PlainReason(err));
        return stop(out, Outcome::ReadOnly);
    }
    if (err == EACCES && ::lstat(path.constData(), &st) == 0) {
        // Another user's lock that we may not open for writing: judged by what it says.
        const LockHolder holder = parse(readSmallFile(mPath), modified(mPath));
        remember(holder);
        if (liveHere(holder)) return stop(out, runningHere());
        if (standsForOtherPc(holder, overrideOtherPc)) return stop(out, heldElsewhere(holder));
        if (::unlink(path.constData()) != 0)
            return stop(out, fail(QStringLiteral("ほかの利用者が残した「%1」を削除できません").arg(LockName)));
        return Verdict::Retry;
    }
    // Not even an empty file fits: the program starts, and saving says the disk is full.
    if (err == ENOSPC || err == EDQUOT) return stop(out, Outcome::Acquired);
    return stop(out, fail(PlainReason(err)));
}

InstanceLock::Verdict InstanceLock::judge(int fd, const struct stat &st, bool &overrideOtherPc, Outcome &out)
{
    const QByteArray path = QFile::encodeName(mPath);
    LockHolder holder = parse(readSmallFile(mPath), qint64(st.st_mtime));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            // Held: the holder writes its name right after taking the lock (over an older name,
            // perhaps), so give it a moment.
            for (int i = 0; i < 20 && (!holder.named || (!otherPc(holder) && !liveHere(holder))); ++i) {
                QThread::msleep(25);
                holder = parse(readSmallFile(mPath), qint64(st.st_mtime));
            }
            ::close(fd);
            remember(holder);
            if (liveHere(holder)) return stop(out, runningHere());
            // Someone holds it now: another PC through the shared folder, or a copy whose disk was
            // too full to name it. Never taken without asking.
            if (!overrideOtherPc) return stop(out, heldElsewhere(holder));
            ::unlink(path.constData());
            return Verdict::Retry;
        }
        // A file system without locks: judged by what the file says.
        remember(holder);
        if (liveHere(holder) || standsForOtherPc(holder, overrideOtherPc)) {
            ::close(fd);
            return stop(out, liveHere(holder) ? runningHere() : heldElsewhere(holder));
        }
    } else {
        // Ours to lock, but a shared folder need not pass another PC's lock on to this one: what
        // the file says decides.
        remember(holder);
        if (holder.named && standsForOtherPc(holder, overrideOtherPc)) {
            ::close(fd);
            return stop(out, heldElsewhere(holder));
        }
    }
    // The file may have been removed and made anew between our open and our lock.
    struct stat now;
    if (::stat(path.constData(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        ::close(fd);
        return Verdict::Retry;
    }
    if (holder.named && otherPc(holder)) {
        // Another PC's file: replaced by a file of our own, so that the copy there, should it
        // still run, does not remove ours when it ends.
        ::close(fd);
        ::unlink(path.constData());
        overrideOtherPc = true;
        return Verdict::Retry;
    }
    return Verdict::Proceed;
}

InstanceLock::Outcome InstanceLock::writeName(int fd)
{
    // It names this PC and its user: theirs alone, unless the folder is shared with a group, whose
    // members' copies must read who holds it.
    struct stat folder, lock;
    const bool shared = ::stat(QFile::encodeName(mDir).constData(), &folder) == 0 && (folder.st_mode & S_IWGRP);
    if (::fstat(fd, &lock) == 0 && lock.st_uid == ::geteuid()) {
        if (::fchmod(fd, shared ? 0640 : 0600) != 0) {}
    }
    // Written over the old text before it is cut to length: on a full disk the blocks the old text
    // had are used again.
    const QByteArray text = lockText();
    const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
    const int err = written < 0 ? errno : ENOSPC;  // a short write to a file: no room for the rest
    if (written == text.size()) {
        if (::ftruncate(fd, text.size()) != 0) {}
    } else if (err == ENOSPC || err == EDQUOT) {
        // Held without a name: a second start here is asked rather than let in.
        if (::ftruncate(fd, 0) != 0) {}
    } else {
        ::unlink(QFile::encodeName(mPath).constData());
        ::close(fd);
        return fail(PlainReason(err));
    }
    mFd = fd;
    return Outcome::Acquired;
}

InstanceLock::Outcome InstanceLock::take(bool overrideOtherPc)
{
    struct stat st;
    if (::stat(QFile::encodeName(mDir).constData(), &st) != 0) {
        if (errno != ENOENT) return fail(PlainReason(errno));
        if (!MakePrivateFolder(mDir)) return fail(whyNoFolder(mDir));
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(PlainReason(ENOTDIR));
    }
    const QByteArray path = QFile::encodeName(mPath);
    for (int attempt = 0; attempt < 5; ++attempt) {
        Outcome out = Outcome::Failed;
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            if (cannotOpen(errno, overrideOtherPc, out) == Verdict::Stop) return out;
            continue;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(QStringLiteral("「%1」がファイルではありません").arg(LockName));
        }
        const Verdict verdict = judge(fd, st, overrideOtherPc, out);
        if (verdict == Verdict::Stop) return out;
        if (verdict == Verdict::Proceed) return writeName(fd);
    }
    return fail(QStringLiteral("「%1」を作れません").arg(LockName));
}
