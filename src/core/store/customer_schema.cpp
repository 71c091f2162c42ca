/*
 * Adds the customers' table and a customer code column on estimates and invoices, then fills both
 * from the records already stored. gather reads each table's id, name and honorific in id order,
 * folds each name with CustomerNameKey and groups the records under that key. The groups sit in a
 * shared index and vector, estimates first and then invoices, so the order in which names are
 * first met fixes the order of codes. AddCustomers inserts one 取引先 row per group with codes
 * counting up from 1, links each record to its code, seeds the 採番 counter with the last code
 * given, and reports each customer it made in context.notes.
 */
#include "customer_schema.h"

#include "engine.h"
#include "transaction.h"
#include "shell/customer_rows.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace {
void create(Transaction &t, const QString &sql) { t.execPlain(StatementFor(t.engine(), sql)); }

// One customer made from the names of the records.
struct Found {
    // The name as first met, with its honorific cut off, and the honorific: the one cut from the
    // name, or else that record's own 敬称 column.
    QString name, honorific;
    // Ids of the records, MSTID or 請求ID read from column 0, that carry a name folding to this
    // customer's key.
    QVariantList estimates, invoices;
};

// Gathers the names of one table into `found` (keyed by their folded form, in the order first met).
void gather(Transaction &t, const QString &sql, QHash<QString, int> &index, std::vector<Found> &found, bool invoices)
{
    // The query must give id, name and honorific in that order, because the columns are read by
    // position 0, 1 and 2.
    QSqlQuery q = t.exec(sql);
    while (q.next()) {
        const QString typed = q.value(1).toString();
        const QString key = CustomerNameKey(typed);
        // A name that folds to an empty key makes no customer, and its record keeps code 0.
        if (key.isEmpty()) continue;
        auto at = index.find(key);
        // Only the first record met under a key sets the customer's name and honorific; later
        // spellings that fold the same are only linked to it.
        if (at == index.end()) {
            Found f;
            QString ending;
            f.name = NameWithoutHonorific(typed, &ending);
            f.honorific = ending.isEmpty() ? q.value(2).toString() : ending;
            // The index maps a key to the entry's position in found, so both stay in step as
            // entries are added.
            at = index.insert(key, int(found.size()));
            found.push_back(f);
        }
        (invoices ? found[size_t(*at)].invoices : found[size_t(*at)].estimates) << q.value(0);
    }
}
}

void AddCustomers(Transaction &t, const UpgradeContext &context)
{
    create(t, QStringLiteral("CREATE TABLE 取引先 (コード INTEGER NOT NULL PRIMARY KEY, 名称 TEXT, 敬称 TEXT NOT NULL DEFAULT '御中', "
                             "郵便番号 TEXT, 住所 TEXT, 担当者 TEXT, メール TEXT, 電話 TEXT, 締日 INTEGER NOT NULL DEFAULT 31, "
                             "支払月 INTEGER NOT NULL DEFAULT 1, 支払日 INTEGER NOT NULL DEFAULT 31, 手形割合 INTEGER NOT NULL DEFAULT 0, "
                             "手形サイト INTEGER NOT NULL DEFAULT 0, 必着日 INTEGER NOT NULL DEFAULT 0, 備考 TEXT, "
                             "取引停止 INTEGER NOT NULL DEFAULT 0, 版 INTEGER NOT NULL DEFAULT 0)"));
    // Default 0 stands for no customer; it stays on records whose name folds to nothing.
    create(t, QStringLiteral("ALTER TABLE マスタ ADD COLUMN 取引先コード INTEGER NOT NULL DEFAULT 0"));
    create(t, QStringLiteral("ALTER TABLE 請求書 ADD COLUMN 取引先コード INTEGER NOT NULL DEFAULT 0"));

    QHash<QString, int> index;
    std::vector<Found> found;
    // Estimates are gathered before invoices, so codes follow the estimates first. Example:
    // estimates name A, then B, and an invoice names C; the codes are A 1, B 2, C 3.
    gather(t, QStringLiteral("SELECT MSTID, 設置者名, 敬称 FROM マスタ ORDER BY MSTID"), index, found, false);
    gather(t, QStringLiteral("SELECT 請求ID, 宛名, 敬称 FROM 請求書 ORDER BY 請求ID"), index, found, true);

    // Issued invoices are records the server lets no one change; the link to their customer is
    // the one thing this step adds to them.
    const bool server = t.engine() == Engine::PostgreSQL;
    // Only on PostgreSQL is the trigger switched off, and only around the loop that writes 請求書; it
    // is switched on again right after it, within the same transaction.
    if (server) t.execPlain(QStringLiteral("ALTER TABLE 請求書 DISABLE TRIGGER 請求書_発行後変更禁止"));
    qint32 code = 0;
    QStringList made;
    for (const Found &f : found) {
        // Codes run 1, 2, 3 in the order of found, which leaves 0 free to mean no customer.
        ++code;
        t.exec(QStringLiteral("INSERT INTO 取引先 (コード, 名称, 敬称) VALUES (?, ?, ?)"), {code, f.name, f.honorific});
        for (const QVariant &id : f.estimates) t.exec(QStringLiteral("UPDATE マスタ SET 取引先コード = ? WHERE MSTID = ?"), {code, id});
        for (const QVariant &id : f.invoices) t.exec(QStringLiteral("UPDATE 請求書 SET 取引先コード = ? WHERE 請求ID = ?"), {code, id});
        made << QStringLiteral("　取引先「%1」（見積 %2件・請求書 %3件）").arg(f.name).arg(f.estimates.size()).arg(f.invoices.size());
    }
    if (server) t.execPlain(QStringLiteral("ALTER TABLE 請求書 ENABLE TRIGGER 請求書_発行後変更禁止"));
    // The counter holds the last code given, or 0 when no names were found, so codes made later
    // start above it.
    t.exec(QStringLiteral("INSERT INTO 採番 (名前, 最終) VALUES ('取引先', ?)"), {code});
    // When no customer was made, no note is added.
    if (made.isEmpty()) return;
    *context.notes << QStringLiteral("見積と請求書の宛名から、取引先を%1件作りました（締日や支払条件は、編集→取引先の編集で入れてください）：")
                          .arg(made.size())
                   << made;
}

void CustomerObjects(SchemaObjects &o)
{
    auto integer = [](const char *name, const char *value) {
        return ColumnShape{QString::fromUtf8(name), ColumnKind::Integer, true, QString::fromUtf8(value)};
    };
    auto text = [](const char *name) { return ColumnShape{QString::fromUtf8(name), ColumnKind::Text}; };
    o.tables << TableShape{QStringLiteral("取引先"), DataFileKind::Estimate,
                           {{QStringLiteral("コード"), ColumnKind::Integer, true, QString(), 1}, text("名称"),
                            {QStringLiteral("敬称"), ColumnKind::Text, true, QStringLiteral("'御中'")}, text("郵便番号"), text("住所"),
                            text("担当者"), text("メール"), text("電話"), integer("締日", "31"), integer("支払月", "1"),
                            integer("支払日", "31"), integer("手形割合", "0"), integer("手形サイト", "0"), integer("必着日", "0"),
                            text("備考"), integer("取引停止", "0"), integer("版", "0")}};
    o.table(QStringLiteral("マスタ")).columns << integer("取引先コード", "0");
    o.table(QStringLiteral("請求書")).columns << integer("取引先コード", "0");
}
