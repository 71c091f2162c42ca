#include "server_link.h"
#include "engine.h"
#include "libpq_functions.h"
#include "server.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

namespace {
// libpq's functions, looked up once (the table is loaded before any connection exists).
const LibpqFunctions &pq()
{
    static const LibpqFunctions &table = Libpq();
    return table;
}

// The statements prepared on one server session, by their text.
struct Prepared {
    PGconn *conn = nullptr;
    int backend = 0;
    QHash<QByteArray, QByteArray> names;
};
// Connections belong to the thread that opened them, and so do their statements.
thread_local std::vector<Prepared> preparedSets;
thread_local int statementSerial = 0;

Prepared &preparedFor(PGconn *conn)
{
    const int backend = pq().PQbackendPID(conn);
    for (Prepared &p : preparedSets)
        if (p.conn == conn) {
            // The same address may be a new session after the connection was opened again.
            if (p.backend != backend) p = Prepared{conn, backend, {}};
            return p;
        }
    // Sets of connections long closed are dropped; a run has few connections.
    if (preparedSets.size() > 16) preparedSets.erase(preparedSets.begin());
    preparedSets.push_back({conn, backend, {}});
    return preparedSets.back();
}

void forgetPrepared(PGconn *conn)
{
    for (Prepared &p : preparedSets)
        if (p.conn == conn) p.names.clear();
}

// How long the server may stay silent before the line counts as lost: its own statement limit
// (after which it answers with an error) and a margin for the answer to come back.
int silenceLimitMs(const QSqlDatabase &db)
{
    static const QRegularExpression statement(QStringLiteral("statement_timeout=(\\d+)s"));
    const QRegularExpressionMatch m = statement.match(db.connectOptions());
    const int seconds = m.hasMatch() ? m.captured(1).toInt() : ServerLimits().statement;
    return (seconds + 5) * 1000;
}

QByteArray parameter(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::Bool:
        return QByteArray::number(v.toLongLong());
    default: return ServerText(v.toString());
    }
}

QVariant valueOf(const PGresult *r, int row, int column)
{
    if (pq().PQgetisnull(r, row, column)) return {};
    const char *text = pq().PQgetvalue(r, row, column);
    switch (pq().PQftype(r, column)) {
    case 20: case 21: case 23: case 26: return QVariant(qlonglong(QByteArray(text).toLongLong()));
    case 700: case 701: return QVariant(QByteArray(text).toDouble());
    case 1700: {  // numeric: a sum of whole numbers stays one
        const QByteArray n(text);
        if (!n.contains('.')) return QVariant(qlonglong(n.toLongLong()));
        return QVariant(n.toDouble());
    }
    case 16: return QVariant(text[0] == 't');
    default: return QVariant(QString::fromUtf8(text, pq().PQgetlength(r, row, column)));
    }
}

void takeRows(const PGresult *r, ServerAnswer &into)
{
    const int rows = pq().PQntuples(r), columns = pq().PQnfields(r);
    if (into.columns.isEmpty())
        for (int c = 0; c < columns; ++c) into.columns << QString::fromUtf8(pq().PQfname(r, c));
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row << valueOf(r, i, c);
        into.rows.push_back(std::move(row));
    }
}

// Gives the connection up: the socket is shut, so libpq marks it bad and the next operation
// opens it again; the server ends the session on its own.
void abandon(PGconn *conn)
{
    const int fd = pq().PQsocket(conn);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    pq().PQconsumeInput(conn);
    forgetPrepared(conn);
}

// Back to the blocking mode the driver works in, however the pipeline ended.
struct PipelineMode {
    PGconn *conn;
    explicit PipelineMode(PGconn *c) : conn(c)
    {
        pq().PQsetnonblocking(conn, 1);
        pq().PQenterPipelineMode(conn);
    }
    ~PipelineMode()
    {
        if (pq().PQstatus(conn) == CONNECTION_OK) {
            pq().PQexitPipelineMode(conn);
            pq().PQsetnonblocking(conn, 0);
        }
    }
};

