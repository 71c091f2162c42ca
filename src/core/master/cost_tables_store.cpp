// The tables of the statement of costs read from and written to the master, in one transaction each.
#include "labour_rates.h"

#include "prefectures.h"
#include "shell/text_rules.h"
#include "store/database.h"
#include "store/engine.h"
#include "store/transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// 料率 by ID: the insurances 1 to 6 in Insurance's order, then the safety rate and 建退共.
enum RateId { FirstInsuranceId = 1, SafetyId = 7, KentaikyoId = 8 };
// 材料費等設定 by ID.
enum PolicyId { WelfareOnTopId = 6, ShareId = 9, CareShareId = 10, PrefectureId = 11 };

// Each query sorts by 適用日 first, because the readers group rows into one table per date only when
// rows of the same date come together.
const QString LabourQuery = QStringLiteral("SELECT 適用日, ID, 職種, 単価 FROM 会社労務単価 ORDER BY 適用日, ID");
const QString RatesQuery = QStringLiteral("SELECT 適用日, ID, 数値 FROM 料率 ORDER BY 適用日, ID");
const QString DesignQuery = QStringLiteral("SELECT 適用日, 都道府県, 職種, 単価 FROM 設計労務単価 ORDER BY 適用日, 都道府県, 職種");
// No ORDER BY is needed: readPolicy picks each value by its ID, in whatever order the rows arrive.
const QString PolicyQuery = QStringLiteral("SELECT ID, 数値 FROM 材料費等設定");

using Query = std::function<QSqlQuery(const QString &)>;

// A new table starts each time the date differs from the previous row's; for example, dates A, A,
// B fill two tables, A with two rates and B with one.
void readLabourRows(QSqlQuery &q, CostTables &t)
{
    while (q.next()) {
        const QString date = q.value(0).toString();
        if (t.labour.empty() || t.labour.back().適用日 != date) t.labour.push_back({date, {}});
        // The price is kept in raw Currency units, just as writeTables writes it back with raw().
        t.labour.back().rates.push_back({qint16(q.value(1).toInt()), q.value(2).toString(), Currency::fromRaw(q.value(3).toLongLong())});
    }
}

// IDs other than the four known ones are ignored, and a missing ID leaves its field as the
// caller's CostPolicy had it.
void readPolicy(QSqlQuery &q, CostPolicy &policy)
{
    while (q.next()) {
        const int id = q.value(0).toInt();
        const qint64 v = q.value(1).toLongLong();
        if (id == WelfareOnTopId) policy.welfareOnTop = v != 0;
        else if (id == ShareId) policy.standardShare = qint32(v);
        else if (id == CareShareId) policy.careShare = qint32(v);
        else if (id == PrefectureId) policy.prefecture = qint16(v);
    }
}

// Every table; the design rates only when asked for (they may be thousands of rows).
CostTables readTables(const Query &query, bool withDesign = true)
{
    CostTables t;
    {
        QSqlQuery q = query(LabourQuery);
        readLabourRows(q, t);
    }
    {
        QSqlQuery q = query(RatesQuery);
        while (q.next()) {
            const QString date = q.value(0).toString();
            // On the first row of a new date the insurance rates start at 0, so an insurance with
            // no row for that date reads as 0.
            if (t.rates.empty() || t.rates.back().適用日 != date) {
                t.rates.emplace_back();
                t.rates.back().適用日 = date;
                t.rates.back().insuranceRates.fill(0);
            }
            CostRates &r = t.rates.back();
            const int id = q.value(1).toInt();
            const qint64 v = q.value(2).toLongLong();
            // IDs from FirstInsuranceId onward fill insuranceRates from index 0, so ID 1 fills
            // index 0; an ID of none of the three kinds is skipped.
            if (id >= FirstInsuranceId && id < FirstInsuranceId + InsuranceCount) r.insuranceRates[size_t(id - FirstInsuranceId)] = qint32(v);
            else if (id == SafetyId) r.safetyRate = qint32(v);
            else if (id == KentaikyoId) r.kentaikyoDaily = Currency::fromYen(v);
        }
    }
    if (withDesign) {
        QSqlQuery q = query(DesignQuery);
        while (q.next())
            t.design.push_back({q.value(0).toString(), qint16(q.value(1).toInt()), q.value(2).toString(), Currency::fromRaw(q.value(3).toLongLong())});
    }
    {
        QSqlQuery q = query(PolicyQuery);
        readPolicy(q, t.policy);
    }
    return t;
}

