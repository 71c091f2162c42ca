// Opening a lost server connection again, once the server is known to answer.
#include "server_reconnect.h"

#include <QRegularExpression>

#include <poll.h>
#include <cerrno>

namespace serverlink {
namespace {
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
}

bool reopen(QSqlDatabase db, const WaitScope &scope, const QDeadlineTimer &deadline)
{
    if (!lost(db)) return true;
    if (PGconn *conn = ServerHandle(db)) forgetPrepared(conn);
    db.close();
    // The driver's own open blocks: it is made once the server is known to answer.
    return reachable(db, scope, deadline) && db.open();
}
}