// What one queued item stands for when its answer comes.
struct Expected {
    enum What { Prepare, Command } what;
    size_t command;
    QByteArray sql, name;  // Prepare: the statement it makes
};

class Pipeline {
public:
    Pipeline(QSqlDatabase db, PGconn *conn, const QString &operation, const std::vector<ServerCommand> &commands)
        : mDb(db), mConn(conn), mOperation(operation), mCommands(commands), mAnswers(commands.size()),
          mPrepared(preparedFor(conn))
    {
    }

    std::vector<ServerAnswer> run(const BatchProgress &progress)
    {
        PipelineMode mode(mConn);
        queue();
        if (pq().PQpipelineSync(mConn) != 1) fail(linkWords());
        const int silence = silenceLimitMs(mDb);
        QDeadlineTimer quiet(silence), tell(100);
        while (!mSynced) {
            const int flushing = pq().PQflush(mConn);
            if (flushing < 0) fail(linkWords());
            pollfd fd{pq().PQsocket(mConn), short(POLLIN | (flushing ? POLLOUT : 0)), 0};
            const int ready = ::poll(&fd, 1, 100);
            if (ready < 0 && errno != EINTR) fail(linkWords());
            if (ready > 0 && (fd.revents & (POLLIN | POLLERR | POLLHUP))) {
                if (pq().PQconsumeInput(mConn) != 1) fail(linkWords());
                quiet.setRemainingTime(silence);
                takeAnswers();
            }
            if (mSynced) break;
            if (quiet.hasExpired()) {
                mAbandoned = true;
                abandon(mConn);
                fail(linkWords());
            }
            if (progress && tell.hasExpired()) {
                tell.setRemainingTime(100);
                if (!progress(mRowsSoFar)) {
                    mAbandoned = true;
                    abandon(mConn);
                    throw StoreCancelled(mOperation);
                }
            }
        }
        if (!mError.isEmpty()) {
            if (mErrorState == QStringLiteral("26000")) forgetPrepared(mConn);
            throw ServerFailure(mDb, mOperation, mError, mErrorState);
        }
        return std::move(mAnswers);
    }

