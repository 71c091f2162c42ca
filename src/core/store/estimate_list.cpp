#include "estimate_list.h"

#include "database.h"
#include "transaction.h"

#include <QHash>

std::vector<EstimateListEntry> ListEstimateEntries(Store &store)
{
    const QString operation = QStringLiteral("見積一覧の読み込み");
    // One read transaction: the headers and the sums of their lines are of the same moment.
    Transaction read(store.EstimateDb(), operation);
    QSqlQuery q = read.exec(QStringLiteral("SELECT MSTID, 見積番号, 日付, 現場名称, 設置者名, 件名 FROM マスタ ORDER BY MSTID DESC"));
    std::vector<EstimateListEntry> list;
    QHash<qint32, size_t> place;
    while (q.next()) {
        EstimateListEntry e;
        e.header.MSTID = q.value(0).toInt();
        e.header.見積番号 = q.value(1).toString();
        e.header.日付 = q.value(2).toString();
        e.header.現場名称 = q.value(3).toString();
        e.header.設置者名 = q.value(4).toString();
        e.header.件名 = q.value(5).toString();
        place.insert(e.header.MSTID, list.size());
        list.push_back(std::move(e));
    }
    q.finish();
    // Summed by the engine along the key's order: one row per estimate comes back.
    QSqlQuery lines = read.exec(QStringLiteral("SELECT MSTID, SUM(金額), GROUP_CONCAT(名称, char(10)) FROM 見積内容 "
                                               "GROUP BY MSTID"));
    while (lines.next()) {
        const auto at = place.constFind(lines.value(0).toInt());
        if (at == place.constEnd()) continue;
        EstimateListEntry &e = list[*at];
        e.amount = Currency::fromRaw(lines.value(1).toLongLong());
        e.lineNames = lines.value(2).toString();
    }
    lines.finish();
    read.commit();
    return list;
}
