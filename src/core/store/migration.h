#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

class Store;
struct DataPaths;

// Rows per table, in the order they were copied.
using TableCounts = QList<std::pair<QString, qint64>>;

// Moves an office onto its server: copies the master and every saved estimate of the two SQLite
// files in `files` into the server database of `server` (a store opened on a server), in one
// transaction, and checks each table's count on the server against the files' before it commits.
// The server's database must hold no estimates yet; its master (the delivered one it was set up
// with) is replaced by the files'. The work table stays on each PC. Throws StoreError naming what
// failed; the server is then unchanged. `progress` hears each table as it starts.
TableCounts MigrateFilesToServer(const DataPaths &files, Store &server,
                                 const std::function<void(const QString &table)> &progress = {});

// "単価マスタ … 5000件、見積 … 10000件 …" for the message after a migration.
QString TableCountsText(const TableCounts &counts);
