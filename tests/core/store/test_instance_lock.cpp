// The single-instance lock: only a live copy on this machine keeps a start out with "already
// running"; another PC's lock (a shared folder) is asked about and never taken silently; a lock
// nobody holds any more is taken over; a read-only folder opens read-only, a full one still starts;
// a folder that cannot hold a lock is named with its reason.
#include "store/database.h"
#include "store/instance_lock.h"
#include "tmpfs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString Running = QStringLiteral("すでに請求書作成は実行されています");

QByteArray hostName()
{
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
}

QByteArray bootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QByteArray ownName()
{
    QFile f(QStringLiteral("/proc/self/comm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QByteArray lockText(qint64 pid, const QByteArray &host, const QByteArray &boot, const QByteArray &name)
{
    return "corvassa\n" + QByteArray::number(pid) + '\n' + host + '\n' + boot + '\n' + name + "\nend\n";
}

// A process number nobody has: a child that has ended.
qint64 goneProcess()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"));
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

QString lockPath(const QString &dir) { return QDir(dir).filePath(QStringLiteral("corvassa.lock")); }

QByteArray fileText(const QString &dir)
{
    QFile f(lockPath(dir));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lock another PC leaves when it stops without ending the program (a power cut): its file as
// it wrote it, held by nobody.
void leaveLockOf(const LockHost &host, const QString &dir)
{
    QByteArray text;
    {
        InstanceLock theirs(dir, host);
        if (theirs.acquire() != InstanceLock::Outcome::Acquired) qFatal("the other PC could not take its lock");
        text = fileText(dir);
    }
    write(lockPath(dir), text);
}
}

class TestInstanceLock : public QObject {
    Q_OBJECT

private slots:
    void liveCopyHereKeepsASecondStartOutNamingTheFolder()
    {
        QTemporaryDir dir, other;
        {
            InstanceLock first(dir.path()), second(dir.path()), elsewhere(other.path());
            QCOMPARE(first.acquire(), InstanceLock::Outcome::Acquired);
            QCOMPARE(second.acquire(), InstanceLock::Outcome::RunningHere);
            QVERIFY2(second.message().startsWith(Running), qPrintable(second.message()));
            QVERIFY2(second.message().contains(dir.path()), qPrintable(second.message()));
            QCOMPARE(elsewhere.acquire(), InstanceLock::Outcome::Acquired);
        }
        // Ended: the next start runs and the file is gone with the copy that held it.
        QVERIFY(!QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("corvassa.lock"))));
        InstanceLock again(dir.path());
        QCOMPARE(again.acquire(), InstanceLock::Outcome::Acquired);
    }

    // Locks that name no live copy and that nobody holds: the program starts. The same held by
    // some process (another PC through a shared folder, one that cannot be named): asked about,
    // and taken only when told to.
    void staleLockLetsTheProgramStart_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");
        const QByteArray garbled("\x01\x02 not a lock at all \xff\n", 24);
        const QByteArray beforeBoot = lockText(::getpid(), hostName(), "00000000-0000-0000-0000-000000000000", ownName());
        QTest::newRow("garbled") << garbled << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("before the last boot") << beforeBoot << false;
        QTest::newRow("process gone") << lockText(goneProcess(), hostName(), bootId(), ownName()) << false;
        QTest::newRow("process number now another program's") << lockText(1, hostName(), bootId(), ownName()) << false;
        QTest::newRow("older lock format") << QByteArray("12345\nCorvassa\nvm\n") << false;
        QTest::newRow("garbled, held") << garbled << true;
        QTest::newRow("empty, held") << QByteArray() << true;
        QTest::newRow("before the last boot, held") << beforeBoot << true;
    }
    void staleLockLetsTheProgramStart()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("corvassa.lock"));
        write(path, text);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        if (held) QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        {
            InstanceLock lock(dir.path());
            if (held) {
                QCOMPARE(lock.acquire(), InstanceLock::Outcome::HeldElsewhere);
                QVERIFY2(lock.message().contains(QStringLiteral("起動しますか？")), qPrintable(lock.message()));
                QCOMPARE(fileText(dir.path()), text);
                QCOMPARE(lock.takeOver(), InstanceLock::Outcome::Acquired);
            } else {
                QCOMPARE(lock.acquire(), InstanceLock::Outcome::Acquired);
            }
            // Now it is ours, and a further start sees it as live.
            InstanceLock second(dir.path());
            QCOMPARE(second.acquire(), InstanceLock::Outcome::RunningHere);
        }
        ::close(fd);
    }

    // Another PC's copy on a shared folder: running (its lock held), stopped without ending (its
    // lock left), or a PC that carries this one's name. The start names the PC and since when,
    // asks, and changes nothing unless told to start anyway.
    void anotherPcsLockIsAskedAboutNeverTakenSilently_data()
    {
        QTest::addColumn<bool>("sameName");
        QTest::addColumn<bool>("held");
        QTest::newRow("running there") << false << true;
        QTest::newRow("left when it stopped") << false << false;
        QTest::newRow("a PC of the same name") << true << false;
    }
    void anotherPcsLockIsAskedAboutNeverTakenSilently()
    {
        QFETCH(bool, sameName);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const LockHost here = LockHost::current();
        const LockHost kitchen{sameName ? here.name : QByteArray("pc-kitchen"), "0123456789kitchen", "boot-1",
                               here.bootedAt - 3600};
        std::unique_ptr<InstanceLock> running;
        if (held) {
            running = std::make_unique<InstanceLock>(dir.path(), kitchen);
            QCOMPARE(running->acquire(), InstanceLock::Outcome::Acquired);
        } else {
            leaveLockOf(kitchen, dir.path());
        }
        const QByteArray theirs = fileText(dir.path());
        const QString since = QDateTime::fromSecsSinceEpoch(QFileInfo(lockPath(dir.path())).lastModified().toSecsSinceEpoch())
                                  .toString(QStringLiteral("yyyy年M月d日 H時"));

        InstanceLock mine(dir.path());
        QCOMPARE(mine.acquire(), InstanceLock::Outcome::HeldElsewhere);
        const QString question = mine.message();
        for (const QString &part : {QStringLiteral("ほかのパソコン「%1」").arg(QString::fromUtf8(kitchen.name)), since,
                                    dir.path(), QStringLiteral("起動しますか？")})
            QVERIFY2(question.contains(part), qPrintable(part + u'\n' + question));
        QVERIFY2(!question.contains(Running), qPrintable(question));
        QCOMPARE(fileText(dir.path()), theirs);

        // Told to start anyway: the lock is ours, and stays ours when the other copy ends.
        QCOMPARE(mine.takeOver(), InstanceLock::Outcome::Acquired);
        QVERIFY(fileText(dir.path()).contains("machine=" + here.machine));
        running.reset();
        InstanceLock next(dir.path());
        QCOMPARE(next.acquire(), InstanceLock::Outcome::RunningHere);
    }

    // Two data folders: the PC whose lock was left in the first has booted since and holds the
    // second. Once its new boot is seen there, its lock in the first is known to be nobody's.
    void anotherPcsLockFromBeforeItsLastBootIsStale()
    {
        QTemporaryDir first, second, cache;
        const QString known = cache.filePath(QStringLiteral("hosts"));
        const qint64 now = std::time(nullptr);
        const LockHost before{"pc-kitchen", "0123456789kitchen", "boot-1", now - 7200};
        const LockHost after{"pc-kitchen", "0123456789kitchen", "boot-2", now - 600};
        leaveLockOf(before, first.path());
        InstanceLock runningThere(second.path(), after);
        QCOMPARE(runningThere.acquire(), InstanceLock::Outcome::Acquired);

        const LockHost here = LockHost::current();
        {
            InstanceLock lock(first.path(), here, known);
            QCOMPARE(lock.acquire(), InstanceLock::Outcome::HeldElsewhere);  // nothing known of its boots yet
        }
        {
            InstanceLock lock(second.path(), here, known);
            QCOMPARE(lock.acquire(), InstanceLock::Outcome::HeldElsewhere);  // live: still asked about
        }
        InstanceLock lock(first.path(), here, known);
        QCOMPARE(lock.acquire(), InstanceLock::Outcome::Acquired);
        QVERIFY(fileText(first.path()).contains("machine=" + here.machine));
        // What is remembered names the office's PCs: readable by this user only.
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(known).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // A disk that cannot be written: the program may read its files, and says so. A full disk:
    // the program starts (saving then says the disk is full), and a second start here is still
    // kept out, with or without a name in the lock. Both with and without a lock left by a crash.
    void folderThatCannotBeWrittenStillStarts_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("oldLock");
        QTest::newRow("read-only, no lock file") << true << false;
        QTest::newRow("read-only, a lock left in it") << true << true;
        QTest::newRow("full, no lock file") << false << false;
        QTest::newRow("full, a lock left by a crash") << false << true;
    }
    void folderThatCannotBeWrittenStillStarts()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, oldLock);
        Tmpfs fs(1 << 20);
        REQUIRE_TMPFS(fs);
        if (oldLock) write(lockPath(fs.path()), lockText(goneProcess(), hostName(), bootId(), ownName()));
        if (readOnly) QVERIFY(fs.makeReadOnly());
        else fillUp(fs.path());
        InstanceLock lock(fs.path());
        if (readOnly) {
            QCOMPARE(lock.acquire(), InstanceLock::Outcome::ReadOnly);
            QVERIFY2(lock.message().contains(QStringLiteral("読み取り専用で開きます")) && lock.message().contains(fs.path()),
                     qPrintable(lock.message()));
            return;
        }
        QCOMPARE(lock.acquire(), InstanceLock::Outcome::Acquired);
        InstanceLock second(fs.path());
        const InstanceLock::Outcome again = second.acquire();
        QVERIFY2(again == InstanceLock::Outcome::RunningHere || again == InstanceLock::Outcome::HeldElsewhere,
                 qPrintable(second.message()));
    }

    // HOME unset: the data folder goes under the user's home as the system knows it, and a folder
    // that cannot be made is named by the nearest part of its path that is there, "/" included.
    void withoutHomeTheFolderIsTheUsersAndReasonsAreSound()
    {
        const QByteArray home = qgetenv("HOME"), dataDir = qgetenv("CORVASSA_DATA_DIR");
        qunsetenv("HOME");
        qunsetenv("CORVASSA_DATA_DIR");
        SetHomeWhenMissing();
        const passwd *pw = ::getpwuid(::getuid());
        QVERIFY(pw);
        QCOMPARE(qgetenv("HOME"), QByteArray(pw->pw_dir));
        QVERIFY2(DefaultDataDir().startsWith(QFile::decodeName(pw->pw_dir) + u'/'), qPrintable(DefaultDataDir()));
        qputenv("HOME", home);
        if (!dataDir.isEmpty()) qputenv("CORVASSA_DATA_DIR", dataDir);

        if (::geteuid() != 0) QSKIP("the rest plays a user who may not write to /, which needs root");
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            InstanceLock lock(QStringLiteral("/corvassa-no-such-folder/.local/share/Corvassa"));
            const QByteArray said = lock.acquire() == InstanceLock::Outcome::Failed ? lock.message().toUtf8() : QByteArray("started");
            if (::write(fds[1], said.constData(), size_t(said.size())) < 0) ::_exit(4);
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray said;
        char buf[512];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString message = QString::fromUtf8(said);
        QVERIFY2(!message.contains(QStringLiteral("はフォルダではありません")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("/ に書き込めません")) && message.contains(QStringLiteral("書き込みが許可されていません")),
                 qPrintable(message));
    }

    // Folders that cannot hold a lock: each named with its own reason, never as "already running".
    void folderThatCannotHoldALockIsNamedWithTheReason_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QString>("reason");
        QTest::newRow("data path is a file") << QStringLiteral("file") << QStringLiteral("フォルダではありません");
        QTest::newRow("data path inside a file") << QStringLiteral("under file") << QStringLiteral("フォルダではありません");
        QTest::newRow("a folder where the lock goes") << QStringLiteral("lock folder")
                                                      << QStringLiteral("「corvassa.lock」という名前のフォルダがあります");
    }
    void folderThatCannotHoldALockIsNamedWithTheReason()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QString dir = tmp.path() + QStringLiteral("/data");
        if (arrange == QStringLiteral("file")) {
            write(dir, "x");
        } else if (arrange == QStringLiteral("under file")) {
            write(dir, "x");
            dir += QStringLiteral("/sub");
        } else if (arrange == QStringLiteral("lock folder")) {
            QVERIFY(QDir().mkpath(dir + QStringLiteral("/corvassa.lock")));
        }
        InstanceLock lock(dir);
        QCOMPARE(lock.acquire(), InstanceLock::Outcome::Failed);
        QVERIFY2(lock.message().contains(reason), qPrintable(lock.message()));
        QVERIFY2(lock.message().contains(dir), qPrintable(lock.message()));
        QVERIFY2(!lock.message().contains(Running), qPrintable(lock.message()));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "test_instance_lock.moc"
