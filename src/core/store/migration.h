#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class Store;
struct DataPaths;

// Rows per table, in the order they were copied.
using TableCounts = QList<std::pair<QString, qint64>>;

// Told which table is being looked at (rows -1) or copied and how many of its rows are done;
// false stops the move (StoreCancelled), and nothing is then written.
using MigrationProgress = std::function<bool(const QString &table, qint64 rows)>;

// Moves an office onto its server: copies the master and every saved estimate of the two SQLite
// files in `files` into the server database of `server` (a store opened on a server), in one
// transaction, and checks each table's count on the server against the files' before it commits.
// The server's database must hold no estimates yet; its master (the delivered one it was set up
// with) is replaced by the files'. The work table stays on each PC.
//
// Old files may hold values the server's columns cannot: those the program itself shows in one
// way are carried over as shown (an amount with a fraction of a ten-thousandth rounded as the
// program reads it, a NUL character inside a text dropped), and each is listed in `adjusted`;
// anything else (a text where a number belongs) refuses the move before anything is written,
// naming the file, table, row and value. Throws StoreError naming what failed; the server is then
// unchanged.
TableCounts MigrateFilesToServer(const DataPaths &files, Store &server, const MigrationProgress &progress = {},
                                 QStringList *adjusted = nullptr);

// "単価マスタ … 5000件、見積 … 10000件 …" for the message after a migration.
QString TableCountsText(const TableCounts &counts);
