#include "database.h"
#include "store_error.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString MasterFile = QStringLiteral("単価マスタ.dat");
const QString EstimateFile = QStringLiteral("見積情報.dat");
const QString ScratchFile = QStringLiteral("Tmp.mdb");

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// A connection of our own for maintenance work, closed and removed on scope exit.
class ScratchConnection {
public:
    explicit ScratchConnection(const QString &path)
        : mName(QStringLiteral("corvassa-maint-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open())
            throw StoreError(fileName(path) + QStringLiteral(" を開く"), db.lastError().text());
    }
    ~ScratchConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(mName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(mName);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }

private:
    QString mName;
};

void syncFile(const QString &path, const QString &operation)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString err = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        throw StoreError(operation, fileName(path) + QStringLiteral(": ") + err);
    }
    ::close(fd);
}

void syncDir(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void renameOver(const QString &from, const QString &to, const QString &operation)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw StoreError(operation, fileName(to) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

void removeIfPresent(const QString &path, const QString &operation)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw StoreError(operation, fileName(path) + QStringLiteral(" を削除できません"));
}

// Splits a script into statements at semicolons outside quotes; comment lines are dropped.
QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!inQuote && line.trimmed().startsWith(QStringLiteral("--"))) continue;
        for (const QChar c : line) {
            if (c == u'\'') inQuote = !inQuote;
            if (c == u';' && !inQuote) {
                if (!cur.trimmed().isEmpty()) out << cur.trimmed();
                cur.clear();
            } else {
                cur += c;
            }
        }
        cur += u'\n';
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}

void compactOne(const DataPaths &paths, const QString &path, const CompactHook &hook)
{
    const QString op = fileName(path) + QStringLiteral(" の最適化");
    auto step = [&](CompactStep s) { if (hook) hook(s, path); };

    // A scratch file left by an interrupted start is only ever a disposable copy.
    step(CompactStep::RemoveStaleScratch);
    removeIfPresent(paths.scratch, op);

    {
        ScratchConnection source(path);
        QSqlQuery q(source.db());
        if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next())
            throw StoreError(op, q.lastError().text());
        if (q.value(0).toLongLong() == 0) return; // nothing to reclaim: the outcome would be the same file
        q.finish();
        step(CompactStep::WriteScratch);
        QSqlQuery vac(source.db());
        vac.prepare(QStringLiteral("VACUUM INTO ?"));
        vac.addBindValue(paths.scratch);
        if (!vac.exec()) {
            const QString err = vac.lastError().text();
            QFile::remove(paths.scratch);
            throw StoreError(op, err);
        }
    }
    ::chmod(QFile::encodeName(paths.scratch).constData(), S_IRUSR | S_IWUSR);
    step(CompactStep::FlushScratch);
    syncFile(paths.scratch, op);
    step(CompactStep::ReplaceOriginal);
    renameOver(paths.scratch, path, op);
    syncDir(paths.dir);
}
}

DataPaths DataPathsFor(const QString &dir)
{
    DataPaths p;
    p.dir = QDir::cleanPath(dir);
    if (!p.dir.endsWith(QLatin1Char('/'))) p.dir += QLatin1Char('/');
    p.master = p.dir + MasterFile;
    p.estimate = p.dir + EstimateFile;
    p.scratch = p.dir + ScratchFile;
    return p;
}

QString DefaultDataDir()
{
    const QByteArray env = qgetenv("CORVASSA_DATA_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void CompactDatabases(const DataPaths &paths, const CompactHook &hook)
{
    compactOne(paths, paths.master, hook);
    compactOne(paths, paths.estimate, hook);
}

void CheckReadable(const QString &path)
{
    const QString op = fileName(path) + QStringLiteral(" を開く");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StoreError(op, QStringLiteral("ファイルを読めません: ") + path);
    const QByteArray head = f.read(16);
    if (head != QByteArray("SQLite format 3\0", 16))
        throw StoreError(op, QStringLiteral("データベースファイルではありません: ") + path);
    f.close();
    ScratchConnection c(path);
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
        throw StoreError(op, QStringLiteral("データベースが壊れています: ") + path + QStringLiteral(" ") + q.lastError().text());
}

void CreateDeliveredFile(const QString &path, const QStringList &sqlResources)
{
    if (QFileInfo::exists(path)) return;
    const QString op = fileName(path) + QStringLiteral(" の作成");
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    // Created readable by the owner only; it holds the business's figures.
    {
        const int fd = ::open(QFile::encodeName(building).constData(), O_CREAT | O_WRONLY | O_TRUNC, S_IRUSR | S_IWUSR);
        if (fd < 0) throw StoreError(op, QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + building);
        ::close(fd);
    }
    try {
        ScratchConnection c(building);
        Transaction t(c.db(), op);
        for (const QString &res : sqlResources) {
            QFile f(res);
            if (!f.open(QIODevice::ReadOnly)) throw StoreError(op, QStringLiteral("SQLが見つかりません: ") + res);
            for (const QString &stmt : splitStatements(QString::fromUtf8(f.readAll())))
                t.exec(stmt);
        }
        t.commit();
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    syncFile(building, op);
    renameOver(building, path, op);
    syncDir(QFileInfo(path).absolutePath());
}

Store::Store(const QString &dataDir, const QString &connectionSuffix)
    : mPaths(DataPathsFor(dataDir)),
      mMasterName(QStringLiteral("PriceMasterDb") + connectionSuffix),
      mEstimateName(QStringLiteral("EstimateDb") + connectionSuffix)
{
}

Store::~Store()
{
    for (const QString &name : {mMasterName, mEstimateName}) {
        if (!QSqlDatabase::contains(name)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

void Store::OpenDatabases(const CompactHook &hook)
{
    CreateDeliveredFile(mPaths.master, {QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                                        QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/master_items.sql")});
    CreateDeliveredFile(mPaths.estimate, {QStringLiteral(":/sql/estimate_schema.sql")});
    CheckReadable(mPaths.master);
    CheckReadable(mPaths.estimate);
    CompactDatabases(mPaths, hook);
    const std::pair<QString, QString> conns[] = {{mMasterName, mPaths.master}, {mEstimateName, mPaths.estimate}};
    for (const auto &[name, path] : conns) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open())
            throw StoreError(fileName(path) + QStringLiteral(" を開く"), db.lastError().text());
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
}
