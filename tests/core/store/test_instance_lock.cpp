// The single-instance lock: only a live copy on this machine keeps a start out with "already
// running"; a lock nobody holds any more is taken over; a folder that cannot hold a lock is named
// with its reason.
#include "store/instance_lock.h"
#include "tmpfs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>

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

    // Locks that name no live copy on this machine, whether or not some process still holds the
    // file (a holder on another host through a shared folder): the program starts.
    void staleLockLetsTheProgramStart_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");
        const QByteArray garbled("\x01\x02 not a lock at all \xff\n", 24);
        const QByteArray foreign = lockText(::getpid(), "another-host", bootId(), ownName());
        const QByteArray beforeBoot = lockText(::getpid(), hostName(), "00000000-0000-0000-0000-000000000000", ownName());
        QTest::newRow("garbled") << garbled << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another host") << foreign << false;
        QTest::newRow("before the last boot") << beforeBoot << false;
        QTest::newRow("process gone") << lockText(goneProcess(), hostName(), bootId(), ownName()) << false;
        QTest::newRow("process number now another program's") << lockText(1, hostName(), bootId(), ownName()) << false;
        QTest::newRow("older lock format") << QByteArray("12345\nCorvassa\nvm\n") << false;
        QTest::newRow("garbled, held") << garbled << true;
        QTest::newRow("another host, held") << foreign << true;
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
            QCOMPARE(lock.acquire(), InstanceLock::Outcome::Acquired);
            // Now it is ours, and a further start sees it as live.
            InstanceLock second(dir.path());
            QCOMPARE(second.acquire(), InstanceLock::Outcome::RunningHere);
        }
        ::close(fd);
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
        QTest::newRow("read-only disk") << QStringLiteral("read-only") << QStringLiteral("読み取り専用");
        QTest::newRow("full disk") << QStringLiteral("full") << QStringLiteral("ディスクがいっぱいです");
    }
    void folderThatCannotHoldALockIsNamedWithTheReason()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        Tmpfs fs(1 << 20);
        QString dir = tmp.path() + QStringLiteral("/data");
        if (arrange == QStringLiteral("file")) {
            write(dir, "x");
        } else if (arrange == QStringLiteral("under file")) {
            write(dir, "x");
            dir += QStringLiteral("/sub");
        } else if (arrange == QStringLiteral("lock folder")) {
            QVERIFY(QDir().mkpath(dir + QStringLiteral("/corvassa.lock")));
        } else {
            REQUIRE_TMPFS(fs);
            dir = fs.path();
            if (arrange == QStringLiteral("read-only")) QVERIFY(fs.makeReadOnly());
            else fillUp(dir);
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
