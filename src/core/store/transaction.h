#pragma once

#include "engine.h"
#include "store_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

// One user-level operation on one connection: commits whole, or rolls back when it goes out of
// scope uncommitted (an exception on the way out included).
class Transaction {
public:
    Transaction(QSqlDatabase db, const QString &operation);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Runs one statement with its values bound in order; throws StoreError on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // Runs one statement of the program's own, without values, unprepared: the server prepares
    // no DDL or LOCK, and a statement run once needs no preparing. Throws StoreError.
    void execPlain(const QString &sql);
    // The failure of a statement run on this transaction's connection, in the user's words.
    StoreError failure(const QSqlError &error) const;
    void commit();
    Engine engine() const { return EngineOf(mDb); }
    QSqlDatabase db() const { return mDb; }
    const QString &operation() const { return mOperation; }

private:
    // A failure for a full disk, said with the room the statements run so far need.
    StoreError withRoom(const StoreError &error) const;

    QSqlDatabase mDb;
    QString mOperation;
    bool mOpen = false;
    qint64 mBytes = 0;    // of the values bound so far
    int mStatements = 0;  // run so far
};

// A read outside any transaction: forward-only, values bound in order; throws StoreError. A read
// that finds the server's connection gone opens it again and reads once more.
QSqlQuery Select(QSqlDatabase db, const QString &operation, const QString &sql,
                 const QVariantList &values = {});

// Every write of the store refuses a file opened for reading only, with why, before the engine
// answers in its own words.
void RefuseWriteIfReadOnly(QSqlDatabase db, const QString &operation);

// Runs an UPDATE of one row that must still be as it was read (its 版 among the conditions).
// When it changed nothing, `exists` (the row by its key alone) tells whether the row was changed
// or deleted elsewhere, and RowChangedElsewhere naming it as `what` is thrown; the transaction is
// then rolled back by its owner.
void UpdateIfUnchanged(Transaction &t, const QString &what, const QString &sql, const QVariantList &values,
                       const QString &exists, const QVariantList &key);