// Refuses the tables when a 適用日 does not parse, or repeats within its kind, or when a row breaks
// its table's rules; trade names are compared trimmed, as they are stored trimmed.
void check(const QString &op, const CostTables &t)
{
    QSet<QString> dates;
    for (const LabourRates &v : t.labour) {
        if (!TableDate(v.適用日).isValid()) throw StoreError(op, QStringLiteral("労務単価に適用日のない表があります。"));
        if (dates.contains(v.適用日)) throw StoreError(op, QStringLiteral("労務単価に適用日 %1 の表が二つあります。").arg(v.適用日));
        dates.insert(v.適用日);
        QSet<QString> names;
        for (const LabourRate &r : v.rates) {
            const QString name = r.職種.trimmed();
            if (name.isEmpty()) throw StoreError(op, QStringLiteral("職種の名前がない行があります。"));
            if (names.contains(name)) throw StoreError(op, QStringLiteral("職種「%1」が二つあります。").arg(name));
            // A price of zero is allowed; only a price below zero is refused.
            if (r.単価 < Currency()) throw StoreError(op, QStringLiteral("職種「%1」の単価がマイナスです。").arg(name));
            names.insert(name);
        }
    }
    // Dates need only be unique within each kind, so the set is emptied before the rate tables are
    // checked.
    dates.clear();
    for (const CostRates &r : t.rates) {
        if (!TableDate(r.適用日).isValid()) throw StoreError(op, QStringLiteral("料率に適用日のない表があります。"));
        if (dates.contains(r.適用日)) throw StoreError(op, QStringLiteral("料率に適用日 %1 の表が二つあります。").arg(r.適用日));
        dates.insert(r.適用日);
    }
    QSet<QString> keys;
    for (const DesignRate &d : t.design) {
        // The unit separator keeps the three parts apart, so the date, prefecture and trade of one
        // row cannot run together into the key of another.
        const QString key = d.適用日 + u'\x1f' + QString::number(d.都道府県) + u'\x1f' + d.職種.trimmed();
        // Prefecture 0 passes as well as 1 to PrefectureCount.
        if (!TableDate(d.適用日).isValid() || d.都道府県 < 0 || d.都道府県 > PrefectureCount || d.職種.trimmed().isEmpty())
            throw StoreError(op, QStringLiteral("設計労務単価に、適用日・都道府県・職種のそろわない行があります。"));
        if (keys.contains(key))
            throw StoreError(op, QStringLiteral("設計労務単価（%1・%2）に職種「%3」が二つあります。").arg(d.適用日, PrefectureName(d.都道府県), d.職種));
        if (d.単価 < Currency()) throw StoreError(op, QStringLiteral("設計労務単価の「%1」がマイナスです。").arg(d.職種));
        keys.insert(key);
    }
}

// Many rows in few statements: a server answers each statement with a round trip, and an imported
// table of design rates holds a few thousand.
void insertRows(Transaction &t, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    constexpr qsizetype Chunk = 100;
    const QString one = u'(' + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    // One placeholder group such as (?, ?, ?, ?) is sent per row; for example, 250 rows go out as
    // statements of 100, 100 and 50 rows.
    for (qsizetype start = 0; start < rows.size(); start += Chunk) {
        const qsizetype n = std::min(Chunk, rows.size() - start);
        QVariantList values;
        for (qsizetype i = start; i < start + n; ++i) values += rows[i];
        // Table and column names go into the SQL text itself; only the values are bound.
        t.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", "))) + QStringList(n, one).join(QStringLiteral(", ")),
               values);
    }
}