    // The connection was given up on purpose (silence past the limit, or cancelled).
    bool abandoned() const { return mAbandoned; }

private:
    void queue()
    {
        for (size_t i = 0; i < mCommands.size(); ++i) {
            const ServerCommand &c = mCommands[i];
            std::vector<QByteArray> texts;
            std::vector<const char *> values;
            texts.reserve(size_t(c.values.size()));
            for (const QVariant &v : c.values) {
                texts.push_back(parameter(v));
                values.push_back(v.isNull() ? nullptr : texts.back().constData());
            }
            // The transaction's own words and locks are sent as they are; the rest is prepared once.
            const bool plain = c.values.isEmpty() && (c.sql == "BEGIN" || c.sql == "COMMIT" || c.sql == "ROLLBACK"
                                                      || c.sql.startsWith("LOCK ") || c.sql.startsWith("SET "));
            int sent = 0;
            if (plain) {
                sent = pq().PQsendQueryParams(mConn, c.sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            } else {
                QByteArray name = mPrepared.names.value(c.sql, mPending.value(c.sql));
                if (name.isEmpty()) {
                    name = "corvassa_" + QByteArray::number(++statementSerial);
                    if (pq().PQsendPrepare(mConn, name.constData(), c.sql.constData(), int(values.size()), nullptr) != 1)
                        fail(linkWords());
                    mExpected.push_back({Expected::Prepare, i, c.sql, name});
                    mPending.insert(c.sql, name);
                }
                sent = pq().PQsendQueryPrepared(mConn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
            }
            if (sent != 1) fail(linkWords());
            mExpected.push_back({Expected::Command, i, {}, {}});
        }
        streamNext();
    }

    // Rows one at a time for a streamed command, so progress can count them. libpq takes this
    // only for the command whose answers come next, before any of them has been read.
    void streamNext()
    {
        if (mNext < mExpected.size() && mExpected[mNext].what == Expected::Command && mCommands[mExpected[mNext].command].streamed)
            pq().PQsetSingleRowMode(mConn);
    }

    void takeAnswers()
    {
        while (!mSynced && pq().PQisBusy(mConn) == 0) {
            PGresult *r = pq().PQgetResult(mConn);
            if (!r) {  // the end of one item's answers
                ++mNext;
                streamNext();
                continue;
            }
            const ExecStatusType status = pq().PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                mSynced = true;
            } else if (mNext < mExpected.size()) {
                answer(mExpected[mNext], r, status);
            }
            pq().PQclear(r);
        }
    }

    void answer(const Expected &e, PGresult *r, ExecStatusType status)
    {
        if (status == PGRES_FATAL_ERROR && mError.isEmpty()) {
            mError = QString::fromUtf8(pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            mErrorState = QString::fromLatin1(pq().PQresultErrorField(r, PG_DIAG_SQLSTATE));
        }
        if (e.what == Expected::Prepare) {
            if (status == PGRES_COMMAND_OK) mPrepared.names.insert(e.sql, e.name);
            return;
        }
        ServerAnswer &a = mAnswers[e.command];
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            takeRows(r, a);
            mRowsSoFar += pq().PQntuples(r);
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            const char *n = pq().PQcmdTuples(r);
            a.affected = n && *n ? QByteArray(n).toLongLong() : qint64(a.rows.size());
        }
    }

    QString linkWords() const { return QString::fromUtf8(pq().PQerrorMessage(mConn)).trimmed(); }

    [[noreturn]] void fail(const QString &words)
    {
        if (pq().PQstatus(mConn) != CONNECTION_OK) forgetPrepared(mConn);
        throw ServerFailure(mDb, mOperation, words);
    }

    QSqlDatabase mDb;
    PGconn *mConn;
    QString mOperation;
    const std::vector<ServerCommand> &mCommands;
    std::vector<ServerAnswer> mAnswers;
    Prepared &mPrepared;
    QHash<QByteArray, QByteArray> mPending;  // prepared in this pipeline, not yet confirmed
    std::vector<Expected> mExpected;
    size_t mNext = 0;
    bool mSynced = false;
    qint64 mRowsSoFar = 0;
    bool mAbandoned = false;
    QString mError, mErrorState;
};
}

pg_conn *ServerHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver names the type after libpq's struct (pg_conn*).
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

std::vector<ServerAnswer> RunOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                      const BatchProgress &progress, ServerRetry retry)
{
    if (retry != ServerRetry::Never) ReviveIfLost(db);
    for (int attempt = 0;; ++attempt) {
        PGconn *conn = ServerHandle(db);
        if (!conn || pq().PQstatus(conn) != CONNECTION_OK) throw ServerFailure(db, operation, QString());
        Pipeline pipeline(db, conn, operation, commands);
        try {
            return pipeline.run(progress);
        } catch (const StoreCancelled &) {
            throw;
        } catch (const StoreError &) {
            // A server restarted since the last use: the first read finds the old line dead.
            if (retry != ServerRetry::OnceWhenLost || attempt > 0 || pipeline.abandoned() || !ReviveIfLost(db)) throw;
        }
    }
}

void RollBackOnServer(QSqlDatabase db)
{
    PGconn *conn = ServerHandle(db);
    if (!conn || pq().PQstatus(conn) != CONNECTION_OK || pq().PQtransactionStatus(conn) == PQTRANS_IDLE) return;
    try {
        RunOnServer(db, QStringLiteral("ROLLBACK"), {{QByteArrayLiteral("ROLLBACK"), {}, false}}, {}, ServerRetry::Never);
    } catch (const StoreError &) {
        // The connection is gone with its transaction, or will be opened again before the next use.
    }
}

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
    bytes.replace('\0', QByteArray());
    return bytes;
}
