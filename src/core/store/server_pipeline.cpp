// The pipeline of commands sent to the server: values both ways, answers as they come, silence.
#include "server_pipeline.h"
#include "engine.h"
#include "server.h"
#include "server_reconnect.h"

#include <QDeadlineTimer>

#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace serverlink {
namespace {
// Numbers prepared statements corvassa_1, corvassa_2 and so on; kept per thread and only ever
// increased, so a name is not reused, even after a session's prepared names are forgotten.
thread_local int statementSerial = 0;

// Every value goes as text. A double uses 17 significant digits so the server reads back the same
// value, and a bool goes as 1 or 0.
QByteArray parameter(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::Bool:
        return QByteArray::number(v.toLongLong());
    case QMetaType::QByteArray: return "\\x" + v.toByteArray().toHex();  // bytea in the server's hexadecimal form
    default: return ServerText(v.toString());
    }
}

// The type a value of the server's type `oid` is given, as Qt's driver gives it.
QMetaType typeOf(unsigned oid)
{
    switch (oid) {
    case 21: case 23: return QMetaType(QMetaType::Int);
    case 20: case 26: return QMetaType(QMetaType::LongLong);
    case 700: case 701: case 1700: return QMetaType(QMetaType::Double);
    case 16: return QMetaType(QMetaType::Bool);
    case 17: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

// Results are asked for in text form, so every value is parsed from its text.
QVariant valueOf(const PGresult *r, int row, int column)
{
    const unsigned oid = pq().PQftype(r, column);
    if (pq().PQgetisnull(r, row, column)) return QVariant(typeOf(oid));
    const char *text = pq().PQgetvalue(r, row, column);
    const int length = pq().PQgetlength(r, row, column);
    switch (oid) {
    case 21: case 23: return QVariant(QByteArray(text, length).toInt());
    case 20: case 26: return QVariant(qlonglong(QByteArray(text, length).toLongLong()));
    case 700: case 701: return QVariant(QByteArray(text, length).toDouble());
    case 1700: {  // numeric: a sum of whole numbers stays one, exactly
        const QByteArray n(text, length);
        // A sum of bigints comes back as "1234" and becomes qlonglong 1234, while "12.50" becomes
        // the double 12.5.
        if (!n.contains('.')) return QVariant(qlonglong(n.toLongLong()));
        return QVariant(n.toDouble());
    }
    case 16: return QVariant(text[0] == 't');
    case 17: {
        // A bytea comes in hexadecimal as "\x…" and is decoded directly; any other form is
        // unescaped by libpq, and its buffer is freed with PQfreemem.
        if (length >= 2 && text[0] == '\\' && text[1] == 'x') return QVariant(QByteArray::fromHex(QByteArray(text + 2, length - 2)));
        size_t size = 0;
        unsigned char *bytes = pq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
        pq().PQfreemem(bytes);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(text, length));
    }
}

void takeRows(const PGresult *r, ServerAnswer &into)
{
    const int rows = pq().PQntuples(r), columns = pq().PQnfields(r);
    // Column names are taken only once, so in single-row mode each result adds its one row to the
    // same answer.
    if (into.columns.isEmpty())
        for (int c = 0; c < columns; ++c) into.columns << QString::fromUtf8(pq().PQfname(r, c));
    for (int i = 0; i < rows; ++i) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row << valueOf(r, i, c);
        into.rows.push_back(std::move(row));
    }
}

// Back to the blocking mode the driver works in, however the pipeline ended.
struct PipelineMode {
    PGconn *conn;
    explicit PipelineMode(PGconn *c) : conn(c)
    {
        // Answers a failed bulk load left unread are read first: only an idle connection pipelines.
        while (PGresult *r = pq().PQgetResult(conn)) pq().PQclear(r);
        // Non-blocking mode lets PQflush and the sends return at once, and run's poll does the
        // waiting.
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
    // One is pushed for each item queued, in sending order, and mNext walks them as the answers
    // come, so an answer is matched to its item by position alone.
    enum What { Prepare, Command, Setting } what;
    size_t command;
    QByteArray sql, name;  // Prepare: the statement it makes
};

class Pipeline {
public:
    Pipeline(QSqlDatabase db, PGconn *conn, const QString &operation, const std::vector<ServerCommand> &commands,
             const WaitScope &scope)
        : mDb(db), mConn(conn), mOperation(operation), mCommands(commands), mAnswers(commands.size()),
          mPrepared(preparedFor(conn)), mScope(scope)
    {
    }

    std::vector<ServerAnswer> run(const BatchProgress &progress)
    {
        PipelineMode mode(mConn);
        queue();
        const int silence = silenceLimitMs(mDb);
        // quiet is the silence limit and restarts on any input, while tell fires every 100 ms to
        // ask the progress callback or the watcher whether to go on.
        QDeadlineTimer quiet(silence), tell(100);
        while (!mSynced) {
            const int flushing = pq().PQflush(mConn);
            if (flushing < 0) fail(linkWords());
            // PQflush gives 1 while output remains unsent, and only then does the poll also wait
            // for the socket to become writable.
            pollfd fd{pq().PQsocket(mConn), short(POLLIN | (flushing ? POLLOUT : 0)), 0};
            // The poll timeout matches tell's interval, so the checks run even while nothing
            // arrives.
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
                throw ServerLinkLost(StoreError(mOperation, silenceText(mDb)), true);
            }
            if (tell.hasExpired()) {
                tell.setRemainingTime(100);
                // With a progress callback, it decides alone, given the rows read so far;
                // otherwise the scope asks the watcher. Either stops the call by returning false.
                if (!(progress ? progress(mRowsSoFar) : mScope.tell())) {
                    mAbandoned = true;
                    abandon(mConn);
                    throw StoreCancelled(mOperation);
                }
            }
        }
        // The error is raised only after the last sync was seen, so the connection has read every
        // answer before the throw; it is the first error the server gave.
        if (!mError.isEmpty()) {
            // With this state, the session's prepared names are forgotten so that the next run
            // prepares them again.
            if (mErrorState == QStringLiteral("26000")) forgetPrepared(mConn);
            throw ServerFailure(mDb, mOperation, mError, mErrorState);
        }
        return std::move(mAnswers);
    }

private:
    void queue()
    {
        // What a session is told once, in a segment of its own so that a server without it
        // changes nothing else: that it looks now and then, while it works, whether the PC is
        // still there (PostgreSQL 14 and later).
        if (!mPrepared.settled) {
            mPrepared.settled = true;
            if (pq().PQserverVersion(mConn) >= 140000) {
                const QByteArray set = "SET client_connection_check_interval = '" +
                                       QByteArray::number(std::min(ServerLimitsOf(mDb).keepalive, 30)) + "s'";
                send(set, {}, true);
                mExpected.push_back({Expected::Setting, 0, {}, {}});
                sync();
            }
        }
        for (size_t i = 0; i < mCommands.size(); ++i) {
            const ServerCommand &c = mCommands[i];
            if (c.plain) {
                send(c.sql, c.values, true);
            } else {
                // The name comes from statements the server already confirmed, or from one
                // prepared earlier in this same pipeline, so three commands with one text give one
                // Prepare and three executions.
                QByteArray name = mPrepared.names.value(c.sql, mPending.value(c.sql));
                if (name.isEmpty()) {
                    name = "corvassa_" + QByteArray::number(++statementSerial);
                    if (pq().PQsendPrepare(mConn, name.constData(), c.sql.constData(), int(c.values.size()), nullptr) != 1)
                        fail(linkWords());
                    mExpected.push_back({Expected::Prepare, i, c.sql, name});
                    mPending.insert(c.sql, name);
                }
                send(name, c.values, false);
            }
            mExpected.push_back({Expected::Command, i, {}, {}});
            // In libpq's pipeline, a failed command makes the server skip the rest of its segment
            // up to the next sync, so a segment's end bounds what a failure takes with it.
            if (c.endsSegment || i + 1 == mCommands.size()) sync();
        }
        // Even with no commands, one sync is sent so that the loop in run has an end to wait for.
        if (mSyncs == 0) sync();
        streamNext();
    }

    void send(const QByteArray &sqlOrName, const QVariantList &values, bool plain)
    {
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
        // Reserving the texts keeps their data from moving, so the pointers taken into them stay
        // valid until the send.
        texts.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            texts.push_back(parameter(v));
            // A null value goes as a null pointer, which libpq sends as SQL NULL; its text is made
            // but not used.
            pointers.push_back(v.isNull() ? nullptr : texts.back().constData());
        }
        const int sent = plain ? pq().PQsendQueryParams(mConn, sqlOrName.constData(), int(pointers.size()), nullptr,
                                                        pointers.data(), nullptr, nullptr, 0)
                               : pq().PQsendQueryPrepared(mConn, sqlOrName.constData(), int(pointers.size()), pointers.data(),
                                                          nullptr, nullptr, 0);
        if (sent != 1) fail(linkWords());
    }

    void sync()
    {
        if (pq().PQpipelineSync(mConn) != 1) fail(linkWords());
        ++mSyncs;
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
        // Reads only while libpq can hand over a result without blocking. A null result closes one
        // item's answers, which moves on to the next item and sets single-row mode again if that
        // one streams.
        while (!mSynced && pq().PQisBusy(mConn) == 0) {
            PGresult *r = pq().PQgetResult(mConn);
            if (!r) {  // the end of one item's answers
                ++mNext;
                streamNext();
                continue;
            }
            const ExecStatusType status = pq().PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                // Done only when the count of sync results reaches the count of syncs sent, with
                // the setting's own segment included.
                mSynced = ++mSyncsSeen == mSyncs;
            } else if (mNext < mExpected.size()) {
                answer(mExpected[mNext], r, status);
            }
            pq().PQclear(r);
        }
    }

    void answer(const Expected &e, PGresult *r, ExecStatusType status)
    {
        if (e.what == Expected::Setting) return;  // a server that refuses it works on without it
        // Only the first failure is kept, so the later results of the skipped commands in its
        // segment do not replace it.
        if (status == PGRES_FATAL_ERROR && mError.isEmpty()) {
            mError = QString::fromUtf8(pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            mErrorState = QString::fromLatin1(pq().PQresultErrorField(r, PG_DIAG_SQLSTATE));
        }
        if (e.what == Expected::Prepare) {
            // A name is kept for the session only once the server confirms the prepare; until then
            // it lives only in mPending.
            if (status == PGRES_COMMAND_OK) mPrepared.names.insert(e.sql, e.name);
            return;
        }
        ServerAnswer &a = mAnswers[e.command];
        // A streamed command gives many single-row results, then a final one with no rows, which
        // only sets the count and the status.
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            takeRows(r, a);
            mRowsSoFar += pq().PQntuples(r);
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            const char *n = pq().PQcmdTuples(r);
            // When the server gives no count, the number of rows read stands in for it, so a
            // command without rows gives 0.
            a.affected = n && *n ? QByteArray(n).toLongLong() : qint64(a.rows.size());
            a.status = pq().PQcmdStatus(r);
        }
    }

    QString linkWords() const { return QString::fromUtf8(pq().PQerrorMessage(mConn)).trimmed(); }

    [[noreturn]] void fail(const QString &words)
    {
        // A connection that is no longer OK keeps no prepared statements, so their names are
        // dropped along with it.
        if (pq().PQstatus(mConn) != CONNECTION_OK) forgetPrepared(mConn);
        throw ServerLinkLost(ServerFailure(mDb, mOperation, words), false);
    }

    QSqlDatabase mDb;
    PGconn *mConn;
    QString mOperation;
    const std::vector<ServerCommand> &mCommands;
    std::vector<ServerAnswer> mAnswers;
    Prepared &mPrepared;
    const WaitScope &mScope;
    QHash<QByteArray, QByteArray> mPending;  // prepared in this pipeline, not yet confirmed
    std::vector<Expected> mExpected;
    size_t mNext = 0;
    int mSyncs = 0, mSyncsSeen = 0;
    bool mSynced = false;
    qint64 mRowsSoFar = 0;
    bool mAbandoned = false;
    QString mError, mErrorState;
};
}

std::vector<ServerAnswer> run(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                              const BatchProgress &progress, ServerRetry retry, const WaitScope &scope)
{
    // Unless the retry is Never, the connection is checked first and opened again if gone, within
    // the silence limit.
    if (retry != ServerRetry::Never) reopen(db, scope, QDeadlineTimer(silenceLimitMs(db)));
    for (int attempt = 0;; ++attempt) {
        PGconn *conn = ServerHandle(db);
        // A connection still missing or broken fails at once as lost, without words from the
        // server.
        if (!conn || pq().PQstatus(conn) != CONNECTION_OK) throw ServerLinkLost(ServerFailure(db, operation, QString()), false);
        Pipeline pipeline(db, conn, operation, commands, scope);
        try {
            return pipeline.run(progress);
        } catch (const ServerLinkLost &e) {
            // A server restarted since the last use without a word: the first read finds the old
            // line dead. A silent one is not waited for twice.
            if (retry != ServerRetry::OnceWhenLost || attempt > 0 || e.silent() ||
                !reopen(db, scope, QDeadlineTimer(silenceLimitMs(db))))
                throw;
        }
    }
}
}