// Only kinds whose contents differ from `now` are touched: labour and rates are replaced whole,
// design rates row by row, and policy by four updates.
void writeTables(Transaction &t, const CostTables &now, const CostTables &wanted)
{
    if (now.labour != wanted.labour) {
        t.exec(QStringLiteral("DELETE FROM 会社労務単価"));
        QList<QVariantList> rows;
        for (const LabourRates &v : wanted.labour) {
            // IDs are renumbered from 1 within each date, in the order the rates are listed, so a
            // row's ID is not kept from one save to the next.
            int id = 0;
            for (const LabourRate &r : v.rates) rows.append({v.適用日, ++id, r.職種.trimmed(), r.単価.raw()});
        }
        insertRows(t, QStringLiteral("会社労務単価"), {QStringLiteral("適用日"), QStringLiteral("ID"), QStringLiteral("職種"), QStringLiteral("単価")}, rows);
    }
    if (now.rates != wanted.rates) {
        t.exec(QStringLiteral("DELETE FROM 料率"));
        QList<QVariantList> rows;
        for (const CostRates &r : wanted.rates) {
            // Each date writes InsuranceCount insurance rows with their names, then the safety
            // rate and 建退共, under the IDs that readTables reads them back by.
            for (int i = 0; i < InsuranceCount; ++i)
                rows.append({r.適用日, FirstInsuranceId + i, InsuranceName(Insurance(i)), r.insuranceRates[size_t(i)]});
            rows.append({r.適用日, int(SafetyId), QStringLiteral("安全衛生経費率"), r.safetyRate});
            rows.append({r.適用日, int(KentaikyoId), QStringLiteral("建退共掛金日額（円）"), r.kentaikyoDaily.roundedYen()});
        }
        insertRows(t, QStringLiteral("料率"), {QStringLiteral("適用日"), QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("数値")}, rows);
    }
    if (now.design != wanted.design) {
        // Only what changed: a table of every prefecture is thousands of rows.
        auto key = [](const DesignRate &d) { return d.適用日 + u'\x1f' + QString::number(d.都道府県) + u'\x1f' + d.職種; };
        QHash<QString, Currency> before;
        for (const DesignRate &d : now.design) before.insert(key(d), d.単価);
        QSet<QString> kept;
        QList<QVariantList> added;
        // Taken by value so that the trimmed trade is used alike for the key, the insert and the
        // update.
        for (DesignRate d : wanted.design) {
            d.職種 = d.職種.trimmed();
            const QString k = key(d);
            kept.insert(k);
            const auto found = before.constFind(k);
            // Keys new to the table are gathered for one batched insert; existing keys are updated
            // only when the price differs.
            if (found == before.constEnd()) added.append({d.適用日, d.都道府県, d.職種, d.単価.raw()});
            else if (*found != d.単価)
                t.exec(QStringLiteral("UPDATE 設計労務単価 SET 単価 = ? WHERE 適用日 = ? AND 都道府県 = ? AND 職種 = ?"),
                       {d.単価.raw(), d.適用日, d.都道府県, d.職種});
        }
        // Rows of `now` whose key did not appear in `wanted` are deleted one by one.
        for (const DesignRate &d : now.design)
            if (!kept.contains(key(d)))
                t.exec(QStringLiteral("DELETE FROM 設計労務単価 WHERE 適用日 = ? AND 都道府県 = ? AND 職種 = ?"), {d.適用日, d.都道府県, d.職種});
        insertRows(t, QStringLiteral("設計労務単価"), {QStringLiteral("適用日"), QStringLiteral("都道府県"), QStringLiteral("職種"), QStringLiteral("単価")},
                   added);
    }
    if (now.policy != wanted.policy) {
        // UPDATE only: an ID with no row in the table is left unchanged by this.
        auto set = [&t](int id, qint64 value) { t.exec(QStringLiteral("UPDATE 材料費等設定 SET 数値 = ? WHERE ID = ?"), {value, id}); };
        set(WelfareOnTopId, wanted.policy.welfareOnTop ? 1 : 0);
        set(ShareId, wanted.policy.standardShare);
        set(CareShareId, wanted.policy.careShare);
        set(PrefectureId, wanted.policy.prefecture);
    }
}
}  // namespace

