// The server link's entry points: commands run, a rollback, the waits' watcher, answers as queries.
#include "server_link.h"
#include "server_pipeline.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <utility>

using namespace serverlink;

// Returns nullptr for an invalid connection, one without a driver, or one whose handle is not a
// libpq connection under either spelling of its type name; otherwise the variant holds a PGconn
// pointer, which is read out of its data.
pg_conn *ServerHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver names the type after libpq's struct (pg_conn*).
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

// The scope is made once here and handed down to run, so every attempt, including a retry after
// reopening, shares the same wait scope.
std::vector<ServerAnswer> RunOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                      const BatchProgress &progress, ServerRetry retry)
{
    const WaitScope scope(db, operation);
    return run(db, operation, commands, progress, retry, scope);
}

void RollBackOnServer(QSqlDatabase db)
{
    PGconn *conn = ServerHandle(db);
    // Does nothing without a live connection or when no transaction is open, so calling it again
    // after a rollback costs nothing.
    if (!conn || pq().PQstatus(conn) != CONNECTION_OK || pq().PQtransactionStatus(conn) == PQTRANS_IDLE) return;
    if (insideWatcher) {
        abandon(conn);  // the server rolls back as the session ends
        return;
    }
    try {
        // The ROLLBACK is sent plain and ends its segment; with ServerRetry::Never, a connection
        // already gone is not opened again just to roll back.
        RunOnServer(db, QStringLiteral("ROLLBACK"), {{QByteArrayLiteral("ROLLBACK"), {}, false, true, true}}, {}, ServerRetry::Never);
    } catch (const StoreError &) {
        // The connection is gone with its transaction, or will be opened again before the next use.
    }
}

void WatchServerWaits(const QString &connectionName, ServerWaitWatcher *watcher)
{
    // A null watcher removes the connection's entry rather than storing a null.
    if (watcher) watchers.insert(connectionName, watcher);
    else watchers.remove(connectionName);
}

LongServerWork::LongServerWork(const QSqlDatabase &db) : mConnection(db.connectionName()) { longWork.insert(mConnection); }

LongServerWork::~LongServerWork() { longWork.remove(mConnection); }

namespace {
// An answer's rows as a query result, read as the driver's are.
class AnswerResult : public QSqlResult {
public:
    AnswerResult(const QSqlDriver *driver, ServerAnswer answer) : QSqlResult(driver), mAnswer(std::move(answer))
    {
        // ServerAnswer carries no column types, so each field takes the type of its column's first
        // non-null value, or QString when every value is null or there are no rows.
        for (qsizetype c = 0; c < mAnswer.columns.size(); ++c) {
            QMetaType type(QMetaType::QString);
            for (const QVariantList &row : mAnswer.rows)
                if (!row[c].isNull()) {
                    type = row[c].metaType();
                    break;
                }
            mRecord.append(QSqlField(mAnswer.columns[c], type));
        }
        // An answer without columns, such as one from INSERT, is not a select, so size() gives -1.
        setSelect(!mAnswer.columns.isEmpty());
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        const int row = at();
        // A row or column out of range gives an invalid QVariant instead of reading past the rows.
        if (row < 0 || size_t(row) >= mAnswer.rows.size() || i < 0 || i >= mAnswer.rows[size_t(row)].size()) return {};
        return mAnswer.rows[size_t(row)][i];
    }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        // Moves only within the rows; on an empty answer fetchLast asks for row -1 and fails.
        if (i < 0 || size_t(i) >= mAnswer.rows.size()) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(mAnswer.rows.size()) - 1); }
    int size() override { return isSelect() ? int(mAnswer.rows.size()) : -1; }
    // Stays -1 unless the command's answer set it.
    int numRowsAffected() override { return int(mAnswer.affected); }
    QSqlRecord record() const override { return mRecord; }

private:
    ServerAnswer mAnswer;
    QSqlRecord mRecord;
};
}

QSqlQuery ServerQuery(const QSqlDatabase &db, ServerAnswer answer) { return QSqlQuery(new AnswerResult(db.driver(), std::move(answer))); }

// Only single quotes are tracked, and a doubled quote toggles twice, so "a = '?''' AND b = ?"
// becomes "a = '?''' AND b = $1".
QByteArray ServerPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    bool quoted = false;
    int n = 0;
    for (const QChar c : sql) {
        if (c == u'\'') quoted = !quoted;
        if (c == u'?' && !quoted) out += u'$' + QString::number(++n);
        else out += c;
    }
    return out.toUtf8();
}

QByteArray ServerText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // "a\0b" is sent as "ab".
    bytes.replace('\0', QByteArray());
    return bytes;
}
