// Commits whose answer was lost: the server asked what became of them before the next write.
#include "server_link.h"
#include "server_pipeline.h"
#include "server_reconnect.h"
#include "shell/operation_error.h"

#include <QDeadlineTimer>
#include <utility>

using namespace serverlink;

namespace {
// A commit whose outcome was never learned: its transaction number, the process ID of the server
// session that ran it, and the operation named later in the message.
struct Unconfirmed {
    qint64 xid = 0;
    int backend = 0;
    QString operation;
};
// Keyed by connection name and kept per thread. A connection has at most one entry, because insert
// replaces the earlier one.
thread_local QHash<QString, Unconfirmed> unconfirmed;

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

// BEGIN is followed by a query for the current transaction ID as text. The answer to that second
// command is what TransactionNumber reads.
std::vector<ServerCommand> BeginCommands()
{
    return {{QByteArrayLiteral("BEGIN"), {}, false, true, true},
            {QByteArrayLiteral("SELECT CAST(pg_current_xact_id() AS text)"), {}, false, false, true}};
}

// Index 1 of the answers to BeginCommands, with "751" in its first row, gives 751. An index out of
// range or an empty result gives 0, and CommitOnServer then does not ask the server.
qint64 TransactionNumber(const std::vector<ServerAnswer> &answers, size_t xidAnswer)
{
    if (xidAnswer >= answers.size() || answers[xidAnswer].rows.empty()) return 0;
    return answers[xidAnswer].rows[0][0].toLongLong();
}

// Runs the commands with ServerRetry::Never, since sending a commit again could save twice. If the
// answer is lost to a broken link or a cancel, the server is asked about the transaction number.
// The outcome is a note, a thrown error, or a record kept for SettleUnconfirmedCommit.
std::vector<ServerAnswer> CommitOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                         qint64 xid)
{
    const WaitScope scope(db, operation);
    PGconn *conn = ServerHandle(db);
    // The session's process ID is taken before running, while the connection is still there. It is
    // 0 without a handle, and then no old session is ended later.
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
        // The real results were lost, so one empty answer per command is returned.
        return std::vector<ServerAnswer>(commands.size());
    case CommitOutcome::RolledBack:
        // A cancel by the user takes precedence over the plain "not saved" message.
        if (stopped) throw StoreCancelled(operation);
        throw StoreError(operation, QStringLiteral("データベースサーバーとの接続が切れたため、保存されませんでした（つなぎ直して確かめました）。"
                                                   "画面の内容はそのまま残っています。もう一度保存してください。"));
    case CommitOutcome::Unknown: break;
    }
    // Recorded so that the next write on this connection first settles this commit.
    unconfirmed.insert(db.connectionName(), {xid, backend, operation});
    throw CommitUnconfirmed(operation, xid, backend);
}

// Reconnects and asks pg_xact_status about the transaction until the silence limit runs out,
// pausing between tries. A transaction still in progress has its old session ended, and is asked
// about again on the next round.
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
    // The entry is removed only if it records this same transaction, so a newer record for the
    // connection is kept.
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
                // No row, or a null status, gives an empty string.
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
                // A cancel during the check leaves the outcome unknown and the record in place.
                return CommitOutcome::Unknown;
            } catch (const StoreError &) {
                // The line failed again, or the session may not be ended: asked again below.
            }
        }
        // pause returning false also ends the check as unknown.
        if (deadline.hasExpired() || !pause(scope)) return CommitOutcome::Unknown;
    }
}

// Before a write, settles any commit left unconfirmed on this connection. If it was rolled back,
// the write goes ahead. If it was committed, or its outcome is still unknown, the write is stopped
// so the same data is not saved twice.
void SettleUnconfirmedCommit(QSqlDatabase db, const QString &operation)
{
    const auto it = unconfirmed.constFind(db.connectionName());
    if (it == unconfirmed.cend()) return;
    // A copy is taken because AskCommitOutcome may erase the entry it came from.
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
