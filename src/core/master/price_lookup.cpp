/*
 * Reads the 分類小 rows of a batch of item codes from the price master and returns them in a map
 * keyed by code. On PostgreSQL the codes go to the server 200 at a time in one SELECT with a
 * row-value IN list, and each result row carries its own codes so it can be matched back. On other
 * engines one statement is prepared once inside a read transaction and is re-bound for each code.
 * Both paths fill the same MinorClass fields from the same column order, with the columns from
 * MinorCompositionColumns between 形状寸法 and 原価単価.
 */
#include "price_lookup.h"

#include "composition_columns.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/sqlite_statement.h"
#include "store/transaction.h"

namespace {
// Builds a MinorClass from a row whose small-class columns start at `first`; the server query
// passes 3 because its first three columns are the codes. The eleven columns are read in the
// SELECT's order, so the five composition columns must come back as 構成, 材料単価, 歩掛, 職種, 労務単価.
MinorClass minorClass(const ItemCode &code, const QSqlQuery &q, int first)
{
    MinorClass m;
    m.DCODE = code.DCODE;
    m.CCODE = code.CCODE;
    m.SCODE = code.SCODE;
    m.名称 = q.value(first).toString();
    m.数量書式 = q.value(first + 1).toString();
    m.単価 = Currency::fromRaw(q.value(first + 2).toLongLong());
    m.種別 = q.value(first + 3).toString();
    m.形状寸法 = q.value(first + 4).toString();
    m.構成 = q.value(first + 5).toInt() != 0;
    m.材料単価 = Currency::fromRaw(q.value(first + 6).toLongLong());
    m.歩掛 = q.value(first + 7).toInt();
    m.職種 = q.value(first + 8).toString();
    m.労務単価 = Currency::fromRaw(q.value(first + 9).toLongLong());
    m.原価単価 = CostFrom(q.value(first + 10));
    return m;
}

// On a server every statement is a round trip: the codes are asked for a few hundred at a time.
std::map<ItemCode, MinorClass> findOnServer(Store &store, const std::vector<ItemCode> &codes)
{
    const QString operation = QStringLiteral("単価マスタの読込");
    constexpr size_t Chunk = 200;
    std::map<ItemCode, MinorClass> found;
    // 450 codes make three statements: 200, 200, then min(200, 450 - 400) = 50 codes.
    for (size_t start = 0; start < codes.size(); start += Chunk) {
        const size_t n = std::min(Chunk, codes.size() - start);
        QVariantList values;
        // Three values per code, in the order of the n "(?, ?, ?)" groups built below.
        for (size_t i = start; i < start + n; ++i) values << codes[i].DCODE << codes[i].CCODE << codes[i].SCODE;
        QSqlQuery q = Select(store.PriceMasterDb(), operation,
                             QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, ") +
                                 MinorCompositionColumns() + QStringLiteral(", 分類小.原価単価 FROM 分類小 WHERE (DCODE, CCODE, SCODE) IN (") +
                                 QStringList(qsizetype(n), QStringLiteral("(?, ?, ?)")).join(u',') + u')',
                             values);
        while (q.next()) {
            // The IN list gives no row order, so each row's own codes key it; a code asked for
            // twice still comes back as a single row.
            const ItemCode code{qint16(q.value(0).toInt()), qint16(q.value(1).toInt()), qint16(q.value(2).toInt())};
            found.emplace(code, minorClass(code, q, 3));
        }
    }
    return found;
}
}

std::map<ItemCode, MinorClass> FindMinorClasses(Store &store, const std::vector<ItemCode> &codes)
{
    const QString operation = QStringLiteral("単価マスタの読込");
    std::map<ItemCode, MinorClass> found;
    // An empty request returns before any transaction or statement is opened.
    if (codes.empty()) return found;
    // One read transaction for all the codes: outside one, every lookup would take and drop the
    // file's lock and check its journal again. The statement runs on the engine directly, as
    // the import prices a few hundred codes in a row.
    if (store.engine() == Engine::PostgreSQL) return findOnServer(store, codes);
    Transaction read(store.PriceMasterDb(), operation);
    SqliteStatement item(store.PriceMasterDb(), operation,
                         QStringLiteral("SELECT 名称, 数量書式, 単価, 種別, 形状寸法, ") + MinorCompositionColumns() +
                             QStringLiteral(", 分類小.原価単価 FROM 分類小 WHERE DCODE = ?   AND CCODE = ?   AND SCODE = ?"));
    for (const ItemCode &code : codes) {
        // The one prepared statement is reused, so it must be reset before its parameters are
        // bound again.
        item.reset();
        item.bind(1, qint64(code.DCODE));
        item.bind(2, qint64(code.CCODE));
        item.bind(3, qint64(code.SCODE));
        // No row means the master lacks the code, which then stays absent from the result.
        if (!item.step()) continue;
        // When the codes are asked in ascending order the end hint makes each insert constant
        // time; a repeated code gets the existing entry back, and that entry is filled again with
        // the same values.
        MinorClass &m = found.emplace_hint(found.end(), code, MinorClass{})->second;
        m.DCODE = code.DCODE;
        m.CCODE = code.CCODE;
        m.SCODE = code.SCODE;
        m.名称 = item.text(0);
        m.数量書式 = item.text(1);
        m.単価 = Currency::fromRaw(item.int64(2));
        m.種別 = item.text(3);
        m.形状寸法 = item.text(4);
        m.構成 = item.int64(5) != 0;
        m.材料単価 = Currency::fromRaw(item.int64(6));
        m.歩掛 = qint32(item.int64(7));
        m.職種 = item.text(8);
        m.労務単価 = Currency::fromRaw(item.int64(9));
        // A NULL cost leaves 原価単価 as MinorClass default-constructs it.
        if (!item.isNull(10)) m.原価単価 = Currency::fromRaw(item.int64(10));
    }
    return found;
}
