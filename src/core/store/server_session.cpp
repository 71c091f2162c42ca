// The per-thread state of the server connections, and the wait on them told to its watcher.
#include "server_session.h"
#include "server.h"

#include <poll.h>
#include <sys/socket.h>

namespace serverlink {
namespace {
thread_local std::vector<Prepared> preparedSets;

QString serverName(const QSqlDatabase &db)
{
    return db.hostName() + (db.port() > 0 ? u':' + QString::number(db.port()) : QString());
}
}

thread_local QHash<QString, ServerWaitWatcher *> watchers;
thread_local QSet<QString> longWork;
thread_local QString waitDoing;
thread_local bool insideWatcher = false;

const LibpqFunctions &pq()
{
    static const LibpqFunctions &table = Libpq();
    return table;
}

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

int silenceLimitMs(const QSqlDatabase &db)
{
    if (longWork.contains(db.connectionName())) return 600 * 1000;
    return ServerLimitsOf(db).answer * 1000;
}

QString silenceText(const QSqlDatabase &db)
{
    return QStringLiteral("データベースサーバーから応答がありません（%1、%2秒待ちました）。ネットワークとサーバーを確かめてください。"
                          "画面の内容はそのまま残っています。")
        .arg(serverName(db))
        .arg(silenceLimitMs(db) / 1000);
}

WaitScope::WaitScope(const QSqlDatabase &db, const QString &operation)
    : mName(db.connectionName()), mOperation(operation), mOuter(!depth().contains(mName))
{
    if (insideWatcher)
        throw StoreError(operation, QStringLiteral("サーバーの応答を待っている間は、ほかの操作はできません。"));
    if (mOuter) started()[mName].start();
    ++depth()[mName];
}

WaitScope::~WaitScope()
{
    if (--depth()[mName] > 0) return;
    depth().remove(mName);
    started().remove(mName);
    if (ServerWaitWatcher *w = watchers.value(mName)) w->finished();
}

bool WaitScope::tell() const
{
    ServerWaitWatcher *w = watchers.value(mName);
    if (!w) return true;
    insideWatcher = true;
    const bool go = w->waiting(mOperation, waitDoing, started()[mName].elapsed());
    insideWatcher = false;
    return go;
}

QHash<QString, int> &WaitScope::depth()
{
    thread_local QHash<QString, int> d;
    return d;
}

QHash<QString, QElapsedTimer> &WaitScope::started()
{
    thread_local QHash<QString, QElapsedTimer> s;
    return s;
}

void abandon(PGconn *conn)
{
    const int fd = pq().PQsocket(conn);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    pq().PQconsumeInput(conn);
    forgetPrepared(conn);
}

bool pause(const WaitScope &scope)
{
    ::poll(nullptr, 0, 100);
    return scope.tell();
}
}
