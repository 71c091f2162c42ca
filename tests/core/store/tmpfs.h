#pragma once

// Test helpers for data directories on a file system of their own.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// A small tmpfs of its own, for a disk that is full or read-only. Mounting needs root: the
// caller skips the case otherwise.
class Tmpfs {
public:
    explicit Tmpfs(qint64 bytes)
    {
        if (::geteuid() != 0) {
            mWhy = QStringLiteral("mounting a small tmpfs needs root; this case runs only as root");
            return;
        }
        const QString opts = QStringLiteral("size=%1,mode=0755").arg(bytes);
        if (::mount("tmpfs", QFile::encodeName(mDir.path()).constData(), "tmpfs", 0, opts.toLatin1().constData()) != 0) {
            mWhy = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mMounted = true;
    }
    ~Tmpfs()
    {
        if (mMounted) ::umount2(QFile::encodeName(mDir.path()).constData(), MNT_DETACH);
    }
    bool ok() const { return mMounted; }
    QString whyNot() const { return mWhy; }
    QString path() const { return mDir.path(); }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(mDir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir mDir;
    bool mMounted = false;
    QString mWhy;
};

#define REQUIRE_TMPFS(fs) \
    if (!(fs).ok()) QSKIP(qPrintable((fs).whyNot()))

// A folder this process can be kept from writing: the folder's own mode does that for a user,
// but not for root, whom a small tmpfs remounted read-only stops instead.
class ReadOnlyFolder {
public:
    ReadOnlyFolder()
    {
        if (::geteuid() == 0) mFs = std::make_unique<Tmpfs>(16 << 20);
    }
    ~ReadOnlyFolder()
    {
        if (!mFs) ::chmod(QFile::encodeName(mDir.path()).constData(), 0700);
    }
    bool ok() const { return !mFs || mFs->ok(); }
    QString whyNot() const { return mFs ? mFs->whyNot() : QString(); }
    QString path() const { return mFs ? mFs->path() : mDir.path(); }
    bool makeReadOnly()
    {
        if (mFs) return mFs->makeReadOnly();
        return ::chmod(QFile::encodeName(mDir.path()).constData(), 0500) == 0;
    }

private:
    std::unique_ptr<Tmpfs> mFs;
    QTemporaryDir mDir;
};

// Fills the file system of dir up to the last block.
inline void fillUp(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray block(64 * 1024, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
    const QByteArray small(512, 'x');
    while (::write(fd, small.constData(), 1) > 0) {}
    ::close(fd);
}
