#include "transaction.h"

#include <QSqlError>

namespace {
QString engineText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.text();
    return t;
}

QSqlQuery run(QSqlDatabase db, const QString &operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw StoreError(operation, engineText(q.lastError()));
    for (const QVariant &v : values) q.addBindValue(v);
    if (!q.exec())
        throw StoreError(operation, engineText(q.lastError()));
    return q;
}
}

Transaction::Transaction(QSqlDatabase db, const QString &operation) : mDb(db), mOperation(operation)
{
    if (!mDb.transaction())
        throw StoreError(mOperation, engineText(mDb.lastError()));
    mOpen = true;
}

Transaction::~Transaction()
{
    if (mOpen) mDb.rollback();
}

QSqlQuery Transaction::exec(const QString &sql, const QVariantList &values)
{
    return run(mDb, mOperation, sql, values);
}

void Transaction::commit()
{
    if (!mDb.commit()) {
        const QString detail = engineText(mDb.lastError());
        mDb.rollback();
        mOpen = false;
        throw StoreError(mOperation, detail);
    }
    mOpen = false;
}

QSqlQuery Select(QSqlDatabase db, const QString &operation, const QString &sql, const QVariantList &values)
{
    return run(db, operation, sql, values);
}
