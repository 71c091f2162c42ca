// What the calls on this thread's server connections share: prepared statements, watchers, the wait.
#pragma once

#include "libpq_functions.h"
#include "server_link.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The pieces of the server link shared by its files; nothing outside them uses these.
namespace serverlink {
// libpq's functions, looked up once (the table is loaded before any connection exists).
const LibpqFunctions &pq();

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
// The prepared statements of the connection's current session: a new set when the connection
// was opened again since (the same address, another server process).
Prepared &preparedFor(PGconn *conn);
// Forgets what the connection had prepared: its session is gone or going.
void forgetPrepared(PGconn *conn);

// The watchers of the waits, by connection name (see WatchServerWaits).
extern thread_local QHash<QString, ServerWaitWatcher *> watchers;
// The connections doing long work (see LongServerWork), by name.
extern thread_local QSet<QString> longWork;
// What the wait under way is about beyond an answer, for the watcher (see ServerWaitWatcher).
extern thread_local QString waitDoing;
// Set while a watcher is being told of a wait: the window it shows lets events through, and
// nothing they start may send to the server before the call waiting has its answer.
extern thread_local bool insideWatcher;

// How long a call may wait on a silent server before the line counts as lost.
int silenceLimitMs(const QSqlDatabase &db);
// What the user is told of a server silent for that long.
QString silenceText(const QSqlDatabase &db);

// One wait on the server, from its first call to the end of the last one it needs (a commit and
// the asking after it are one wait): the connection's watcher is told of it while it lasts, and
// once it is over, before anything of its outcome reaches the user.
class WaitScope {
public:
    // Throws StoreError when a watcher is being told of another wait (see insideWatcher).
    WaitScope(const QSqlDatabase &db, const QString &operation);
    ~WaitScope();
    // Tells the watcher how long the wait has lasted; false when it says stop.
    bool tell() const;

private:
    static QHash<QString, int> &depth();
    static QHash<QString, QElapsedTimer> &started();
    QString mName, mOperation;
    bool mOuter;
};

// Gives the connection up: the socket is shut, so libpq marks it bad and the next operation
// opens it again; the server ends the session once it notices.
void abandon(PGconn *conn);

// Waits a tenth of a second, telling the watcher; false when it says stop.
bool pause(const WaitScope &scope);
}
