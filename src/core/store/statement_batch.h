#pragma once

#include "engine.h"
#include "store_error.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

// Told how many rows have come so far while a batch waits for the server; false cancels it.
using BatchProgress = std::function<bool(qint64 rows)>;

// Thrown when the user cancelled a batch while it waited; nothing of it was written.
class StoreCancelled : public StoreError {
public:
    explicit StoreCancelled(const QString &operation)
        : StoreError(operation, QStringLiteral("取りやめました。何も書き込んでいません。")) {}
};

// Statements of one operation that go to the database together. On the server they travel in
// one round trip (libpq's pipeline), as prepared statements kept for the connection's life, so an
// office reaching its server over a slow line waits for one answer instead of one per statement;
// the wait is bounded by the statement limit, and a caller may watch it and cancel. On a file they
// run one after another. Values are always bound, never spliced into the text.
//
// A Write batch is one transaction: send() runs what is queued inside it, commit() sends the rest
// with the commit in the same round trip, and a batch destroyed uncommitted is rolled back. A Read
// batch has no transaction of its own.
class StatementBatch {
public:
    enum Kind { Read, Write };
    StatementBatch(QSqlDatabase db, const QString &operation, Kind kind);
    ~StatementBatch();
    StatementBatch(const StatementBatch &) = delete;
    StatementBatch &operator=(const StatementBatch &) = delete;

    // Queues one statement; its result is found by the index returned.
    int add(const QString &sql, const QVariantList &values = {});
    // Queues the rows for `table` as one statement on the server (one array per column; the
    // columns listed in `integers` are whole numbers, the others texts), row by row on a file.
    int addRows(const QString &table, const QStringList &columns, const QStringList &integers,
                const std::vector<QVariantList> &rows);

    // Runs what is queued and waits for every answer; throws StoreError (StoreCancelled when
    // `progress` said stop), after which the batch's transaction is rolled back.
    void send(const BatchProgress &progress = {});
    // Runs what is queued and commits. Throws StoreError; nothing is then written.
    void commit();

    qint64 affected(int statement) const;
    const std::vector<QVariantList> &rows(int statement) const;
    // The place of a column in a statement's rows, by name in any case (the server folds names
    // to lower case); -1 when there is no such column.
    int column(int statement, const QString &name) const;
    Engine engine() const { return EngineOf(mDb); }
    const QString &operation() const { return mOperation; }

private:
    struct Statement;
    void runOnFile(const BatchProgress &progress);
    void runOnServer(const BatchProgress &progress, bool commit);
    void finishFile(bool commit);
    // A failure for a full disk, said with the room the batch's statements need.
    StoreError withRoom(const StoreError &error) const;

    QSqlDatabase mDb;
    QString mOperation;
    Kind mKind;
    bool mBegun = false;     // the transaction is open
    bool mFinished = false;  // committed or rolled back
    std::vector<std::unique_ptr<Statement>> mStatements;
    size_t mSent = 0;        // statements already run
};
