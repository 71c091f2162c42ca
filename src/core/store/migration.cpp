#include "migration.h"
#include "server_link.h"

#include "compaction.h"
#include "database.h"
#include "engine.h"
#include "statement_batch.h"
#include "transaction.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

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
                            QStringLiteral("会社労務単価"), QStringLiteral("料率"), QStringLiteral("設計労務単価"),
                            QStringLiteral("材料費等設定"), QStringLiteral("単価履歴")}},
    {DataFileKind::Estimate, {QStringLiteral("マスタ"), QStringLiteral("見積内容"), QStringLiteral("入力DATA"), QStringLiteral("採番"),
                              QStringLiteral("請求書"), QStringLiteral("請求明細"), QStringLiteral("入金"), QStringLiteral("請求採番"),
                              QStringLiteral("発行書類"), QStringLiteral("工種経費"), QStringLiteral("取引先")}},
};

// A column both sides have, as the server holds it.
struct Column {
    QString name;
    enum Kind { Integer, Real, Text, Bytes } kind;
    bool currency;  // a count of ten-thousandths of a yen, read by the program rounded to a whole one
};

// What became of the values that did not fit as they were.
struct OddValues {
    QStringList refused, adjusted;
};

qint64 count(QSqlDatabase db, const QString &table, Transaction *t = nullptr)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    QSqlQuery q = t ? t->exec(sql) : Select(db, Operation, sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The kinds of the server's columns, by lower-case table and column name, in one read.
using ServerKinds = QHash<QString, QHash<QString, QString>>;
ServerKinds serverKinds(QSqlDatabase server)
{
    QSqlQuery q = Select(server, Operation,
                         QStringLiteral("SELECT table_name, column_name, data_type FROM information_schema.columns "
                                        "WHERE table_schema = current_schema()"));
    ServerKinds kinds;
    while (q.next()) kinds[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower(), q.value(2).toString());
    return kinds;
}

// The columns of the file's table that the server's has, with the server's kinds.
std::vector<Column> sharedColumns(QSqlDatabase file, const ServerKinds &server, const QString &table)
{
    const QHash<QString, QString> kinds = server.value(table.toLower());
    std::vector<Column> columns;
    for (const QString &c : ColumnNames(file, table)) {
        const QString kind = kinds.value(c.toLower());
        if (kind.isEmpty()) continue;
        const bool currency = c == QStringLiteral("金額") || c == QStringLiteral("単価") || c == QStringLiteral("数量")
                              || c == QStringLiteral("原価単価") || (table == QStringLiteral("単価履歴") && (c == QStringLiteral("旧値") || c == QStringLiteral("新値")));
        columns.push_back({c, kind == QStringLiteral("bigint") ? Column::Integer
                              : kind == QStringLiteral("double precision") ? Column::Real
                              : kind == QStringLiteral("bytea") ? Column::Bytes : Column::Text,
                           currency});
    }
    return columns;
}

// The key columns of the file's table, which name a row to the user.
QStringList keyColumns(QSqlDatabase file, const QString &table)
{
    QSqlQuery q(file);
    QList<std::pair<int, QString>> keys;
    if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        while (q.next())
            if (q.value(5).toInt() > 0) keys.push_back({q.value(5).toInt(), q.value(1).toString()});
    std::sort(keys.begin(), keys.end());
    QStringList names;
    for (const auto &k : keys) names << k.second;
    return names;
}

// A stored value as the user may recognise it.
QString shown(const QVariant &v)
{
    QString text = v.typeId() == QMetaType::QByteArray ? QStringLiteral("（文字ではないデータ %1 バイト）").arg(v.toByteArray().size())
                                                        : v.toString();
    text.replace(QChar(0), QStringLiteral("（文字コード0）"));
    if (text.size() > 40) text = text.left(40) + QStringLiteral("…");
    return text;
}

bool isWhole(double d) { return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18; }

// The rows of the file's table whose values do not fit the server's columns as they are, in one
// pass over the table; what can be carried as the program shows it is noted, the rest refused.
void findOddValues(QSqlDatabase file, const QString &fileName, const QString &table, const std::vector<Column> &columns,
                   OddValues &odd)
{
    QStringList conditions;
    for (const Column &c : columns) {
        const QString q = u'"' + c.name + u'"';
        if (c.kind == Column::Integer)
            conditions << QStringLiteral("(typeof(%1) NOT IN ('integer', 'null') AND NOT (typeof(%1) = 'real' AND %1 = CAST(%1 AS INTEGER)))").arg(q);
        else if (c.kind == Column::Real)
            conditions << QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null')").arg(q);
        else if (c.kind == Column::Text)
            conditions << QStringLiteral("instr(CAST(%1 AS BLOB), x'00') > 0").arg(q);
    }
    // Stored bytes (the archive's documents) go over as they are.
    if (conditions.isEmpty()) return;
    const QStringList keys = keyColumns(file, table);
    QStringList selected = keys;
    for (const Column &c : columns) selected << u'"' + c.name + u'"';
    // The statement is made of the schema's own names only.
    QSqlQuery q = Select(file, Operation, QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 200")
                                              .arg(selected.join(QStringLiteral(", ")), table, conditions.join(QStringLiteral(" OR "))));
    while (q.next()) {
        QStringList key;
        for (qsizetype k = 0; k < keys.size(); ++k) key << keys[k] + u' ' + shown(q.value(int(k)));
        const QString where = QStringLiteral("%1 の表「%2」の行（%3）").arg(fileName, table, key.join(u'、'));
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            const QVariant v = q.value(int(keys.size() + qsizetype(i)));
            const int type = v.typeId();
            if (v.isNull() || c.kind == Column::Bytes) continue;
            if (c.kind == Column::Text) {
                if (v.toString().contains(QChar(0)))
                    odd.adjusted << QStringLiteral("%1：%2 の中の表示されない文字（文字コード0）を除きました。").arg(where, c.name);
            } else if (type == QMetaType::Double && c.kind == Column::Integer && !isWhole(v.toDouble())) {
                if (c.currency)
                    odd.adjusted << QStringLiteral("%1：%2 %3 を、画面に出るとおり %4 として移しました。")
                                        .arg(where, c.name, shown(v)).arg(qRound64(v.toDouble()));
                else
                    odd.refused << QStringLiteral("%1：%2「%3」は整数ではありません。").arg(where, c.name, shown(v));
            } else if (type != QMetaType::LongLong && type != QMetaType::Double && type != QMetaType::Int) {
                odd.refused << QStringLiteral("%1：%2「%3」は数ではありません。").arg(where, c.name, shown(v));
            }
        }
    }
}