CostTables ReadCostTables(Store &store)
{
    const QString op = QStringLiteral("労務単価・材料費等の設定の読み込み");
    // Reads, not a transaction: the tables are read as well from data that may not be written.
    return readTables([&](const QString &sql) { return Select(store.PriceMasterDb(), op, sql); });
}

void SaveCostTables(Store &store, const CostTables &read, const CostTables &wanted)
{
    const QString op = QStringLiteral("労務単価・材料費等の設定の保存");
    // Checked before the transaction opens, so tables that are refused never take the lock.
    check(op, wanted);
    Transaction t(store.PriceMasterDb(), op);
    // The tables have no count of changes of their own: what they hold now, read under the lock
    // that keeps other writers out until the commit, is compared with what was shown.
    LockForAllocation(t, {QStringLiteral("会社労務単価"), QStringLiteral("料率"), QStringLiteral("設計労務単価"), QStringLiteral("材料費等設定")});
    // Read through the transaction's own exec, so the rows compared are the ones held under the
    // lock, design rates included.
    const CostTables now = readTables([&t](const QString &sql) { return t.exec(sql); });
    // Any difference from what the editor read refuses the whole save before anything is written.
    if (!(now == read)) throw RowChangedElsewhere(op, QStringLiteral("労務単価・材料費等の設定"), false);
    writeTables(t, now, wanted);
    t.commit();
}

// Reads only the policy table; a field with no row keeps CostPolicy's default.
CostPolicy ReadCostPolicy(Store &store)
{
    CostTables t;
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("材料費等の設定の読み込み"), PolicyQuery);
    readPolicy(q, t.policy);
    return t.policy;
}

StatementRates ReadStatementRatesAt(Store &store, qint16 prefecture, const QDate &date)
{
    const QString op = QStringLiteral("材料費等の設定の読み込み");
    // The full design table is skipped here; only this prefecture's rates are read below, in date
    // and trade order.
    CostTables tables = readTables([&](const QString &sql) { return Select(store.PriceMasterDb(), op, sql); }, false);
    QSqlQuery q = Select(store.PriceMasterDb(), op,
                         QStringLiteral("SELECT 適用日, 都道府県, 職種, 単価 FROM 設計労務単価 WHERE 都道府県 = ? ORDER BY 適用日, 職種"),
                         {prefecture});
    while (q.next())
        tables.design.push_back({q.value(0).toString(), qint16(q.value(1).toInt()), q.value(2).toString(), Currency::fromRaw(q.value(3).toLongLong())});
    // Choosing by date is left to statementAt, which works over the tables just read.
    return tables.statementAt(prefecture, date);
}

namespace {
// Runs only the labour query; the other kinds stay empty.
CostTables readLabour(Store &store)
{
    CostTables t;
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("労務単価の読み込み"), LabourQuery);
    readLabourRows(q, t);
    return t;
}
}

std::vector<LabourRate> ReadLabourRates(Store &store)
{
    const CostTables t = readLabour(store);
    // Rows come sorted by 適用日, so the last table is the one with the latest date; with no tables
    // the list is empty.
    return t.labour.empty() ? std::vector<LabourRate>() : t.labour.back().rates;
}

std::vector<LabourRate> ReadLabourRatesAt(Store &store, const QDate &date)
{
    const CostTables t = readLabour(store);
    // labourAt picks the table for the date; a null result gives an empty list.
    const LabourRates *v = t.labourAt(date);
    return v ? v->rates : std::vector<LabourRate>();
}

InputLine WithLabourRate(InputLine row, const std::vector<LabourRate> &rates)
{
    // A row not built from a composition, or one with no 歩掛 or no trade, comes back unchanged.
    if (!row.構成 || row.歩掛 == 0 || row.職種.isEmpty()) return row;
    // Every match is taken, so with a trade listed twice the last rate wins; a trade missing from
    // `rates` leaves 労務単価 as it was.
    for (const LabourRate &r : rates)
        if (r.職種 == row.職種) row.労務単価 = r.単価;
    return row;
}
