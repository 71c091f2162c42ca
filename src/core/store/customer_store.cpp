/*
 * Reads and writes rows of 取引先. Columns fixes the column order that every SELECT and the INSERT
 * use: customerOf reads a row back in that order, and fieldsOf gives the editable fields in the
 * same order, without コード and 版. WriteCustomer handles an addition, a removal or a change in one
 * call, deciding by which of from and to is present. Removals and changes go through
 * UpdateIfUnchanged with the row's 版, so a row that changed meanwhile is not overwritten. New
 * codes come from nextCode, which keeps the 採番 mark above every code stored or given.
 */
#include "customer_store.h"

#include "database.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// The order matters: customerOf reads by position, and the INSERT binds コード, then fieldsOf, then 版
// in this order, 17 values against 17 placeholders.
const QString Columns = QStringLiteral("コード, 名称, 敬称, 郵便番号, 住所, 担当者, メール, 電話, 締日, 支払月, 支払日, 手形割合, "
                                       "手形サイト, 必着日, 備考, 取引停止, 版");

Customer customerOf(const QSqlQuery &q)
{
    Customer c;
    int i = 0;
    c.コード = q.value(i++).toInt();
    c.名称 = q.value(i++).toString();
    c.敬称 = q.value(i++).toString();
    c.郵便番号 = q.value(i++).toString();
    c.住所 = q.value(i++).toString();
    c.担当者 = q.value(i++).toString();
    c.メール = q.value(i++).toString();
    c.電話 = q.value(i++).toString();
    c.締日 = qint16(q.value(i++).toInt());
    c.支払月 = qint16(q.value(i++).toInt());
    c.支払日 = qint16(q.value(i++).toInt());
    c.手形割合 = qint16(q.value(i++).toInt());
    c.手形サイト = qint16(q.value(i++).toInt());
    c.必着日 = qint16(q.value(i++).toInt());
    c.備考 = q.value(i++).toString();
    c.取引停止 = q.value(i++).toInt() != 0;
    c.版 = q.value(i++).toLongLong();
    return c;
}

// Turns a null string into an empty one before it is bound, so a field never filled in is written
// as text.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QVariantList fieldsOf(const Customer &c)
{
    return {nonNull(c.名称), nonNull(c.敬称), nonNull(c.郵便番号), nonNull(c.住所), nonNull(c.担当者), nonNull(c.メール),
            nonNull(c.電話), c.締日, c.支払月, c.支払日, c.手形割合, c.手形サイト, c.必着日, nonNull(c.備考),
            c.取引停止 ? 1 : 0};
}

// The name used in messages about this customer.
QString what(const Customer &c) { return QStringLiteral("取引先「%1」").arg(c.名称); }

// Above every code given before and every code stored; a mark that is missing is made.
qint32 nextCode(Transaction &t)
{
    // One statement both makes and advances the mark. With no 取引先 row in 採番, it inserts the
    // highest stored code plus one; otherwise the mark becomes the larger of its last value plus
    // one and that same highest-plus-one. Example: mark 5 and stored codes up to 9 give 10.
    // SQLite's two-argument MAX and the server's GREATEST do the same.
    QSqlQuery q = t.exec(QStringLiteral("INSERT INTO 採番 (名前, 最終) VALUES ('取引先', (SELECT COALESCE(MAX(コード), 0) + 1 FROM 取引先)) "
                                        "ON CONFLICT (名前) DO UPDATE SET 最終 = %1(採番.最終 + 1, excluded.最終) RETURNING 最終")
                             .arg(t.engine() == Engine::SQLite ? QStringLiteral("MAX") : QStringLiteral("GREATEST")));
    // RETURNING gives one row; if it gives none, the write stops with a StoreError.
    if (!q.next()) throw StoreError(t.operation(), QStringLiteral("取引先のコードを決められませんでした。"));
    return q.value(0).toInt();
}
}

std::vector<Customer> ListCustomers(Store &store)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("取引先の読み込み"),
                         QStringLiteral("SELECT %1 FROM 取引先 ORDER BY コード").arg(Columns));
    std::vector<Customer> out;
    while (q.next()) out.push_back(customerOf(q));
    return out;
}

std::optional<Customer> ReadCustomer(Store &store, qint32 code)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("取引先の読み込み"),
                         QStringLiteral("SELECT %1 FROM 取引先 WHERE コード = ?").arg(Columns), {code});
    if (!q.next()) return std::nullopt;
    return customerOf(q);
}

std::optional<Customer> ReadCustomer(Transaction &t, qint32 code)
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT %1 FROM 取引先 WHERE コード = ?").arg(Columns), {code});
    if (!q.next()) return std::nullopt;
    return customerOf(q);
}

// A count stays 0 when its query returns no row.
CustomerUse UseOfCustomer(Transaction &t, qint32 code)
{
    CustomerUse use;
    QSqlQuery e = t.exec(QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 取引先コード = ?"), {code});
    if (e.next()) use.estimates = e.value(0).toInt();
    QSqlQuery i = t.exec(QStringLiteral("SELECT COUNT(*) FROM 請求書 WHERE 取引先コード = ?"), {code});
    if (i.next()) use.invoices = i.value(0).toInt();
    return use;
}

qint64 WriteCustomer(Transaction &t, const std::optional<Customer> &from, std::optional<Customer> &to)
{
    const QString exists = QStringLiteral("SELECT 1 FROM 取引先 WHERE コード = ?");
    // No from but a to: an addition.
    if (!from && to) {
        // A code the caller already set is kept as is; 0 asks for a new one.
        if (to->コード == 0) to->コード = nextCode(t);
        QVariantList values{to->コード};
        values += fieldsOf(*to);
        // A new row starts at 版 0.
        values << 0;
        t.exec(QStringLiteral("INSERT INTO 取引先 (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(Columns), values);
        to->版 = 0;
        return 0;
    }
    // A from but no to: a removal. It is refused while any estimate or invoice carries the code,
    // so no record is left naming a missing customer.
    if (from && !to) {
        const CustomerUse use = UseOfCustomer(t, from->コード);
        if (use.estimates > 0 || use.invoices > 0)
            throw StoreError(t.operation(), QStringLiteral("%1は見積%2件・請求書%3件の宛名になっているため、取り消せません。")
                                                .arg(what(*from)).arg(use.estimates).arg(use.invoices));
        // The DELETE matches only while the row still holds from's 版; the existence query on the
        // same code goes with it to UpdateIfUnchanged.
        UpdateIfUnchanged(t, what(*from), QStringLiteral("DELETE FROM 取引先 WHERE コード = ? AND 版 = ?"), {from->コード, from->版},
                          exists, {from->コード});
        return 0;
    }
    // Neither from nor to: there is nothing to write.
    if (!from) return 0;
    QVariantList values = fieldsOf(*to);
    // Bound after the fields: the new 版, then the code and the old 版 for the WHERE. Example: a row
    // stored at 版 3 is set to 4, and only while it is still at 3.
    values << from->版 + 1 << from->コード << from->版;
    UpdateIfUnchanged(t, what(*from),
                      QStringLiteral("UPDATE 取引先 SET 名称 = ?, 敬称 = ?, 郵便番号 = ?, 住所 = ?, 担当者 = ?, メール = ?, 電話 = ?, "
                                     "締日 = ?, 支払月 = ?, 支払日 = ?, 手形割合 = ?, 手形サイト = ?, 必着日 = ?, 備考 = ?, 取引停止 = ?, "
                                     "版 = ? WHERE コード = ? AND 版 = ?"),
                      values, exists, {from->コード});
    to->版 = from->版 + 1;
    return to->版;
}
