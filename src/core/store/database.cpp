#include "database.h"
#include "backup.h"
#include "old_installation.h"
#include "store_error.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <tuple>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString MasterFile = QStringLiteral("単価マスタ.dat");
const QString EstimateFile = QStringLiteral("見積情報.dat");
const QString ScratchFile = QStringLiteral("Tmp.mdb");
const QString WorkFile = QStringLiteral("作業中.dat");

const QStringList MasterSql{QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql"),
                            QStringLiteral(":/sql/master_layout.sql"), QStringLiteral(":/sql/master_items.sql")};
const QStringList EstimateSql{QStringLiteral(":/sql/estimate_schema.sql")};

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }
QByteArray native(const QString &path) { return QFile::encodeName(path); }
QString reading(const QString &path) { return fileName(path) + QStringLiteral(" の読み込み"); }

// Why the program may not write the file, in the user's words.
QString readOnlyWhy(const QString &path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0 && !(st.st_mode & S_IWUSR)) return QStringLiteral("このファイルは読み取り専用です");
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(native(folder).constData(), W_OK) != 0)
        return QStringLiteral("そのフォルダに書き込めません（%1）").arg(PlainReason(errno));
    if (::access(native(path).constData(), W_OK) != 0) return QStringLiteral("このファイルに書き込めません（%1）").arg(PlainReason(errno));
    return QStringLiteral("このファイルに書き込めません");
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

void SetHomeWhenMissing()
{
    if (!qEnvironmentVariableIsEmpty("HOME")) return;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) qputenv("HOME", pw->pw_dir);
}

QStringList CompactDatabases(const DataPaths &paths, const CompactHook &hook, const StartupProgress &progress)
{
    QStringList notices = CompactDatabaseFile(paths.master, hook, progress);
    notices += CompactDatabaseFile(paths.estimate, hook, progress);
    return notices;
}

const QStringList &DeliveredSql(DataFileKind kind) { return kind == DataFileKind::Master ? MasterSql : EstimateSql; }

