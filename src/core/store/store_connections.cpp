// The connections of a run: the store opened on its files or on a server, and the work table's place.
#include "database.h"
#include "backup.h"
#include "server_link.h"
#include "old_installation.h"
#include "store_error.h"
#include "transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <tuple>
#include <sys/stat.h>

namespace {
// Only the last part of the path is shown to the user, in progress steps and in the names of
// operations.
QString fileName(const QString &path) { return QFileInfo(path).fileName(); }
// The path in the file system's own encoding, which is what lstat takes.
QByteArray native(const QString &path) { return QFile::encodeName(path); }
// The name of the operation for a failure while opening or reading one data file: the file's name
// followed by the words for reading it.
QString reading(const QString &path) { return fileName(path) + QStringLiteral(" の読み込み"); }
}

// Opens a connection of its own under `connectionName`, apart from the Store's: on the server with
// the setting and password this source carries, on a file read-only. The two-second busy wait lets
// a read that meets another writer's lock wait for it rather than fail at once. A failure throws
// EngineFailure naming the reading of the estimate list.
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
    if (!db.open()) throw EngineFailure(db, op, db.lastError());
    return db;
}

// Nothing is opened here; the suffix gives each Store its own connection names, because
// QSqlDatabase keeps connections by name for the whole process.
Store::Store(const QString &dataDir, const QString &connectionSuffix, std::optional<ServerSetting> server)
    : mPaths(DataPathsFor(dataDir)),
      mMasterName(QStringLiteral("PriceMasterDb") + connectionSuffix),
      mEstimateName(QStringLiteral("EstimateDb") + connectionSuffix),
      mWorkName(QStringLiteral("WorkDb") + connectionSuffix),
      mServer(std::move(server))
{
}

