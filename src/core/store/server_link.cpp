#include "server_link.h"
#include "engine.h"
#include "libpq_functions.h"
#include "server.h"
#include "shell/operation_error.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace {
// libpq's functions, looked up once (the table is loaded before any connection exists).
const LibpqFunctions &pq()
{
    static const LibpqFunctions &table = Libpq();
    return table;
}

// The statements prepared on one server session, by their text, and whether the session has been
// told what its connection's options cannot say.
struct Prepared {
    PGconn *conn = nullptr;
    int backend = 0;
    QHash<QByteArray, QByteArray> names;
    bool settled = false;
};
// Connections belong to the thread that opened them, and so do their statements, their calls,
// their watchers and their unconfirmed commits.
thread_local std::vector<Prepared> preparedSets;
thread_local int statementSerial = 0;

Prepared &preparedFor(PGconn *conn)
{
    const int backend = pq().PQbackendPID(conn);
    for (Prepared &p : preparedSets)
        if (p.conn == conn) {
            // The same address may be a new session after the connection was opened again.
            if (p.backend != backend) p = Prepared{conn, backend, {}, false};
            return p;
        }
    // Sets of connections long closed are dropped; a run has few connections.
    if (preparedSets.size() > 16) preparedSets.erase(preparedSets.begin());
    preparedSets.push_back({conn, backend, {}, false});
    return preparedSets.back();
}

void forgetPrepared(PGconn *conn)
{
    for (Prepared &p : preparedSets)
        if (p.conn == conn) p = Prepared{conn, 0, {}, false};
}

thread_local QHash<QString, ServerWaitWatcher *> watchers;
thread_local QSet<QString> longWork;
// What the wait under way is about beyond an answer, for the watcher (see ServerWaitWatcher).
thread_local QString waitDoing;
// Set while a watcher is being told of a wait: the window it shows lets events through, and
// nothing they start may send to the server before the call waiting has its answer.
thread_local bool insideWatcher = false;

struct Unconfirmed {
    qint64 xid = 0;
    int backend = 0;
    QString operation;
};
thread_local QHash<QString, Unconfirmed> unconfirmed;

// How long a call may wait on a silent server before the line counts as lost.
int silenceLimitMs(const QSqlDatabase &db)
{
    if (longWork.contains(db.connectionName())) return 600 * 1000;
    return ServerLimitsOf(db).answer * 1000;
}

QString serverName(const QSqlDatabase &db)
{
    return db.hostName() + (db.port() > 0 ? u':' + QString::number(db.port()) : QString());
}

QString silenceText(const QSqlDatabase &db)
{
    return QStringLiteral("データベースサーバーから応答がありません（%1、%2秒待ちました）。ネットワークとサーバーを確かめてください。"
                          "画面の内容はそのまま残っています。")
        .arg(serverName(db))
        .arg(silenceLimitMs(db) / 1000);
}

