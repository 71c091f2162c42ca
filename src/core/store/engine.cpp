#include "engine.h"
#include "data_file.h"
#include "libpq_functions.h"
#include "server.h"
#include "server_link.h"
#include "store_error.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {
// A server connection that failed and was not opened again counts as lost too.
bool connectionLost(const QSqlDatabase &db)
{
    if (EngineOf(db) != Engine::PostgreSQL) return false;
    PGconn *conn = ServerHandle(db);
    return !db.isOpen() || !conn || Libpq().PQstatus(conn) == CONNECTION_BAD;
}
}

Engine EngineOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

QString StatementFor(Engine engine, const QString &statement)
{
    const QString head = statement.trimmed();
    if (engine == Engine::SQLite || !(head.startsWith(QStringLiteral("CREATE"), Qt::CaseInsensitive) ||
                                      head.startsWith(QStringLiteral("ALTER"), Qt::CaseInsensitive)))
        return statement;
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"));
    static const QRegularExpression real(QStringLiteral("\\bREAL\\b"));
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    QString s = statement;
    s.replace(blob, QStringLiteral("BYTEA"));
    s.replace(integer, QStringLiteral("BIGINT"));
    s.replace(real, QStringLiteral("DOUBLE PRECISION"));
    return s;
}

QStringList TableNames(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool ok = EngineOf(db) == Engine::SQLite
                        ? q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))
                        : q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"));
    QStringList names;
    if (ok)
        while (q.next()) names << q.value(0).toString();
    return names;
}

QStringList ColumnNames(QSqlDatabase db, const QString &table)
{
    QStringList cols;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (EngineOf(db) == Engine::SQLite) {
        // A table name cannot be bound; it comes from our own schema, quoted as an identifier.
        if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(table).replace(u'"', QStringLiteral("\"\"")))))
            while (q.next()) cols << q.value(1).toString();
        return cols;
    }
    // Unquoted names fold to lower case on the server: 入力DATA is stored as 入力data.
    q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND table_name = lower(?) ORDER BY ordinal_position"));
    q.addBindValue(table);
    if (q.exec())
        while (q.next()) cols << q.value(0).toString();
    return cols;
}

QString LockStatement(Engine engine, const QStringList &tables)
{
    if (engine != Engine::PostgreSQL) return {};
    // EXCLUSIVE lets readers on and keeps every other writer out until this transaction ends.
    return QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", ")));
}

void LockForAllocation(Transaction &t, const QStringList &tables)
{
    // LOCK cannot be a prepared statement on the server: it runs as plain text (the names are ours).
    const QString lock = LockStatement(t.engine(), tables);
    if (!lock.isEmpty()) t.execPlain(lock);
}

QString NextEstimateNumberStatement(Engine engine)
{
    // Above the mark of every number given before, and above every number stored; a mark that is
    // missing is made.
    return QStringLiteral("INSERT INTO 採番 (名前, 最終) VALUES ('MSTID', (SELECT COALESCE(MAX(MSTID), 0) + 1 FROM マスタ)) "
                          "ON CONFLICT (名前) DO UPDATE SET 最終 = %1(採番.最終 + 1, excluded.最終) RETURNING 最終")
        .arg(engine == Engine::SQLite ? QStringLiteral("MAX") : QStringLiteral("GREATEST"));
}

QString EstimateListWithNamesQuery()
{
    // The sums and the names in the same pass over the lines.
    return QStringLiteral("SELECT m.MSTID, m.見積番号, m.日付, m.現場名称, m.設置者名, m.件名, s.total, s.names "
                          "FROM マスタ m LEFT JOIN (SELECT MSTID, SUM(金額) AS total, string_agg(名称, chr(10) ORDER BY 行番号) AS names "
                          "FROM 見積内容 GROUP BY MSTID) s ON s.MSTID = m.MSTID ORDER BY m.MSTID DESC");
}

QString EstimateListQuery(Engine engine)
{
    // SQLite sums along the lines' key, one estimate at a time, in the same read as the headers.
    // The server plans that correlated sum as dear enough to compile it at every read; one
    // grouped pass joined to the headers costs it a fraction.
    return engine == Engine::SQLite
               ? QStringLiteral("SELECT m.MSTID, m.見積番号, m.日付, m.現場名称, m.設置者名, m.件名, "
                                "(SELECT SUM(l.金額) FROM 見積内容 l WHERE l.MSTID = m.MSTID) "
                                "FROM マスタ m ORDER BY m.MSTID DESC")
               : QStringLiteral("SELECT m.MSTID, m.見積番号, m.日付, m.現場名称, m.設置者名, m.件名, s.total "
                                "FROM マスタ m LEFT JOIN (SELECT MSTID, SUM(金額) AS total FROM 見積内容 GROUP BY MSTID) s "
                                "ON s.MSTID = m.MSTID ORDER BY m.MSTID DESC");
}

