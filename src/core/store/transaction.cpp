#include "transaction.h"
#include "database.h"
#include "server_link.h"
#include "save_space.h"

#include <QSet>
#include <QSqlError>

namespace {
QSqlQuery run(QSqlDatabase db, const QString &operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    // Forward-only on the server streams rows one at a time, and the next statement on the
    // connection would throw away what is not read yet: there the whole result is fetched.
    q.setForwardOnly(EngineOf(db) == Engine::SQLite);
    if (!q.prepare(sql)) throw EngineFailure(db, operation, q.lastError());
    for (const QVariant &v : values) q.addBindValue(v);
    if (!q.exec()) throw EngineFailure(db, operation, q.lastError());
    return q;
}
}

void RefuseWriteIfReadOnly(QSqlDatabase db, const QString &operation)
{
    if (EngineOf(db) == Engine::SQLite && db.connectOptions().contains(QLatin1String("QSQLITE_OPEN_READONLY")))
        throw StoreError(operation, ReadOnlyReason(db.databaseName()), QString(), StoreCause::ReadOnly);
}

// Connections of this thread inside a Transaction: a read there must never open the connection
// again, or the rest of the transaction would run on a new one without it.
static thread_local QSet<QString> connectionsInTransaction;

Transaction::Transaction(QSqlDatabase db, const QString &operation) : mDb(db), mOperation(operation)
{
    RefuseWriteIfReadOnly(mDb, mOperation);
    if (EngineOf(mDb) == Engine::PostgreSQL) {
        // A write repeated after a lost answer is not made twice: the last one is looked up first.
        SettleUnconfirmedCommit(mDb, mOperation);
        mServer = true;
    } else if (!mDb.transaction()) {
        throw EngineFailure(mDb, mOperation, mDb.lastError());
    }
    mOpen = true;
    connectionsInTransaction.insert(mDb.connectionName());
}

Transaction::~Transaction()
{
    if (mOpen) {
        if (!mServer) mDb.rollback();
        else if (mBegun) RollBackOnServer(mDb);
    }
    connectionsInTransaction.remove(mDb.connectionName());
}

QSqlQuery Transaction::runOnServer(std::vector<ServerCommand> commands)
{
    const bool beginning = !mBegun;
    if (beginning) {
        std::vector<ServerCommand> begin = BeginCommands();
        commands.insert(commands.begin(), begin.begin(), begin.end());
    }
    mBegun = true;
    // A server that went away and came back: the connection is opened again before anything of
    // this operation ran, and the first round trip, which commits nothing, is sent once more.
    std::vector<ServerAnswer> answers =
        RunOnServer(mDb, mOperation, commands, {}, beginning ? ServerRetry::OnceWhenLost : ServerRetry::Never);
    if (beginning) mXid = TransactionNumber(answers, 1);
    return ServerQuery(mDb, std::move(answers.back()));
}

QSqlQuery Transaction::exec(const QString &sql, const QVariantList &values)
{
    // The server's errors carry their own kind (a lost line, a commit not confirmed) and no disk
    // of this PC's.
    if (mServer) return runOnServer({{ServerPlaceholders(sql), values, false, false, true}});
    mBytes += BoundBytes(values);
    ++mStatements;
    try {
        return run(mDb, mOperation, sql, values);
    } catch (const StoreError &e) {
        throw withRoom(e);
    }
}

void Transaction::execPlain(const QString &sql)
{
    if (mServer) {
        runOnServer({{sql.toUtf8(), {}, false, true, true}});
        return;
    }
    ++mStatements;
    QSqlQuery q(mDb);
    if (!q.exec(sql)) throw failure(q.lastError());
}

void Transaction::execPlain(const QStringList &statements)
{
    if (!mServer) {
        for (const QString &s : statements) execPlain(s);
        return;
    }
    std::vector<ServerCommand> commands;
    for (const QString &s : statements) commands.push_back({s.toUtf8(), {}, false, true, true});
    if (!commands.empty()) runOnServer(std::move(commands));
}

StoreError Transaction::withRoom(const StoreError &error) const
{
    // What the statements changed is not known here: as much as they wrote, to be sure.
    return WithRoomNeeded(error, mDb, SpaceForWrite(mDb, mBytes, mBytes, mStatements));
}

StoreError Transaction::failure(const QSqlError &error) const { return withRoom(EngineFailure(mDb, mOperation, error)); }

void Transaction::commit()
{
    if (mServer) {
        // Whatever comes of it, the transaction is over: the server commits it or has rolled it back.
        mOpen = false;
        if (mBegun) CommitOnServer(mDb, mOperation, {{QByteArrayLiteral("COMMIT"), {}, false, true, true}}, mXid);
        return;
    }
    if (!mDb.commit()) {
        const StoreError failed = failure(mDb.lastError());
        mDb.rollback();
        mOpen = false;
        throw failed;
    }
    mOpen = false;
}

RepeatedStatement::RepeatedStatement(Transaction &t, const QString &sql) : mT(t), mSql(sql), mQuery(t.db())
{
    if (t.engine() == Engine::SQLite && !mQuery.prepare(sql)) throw t.failure(mQuery.lastError());
}

int RepeatedStatement::run(const QVariantList &values)
{
    if (mT.engine() != Engine::SQLite) return mT.exec(mSql, values).numRowsAffected();
    for (qsizetype i = 0; i < values.size(); ++i) mQuery.bindValue(int(i), values[i]);
    if (!mQuery.exec()) throw mT.failure(mQuery.lastError());
    return mQuery.numRowsAffected();
}

QSqlQuery Select(QSqlDatabase db, const QString &operation, const QString &sql, const QVariantList &values)
{
    if (EngineOf(db) == Engine::PostgreSQL) {
        // Inside a transaction of the connection a connection opened again would not be in it.
        const bool inTransaction = connectionsInTransaction.contains(db.connectionName());
        std::vector<ServerAnswer> answers = RunOnServer(db, operation, {{ServerPlaceholders(sql), values, false, false, false}}, {},
                                                        inTransaction ? ServerRetry::Never : ServerRetry::OnceWhenLost);
        return ServerQuery(db, std::move(answers.front()));
    }
    return run(db, operation, sql, values);
}

void UpdateIfUnchanged(Transaction &t, const QString &what, const QString &sql, const QVariantList &values,
                       const QString &exists, const QVariantList &key)
{
    if (t.exec(sql, values).numRowsAffected() == 1) return;
    QSqlQuery there = t.exec(exists, key);
    throw RowChangedElsewhere(t.operation(), what, !there.next());
}
