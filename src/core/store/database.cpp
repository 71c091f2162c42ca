#include "database.h"
#include "store_error.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString MasterFile = QStringLiteral("単価マスタ.dat");
const QString EstimateFile = QStringLiteral("見積情報.dat");
const QString ScratchFile = QStringLiteral("Tmp.mdb");
const QString WorkFile = QStringLiteral("作業中.dat");
const QString VersionColumn = QStringLiteral("版");

const QStringList MasterSql{QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                            QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/master_items.sql")};
const QStringList EstimateSql{QStringLiteral(":/sql/estimate_schema.sql")};

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }
QByteArray native(const QString &path) { return QFile::encodeName(path); }
QString reading(const QString &path) { return fileName(path) + QStringLiteral(" の読み込み"); }

void syncFile(const QString &path, const QString &operation)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString err = PlainReason(errno);
        if (fd >= 0) ::close(fd);
        throw StoreError(operation, fileName(path) + QStringLiteral(": ") + err);
    }
    ::close(fd);
}

void syncDir(const QString &dir)
{
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

void runScripts(Transaction &t, const QStringList &sqlResources, const QString &op)
{
    const Engine engine = t.engine();
    for (const QString &res : sqlResources) {
        QFile f(res);
        if (!f.open(QIODevice::ReadOnly)) throw StoreError(op, QStringLiteral("SQLが見つかりません: ") + res);
        const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
        if (engine == Engine::SQLite) {
            for (const QString &stmt : statements) t.execPlain(StatementFor(engine, stmt));
            continue;
        }
        // The server takes a whole file in one go: one round trip instead of hundreds, which a
        // first start over a slow line feels.
        QStringList all;
        for (const QString &stmt : statements) all << StatementFor(engine, stmt);
        t.execPlain(all.join(QStringLiteral(";\n")));
    }
}

using TableColumns = QList<std::pair<QString, QStringList>>;

// Columns as wanted, or as wanted before the header's 版 was added.
bool sameColumns(const QString &table, const QStringList &have, const QStringList &wanted)
{
    auto same = [](const QStringList &a, const QStringList &b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) return false;
        return true;
    };
    if (same(have, wanted)) return true;
    return table == QStringLiteral("マスタ") && wanted.endsWith(VersionColumn) && same(have, wanted.mid(0, wanted.size() - 1));
}

// The tables and columns of a file as delivered, taken from the schema itself. The import's tally
// lives in a temporary table of its own, so the file's 集計 is not required.
TableColumns deliveredTables(DataFileKind kind)
{
    const QString schema = kind == DataFileKind::Master ? QStringLiteral(":/sql/master_schema.sql")
                                                        : QStringLiteral(":/sql/estimate_schema.sql");
    MaintenanceConnection mem(QStringLiteral(":memory:"));
    {
        Transaction t(mem.db(), QStringLiteral("表の確認"));
        runScripts(t, {schema}, QStringLiteral("表の確認"));
        t.commit();
    }
    TableColumns out;
    QSqlQuery q(mem.db());
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    q.finish();
    for (const QString &table : names)
        if (table != QStringLiteral("集計")) out.push_back({table, ColumnNames(mem.db(), table)});
    return out;
}

QString quotedList(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names) q << u'「' + n + u'」';
    return q.join(u'、');
}

QString symlinkTarget(const QByteArray &link)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n < 0) return QString::fromLocal8Bit(link);
    QString target = QFile::decodeName(QByteArray(buf, n));
    if (!target.startsWith(u'/')) target = QFileInfo(QFile::decodeName(link)).absolutePath() + u'/' + target;
    return QDir::cleanPath(target);
}
}