// The list of the first few, and how many more.
QString listed(const QStringList &items)
{
    constexpr int Shown = 10;
    QString text = QStringLiteral("・") + items.mid(0, Shown).join(QStringLiteral("\n・"));
    if (items.size() > Shown) text += QStringLiteral("\nほか %1 件").arg(items.size() - Shown);
    return text;
}

void checkOddValues(const std::vector<std::pair<QSqlDatabase, QString>> &files, const ServerKinds &server,
                    const MigrationProgress &progress, QStringList *adjusted)
{
    OddValues odd;
    size_t f = 0;
    for (const Source &s : Sources) {
        const auto &[file, name] = files[f++];
        for (const QString &table : s.tables) {
            if (progress && !progress(table, -1)) throw StoreCancelled(Operation);
            findOddValues(file, name, table, sharedColumns(file, server, table), odd);
        }
    }
    if (!odd.refused.isEmpty())
        throw StoreError(Operation, QStringLiteral("サーバーに移せない値があります。次の行を直すか削除してから、もう一度移行してください"
                                                   "（サーバーには何も書き込んでいません）。\n") + listed(odd.refused));
    if (adjusted) *adjusted = odd.adjusted;
}

// Both sides hold the tables of the same version, column for column: the files are brought
// up to date by a start of this program on them, the server by its connection. Throws
// StoreError naming a file of an earlier version.
void checkCurrentVersion(const QString &masterFile, const QString &estimateFile)
{
    for (const auto &[file, kind] : {std::pair{masterFile, DataFileKind::Master}, std::pair{estimateFile, DataFileKind::Estimate}})
        if (CheckDataFile(file, kind) != CurrentSchemaVersion())
            throw StoreError(Operation, QStringLiteral("%1 は以前の版のプログラムのデータです。このプログラムをそのデータフォルダで一度起動して"
                                                       "新しい形式にしてから移行してください。").arg(QFileInfo(file).fileName()));
}

