// The data files: where they live, made from the delivered SQL, checked; a server database set up; read-only words.
#include "database.h"
#include "server_link.h"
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
    std::optional<LongServerWork> longWork;
    auto mayChange = [&] {
        QSqlQuery may = t.exec(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')"));
        if (may.next() && !may.value(0).toBool())
            throw StoreError(op, (empty(check) ? QStringLiteral("サーバーのデータベースにはまだ表がありません。")
                                               : QStringLiteral("サーバーのデータベースは以前の版のプログラムのものです。")) +
                                     QStringLiteral("ユーザー %1 には表を作ったり変えたりする権限がないため、用意できませんでした。"
                                                    "一度、データベースの所有者のユーザーで起動してください。")
                                         .arg(db.userName()));
        // An upgrade of many estimates may rightly take longer than any statement of a day's work.
        t.execPlain(QStringLiteral("SET LOCAL statement_timeout = 0"));
        longWork.emplace(db);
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
