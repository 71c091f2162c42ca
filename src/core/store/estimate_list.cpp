/*
 * Reads the saved-estimate list and the line names of every estimate. ListEstimateEntries sends
 * one read batch; on PostgreSQL with a source given, it uses the query that carries the names as
 * an eighth column and leaves them in the source's lineNames. ReadLineNamesOfAll returns those
 * when present, and otherwise runs one query on a connection of its own.
 */
#include "estimate_list.h"

#include "database.h"
#include "transaction.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
// An absent text is an empty one, never a null string.
QString text(const QVariant &value)
{
    const QString t = value.toString();
    return t.isNull() ? QStringLiteral("") : t;
}
}

std::vector<EstimateListEntry> ListEstimateEntries(Store &store, const BatchProgress &progress, EstimateSource *names)
{
    StatementBatch b(store.EstimateDb(), QStringLiteral("見積一覧の読み込み"), StatementBatch::Read);
    // Only the server's query has the eighth column, so row[7] is read only when this is true.
    const bool withNames = names && store.engine() == Engine::PostgreSQL;
    const int headers = b.add(withNames ? EstimateListWithNamesQuery() : EstimateListQuery(store.engine()));
    b.send(progress);
    std::shared_ptr<QHash<qint32, QString>> read;
    if (withNames) {
        read = std::make_shared<QHash<qint32, QString>>();
        read->reserve(qsizetype(b.rows(headers).size()));
    }
    std::vector<EstimateListEntry> list;
    list.reserve(b.rows(headers).size());
    for (const QVariantList &row : b.rows(headers)) {
        EstimateListEntry e;
        e.header.MSTID = row[0].toInt();
        e.header.見積番号 = text(row[1]);
        e.header.日付 = text(row[2]);
        e.header.現場名称 = text(row[3]);
        e.header.設置者名 = text(row[4]);
        e.header.件名 = text(row[5]);
        e.amount = Currency::fromRaw(row[6].toLongLong());
        // A null name column leaves no entry for that MSTID.
        if (read && !row[7].isNull()) read->insert(e.header.MSTID, row[7].toString());
        list.push_back(std::move(e));
    }
    if (read) names->lineNames = std::move(read);
    return list;
}

QHash<qint32, QString> ReadLineNamesOfAll(const EstimateSource &source)
{
    if (source.lineNames) return *source.lineNames;
    const QString operation = QStringLiteral("見積一覧の読み込み");
    static QAtomicInt serial;
    // The counter gives each call its own connection name, so calls running at once on other
    // threads never share one connection.
    const QString name = QStringLiteral("corvassa-line-names-%1").arg(serial.fetchAndAddRelaxed(1));
    QHash<qint32, QString> names;
    std::optional<StoreError> failure;
    try {
        QSqlDatabase db = source.open(name);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(LineNamesOfAllQuery(EngineOf(db)))) {
            failure = EngineFailure(db, operation, q.lastError());
        } else {
            while (q.next()) names.insert(q.value(0).toInt(), q.value(1).toString());
        }
    } catch (const StoreError &e) {
        failure = e;
    }
    // Reached on success and on failure, after db and q have gone out of scope, so no registered
    // connection is left behind before a failure is rethrown.
    QSqlDatabase::removeDatabase(name);
    if (failure) throw *failure;
    return names;
}