QString LineNamesOfAllQuery(Engine engine)
{
    return engine == Engine::SQLite
               ? QStringLiteral("SELECT MSTID, GROUP_CONCAT(名称, char(10)) FROM 見積内容 GROUP BY MSTID")
               : QStringLiteral("SELECT MSTID, string_agg(名称, chr(10) ORDER BY 行番号) FROM 見積内容 GROUP BY MSTID");
}

QString SheetRowCondition(Engine engine)
{
    // The server's column only holds whole numbers; a file's may hold anything.
    return engine == Engine::SQLite ? QStringLiteral("typeof(行番号) = 'integer' AND 行番号 BETWEEN 1 AND 23")
                                    : QStringLiteral("行番号 BETWEEN 1 AND 23");
}

QString StoredOrder(Engine engine)
{
    return engine == Engine::SQLite ? QStringLiteral("rowid") : QStringLiteral("行番号");
}

bool ReviveIfLost(QSqlDatabase db)
{
    if (!connectionLost(db)) return false;
    db.close();
    return db.open();
}

namespace {
// A limit the connection was opened with, in seconds, as the server was told it.
int connectionLimit(const QSqlDatabase &db, const char *name, int otherwise)
{
    const QRegularExpression re(QStringLiteral("%1=(\\d+)s").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(db.connectOptions());
    return m.hasMatch() ? m.captured(1).toInt() : otherwise;
}
}

namespace {
// The server's words for its code: the ones the user can act on said plainly, the rest by the
// class of the code, which names what kind of thing went wrong.
std::pair<QString, StoreCause> serverWords(QSqlDatabase db, const QString &sqlstate)
{
    const QString again = QStringLiteral("しばらくしてから、もう一度やり直してください。画面の内容はそのまま残っています。");
    if (sqlstate == QStringLiteral("55P03"))
        return {QStringLiteral("ほかのパソコンの保存が終わらないため、%1秒待っても書き込めませんでした。")
                    .arg(connectionLimit(db, "lock_timeout", ServerLimits().lock)) + again, StoreCause::Other};
    if (sqlstate == QStringLiteral("57014"))
        return {QStringLiteral("データベースサーバーの処理が%1秒のうちに終わらなかったため、取りやめました。")
                    .arg(connectionLimit(db, "statement_timeout", ServerLimits().statement)) + again, StoreCause::Other};
    if (sqlstate == QStringLiteral("42501"))
        return {QStringLiteral("データベースサーバーが、ユーザー %1 にこの操作を許していません。サーバーの管理者に確かめてください。")
                    .arg(db.userName()), StoreCause::Other};
    if (sqlstate == QStringLiteral("40P01") || sqlstate == QStringLiteral("40001"))
        return {QStringLiteral("ほかのパソコンと同時に同じところへ書き込もうとしたため、取りやめました。"
                               "もう一度やり直してください。画面の内容はそのまま残っています。"), StoreCause::Other};
    if (sqlstate == QStringLiteral("53100"))
        return {QStringLiteral("データベースサーバーのディスクの空きが足りません。サーバーの管理者に連絡してください。"
                               "画面の内容はそのまま残っています。"), StoreCause::DiskFull};
    if (sqlstate == QStringLiteral("25006"))
        return {QStringLiteral("データベースサーバーが読み取り専用になっていて、書き込めません。サーバーの管理者に確かめてください。"),
                StoreCause::ReadOnly};
    if (sqlstate == QStringLiteral("23505"))
        return {QStringLiteral("同じ番号や名前のデータがすでにあるため、書き込めませんでした。"), StoreCause::Other};
    const QString kind = sqlstate.left(2);
    if (kind == QStringLiteral("23")) return {QStringLiteral("データの決まりに合わないため、書き込めませんでした。"), StoreCause::Other};
    if (kind == QStringLiteral("22")) return {QStringLiteral("データベースサーバーが扱えない値があります。"), StoreCause::Other};
    if (kind == QStringLiteral("53"))
        return {QStringLiteral("データベースサーバーのメモリや接続の数が足りません。") + again, StoreCause::Other};
    if (kind == QStringLiteral("28"))
        return {QStringLiteral("データベースサーバーにログインできません。ユーザー名とパスワードを確かめてください。"), StoreCause::Other};
    if (kind == QStringLiteral("42") || kind == QStringLiteral("3F"))
        return {QStringLiteral("データベースサーバーの表が、このプログラムの知っている形と違います。"), StoreCause::Other};
    if (kind == QStringLiteral("P0"))
        return {QStringLiteral("データベースサーバーが、この変更を受け付けませんでした。"), StoreCause::Other};
    if (kind == QStringLiteral("XX") || kind == QStringLiteral("58"))
        return {QStringLiteral("データベースサーバーの中でエラーが起きました。サーバーの管理者に連絡してください。"), StoreCause::Other};
    if (sqlstate.isEmpty()) return {QStringLiteral("データベースサーバーが応答しません。") + again, StoreCause::Other};
    return {QStringLiteral("データベースサーバーのエラーです（コード %1）。").arg(sqlstate), StoreCause::Other};
}

QString lostWords(const QSqlDatabase &db)
{
    return QStringLiteral("データベースサーバー（%1）との接続が切れました。サーバーが動いているか、ネットワークを確かめてください。"
                          "保存されていない内容は画面に残っています。")
        .arg(db.hostName() + (db.port() > 0 ? u':' + QString::number(db.port()) : QString()));
}
}

StoreError ServerFailure(QSqlDatabase db, const QString &operation, const QString &serverText, const QString &sqlstate)
{
    // A server shutting down or gone: said as the connection lost, whatever the code.
    const bool lost = sqlstate == QStringLiteral("25P03") || sqlstate == QStringLiteral("57P01") ||
                      sqlstate.startsWith(QStringLiteral("08")) || (connectionLost(db) && sqlstate != QStringLiteral("53100"));
    if (lost) return StoreError(operation, lostWords(db), serverText);
    const auto [words, cause] = serverWords(db, sqlstate);
    return StoreError(operation, words, serverText, cause);
}

StoreError EngineFailure(QSqlDatabase db, const QString &operation, const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.text();
    if (EngineOf(db) == Engine::PostgreSQL) return ServerFailure(db, operation, text, error.nativeErrorCode());
    bool known = false;
    int code = error.nativeErrorCode().toInt(&known);
    int systemErrno = 0;
    // The connection's own record adds the extended code and the system's error behind a failed
    // read or write, when it is still about this failure.
    if (sqlite3 *handle = SqliteHandle(db); handle && (!known || (sqlite3_errcode(handle) & 0xff) == (code & 0xff))) {
        code = sqlite3_extended_errcode(handle);
        systemErrno = sqlite3_system_errno(handle);
        known = true;
    }
    const QString technical = known ? QStringLiteral("%1 (SQLite %2)").arg(text).arg(code) : text;
    if (!known) return StoreError(operation, QStringLiteral("データベースを使えません"), technical);
    const StoreCause cause = EngineCause(code, systemErrno);
    const QString file = db.databaseName();
    const bool onDisk = !file.isEmpty() && file != QLatin1String(":memory:");
    if (cause == StoreCause::DiskFull && onDisk) return StoreError(operation, DiskFullWords(file), technical, cause);
    return StoreError(operation, EngineReason(code, systemErrno), technical, cause);
}

namespace {
void appendCopyValue(QByteArray &line, const QVariant &v)
{
    if (v.isNull()) {
        line += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double: line += QByteArray::number(v.toDouble(), 'g', 17); return;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::Bool:
        line += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::QByteArray:  // bytea in hexadecimal, its backslash escaped for the copy's text
        line += "\\\\x" + v.toByteArray().toHex();
        return;
    default: break;
    }
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\0': break;  // the server cannot store it, and nobody sees it
        default: line += c;
        }
    }
}
}