// One wait on the server, from its first call to the end of the last one it needs (a commit and
// the asking after it are one wait): the connection's watcher is told of it while it lasts, and
// once it is over, before anything of its outcome reaches the user.
class WaitScope {
public:
    WaitScope(const QSqlDatabase &db, const QString &operation)
        : mName(db.connectionName()), mOperation(operation), mOuter(!depth().contains(mName))
    {
        if (insideWatcher)
            throw StoreError(operation, QStringLiteral("サーバーの応答を待っている間は、ほかの操作はできません。"));
        if (mOuter) started()[mName].start();
        ++depth()[mName];
    }
    ~WaitScope()
    {
        if (--depth()[mName] > 0) return;
        depth().remove(mName);
        started().remove(mName);
        if (ServerWaitWatcher *w = watchers.value(mName)) w->finished();
    }
    // Tells the watcher how long the wait has lasted; false when it says stop.
    bool tell() const
    {
        ServerWaitWatcher *w = watchers.value(mName);
        if (!w) return true;
        insideWatcher = true;
        const bool go = w->waiting(mOperation, waitDoing, started()[mName].elapsed());
        insideWatcher = false;
        return go;
    }

private:
    static QHash<QString, int> &depth()
    {
        thread_local QHash<QString, int> d;
        return d;
    }
    static QHash<QString, QElapsedTimer> &started()
    {
        thread_local QHash<QString, QElapsedTimer> s;
        return s;
    }
    QString mName, mOperation;
    bool mOuter;
};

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
        if (!n.contains('.')) return QVariant(qlonglong(n.toLongLong()));
        return QVariant(n.toDouble());
    }
    case 16: return QVariant(text[0] == 't');
    case 17: {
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
// opens it again; the server ends the session once it notices.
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
        // Answers a failed bulk load left unread are read first: only an idle connection pipelines.
        while (PGresult *r = pq().PQgetResult(conn)) pq().PQclear(r);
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
                throw ServerLinkLost(StoreError(mOperation, silenceText(mDb)), true);
            }
            if (tell.hasExpired()) {
                tell.setRemainingTime(100);
                if (!(progress ? progress(mRowsSoFar) : mScope.tell())) {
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
            if (c.endsSegment || i + 1 == mCommands.size()) sync();
        }
        if (mSyncs == 0) sync();
        streamNext();
    }

    void send(const QByteArray &sqlOrName, const QVariantList &values, bool plain)
    {
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
        texts.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            texts.push_back(parameter(v));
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
        while (!mSynced && pq().PQisBusy(mConn) == 0) {
            PGresult *r = pq().PQgetResult(mConn);
            if (!r) {  // the end of one item's answers
                ++mNext;
                streamNext();
                continue;
            }
            const ExecStatusType status = pq().PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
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
            a.status = pq().PQcmdStatus(r);
        }
    }

    QString linkWords() const { return QString::fromUtf8(pq().PQerrorMessage(mConn)).trimmed(); }

    [[noreturn]] void fail(const QString &words)
    {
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

// Waits a tenth of a second, telling the watcher; false when it says stop.
bool pause(const WaitScope &scope)
{
    ::poll(nullptr, 0, 100);
    return scope.tell();
}

// The connection's settings as libpq's keywords: what the driver gives libpq, from the
// connection's own fields and its options (key=value, separated by ";", a value with spaces in
// single quotes).
struct ConnectionKeywords {
    std::vector<QByteArray> keys, values;
    std::vector<const char *> k, v;
    explicit ConnectionKeywords(const QSqlDatabase &db)
    {
        add("host", db.hostName());
        if (db.port() > 0) add("port", QString::number(db.port()));
        add("dbname", db.databaseName());
        if (!db.userName().isEmpty()) add("user", db.userName());
        if (!db.password().isEmpty()) add("password", db.password());
        static const QRegularExpression option(QStringLiteral("\\s*([a-z_]+)\\s*=\\s*('[^']*'|[^;]*)\\s*(;|$)"));
        for (auto it = option.globalMatch(db.connectOptions()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString value = m.captured(2);
            if (value.startsWith(u'\'')) value = value.mid(1, value.size() - 2);
            add(m.captured(1).toLatin1().constData(), value);
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
    }
    void add(const char *key, const QString &value)
    {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    }
};

// Whether a new session with the connection's settings comes about before the deadline, tried
// without blocking so that the wait is told and may be stopped.
bool reachable(const QSqlDatabase &db, const WaitScope &scope, const QDeadlineTimer &deadline)
{
    const ConnectionKeywords keywords(db);
    PGconn *conn = pq().PQconnectStartParams(keywords.k.data(), keywords.v.data(), 0);
    if (!conn) return false;
    PostgresPollingStatusType status = pq().PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    QDeadlineTimer tell(100);
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED && !deadline.hasExpired()) {
        pollfd fd{pq().PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) status = pq().PQconnectPoll(conn);
        if (tell.hasExpired()) {
            tell.setRemainingTime(100);
            if (!scope.tell()) break;
        }
    }
    const bool ok = status == PGRES_POLLING_OK && pq().PQstatus(conn) == CONNECTION_OK;
    pq().PQfinish(conn);
    return ok;
}

// Whether the connection is gone. One that looks alive is asked too: a server that restarted or
// ended the session said so, and closed the line, while nothing was waiting for it.
bool lost(const QSqlDatabase &db)
{
    PGconn *conn = ServerHandle(db);
    if (!db.isOpen() || !conn || pq().PQstatus(conn) == CONNECTION_BAD) return true;
    pollfd fd{pq().PQsocket(conn), short(POLLIN | POLLRDHUP), 0};
    if (::poll(&fd, 1, 0) > 0) pq().PQconsumeInput(conn);
    return pq().PQstatus(conn) == CONNECTION_BAD;
}

// Opens a lost connection again before the deadline, its statements to be prepared afresh;
// true when it is open.
bool reopen(QSqlDatabase db, const WaitScope &scope, const QDeadlineTimer &deadline)
{
    if (!lost(db)) return true;
    if (PGconn *conn = ServerHandle(db)) forgetPrepared(conn);
    db.close();
    // The driver's own open blocks: it is made once the server is known to answer.
    return reachable(db, scope, deadline) && db.open();
}

std::vector<ServerAnswer> run(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                              const BatchProgress &progress, ServerRetry retry, const WaitScope &scope)
{
    if (retry != ServerRetry::Never) reopen(db, scope, QDeadlineTimer(silenceLimitMs(db)));
    for (int attempt = 0;; ++attempt) {
        PGconn *conn = ServerHandle(db);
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

QString commitWords(const QString &operation)
{
    return QStringLiteral("%1の途中でデータベースサーバーとの接続が切れましたが、つなぎ直して確かめたところ、保存されました。").arg(operation);
}
}

CommitUnconfirmed::CommitUnconfirmed(const QString &operation, qint64 xid, int backend)
    : StoreError(operation, QStringLiteral("データベースサーバーとの接続が切れ、保存されたかどうかを確かめられませんでした。"
                                           "画面の内容はそのまま残っています。サーバーにつながるようになってから、もう一度保存してください"
                                           "（保存されていたときは、二重に保存しないよう、そのことをお知らせします）。")),
      mXid(xid), mBackend(backend)
{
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
    const WaitScope scope(db, operation);
    return run(db, operation, commands, progress, retry, scope);
}

std::vector<ServerCommand> BeginCommands()
{
    return {{QByteArrayLiteral("BEGIN"), {}, false, true, true},
            {QByteArrayLiteral("SELECT CAST(pg_current_xact_id() AS text)"), {}, false, false, true}};
}

qint64 TransactionNumber(const std::vector<ServerAnswer> &answers, size_t xidAnswer)
{
    if (xidAnswer >= answers.size() || answers[xidAnswer].rows.empty()) return 0;
    return answers[xidAnswer].rows[0][0].toLongLong();
}

std::vector<ServerAnswer> CommitOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                         qint64 xid)
{
    const WaitScope scope(db, operation);
    PGconn *conn = ServerHandle(db);
    const int backend = conn ? pq().PQbackendPID(conn) : 0;
    bool stopped = false;
    try {
        std::vector<ServerAnswer> answers = run(db, operation, commands, {}, ServerRetry::Never, scope);
        // A transaction an earlier failure had ended answers its COMMIT so, without an error.
        if (!answers.empty() && answers.back().status == "ROLLBACK")
            throw StoreError(operation, QStringLiteral("データベースサーバーが保存を取り消しました。何も書き込んでいません。"));
        return answers;
    } catch (const ServerLinkLost &) {
    } catch (const StoreCancelled &) {
        stopped = true;
    }
    // The commit was sent, and no answer came: only the server knows whether it arrived.
    switch (xid ? AskCommitOutcome(db, operation, xid, backend) : CommitOutcome::Unknown) {
    case CommitOutcome::Committed:
        LeaveNote(commitWords(operation));
        return std::vector<ServerAnswer>(commands.size());
    case CommitOutcome::RolledBack:
        if (stopped) throw StoreCancelled(operation);
        throw StoreError(operation, QStringLiteral("データベースサーバーとの接続が切れたため、保存されませんでした（つなぎ直して確かめました）。"
                                                   "画面の内容はそのまま残っています。もう一度保存してください。"));
    case CommitOutcome::Unknown: break;
    }
    unconfirmed.insert(db.connectionName(), {xid, backend, operation});
    throw CommitUnconfirmed(operation, xid, backend);
}

CommitOutcome AskCommitOutcome(QSqlDatabase db, const QString &operation, qint64 xid, int backend)
{
    const WaitScope scope(db, operation);
    // The window of the wait says so: a person waiting past the answer limit learns why.
    const QString before = std::exchange(waitDoing, QStringLiteral("つなぎ直して、保存されたかどうかを確かめています"));
    struct Restore {
        QString before;
        ~Restore() { waitDoing = before; }
    } restore{before};
    const QDeadlineTimer deadline(silenceLimitMs(db));
    auto forget = [&] {
        const auto it = unconfirmed.constFind(db.connectionName());
        if (it != unconfirmed.cend() && it->xid == xid) unconfirmed.erase(it);
    };
    for (;;) {
        if (reopen(db, scope, deadline)) {
            try {
                const std::vector<ServerAnswer> a =
                    run(db, operation, {{QByteArrayLiteral("SELECT pg_xact_status(CAST($1 AS xid8))"), {QString::number(xid)}}}, {},
                        ServerRetry::Never, scope);
                const QString status = a[0].rows.empty() ? QString() : a[0].rows[0][0].toString();
                if (status == QStringLiteral("committed")) {
                    forget();
                    return CommitOutcome::Committed;
                }
                if (status == QStringLiteral("aborted")) {
                    forget();
                    return CommitOutcome::RolledBack;
                }
                if (status.isEmpty()) return CommitOutcome::Unknown;  // older than the server remembers
                // Still open: the old session is waiting for the rest of what was sent, which will
                // never come. Ended, it rolls back and lets go of what it held.
                if (backend)
                    run(db, operation, {{QByteArrayLiteral("SELECT pg_terminate_backend($1) FROM pg_stat_activity "
                                                           "WHERE pid = $1 AND usename = current_user"),
                                         {backend}}},
                        {}, ServerRetry::Never, scope);
            } catch (const StoreCancelled &) {
                return CommitOutcome::Unknown;
            } catch (const StoreError &) {
                // The line failed again, or the session may not be ended: asked again below.
            }
        }
        if (deadline.hasExpired() || !pause(scope)) return CommitOutcome::Unknown;
    }
}

void SettleUnconfirmedCommit(QSqlDatabase db, const QString &operation)
{
    const auto it = unconfirmed.constFind(db.connectionName());
    if (it == unconfirmed.cend()) return;
    const Unconfirmed u = *it;
    switch (AskCommitOutcome(db, operation, u.xid, u.backend)) {
    case CommitOutcome::RolledBack: return;
    case CommitOutcome::Committed:
        throw StoreError(operation, QStringLiteral("接続が切れたときの「%1」は、サーバーに保存されていました。"
                                                   "同じものを二重に書き込まないよう、この操作は取りやめました。"
                                                   "画面を開き直して確かめてから、続けてください。").arg(u.operation));
    case CommitOutcome::Unknown: break;
    }
    throw StoreError(operation, QStringLiteral("接続が切れたときの「%1」が保存されたかどうかを、まだサーバーに確かめられません。"
                                               "同じものを二重に書き込まないよう、この操作は取りやめました。"
                                               "サーバーにつながるようになってから、もう一度やり直してください。").arg(u.operation));
}

void RollBackOnServer(QSqlDatabase db)
{
    PGconn *conn = ServerHandle(db);
    if (!conn || pq().PQstatus(conn) != CONNECTION_OK || pq().PQtransactionStatus(conn) == PQTRANS_IDLE) return;
    if (insideWatcher) {
        abandon(conn);  // the server rolls back as the session ends
        return;
    }
    try {
        RunOnServer(db, QStringLiteral("ROLLBACK"), {{QByteArrayLiteral("ROLLBACK"), {}, false, true, true}}, {}, ServerRetry::Never);
    } catch (const StoreError &) {
        // The connection is gone with its transaction, or will be opened again before the next use.
    }
}

void WatchServerWaits(const QString &connectionName, ServerWaitWatcher *watcher)
{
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
        for (qsizetype c = 0; c < mAnswer.columns.size(); ++c) {
            QMetaType type(QMetaType::QString);
            for (const QVariantList &row : mAnswer.rows)
                if (!row[c].isNull()) {
                    type = row[c].metaType();
                    break;
                }
            mRecord.append(QSqlField(mAnswer.columns[c], type));
        }
        setSelect(!mAnswer.columns.isEmpty());
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        const int row = at();
        if (row < 0 || size_t(row) >= mAnswer.rows.size() || i < 0 || i >= mAnswer.rows[size_t(row)].size()) return {};
        return mAnswer.rows[size_t(row)][i];
    }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || size_t(i) >= mAnswer.rows.size()) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(mAnswer.rows.size()) - 1); }
    int size() override { return isSelect() ? int(mAnswer.rows.size()) : -1; }
    int numRowsAffected() override { return int(mAnswer.affected); }
    QSqlRecord record() const override { return mRecord; }

private:
    ServerAnswer mAnswer;
    QSqlRecord mRecord;
};
}

QSqlQuery ServerQuery(const QSqlDatabase &db, ServerAnswer answer) { return QSqlQuery(new AnswerResult(db.driver(), std::move(answer))); }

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
