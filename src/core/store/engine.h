#pragma once

#include "store_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class Transaction;

// What differs between the two engines the store runs on lives here and nowhere else: the
// column kinds of the schema, how the tables are listed, the locks that make code allocation
// safe for several writers, the few statements whose words differ, and the connection's health.
enum class Engine { SQLite, PostgreSQL };

Engine EngineOf(const QSqlDatabase &db);

// A statement of the delivered SQL or of an upgrade step (CREATE, ALTER) in the engine's words. SQLite's INTEGER is 64 bits and its
// REAL a double; the server's are not, so they become BIGINT and DOUBLE PRECISION there.
QString StatementFor(Engine engine, const QString &statement);

// The tables of the connection's database, and the columns of one (server names fold to lower
// case, so compare them with CaseInsensitive).
QStringList TableNames(QSqlDatabase db);
QStringList ColumnNames(QSqlDatabase db, const QString &table);

// Makes the transaction the only writer of the tables until it ends, so that "largest code + 1"
// read inside it stays free until the row is written. Tables are locked in the order given; every
// caller names them in the same order (分類大, 分類中, 分類小), so two writers cannot deadlock.
// SQLite's single writer needs nothing more.
void LockForAllocation(Transaction &t, const QStringList &tables);
// The statement of that lock; empty on SQLite.
QString LockStatement(Engine engine, const QStringList &tables);

// Takes the next estimate number and gives it (one row, one column): one statement standing on
// its own, so that it holds nothing for longer than it runs.
QString NextEstimateNumberStatement(Engine engine);

// Every saved header with the sum of its lines, newest first: MSTID, 見積番号, 日付, 現場名称,
// 設置者名, 件名, sum.
QString EstimateListQuery(Engine engine);
// The same on the server with the line names of each estimate as an eighth column, separated by
// line feeds.
QString EstimateListWithNamesQuery();
// The line names of every saved estimate in one row per estimate, separated by line feeds.
QString LineNamesOfAllQuery(Engine engine);
// A stored sheet line that the sheet has a row for (a whole 行番号 from 1 to 23).
QString SheetRowCondition(Engine engine);
// The order in which the lines of one estimate were stored.
QString StoredOrder(Engine engine);

// For the server: true when the connection answered nothing and was opened again, so that a read
// can be retried. Never used inside a transaction: the server rolled that back already.
bool ReviveIfLost(QSqlDatabase db);
// A failed statement, commit or connection as the StoreError of `operation`: the words the user
// reads, mapped from the engine's code (a server gone, a lock or a statement out of time, a
// deadlock, a disk full, a file that may only be read…), never the engine's own English, which
// goes to the error's technical text for 詳細; and the cause the program acts on.
StoreError EngineFailure(QSqlDatabase db, const QString &operation, const QSqlError &error);
// The same for the server's answer in a pipeline: its text and its code (SQLSTATE); with no code,
// the connection's own failure.
StoreError ServerFailure(QSqlDatabase db, const QString &operation, const QString &serverText, const QString &sqlstate = QString());

// The server's bulk load: rows from `next` (false when there are no more) go into the table's
// columns through COPY, inside the connection's open transaction. Throws StoreError.
void CopyIntoServer(QSqlDatabase db, const QString &operation, const QString &table, const QStringList &columns,
                    const std::function<bool(QVariantList &row)> &next);
