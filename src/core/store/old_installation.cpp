#include "old_installation.h"

#include "archive_file.h"
#include "backup.h"
#include "data_file.h"
#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray native(const QString &path) { return QFile::encodeName(path); }
QString shown(const QString &path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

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

// Why a folder or file is shared on purpose; empty when it is the user's own to narrow.
QString sharedBecause(const struct stat &st, bool folder)
{
    if (st.st_uid != ::geteuid()) return QStringLiteral("利用者「%1」のものです").arg(userName(st.st_uid));
    const mode_t shared = folder ? (S_IWGRP | S_IWOTH | S_ISGID) : (S_IWGRP | S_IWOTH);
    if (st.st_mode & shared) return QStringLiteral("グループ「%1」で共有しています").arg(groupName(st.st_gid));
    return {};
}

class Narrower {
public:
    explicit Narrower(Narrowing &out) : mOut(out) {}

    // Narrows one folder; true when it is the user's own (narrowed, or private already), so that
    // what is in it may be narrowed too.
    bool folder(const QString &path, const QString &name)
    {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (const QString why = sharedBecause(st, true); !why.isEmpty()) {
            if (st.st_mode & 077) mOut.leftAlone << QStringLiteral("%1 %2（%3）").arg(name, shown(path), why);
            return false;
        }
        if (!(st.st_mode & 077)) return true;
        if (::chmod(native(path).constData(), 0700) != 0) {
            mOut.leftAlone << QStringLiteral("%1 %2（変えられません: %3）").arg(name, shown(path), PlainReason(errno));
            return false;
        }
        mOut.narrowed << QStringLiteral("%1 %2").arg(name, shown(path));
        return true;
    }

    // Narrows one file; true when it was narrowed.
    bool file(const QString &path, const QString &name)
    {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 077)) return false;
        if (const QString why = sharedBecause(st, false); !why.isEmpty()) {
            mOut.leftAlone << QStringLiteral("%1（%2）").arg(name, why);
            return false;
        }
        if (::chmod(native(path).constData(), 0600) != 0) {
            mOut.leftAlone << QStringLiteral("%1（変えられません: %2）").arg(name, PlainReason(errno));
            return false;
        }
        return true;
    }

private:
    Narrowing &mOut;
};
}

QString Narrowing::text() const
{
    QStringList parts;
    if (!narrowed.isEmpty())
        parts << QStringLiteral("これまでの版で作られた次のフォルダとファイルを、ほかの利用者から読めないよう、"
                                "この利用者だけが読み書きできるようにしました（フォルダ 0700、ファイル 0600）。\n・") +
                     narrowed.join(QStringLiteral("\n・"));
    if (!leftAlone.isEmpty())
        parts << QStringLiteral("次のものは共有しているため、そのままにしています。\n・") + leftAlone.join(QStringLiteral("\n・"));
    return parts.join(QStringLiteral("\n\n"));
}

Narrowing MakeInstallationPrivate(const DataPaths &paths, bool onServer)
{
    Narrowing out;
    Narrower n(out);
    const QString dataFolder = QStringLiteral("データフォルダ");
    if (onServer) {
        struct stat st;
        if (::stat(native(paths.dir).constData(), &st) == 0 && (st.st_mode & 077))
            out.leftAlone << QStringLiteral("%1 %2（サーバーのデータベースを使う設定です）").arg(dataFolder, shown(paths.dir));
        return out;
    }
    if (!n.folder(paths.dir, dataFolder)) return out;
    QStringList files;
    for (const QString &path : {paths.master, paths.estimate}) {
        QString target = path;
        try {
            target = ResolveDataFile(path);
        } catch (const StoreError &) {
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        if (n.file(target, target == path ? name : QStringLiteral("%1（リンク先 %2）").arg(name, shown(target)))) files << name;
    }
    if (!files.isEmpty()) out.narrowed << files.join(u'、');
    const QString backups = GenerationFolder(paths);
    if (!n.folder(backups, QStringLiteral("バックアップのフォルダ"))) return out;
    for (const auto &[prefix, what] : {std::pair{ArchiveNames::GenerationPrefix, QStringLiteral("自動バックアップ")},
                                       std::pair{ArchiveNames::KeptPrefix, QStringLiteral("復元の前に残したデータ")}}) {
        int archives = 0;
        for (const QString &archive : QDir(backups).entryList({prefix + QStringLiteral("*.zip")}, QDir::Files, QDir::Name))
            if (n.file(QDir(backups).filePath(archive), archive)) ++archives;
        if (archives) out.narrowed << QStringLiteral("%1 %2 個").arg(what).arg(archives);
    }
    return out;
}
