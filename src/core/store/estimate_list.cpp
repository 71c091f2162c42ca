#include "estimate_list.h"

#include "database.h"
#include "transaction.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
// An absent text is an empty one, never a null string.
QString text(const QSqlQuery &q, int column)
{
    const QString t = q.value(column).toString();
    return t.isNull() ? QStringLiteral("") : t;
}
}

std::vector<EstimateListEntry> ListEstimateEntries(Store &store)
{
    const QString operation = QStringLiteral("見積一覧の読み込み");
    QSqlQuery q = Select(store.EstimateDb(), operation, EstimateListQuery(store.engine()));
    std::vector<EstimateListEntry> list;
    while (q.next()) {
        EstimateListEntry e;
        e.header.MSTID = q.value(0).toInt();
        e.header.見積番号 = text(q, 1);
        e.header.日付 = text(q, 2);
        e.header.現場名称 = text(q, 3);
        e.header.設置者名 = text(q, 4);
        e.header.件名 = text(q, 5);
        e.amount = Currency::fromRaw(q.value(6).toLongLong());
        list.push_back(std::move(e));
    }
    return list;
}

QHash<qint32, QString> ReadLineNamesOfAll(const EstimateSource &source)
{
    const QString operation = QStringLiteral("見積一覧の読み込み");
    static QAtomicInt serial;
    const QString name = QStringLiteral("corvassa-line-names-%1").arg(serial.fetchAndAddRelaxed(1));
    QHash<qint32, QString> names;
    QString failure;
    try {
        QSqlDatabase db = source.open(name);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(LineNamesOfAllQuery(EngineOf(db)))) {
            failure = q.lastError().text();
        } else {
            while (q.next()) names.insert(q.value(0).toInt(), q.value(1).toString());
        }
    } catch (const StoreError &e) {
        failure = e.detail();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) throw StoreError(operation, failure);
    return names;
}
