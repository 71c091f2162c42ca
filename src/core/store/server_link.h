#pragma once

#include "statement_batch.h"

#include <QByteArray>
#include <QStringList>
#include <QSqlDatabase>
#include <QVariantList>
#include <vector>

struct pg_conn;

// The server connection underneath a QPSQL connection, for what the driver cannot do itself
// (pipelines, COPY); nullptr for any other connection.
pg_conn *ServerHandle(const QSqlDatabase &db);

// One statement for RunOnServer: its text with $1, $2 … and its values. A streamed one hands its
// rows over as they come, so that progress can count them.
struct ServerCommand {
    QByteArray sql;
    QVariantList values;
    bool streamed = false;
};
struct ServerAnswer {
    qint64 affected = -1;
    QStringList columns;
    std::vector<QVariantList> rows;
};
// What RunOnServer does about a connection that is gone: nothing; open it again first when it is
// known to be gone; or that, and once more when the commands failed because it had gone meanwhile
// (for reads only: a write whose commit may have arrived is never sent twice).
enum class ServerRetry { Never, ReviveFirst, OnceWhenLost };

// Sends the commands in one pipeline and waits for every answer, telling `progress` now and then.
// Each command is prepared once per connection and kept. When the server says nothing for longer
// than the statement limit and a margin, the line is taken for lost and the connection given up.
// Throws StoreError (StoreCancelled when progress said stop).
std::vector<ServerAnswer> RunOnServer(QSqlDatabase db, const QString &operation, const std::vector<ServerCommand> &commands,
                                      const BatchProgress &progress, ServerRetry retry);
// Rolls back what the connection has open, if anything, without waiting past the limit.
void RollBackOnServer(QSqlDatabase db);

// A statement's ? placeholders as the server's $1, $2 …
QByteArray ServerPlaceholders(const QString &sql);
// A text as the server takes it: UTF-8 without NUL characters, which the server cannot store and
// nobody sees.
QByteArray ServerText(const QString &text);