void CheckReadable(const QString &path, bool readOnlyStore)
{
    const QString op = reading(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StoreError(op, QStringLiteral("ファイルを読めません: ") + path);
    const QByteArray head = f.read(16);
    if (head != QByteArray("SQLite format 3\0", 16))
        throw StoreError(op, QStringLiteral("データベースファイルではありません: ") + path);
    f.close();
    const bool readOnly = readOnlyStore || !WritableDataFile(path);
    MaintenanceConnection c(path, readOnly);
    QSqlQuery q(c.db());
    if (q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next()) return;
    const int code = q.lastError().nativeErrorCode().toInt();
    // The journal of a save that was cut off has to be played back before the file can be read,
    // and that means writing the file and removing the journal from its folder: a file that may
    // not be written, or that lies in a folder that may not, stays as it is, unharmed.
    const QString journal = QFileInfo::exists(path + QStringLiteral("-wal")) && !QFileInfo::exists(path + QStringLiteral("-journal"))
                                ? path + QStringLiteral("-wal")
                                : path + QStringLiteral("-journal");
    if ((code & 0xff) == SQLITE_READONLY || (readOnly && QFileInfo::exists(journal)))
        throw StoreError(op,
                         QStringLiteral("%1 には、保存の途中で止まった記録（%2）が残っています。"
                                        "保存の前の状態に戻すには、ファイルとそのフォルダ（%3）に書き込む必要がありますが、%4。\n"
                                        "フォルダとファイルに書き込めるようにしてから（読み取り専用でつないだドライブなら、"
                                        "書き込みできるようにつなぎ直してから）、もう一度起動してください。"
                                        "それまで %1 には何も書き込みません。データは壊れていません。")
                             .arg(fileName(path), fileName(journal), QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                                  readOnlyWhy(path)),
                         q.lastError().text(), StoreCause::ReadOnly);
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        throw StoreError(op, QStringLiteral("データベースが壊れています（%1）: ").arg(EngineReason(code)) + path);
    throw StoreError(op, QStringLiteral("データベースを読めません（%1）: ").arg(EngineReason(code)) + path);
}

int CheckDataFile(const QString &path, DataFileKind kind, bool readOnly)
{
    CheckReadable(path, readOnly);
    MaintenanceConnection c(path, true);
    const SchemaCheck check = InspectSchema(c.db(), {kind}, reading(path));
    if (const QString problems = SchemaProblems(check, fileName(path), {kind}); !problems.isEmpty())
        throw StoreError(reading(path), problems);
    return check.version;
}

void CreateDeliveredFile(const QString &path, DataFileKind kind, const QStringList &sqlResources)
{
    struct stat st;
    // lstat: a link counts as there, dangling or not; ResolveDataFile says what to do with it.
    if (::lstat(native(path).constData(), &st) == 0) return;
    const QString op = fileName(path) + QStringLiteral(" の作成");
    MakePrivateFolder(QFileInfo(path).absolutePath());
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    const int fd = CreateDataFile(building);
    if (fd < 0) throw StoreError(op, PlainReason(errno) + QStringLiteral(": ") + building);
    ::close(fd);
    try {
        MaintenanceConnection c(building);
        Transaction t(c.db(), op);
        CreateSchema(t, {kind}, sqlResources.isEmpty() ? DeliveredSql(kind) : sqlResources);
        t.commit();
    } catch (...) {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
        throw;
    }
    SyncFile(building, op);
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
    SyncFolder(QFileInfo(path).absolutePath());
}

ServerPreparation PrepareServerDatabase(QSqlDatabase db)
{
    const QString op = QStringLiteral("データベースの準備");
    const QString name = QStringLiteral("サーバーのデータベース");
    const SchemaParts both{DataFileKind::Master, DataFileKind::Estimate};
    auto empty = [](const SchemaCheck &c) {
        return c.version == 0 && c.foreign.isEmpty() && c.wrongTables.isEmpty() &&
               c.missingTables.size() == ExpectedObjects(0).tables.size();
    };
    SchemaCheck check = InspectSchema(db, both, op);
    ServerPreparation done;
    if (check.ok() && check.version == CurrentSchemaVersion()) return done;
    // Read outside the lock, the check may have caught another PC's upgrade committing between
    // its statements (the old version, the new objects): only the check under the lock decides.
    Transaction t(db, op);
    // Two PCs setting up or upgrading the database at once: the second waits here, then finds
    // the work done by the first. The key is this program's own, "Corvassa" in ASCII.
    t.exec(QStringLiteral("SELECT pg_advisory_xact_lock(4859359228851053409)"));
    check = InspectSchema(db, both, op);
    // The PCs' own role may only read and write rows: tables are made and changed by the owner.
    auto mayChange = [&] {
        QSqlQuery may(db);
        if (may.exec(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')")) && may.next() &&
            !may.value(0).toBool())
            throw StoreError(op, (empty(check) ? QStringLiteral("サーバーのデータベースにはまだ表がありません。")
                                               : QStringLiteral("サーバーのデータベースは以前の版のプログラムのものです。")) +
                                     QStringLiteral("ユーザー %1 には表を作ったり変えたりする権限がないため、用意できませんでした。"
                                                    "一度、データベースの所有者のユーザーで起動してください。")
                                         .arg(db.userName()));
    };
    if (empty(check)) {
        mayChange();
        CreateSchema(t, both, MasterSql + EstimateSql);
        done.created = true;
    } else if (const QString problems = SchemaProblems(check, name, both); !problems.isEmpty()) {
        throw StoreError(op, problems);
    } else if (check.version < CurrentSchemaVersion()) {
        mayChange();
        UpgradeContext context;
        context.companyTaxRate = [&t] { return CompanyTaxRate(t.db(), t.operation()); };
        done.upgradedFrom = RunUpgradeSteps(t, both, context);
        done.notes = *context.notes;
    }
    t.commit();
    return done;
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
    if (!db.open()) throw EngineFailure(db, op, db.lastError());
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
    for (const QString &name : {mMasterName, mEstimateName, mWorkName, mWorkName + QStringLiteral("-memory")}) {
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

QStringList Store::openServer(const StartupProgress &progress)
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
            QSqlDatabase db = QSqlDatabase::database(failed.first(), false);
            throw EngineFailure(db, op, db.lastError());
        }
        if (!askable || !mPrompt || attempt >= 3) throw StoreError(op, check.text, check.technical);
        const QString password = mPrompt(check.text);
        if (password.isEmpty()) throw StoreError(op, check.text, check.technical);
        mPassword = password;
    }
    QStringList notices;
    const ServerPreparation prepared = PrepareServerDatabase(PriceMasterDb());
    if (prepared.upgradedFrom >= 0) {
        QString notice = UpgradedNotice(prepared.upgradedFrom, QString(), prepared.notes);
        if (const QString narrowed = MakeInstallationPrivate(mPaths, true).text(); !narrowed.isEmpty()) notice += QStringLiteral("\n\n") + narrowed;
        notices << notice;
    }

    // This PC's work table: only 入力TEMP of it is used, but it is a file of the estimates' kind
    // like any other, checked and brought up to the current version the same way.
    if (progress) progress(StartupStep::Create, fileName(mPaths.work));
    CreateDeliveredFile(mPaths.work, DataFileKind::Estimate);
    const QString work = ResolveDataFile(mPaths.work);
    if (CheckDataFile(work, DataFileKind::Estimate) < CurrentSchemaVersion()) {
        UpgradeContext context;
        context.companyTaxRate = [this] { return CompanyTaxRate(PriceMasterDb(), QStringLiteral("データの更新")); };
        UpgradeDataFile(work, DataFileKind::Estimate, context, mUpgradeHook);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mWorkName);
    db.setDatabaseName(work);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) throw EngineFailure(db, reading(mPaths.work), db.lastError());
    mWorkConnection = mWorkName;
    return notices;
}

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
struct DataFileOfStore {
    const QString &path;
    DataFileKind kind;
};
}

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
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        if (&path == &mPaths.estimate) estimatesReadOnly = readOnlyFile;
    }
    // Opening a saved estimate fills its working rows: with the estimates read-only they are kept
    // in memory, so that estimates can still be opened, previewed and printed.
    if (estimatesReadOnly) openWorkInMemory();
}

