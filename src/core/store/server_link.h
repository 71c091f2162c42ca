#pragma once

#include "statement_batch.h"

#include <QByteArray>
#include <QStringList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <optional>
#include <vector>

struct pg_conn;

// Every statement the program sends to the server goes this way (libpq's pipeline, driven here),
// the driver only opening and closing the connection: so each call is bounded by the connection's
// limits, told to whoever watches the wait, and may be stopped; a connection found gone before an
// operation's first statement is opened again; and a commit whose answer was lost is looked up.

// The server connection underneath a QPSQL connection; nullptr for any other connection.
pg_conn *ServerHandle(const QSqlDatabase &db);

// One statement for RunOnServer: its text with $1, $2 … and its values. A streamed one hands its
// rows over as they come, so that progress can count them. A plain one is sent as it is (the
// transaction's own words, LOCK, SET, DDL), the others are prepared once per session. After one
// that ends its segment, the server settles what came before (commits a statement outside any
// transaction) before it reads on.
struct ServerCommand {
    QByteArray sql;
    QVariantList values;
    bool streamed = false;
    bool plain = false;
    bool endsSegment = false;
};
struct ServerAnswer {
    qint64 affected = -1;
    QStringList columns;
    std::vector<QVariantList> rows;
    QByteArray status;  // the server's word for what it did: "COMMIT", "ROLLBACK", "INSERT 0 1"
};

// The line to the server failed (closed, reset, or silent for longer than the limit) while a call
// waited: what was sent last may or may not have been done.
class ServerLinkLost : public StoreError {
public:
    ServerLinkLost(const StoreError &failure, bool silent) : StoreError(failure), mSilent(silent) {}
    // The server said nothing for the whole limit (rather than the line closing).
    bool silent() const { return mSilent; }

private:
    bool mSilent;
};

// A commit whose answer was lost, and whose outcome could not be asked: the server was out of
// reach for the whole limit, or the user stopped the asking. The connection keeps it, and the next
// write on it asks first (SettleUnconfirmedCommit).
class CommitUnconfirmed : public StoreError {
public:
    CommitUnconfirmed(const QString &operation, qint64 xid, int backend);
    qint64 xid() const { return mXid; }
    int backend() const { return mBackend; }  // the server process of the session that sent it

private:
    qint64 mXid;
    int mBackend;
};

// What RunOnServer does about a connection that is gone: nothing; open it again first when it is
// found gone; or that, and once more when the commands failed because it had gone meanwhile (for
// commands that commit nothing: reads, or the start of a transaction).
enum class ServerRetry { Never, ReviveFirst, OnceWhenLost };

// Sends the commands in one pipeline and waits for every answer, telling `progress` (or else the
// connection's watcher) now and then. When the server says nothing for longer than the
// connection's answer limit, or progress says stop, the line is given up (ServerLinkLost,
// StoreCancelled). Throws StoreError with the server's words when a command failed.
std::vector<ServerAnswer> RunOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                      const BatchProgress &progress, ServerRetry retry);

// The transaction begun with `xid` (see BeginCommands) sent its commands and COMMIT as the last:
// when the answer to them is lost, or the user stops the wait, the connection is opened again and
// the server asked what became of the transaction. Returns the answers when it committed (then a
// note tells the user it was saved after all); throws StoreError when it did not, and
// CommitUnconfirmed when that cannot be found out.
std::vector<ServerAnswer> CommitOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                         qint64 xid);
// The commands that open a transaction and name it: BEGIN and the transaction's number, which the
// answer at `xidAnswer` (of the commands sent with them) holds; ends the segment before them when
// there is one, so that what came first is settled on its own.
std::vector<ServerCommand> BeginCommands();
qint64 TransactionNumber(const std::vector<ServerAnswer> &answers, size_t xidAnswer);

// What became of a transaction, as the server says on a connection opened again.
enum class CommitOutcome { Committed, RolledBack, Unknown };
// Asks the server what became of transaction `xid`, whose session was server process `backend`
// (ended first when it still holds the transaction open), opening the connection again when it is
// gone and trying until the answer limit; Unknown when the server could not be asked. Once known,
// the connection forgets it as unconfirmed.
CommitOutcome AskCommitOutcome(QSqlDatabase db, const QString &operation, qint64 xid, int backend);
// Before a write on a connection whose last commit is unconfirmed: asks about it first. One that
// went through refuses this write (StoreError saying so), so that a write repeated after a lost
// answer is not made twice; one that did not is forgotten. Throws StoreError while it cannot be
// asked.
void SettleUnconfirmedCommit(QSqlDatabase db, const QString &operation);

// Rolls back what the connection has open, if anything, without waiting past the limit.
void RollBackOnServer(QSqlDatabase db);

// The rows of an answer as a query positioned before the first, as the driver would give them.
QSqlQuery ServerQuery(const QSqlDatabase &db, ServerAnswer answer);

// While one lives, the calls on the connection may wait on the server far longer than its answer
// limit: work that shows its progress and can be stopped (the move of an office's files, an
// upgrade of the database), whose statements may rightly run long.
class LongServerWork {
public:
    explicit LongServerWork(const QSqlDatabase &db);
    ~LongServerWork();
    LongServerWork(const LongServerWork &) = delete;
    LongServerWork &operator=(const LongServerWork &) = delete;

private:
    QString mConnection;
};

// Watches the waits of calls on the server, on the thread that makes them: told every tenth of a
// second while a call waits (it may stop the call by returning false), and when the call is over.
// `doing` says what the wait is about when it is more than waiting for an answer (empty then).
class ServerWaitWatcher {
public:
    virtual ~ServerWaitWatcher() = default;
    virtual bool waiting(const QString &operation, const QString &doing, qint64 waitedMs) = 0;
    virtual void finished() = 0;
};
// The watcher of the calls on a connection of this thread, by the connection's name; nullptr
// stops watching it.
void WatchServerWaits(const QString &connectionName, ServerWaitWatcher *watcher);

// A statement's ? placeholders as the server's $1, $2 …
QByteArray ServerPlaceholders(const QString &sql);
// A text as the server takes it: UTF-8 without NUL characters, which the server cannot store and
// nobody sees.
QByteArray ServerText(const QString &text);
