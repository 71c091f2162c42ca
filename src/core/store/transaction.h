#pragma once

#include "engine.h"
#include "store_error.h"

#include <QSqlDatabase>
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
    void commit();
    Engine engine() const { return EngineOf(mDb); }
    QSqlDatabase db() const { return mDb; }
    const QString &operation() const { return mOperation; }

private:
    QSqlDatabase mDb;
    QString mOperation;
    bool mOpen = false;
};

// A read outside any transaction: forward-only, values bound in order; throws StoreError. A read
// that finds the server's connection gone opens it again and reads once more.
QSqlQuery Select(QSqlDatabase db, const QString &operation, const QString &sql,
                 const QVariantList &values = {});