void CopyIntoServer(QSqlDatabase db, const QString &operation, const QString &table, const QStringList &columns,
                    const std::function<bool(QVariantList &row)> &next)
{
    const LibpqFunctions &pq = Libpq();
    PGconn *conn = ServerHandle(db);
    if (!conn) throw StoreError(operation, QStringLiteral("サーバーへの接続がありません。"));
    auto failed = [&](PGresult *r) {
        const QString text = QString::fromUtf8(pq.PQerrorMessage(conn)).trimmed();
        const char *state = r ? pq.PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString sqlstate = state ? QString::fromLatin1(state) : QString();
        if (r) pq.PQclear(r);
        throw ServerFailure(db, operation, text, sqlstate);
    };
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toUtf8();
    PGresult *start = pq.PQexec(conn, sql.constData());
    if (pq.PQresultStatus(start) != PGRES_COPY_IN) failed(start);
    pq.PQclear(start);
    QByteArray buffer;
    QVariantList row;
    bool ok = true;
    try {
        while (next(row)) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                if (i) buffer += '\t';
                appendCopyValue(buffer, row[i]);
            }
            buffer += '\n';
            row.clear();
            if (buffer.size() > (1 << 20)) {
                ok = pq.PQputCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
                buffer.clear();
                if (!ok) break;
            }
        }
    } catch (...) {
        // The copy is ended as failed, so the connection can roll its transaction back.
        pq.PQputCopyEnd(conn, "stopped");
        while (PGresult *r = pq.PQgetResult(conn)) pq.PQclear(r);
        throw;
    }
    if (ok && !buffer.isEmpty()) ok = pq.PQputCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
    if (pq.PQputCopyEnd(conn, ok ? nullptr : "aborted") != 1) failed(nullptr);
    PGresult *end = pq.PQgetResult(conn);
    if (pq.PQresultStatus(end) != PGRES_COMMAND_OK) failed(end);
    pq.PQclear(end);
    while (PGresult *extra = pq.PQgetResult(conn)) pq.PQclear(extra);
}