// The watcher is cleared before the connections go. Each handle is closed in an inner scope so
// that no QSqlDatabase copy is alive when removeDatabase runs, which Qt requires to drop the
// connection. Names never registered, such as the in-memory work table when it was not needed, are
// skipped.
Store::~Store()
{
    setServerWaitWatcher(nullptr);
    for (const QString &name : {mMasterName, mEstimateName, mWorkName, mWorkName + QStringLiteral("-memory")}) {
        if (!QSqlDatabase::contains(name)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// Only the master and estimate connections can be on the server; the work table is always a local
// SQLite database.
void Store::setServerWaitWatcher(ServerWaitWatcher *watcher)
{
    for (const QString &name : {mMasterName, mEstimateName}) WatchServerWaits(name, watcher);
}

QString Store::displayName() const
{
    if (mServer) return QStringLiteral("サーバーのデータベース ") + mServer->display();
    return QDir::toNativeSeparators(QDir::cleanPath(mPaths.dir));
}

// The password is the one known now, which may be one the user typed when openServer prompted, so
// a second connection can reach the server without asking again.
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

// The files are created, checked, compacted and upgraded before any connection opens on them; the
// notices of both stages are returned together, preparation's first.
QStringList Store::OpenDatabases(const CompactHook &hook, const StartupProgress &progress)
{
    QStringList notices = PrepareFiles(hook, progress);
    notices += OpenConnections(progress);
    return notices;
}

QStringList Store::OpenConnections(const StartupProgress &progress)
{
    if (mServer) return openServer(progress);
    openFiles(progress);
    return {};
}

// Retries until both server connections are open. Registered names are reused, and a connection
// already open on an earlier pass is kept. When one fails, CheckServer says why: a reachable
// server means the fault is that connection's own. A missing or wrong password prompts the user at
// most three times, on passes 0, 1 and 2. A fourth failure, any other cause, no prompt, or an
// empty answer throws.
QStringList Store::openServer(const StartupProgress &progress)
{
    const QString op = QStringLiteral("データベースサーバーへの接続");
    if (progress) progress(StartupStep::Open, mServer->display());
    for (int attempt = 0;; ++attempt) {
        QStringList failed;
        for (const QString &name : {mMasterName, mEstimateName}) {
            QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                           : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            // Configured on every pass, so a password typed on the previous pass is used.
            ConfigureServerConnection(db, *mServer, mPassword);
            if (!db.isOpen() && !db.open()) failed << name;
        }
        if (failed.isEmpty()) break;
        const ServerCheck check = CheckServer(*mServer, mPassword);
        const bool askable = check.result == ServerCheck::NeedsPassword || check.result == ServerCheck::WrongPassword;
        if (check.result == ServerCheck::Ok) {
            QSqlDatabase db = QSqlDatabase::database(failed.first(), false);
            throw EngineFailure(db, op, db.lastError());
        }
        if (!askable || !mPrompt || attempt >= 3) throw StoreError(op, check.text, check.technical);
        const QString password = mPrompt(check.text);
        if (password.isEmpty()) throw StoreError(op, check.text, check.technical);
        mPassword = password;
    }
    QStringList notices;
    // The server's schema is brought up to date through the master connection; upgradedFrom is -1
    // when nothing was upgraded.
    const ServerPreparation prepared = PrepareServerDatabase(PriceMasterDb());
    if (prepared.upgradedFrom >= 0) {
        QString notice = UpgradedNotice(prepared.upgradedFrom, QString(), prepared.notes);
        if (const QString narrowed = MakeInstallationPrivate(mPaths, true).text(); !narrowed.isEmpty()) notice += QStringLiteral("\n\n") + narrowed;
        notices << notice;
    }

    // This PC's work table: only 入力TEMP of it is used, but it is a file of the estimates' kind
    // like any other, checked and brought up to the current version the same way.
    if (progress) progress(StartupStep::Create, fileName(mPaths.work));
    // Created from the delivered schema when missing, then resolved to the file actually used
    // before it is checked.
    CreateDeliveredFile(mPaths.work, DataFileKind::Estimate);
    const QString work = ResolveDataFile(mPaths.work);
    if (CheckDataFile(work, DataFileKind::Estimate) < CurrentSchemaVersion()) {
        UpgradeContext context;
        // The company's tax rate is read from the server only if the upgrade asks for it.
        context.companyTaxRate = [this] { return CompanyTaxRate(PriceMasterDb(), QStringLiteral("データの更新")); };
        UpgradeDataFile(work, DataFileKind::Estimate, context, mUpgradeHook);
    }
    // mWorkConnection is set only after the open succeeds, so a failure leaves it as it was.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mWorkName);
    db.setDatabaseName(work);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) throw EngineFailure(db, reading(mPaths.work), db.lastError());
    mWorkConnection = mWorkName;
    return notices;
}

// Both files must be writable before anything is done, so neither is upgraded alone. Then comes
// narrowing of permissions, then a backup generation, then the master and the estimates in that
// order. All of it shares one context built from the master, whose notes end up in the notice
// beside the backup's path.
QStringList Store::upgradeFiles(int fromVersion, const StartupProgress &progress) const
{
    const QString op = QStringLiteral("データの更新");
    const QString master = ResolveDataFile(mPaths.master);
    const QString estimate = ResolveDataFile(mPaths.estimate);
    for (const QString &file : {master, estimate})
        if (!WritableDataFile(file))
            throw StoreError(op, QStringLiteral("%1 は以前の版のプログラムのデータで、このプログラムで使うには新しい形式にする必要がありますが、"
                                                "書き込みができません。書き込みできるようにしてから、もう一度起動してください。"
                                                "%1 には何も書き込んでいません。").arg(fileName(file)));
    if (progress) progress(StartupStep::Upgrade, fileName(mPaths.master));
    // What an earlier version left readable by others is the user's alone before anything more is
    // written beside it.
    const Narrowing narrowing = MakeInstallationPrivate(mPaths, false);
    // The data as it was is kept first, where the automatic generations are: whatever happens
    // on the way, it can be restored.
    QString kept;
    // If the backup cannot be written, the upgrade stops here with the data untouched, and the
    // cause is carried into the user's message.
    try {
        kept = WriteGeneration(mPaths);
    } catch (const StoreError &e) {
        throw StoreError(op, QStringLiteral("新しい形式にする前のバックアップを作れなかったため、更新をやめました（%1）。"
                                            "データは元のままです。").arg(e.detail()));
    }
    const UpgradeContext context = FileUpgradeContext(master);
    for (const auto &[path, file, kind] : {std::tuple{mPaths.master, master, DataFileKind::Master},
                                           std::tuple{mPaths.estimate, estimate, DataFileKind::Estimate}}) {
        if (progress) progress(StartupStep::Upgrade, fileName(path));
        UpgradeDataFile(file, kind, context, mUpgradeHook);
    }
    QString notice = UpgradedNotice(fromVersion, QDir::toNativeSeparators(kept), *context.notes);
    if (const QString narrowed = narrowing.text(); !narrowed.isEmpty()) notice += QStringLiteral("\n\n") + narrowed;
    return {notice};
}

namespace {
// Holds a reference to the Store's path member, not a copy, so it is valid only while the Store
// lives.
struct DataFileOfStore {
    const QString &path;
    DataFileKind kind;
};
}

// A server store has no files to prepare. The master and estimates are first created where
// missing, unless the folder is read-only. Then both are checked and the lowest schema version is
// kept. For example, a current master with older estimates gives the estimates' version, and both
// files go through upgradeFiles.
QStringList Store::PrepareFiles(const CompactHook &hook, const StartupProgress &progress) const
{
    if (mServer) return {};
    const DataFileOfStore files[] = {{mPaths.master, DataFileKind::Master}, {mPaths.estimate, DataFileKind::Estimate}};
    auto tell = [&](StartupStep s, const QString &path) { if (progress) progress(s, fileName(path)); };

    if (!readOnly()) {
        for (const DataFileOfStore &f : files) {
            tell(StartupStep::Create, f.path);
            CreateDeliveredFile(f.path, f.kind);
            ResolveDataFile(f.path);
        }
    }
    // Every file is checked before anything is written to either: one of a newer version, or with
    // objects that are not the program's, stops the start as it is.
    int oldest = CurrentSchemaVersion();
    for (const DataFileOfStore &f : files) {
        tell(StartupStep::Check, f.path);
        // lstat does not follow a symbolic link, so a link whose target is gone still counts as
        // present here and is left to CheckDataFile.
        struct stat st;
        // In a folder that cannot be written, what is not there cannot be made.
        if (readOnly() && ::lstat(native(f.path).constData(), &st) != 0)
            throw StoreError(reading(f.path), QStringLiteral("%1 がありません。データフォルダに書き込めないため、作ることもできません。")
                                                  .arg(fileName(f.path)));
        oldest = qMin(oldest, CheckDataFile(ResolveDataFile(f.path), f.kind, readOnly()));
    }
    // Read-only: nothing is compacted, and a file of an earlier version says it cannot be upgraded.
    QStringList notices = readOnly() ? QStringList{mReadOnlyNotice} : CompactDatabases(mPaths, hook, progress);
    if (oldest < CurrentSchemaVersion()) notices += upgradeFiles(oldest, progress);
    return notices;
}

// Each file opens read-only when the store is read-only or the file cannot be written.
void Store::openFiles(const StartupProgress &progress)
{
    bool estimatesReadOnly = false;
    for (const auto &[path, connection] : {std::pair<const QString &, const QString &>{mPaths.master, mMasterName},
                                           std::pair<const QString &, const QString &>{mPaths.estimate, mEstimateName}}) {
        if (progress) progress(StartupStep::Open, fileName(path));
        const QString file = ResolveDataFile(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // A read-only file stays read-only, even for a user the system would let write it.
        const bool readOnlyFile = readOnly() || !WritableDataFile(file);
        db.setConnectOptions(readOnlyFile ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) throw EngineFailure(db, reading(path), db.lastError());
        QSqlQuery q(db);
        // SQLite keeps this setting per connection, so it is set on each one as it opens.
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        // The pair holds references to the members, so comparing addresses tells which of the two
        // files this is.
        if (&path == &mPaths.estimate) estimatesReadOnly = readOnlyFile;
    }
    // Opening a saved estimate fills its working rows: with the estimates read-only they are kept
    // in memory, so that estimates can still be opened, previewed and printed.
    if (estimatesReadOnly) openWorkInMemory();
}

// A ":memory:" database belongs to its one connection and is lost when that closes. It gets the
// estimates' delivered schema in one transaction, and only then does it become the work
// connection.
void Store::openWorkInMemory()
{
    const QString op = QStringLiteral("内訳作業表の準備");
    const QString name = mWorkName + QStringLiteral("-memory");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) throw EngineFailure(db, op, db.lastError());
    Transaction t(db, op);
    CreateSchema(t, {DataFileKind::Estimate}, DeliveredSql(DataFileKind::Estimate));
    t.commit();
    mWorkConnection = name;
    mWorkInMemory = true;
}

// Does nothing when the work table is already in memory. The rows of 入力TEMP are read in full from
// the current work connection, named column by column, before the switch. The in-memory table gets
// the same rows with one placeholder per column; three columns give "VALUES (?,?,?)". If opening
// the memory database throws, the old connection stays in use.
void Store::moveWorkToMemory()
{
    if (mWorkInMemory) return;
    const QString op = QStringLiteral("内訳作業表の準備");
    const QSqlDatabase from = WorkDb();
    const QStringList columns = ColumnNames(from, QStringLiteral("入力TEMP"));
    const QString list = columns.join(QStringLiteral(", "));
    QSqlQuery rows = Select(from, op, QStringLiteral("SELECT %1 FROM 入力TEMP").arg(list));
    std::vector<QVariantList> kept;
    while (rows.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i) row << rows.value(i);
        kept.push_back(std::move(row));
    }
    // The read is ended before the work connection changes.
    rows.finish();
    openWorkInMemory();
    Transaction t(WorkDb(), op);
    const QString insert = QStringLiteral("INSERT INTO 入力TEMP (%1) VALUES (%2)").arg(list, QStringList(columns.size(), QStringLiteral("?")).join(u','));
    for (const QVariantList &row : kept) t.exec(insert, row);
    t.commit();
}
