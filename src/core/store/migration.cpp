#include "migration.h"

#include "compaction.h"
#include "database.h"
#include "engine.h"
#include "transaction.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QString Operation = QStringLiteral("SQLiteから移行");

struct Source {
    DataFileKind kind;
    QStringList tables;
};
// The work table (入力TEMP) belongs to each PC and the import's 集計 is never used: neither moves.
const Source Sources[] = {
    {DataFileKind::Master, {QStringLiteral("分類大"), QStringLiteral("分類中"), QStringLiteral("分類小"), QStringLiteral("緒言"),
                            QStringLiteral("印刷表紙"), QStringLiteral("印刷内訳書"), QStringLiteral("請求設定"),
                            QStringLiteral("労務単価"), QStringLiteral("材料費等設定"), QStringLiteral("単価履歴")}},
    {DataFileKind::Estimate, {QStringLiteral("マスタ"), QStringLiteral("見積内容"), QStringLiteral("入力DATA"), QStringLiteral("請求書"),
                              QStringLiteral("請求明細"), QStringLiteral("入金"), QStringLiteral("請求採番"),
                              QStringLiteral("発行書類"), QStringLiteral("工種経費")}},
};

qint64 count(QSqlDatabase db, const QString &table, Transaction *t = nullptr)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    QSqlQuery q = t ? t->exec(sql) : Select(db, Operation, sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}
}

TableCounts MigrateFilesToServer(const DataPaths &files, Store &server,
                                 const std::function<void(const QString &table)> &progress)
{
    if (server.engine() != Engine::PostgreSQL)
        throw StoreError(Operation, QStringLiteral("移行先のデータベースサーバーが設定されていません。"));
    const QString masterFile = ResolveDataFile(files.master);
    const QString estimateFile = ResolveDataFile(files.estimate);
    // Both sides hold the tables of the same version, column for column: the files are brought
    // up to date by a start of this program on them, the server by its connection.
    for (const auto &[file, kind] : {std::pair{masterFile, DataFileKind::Master}, std::pair{estimateFile, DataFileKind::Estimate}})
        if (CheckDataFile(file, kind) != CurrentSchemaVersion())
            throw StoreError(Operation, QStringLiteral("%1 は以前の版のプログラムのデータです。このプログラムをそのデータフォルダで一度起動して"
                                                       "新しい形式にしてから移行してください。").arg(QFileInfo(file).fileName()));
    MaintenanceConnection master(masterFile, true), estimates(estimateFile, true);

    QSqlDatabase db = server.PriceMasterDb();
    Transaction t(db, Operation);
    QStringList all;
    for (const Source &s : Sources) all += s.tables;
    // Nobody else writes these tables until the copy is committed (or rolled back).
    LockForAllocation(t, all);
    const qint64 already = count(db, QStringLiteral("マスタ"), &t);
    if (already > 0)
        throw StoreError(Operation, QStringLiteral("サーバーのデータベースには見積がすでに%1件あります。"
                                                   "移行できるのは、見積のないデータベースだけです。").arg(already));

    TableCounts counts;
    for (const Source &s : Sources) {
        QSqlDatabase from = s.kind == DataFileKind::Master ? master.db() : estimates.db();
        for (const QString &table : s.tables) {
            if (progress) progress(table);
            // The archive is never emptied: a server that has records of its own keeps them, and
            // the two chains cannot be made one.
            if (table == QStringLiteral("発行書類")) {
                if (const qint64 kept = count(db, table, &t))
                    throw StoreError(Operation, QStringLiteral("サーバーの発行書類にすでに%1件の記録があります。"
                                                               "移行できるのは、記録のないデータベースだけです。").arg(kept));
            } else {
                t.exec(QStringLiteral("DELETE FROM ") + table);
            }
            const QStringList columns = ColumnNames(from, table);
            QSqlQuery rows = Select(from, Operation, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
            qint64 copied = 0;
            CopyIntoServer(db, Operation, table, columns, [&](QVariantList &row) {
                if (!rows.next()) return false;
                for (qsizetype i = 0; i < columns.size(); ++i) row << rows.value(int(i));
                ++copied;
                return true;
            });
            const qint64 inFile = count(from, table);
            const qint64 onServer = count(db, table, &t);
            if (inFile != copied || onServer != copied)
                throw StoreError(Operation, QStringLiteral("表「%1」の件数が合いません（ファイル %2件、サーバー %3件）。"
                                                           "サーバーには何も書き込んでいません。").arg(table).arg(inFile).arg(onServer));
            counts.push_back({table, copied});
        }
    }
    t.commit();
    // The planner's figures for the new rows now, rather than when autovacuum next comes by:
    // until then it guesses, and the list of estimates is read the slow way.
    QSqlQuery analyze(db);
    analyze.exec(QStringLiteral("ANALYZE"));
    return counts;
}

QString TableCountsText(const TableCounts &counts)
{
    // Grouped by the file they came from; a no-break space keeps each name with its count.
    QStringList master, estimates;
    for (const auto &[table, n] : counts) {
        bool isEstimate = false;
        for (const Source &s : Sources) isEstimate = isEstimate || (s.kind == DataFileKind::Estimate && s.tables.contains(table));
        (isEstimate ? estimates : master) << table + QChar(0x00A0) + QStringLiteral("%1件").arg(n);
    }
    QStringList lines;
    if (!master.isEmpty()) lines << QStringLiteral("単価マスタ：") + master.join(QStringLiteral("、"));
    if (!estimates.isEmpty()) lines << QStringLiteral("見積：") + estimates.join(QStringLiteral("、"));
    return lines.join(u'\n');
}