QString PlainReason(int errnum)
{
    switch (errnum) {
    case EACCES: case EPERM: return QStringLiteral("書き込みが許可されていません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case ENOSPC: case EDQUOT: return QStringLiteral("ディスクがいっぱいです");
    case ENOTDIR: return QStringLiteral("フォルダではありません");
    case EISDIR: return QStringLiteral("フォルダになっています");
    case ENOENT: return QStringLiteral("見つかりません");
    case ELOOP: return QStringLiteral("リンクがたどれません");
    case EIO: return QStringLiteral("読み書きの途中でエラーが起きました");
    default: return QString::fromLocal8Bit(std::strerror(errnum));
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
    p.work = p.dir + WorkFile;
    return p;
}

QString DefaultDataDir()
{
    const QByteArray env = qgetenv("CORVASSA_DATA_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QStringList CompactDatabases(const DataPaths &paths, const CompactHook &hook, const StartupProgress &progress)
{
    QStringList notices = CompactDatabaseFile(paths.master, hook, progress);
    notices += CompactDatabaseFile(paths.estimate, hook, progress);
    return notices;
}

QString ResolveDataFile(const QString &path)
{
    const QByteArray p = native(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char *real = ::realpath(p.constData(), nullptr);
    if (!real) {
        // Dangling: the drive or share the link points into is not there. Never stand in for it
        // with a new empty file, or the estimates would go where the user will not look for them.
        throw StoreError(reading(path),
                         QStringLiteral("%1 はリンクですが、リンク先 %2 に届きません（%3）。"
                                        "ドライブやネットワークの接続を確かめてください。")
                             .arg(fileName(path), symlinkTarget(p), PlainReason(errno)));
    }
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    if (::stat(native(resolved).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw StoreError(reading(path), QStringLiteral("%1 のリンク先 %2 はファイルではありません。").arg(fileName(path), resolved));
    return resolved;
}

void CheckReadable(const QString &path)
{
    const QString op = reading(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StoreError(op, QStringLiteral("ファイルを読めません: ") + path);
    const QByteArray head = f.read(16);
    if (head != QByteArray("SQLite format 3\0", 16))
        throw StoreError(op, QStringLiteral("データベースファイルではありません: ") + path);
    f.close();
    MaintenanceConnection c(path, !WritableDataFile(path));
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
        throw StoreError(op, QStringLiteral("データベースが壊れています: ") + path + QStringLiteral(" ") + q.lastError().text());
}

void CheckDataFile(const QString &path, DataFileKind kind)
{
    CheckReadable(path);
    const QString name = fileName(path);
    const TableColumns wanted = deliveredTables(kind);
    MaintenanceConnection c(path, true);
    QStringList missing, problems;
    for (const auto &[table, columns] : wanted) {
        const QStringList have = ColumnNames(c.db(), table);
        if (have.isEmpty()) {
            missing << table;
        } else if (!sameColumns(table, have, columns)) {
            QStringList lacking, extra;
            for (const QString &col : columns)
                if (!have.contains(col)) lacking << col;
            for (const QString &col : have)
                if (!columns.contains(col)) extra << col;
            QString what = QStringLiteral("表「%1」の列が違います").arg(table);
            if (!lacking.isEmpty()) what += QStringLiteral("（%1がありません）").arg(quotedList(lacking));
            else if (!extra.isEmpty()) what += QStringLiteral("（%1は余分です）").arg(quotedList(extra));
            else what += QStringLiteral("（列の並びが違います）");
            problems << what;
        }
    }
    if (missing.isEmpty() && problems.isEmpty()) return;

    const bool isMaster = kind == DataFileKind::Master;
    QString detail = isMaster ? QStringLiteral("%1 は単価マスタのファイルではありません。").arg(name)
                              : QStringLiteral("%1 は見積のファイルではありません。").arg(name);
    if (!missing.isEmpty()) detail += QStringLiteral("表%1がありません。").arg(quotedList(missing));
    for (const QString &p : problems) detail += p + u'。';
    // The two files copied over each other is the likely slip: say so.
    if (missing.size() == wanted.size()) {
        const TableColumns other = deliveredTables(isMaster ? DataFileKind::Estimate : DataFileKind::Master);
        bool looksLikeOther = true;
        for (const auto &[table, columns] : other)
            if (!sameColumns(table, ColumnNames(c.db(), table), columns)) looksLikeOther = false;
        if (looksLikeOther)
            detail += isMaster ? QStringLiteral("見積情報.dat を写したもののようです。")
                               : QStringLiteral("単価マスタ.dat を写したもののようです。");
    }
    throw StoreError(reading(path), detail);
}

void CreateDeliveredFile(const QString &path, const QStringList &sqlResources)
{
    struct stat st;
    // lstat: a link counts as there, dangling or not; ResolveDataFile says what to do with it.
    if (::lstat(native(path).constData(), &st) == 0) return;
    const QString op = fileName(path) + QStringLiteral(" の作成");
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    // Created readable by the owner only; it holds the business's figures.
    {
        const int fd = ::open(native(building).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                              S_IRUSR | S_IWUSR);
        if (fd < 0) throw StoreError(op, PlainReason(errno) + QStringLiteral(": ") + building);
        ::close(fd);
    }
    try {
        MaintenanceConnection c(building);
        Transaction t(c.db(), op);
        runScripts(t, sqlResources, op);
        t.commit();
    } catch (...) {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
        throw;
    }
    syncFile(building, op);
    // link() rather than rename(): it refuses to replace whatever appeared under the name meanwhile.
    // A file system without hard links (a memory stick, some shares) gets the plain rename.
    if (::link(native(building).constData(), native(path).constData()) == 0) {
        QFile::remove(building);
    } else if (errno == EEXIST || ::lstat(native(path).constData(), &st) == 0) {
        QFile::remove(building);
        return;
    } else if (std::rename(native(building).constData(), native(path).constData()) != 0) {
        const int err = errno;
        QFile::remove(building);
        throw StoreError(op, PlainReason(err) + QStringLiteral(": ") + path);
    }
    syncDir(QFileInfo(path).absolutePath());
}

void UpgradeDataFile(const QString &path)
{
    if (!WritableDataFile(path)) return;
    MaintenanceConnection c(path);
    const QStringList header = ColumnNames(c.db(), QStringLiteral("マスタ"));
    if (header.isEmpty() || header.contains(VersionColumn)) return;
    Transaction t(c.db(), fileName(path) + QStringLiteral(" の更新"));
    t.exec(QStringLiteral("ALTER TABLE マスタ ADD COLUMN 版 INTEGER NOT NULL DEFAULT 0"));
    t.commit();
}

void PrepareServerDatabase(QSqlDatabase db)
{
    const QString op = QStringLiteral("データベースの準備");
    const QStringList ours = [] {
        QStringList names;
        for (DataFileKind kind : {DataFileKind::Master, DataFileKind::Estimate})
            for (const auto &[table, columns] : deliveredTables(kind)) names << table;
        return names;
    }();
    auto missingTables = [&] {
        const QStringList have = TableNames(db);
        QStringList missing;
        for (const QString &t : ours)
            if (!have.contains(t, Qt::CaseInsensitive)) missing << t;
        return missing;
    };
    if (missingTables().size() == ours.size()) {
        // The PCs' own role may only read and write rows: the tables are made by the owner.
        QSqlQuery may(db);
        if (may.exec(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')")) && may.next() && !may.value(0).toBool())
            throw StoreError(op, QStringLiteral("サーバーのデータベースにはまだ表がありません。ユーザー %1 には表を作る権限がないため、"
                                                "用意できませんでした。最初の一度は、データベースの所有者のユーザーで起動してください。")
                                     .arg(db.userName()));
        Transaction t(db, op);
        // Two PCs connecting to a new database at once: the second waits here, then finds the
        // tables made by the first. The key is this program's own, "Corvassa" in ASCII.
        t.exec(QStringLiteral("SELECT pg_advisory_xact_lock(4859359228851053409)"));
        if (missingTables().size() == ours.size()) {
            runScripts(t, MasterSql, op);
            runScripts(t, EstimateSql, op);
        }
        t.commit();
    }
    const QStringList missing = missingTables();
    if (!missing.isEmpty())
        throw StoreError(op, QStringLiteral("サーバーのデータベースは、このプログラムのものではありません（表%1がありません）。"
                                            "空のデータベースを指定してください。").arg(quotedList(missing)));
    QStringList problems;
    for (DataFileKind kind : {DataFileKind::Master, DataFileKind::Estimate})
        for (const auto &[table, columns] : deliveredTables(kind))
            if (!sameColumns(table, ColumnNames(db, table), columns))
                problems << QStringLiteral("表「%1」の列が違います").arg(table);
    if (!problems.isEmpty())
        throw StoreError(op, QStringLiteral("サーバーのデータベースの表がこのプログラムのものと違います（%1）。").arg(problems.join(u'、')));
}

QSqlDatabase EstimateSource::open(const QString &connectionName) const
{
    const QString op = QStringLiteral("見積一覧の読み込み");
    QSqlDatabase db;
    if (server) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        ConfigureServerConnection(db, *server, password);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    }
    if (!db.open()) throw StoreError(op, FailureText(db, db.lastError().text()));
    return db;
}

Store::Store(const QString &dataDir, const QString &connectionSuffix, std::optional<ServerSetting> server)
    : mPaths(DataPathsFor(dataDir)),
      mMasterName(QStringLiteral("PriceMasterDb") + connectionSuffix),
      mEstimateName(QStringLiteral("EstimateDb") + connectionSuffix),
      mWorkName(QStringLiteral("WorkDb") + connectionSuffix),
      mServer(std::move(server))
{
}

Store::~Store()
{
    for (const QString &name : {mMasterName, mEstimateName, mWorkName}) {
        if (!QSqlDatabase::contains(name)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString Store::displayName() const
{
    if (mServer) return QStringLiteral("サーバーのデータベース ") + mServer->display();
    return QDir::toNativeSeparators(QDir::cleanPath(mPaths.dir));
}

EstimateSource Store::estimateSource() const
{
    EstimateSource s;
    if (mServer) {
        s.server = mServer;
        s.password = mPassword;
    } else {
        s.file = mPaths.estimate;
    }
    return s;
}

QStringList Store::OpenDatabases(const CompactHook &hook, const StartupProgress &progress)
{
    if (!mServer) return openFiles(hook, progress);
    openServer(progress);
    return {};
}

void Store::openServer(const StartupProgress &progress)
{
    const QString op = QStringLiteral("データベースサーバーへの接続");
    if (progress) progress(StartupStep::Open, mServer->display());
    for (int attempt = 0;; ++attempt) {
        QStringList failed;
        for (const QString &name : {mMasterName, mEstimateName}) {
            QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            ConfigureServerConnection(db, *mServer, mPassword);
            if (!db.isOpen() && !db.open()) failed << name;
        }
        if (failed.isEmpty()) break;
        const ServerCheck check = CheckServer(*mServer, mPassword);
        const bool askable = check.result == ServerCheck::NeedsPassword || check.result == ServerCheck::WrongPassword;
        if (check.result == ServerCheck::Ok) {
            throw StoreError(op, QSqlDatabase::database(failed.first(), false).lastError().text());
        }
        if (!askable || !mPrompt || attempt >= 3) throw StoreError(op, check.text);
        const QString password = mPrompt(check.text);
        if (password.isEmpty()) throw StoreError(op, check.text);
        mPassword = password;
    }
    PrepareServerDatabase(PriceMasterDb());

    // This PC's work table.
    if (progress) progress(StartupStep::Create, fileName(mPaths.work));
    CreateDeliveredFile(mPaths.work, EstimateSql);
    const QString work = ResolveDataFile(mPaths.work);
    UpgradeDataFile(work);
    CheckDataFile(work, DataFileKind::Estimate);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mWorkName);
    db.setDatabaseName(work);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) throw StoreError(reading(mPaths.work), db.lastError().text());
}

QStringList Store::openFiles(const CompactHook &hook, const StartupProgress &progress)
{
    struct File {
        const QString &path;
        const QStringList &sql;
        DataFileKind kind;
        const QString &connection;
    };
    const File files[] = {{mPaths.master, MasterSql, DataFileKind::Master, mMasterName},
                          {mPaths.estimate, EstimateSql, DataFileKind::Estimate, mEstimateName}};
    auto tell = [&](StartupStep s, const QString &path) { if (progress) progress(s, fileName(path)); };

    for (const File &f : files) {
        tell(StartupStep::Create, f.path);
        CreateDeliveredFile(f.path, f.sql);
        ResolveDataFile(f.path);
    }
    for (const File &f : files) {
        tell(StartupStep::Check, f.path);
        const QString file = ResolveDataFile(f.path);
        CheckDataFile(file, f.kind);
        if (f.kind == DataFileKind::Estimate) UpgradeDataFile(file);
    }
    const QStringList notices = CompactDatabases(mPaths, hook, progress);
    for (const File &f : files) {
        tell(StartupStep::Open, f.path);
        const QString file = ResolveDataFile(f.path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), f.connection);
        db.setDatabaseName(file);
        // A read-only file stays read-only, even for a user the system would let write it.
        db.setConnectOptions(WritableDataFile(file) ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000")
                                                    : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY"));
        if (!db.open()) throw StoreError(reading(f.path), db.lastError().text());
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
    return notices;
}
