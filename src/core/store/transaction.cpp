#include "transaction.h"
#include "database.h"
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
    // A server that went away and came back: the connection is opened again before anything of
    // this operation ran.
    if (!mDb.transaction() && !(ReviveIfLost(mDb) && mDb.transaction())) throw EngineFailure(mDb, mOperation, mDb.lastError());
    mOpen = true;
    connectionsInTransaction.insert(mDb.connectionName());
}

Transaction::~Transaction()
{
    if (mOpen) mDb.rollback();
    connectionsInTransaction.remove(mDb.connectionName());
}

QSqlQuery Transaction::exec(const QString &sql, const QVariantList &values)
{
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
    ++mStatements;
    QSqlQuery q(mDb);
    if (!q.exec(sql)) throw failure(q.lastError());
}

StoreError Transaction::withRoom(const StoreError &error) const
{
    // What the statements changed is not known here: as much as they wrote, to be sure.
    return WithRoomNeeded(error, mDb, SpaceForWrite(mDb, mBytes, mBytes, mStatements));
}

StoreError Transaction::failure(const QSqlError &error) const { return withRoom(EngineFailure(mDb, mOperation, error)); }

void Transaction::commit()
{
    if (!mDb.commit()) {
        const StoreError failed = failure(mDb.lastError());
        mDb.rollback();
        mOpen = false;
        throw failed;
    }
    mOpen = false;
}

QSqlQuery Select(QSqlDatabase db, const QString &operation, const QString &sql, const QVariantList &values)
{
    try {
        return run(db, operation, sql, values);
    } catch (const StoreError &) {
        if (connectionsInTransaction.contains(db.connectionName()) || !ReviveIfLost(db)) throw;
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