void Store::openWorkInMemory()
{
    const QString op = QStringLiteral("内訳作業表の準備");
    const QString name = mWorkName + QStringLiteral("-memory");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) throw EngineFailure(db, op, db.lastError());
    Transaction t(db, op);
    CreateSchema(t, {DataFileKind::Estimate}, EstimateSql);
    t.commit();
    mWorkConnection = name;
    mWorkInMemory = true;
}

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
    rows.finish();
    openWorkInMemory();
    Transaction t(WorkDb(), op);
    const QString insert = QStringLiteral("INSERT INTO 入力TEMP (%1) VALUES (%2)").arg(list, QStringList(columns.size(), QStringLiteral("?")).join(u','));
    for (const QVariantList &row : kept) t.exec(insert, row);
    t.commit();
}

QString ReadOnlyStartNotice(const QString &folder, const QString &why)
{
    return QStringLiteral("データフォルダ %1 に書き込めないため（%2）、読み取り専用で開きます。\n\n"
                          "できること：見積の一覧と開く、新規作成と複製（保存はできません）、印刷プレビュー、"
                          "印刷・PDF出力・Excel出力・メールで送る、請求一覧と請求書の印刷・出力、発行書類の検索と表示、"
                          "バックアップ作成。\n"
                          "ただし、印刷や出力は発行書類には記録できません。そのたびにお知らせしますので、"
                          "書類と記録の内容を別のフォルダに保存しておき、後で記録してください。\n\n"
                          "できないこと：見積の保存・上書保存・削除、請求書の作成と変更、材料の編集と単価の変更、"
                          "会社名・鑑の文字・労務単価などの設定の変更、発行書類の取消、バックアップからの復元、"
                          "終了時の自動バックアップ。")
        .arg(QDir::toNativeSeparators(folder), why);
}

QString ReadOnlyReason(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (::access(native(folder).constData(), W_OK) != 0)
        return QStringLiteral("データフォルダ %1 に書き込めないため、読み取り専用で開いています。保存や変更はできません。")
            .arg(QDir::toNativeSeparators(folder));
    return QStringLiteral("%1 は読み取り専用のため、保存や変更はできません。").arg(fileName(file));
}