// Copies one table of a file into the server's, inside the move's transaction: the server's rows
// of it go first (records in the archive refuse the move instead), and the counts on both sides
// are checked after. Gives the count of rows copied.
qint64 copyTable(Transaction &t, QSqlDatabase from, const ServerKinds &kinds, const QString &table, const MigrationProgress &progress)
{
    QSqlDatabase db = t.db();
    // The archive is never emptied: a server that has records of its own keeps them, and
    // the two chains cannot be made one.
    if (table == QStringLiteral("発行書類")) {
        if (const qint64 kept = count(db, table, &t))
            throw StoreError(Operation, QStringLiteral("サーバーの発行書類にすでに%1件の記録があります。"
                                                       "移行できるのは、記録のないデータベースだけです。").arg(kept));
    } else {
        t.exec(QStringLiteral("DELETE FROM ") + table);
    }
    const std::vector<Column> columns = sharedColumns(from, kinds, table);
    QStringList names;
    for (const Column &c : columns) names << c.name;
    QSqlQuery rows = Select(from, Operation, QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table));
    qint64 copied = 0;
    CopyIntoServer(db, Operation, table, names, [&](QVariantList &row) {
        if (!rows.next()) return false;
        for (size_t i = 0; i < columns.size(); ++i) {
            QVariant v = rows.value(int(i));
            // A whole number kept as a real, or an amount the program reads rounded.
            if (columns[i].kind == Column::Integer && v.typeId() == QMetaType::Double) v = qRound64(v.toDouble());
            row << v;
        }
        if (++copied % 5000 == 0 && progress && !progress(table, copied)) throw StoreCancelled(Operation);
        return true;
    });
    const qint64 inFile = count(from, table);
    const qint64 onServer = count(db, table, &t);
    if (inFile != copied || onServer != copied)
        throw StoreError(Operation, QStringLiteral("表「%1」の件数が合いません（ファイル %2件、サーバー %3件）。"
                                                   "サーバーには何も書き込んでいません。").arg(table).arg(inFile).arg(onServer));
    // The copied records were hashed as a file's are: the server's seal starts after them.
    if (table == QStringLiteral("発行書類"))
        t.exec(QStringLiteral("UPDATE 発行書類鍵 SET 封印開始 = (SELECT COALESCE(MAX(記録ID), 0) + 1 FROM 発行書類)"));
    return copied;
}

// The planner's figures for the new rows now, rather than when autovacuum next comes by:
// until then it guesses, and the list of estimates is read the slow way.
void refreshPlannerFigures(QSqlDatabase db)
{
    try {
        RunOnServer(db, Operation, {{QByteArrayLiteral("ANALYZE"), {}, false, true, false}}, {}, ServerRetry::Never);
    } catch (const StoreError &) {
        // Only the planner's figures wait for autovacuum then; the data is in.
    }
}
}

TableCounts MigrateFilesToServer(const DataPaths &files, Store &server, const MigrationProgress &progress, QStringList *adjusted)
{
    if (server.engine() != Engine::PostgreSQL)
        throw StoreError(Operation, QStringLiteral("移行先のデータベースサーバーが設定されていません。"));
    const QString masterFile = ResolveDataFile(files.master);
    const QString estimateFile = ResolveDataFile(files.estimate);
    checkCurrentVersion(masterFile, estimateFile);
    MaintenanceConnection master(masterFile, true), estimates(estimateFile, true);
    const std::vector<std::pair<QSqlDatabase, QString>> sources{{master.db(), QFileInfo(files.master).fileName()},
                                                                {estimates.db(), QFileInfo(files.estimate).fileName()}};
    QSqlDatabase db = server.PriceMasterDb();
    const ServerKinds kinds = serverKinds(db);
    checkOddValues(sources, kinds, progress, adjusted);

    Transaction t(db, Operation);
    // The copy may take longer than any one statement of the program's: it shows its progress
    // and may be stopped instead.
    t.execPlain(QStringLiteral("SET LOCAL statement_timeout = 0"));
    const LongServerWork longWork(db);
    QStringList all;
    for (const Source &s : Sources) all += s.tables;
    // Nobody else writes these tables until the copy is committed (or rolled back).
    LockForAllocation(t, all);
    const qint64 already = count(db, QStringLiteral("マスタ"), &t);
    if (already > 0)
        throw StoreError(Operation, QStringLiteral("サーバーのデータベースには見積がすでに%1件あります。"
                                                   "移行できるのは、見積のないデータベースだけです。").arg(already));

    TableCounts counts;
    size_t f = 0;
    for (const Source &s : Sources) {
        QSqlDatabase from = sources[f++].first;
        for (const QString &table : s.tables) {
            if (progress && !progress(table, 0)) throw StoreCancelled(Operation);
            const qint64 copied = copyTable(t, from, kinds, table, progress);
            counts.push_back({table, copied});
        }
    }
    t.commit();
    refreshPlannerFigures(db);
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
