#include "issued_documents.h"

#include "archive/issued_chain.h"
#include "database.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace {
const QString Appending = QStringLiteral("発行書類の記録");
const QString Reading = QStringLiteral("発行書類の読み込み");

// The fields of a record as the reads list them; 内容 only where asked for.
const QString Fields = QStringLiteral("記録ID, 種類, 元ID, 番号, 取引日, 取引先, 金額, 作成日時, 端末, 方法, 送付先, "
                                      "ファイル名, 取消対象, 理由, SHA256, 前ハッシュ, 記録ハッシュ");

// Any number that names the archive's lock among the program's advisory locks on the server.
constexpr qint64 ArchiveLockKey = 0x436f7276'48616b6bLL;

IssuedDocument recordOf(const QSqlQuery &q, bool withContent)
{
    IssuedDocument r;
    r.記録ID = q.value(0).toLongLong();
    r.種類 = q.value(1).toString();
    r.元ID = q.value(2).toLongLong();
    r.番号 = q.value(3).toString();
    r.取引日 = q.value(4).toString();
    r.取引先 = q.value(5).toString();
    r.金額 = Currency::fromRaw(q.value(6).toLongLong());
    r.作成日時 = q.value(7).toString();
    r.端末 = q.value(8).toString();
    r.方法 = q.value(9).toString();
    r.送付先 = q.value(10).toString();
    r.ファイル名 = q.value(11).toString();
    r.取消対象 = q.value(12).toLongLong();
    r.理由 = q.value(13).toString();
    r.SHA256 = q.value(14).toString();
    r.前ハッシュ = q.value(15).toString();
    r.記録ハッシュ = q.value(16).toString();
    if (withContent) r.内容 = q.value(17).toByteArray();
    return r;
}

// A LIKE pattern that finds `text` anywhere, its own % and _ taken literally.
QString containing(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + text + u'%';
}
}

void AppendIssuedDocument(Store &store, IssuedDocument &record, const QString &folded)
{
    Transaction t(store.EstimateDb(), Appending);
    if (t.engine() == Engine::PostgreSQL) t.exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {ArchiveLockKey});
    QSqlQuery last = t.exec(QStringLiteral("SELECT 記録ID, 記録ハッシュ FROM 発行書類 ORDER BY 記録ID DESC LIMIT 1"));
    IssuedDocument r = record;
    r.記録ID = last.next() ? last.value(0).toLongLong() + 1 : 1;
    r.前ハッシュ = last.isValid() ? last.value(1).toString() : FirstPreviousHash();
    last.finish();
    r.SHA256 = QString::fromLatin1(Sha256Hex(r.内容));
    r.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(r));
    t.exec(QStringLiteral("INSERT INTO 発行書類 (%1, 取引先検索, 内容) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(Fields),
           {r.記録ID, r.種類, r.元ID, r.番号, r.取引日, r.取引先, r.金額.raw(), r.作成日時, r.端末, r.方法, r.送付先,
            r.ファイル名, r.取消対象, r.理由, r.SHA256, r.前ハッシュ, r.記録ハッシュ, folded, r.内容});
    t.commit();
    record = r;
}

std::vector<IssuedDocument> SearchIssuedDocuments(Store &store, const IssuedQuery &query, const QStringList &foldedWords)
{
    // Only fixed conditions are joined; every value is bound.
    QStringList where;
    QVariantList values;
    auto add = [&](const char *condition, const QVariant &value) {
        where << QString::fromUtf8(condition);
        values << value;
    };
    if (query.from.isValid()) add("取引日 >= ?", query.from.toString(Qt::ISODate));
    if (query.to.isValid()) add("取引日 <= ?", query.to.toString(Qt::ISODate));
    if (query.minAmount) add("金額 >= ?", query.minAmount->raw());
    if (query.maxAmount) add("金額 <= ?", query.maxAmount->raw());
    if (!query.kind.isEmpty()) add("種類 = ?", query.kind);
    if (!query.number.trimmed().isEmpty()) add("番号 LIKE ? ESCAPE '\\'", containing(query.number.trimmed()));
    for (const QString &word : foldedWords) add("取引先検索 LIKE ? ESCAPE '\\'", containing(word));
    const QString sql = QStringLiteral("SELECT %1 FROM 発行書類%2 ORDER BY 取引日 DESC, 種類, 元ID, 番号, 記録ID")
                            .arg(Fields, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    QSqlQuery q = Select(store.EstimateDb(), Reading, sql, values);
    std::vector<IssuedDocument> out;
    while (q.next()) out.push_back(recordOf(q, false));
    return out;
}

IssuedDocument ReadIssuedDocument(Store &store, qint64 id)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT %1, 内容 FROM 発行書類 WHERE 記録ID = ?").arg(Fields), {id});
    if (!q.next()) throw StoreError(Reading, QStringLiteral("発行書類の記録 %1 がありません。").arg(id));
    return recordOf(q, true);
}

void ForEachIssuedDocument(Store &store, const std::function<bool(const IssuedDocument &)> &visit)
{
    constexpr int Batch = 64;
    // Keyed on 記録ID itself, from the lowest there is: a removed number must show up to the caller.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        QSqlQuery q = Select(store.EstimateDb(), Reading,
                             QStringLiteral("SELECT %1, 内容 FROM 発行書類 WHERE 記録ID > ? ORDER BY 記録ID LIMIT %2")
                                 .arg(Fields)
                                 .arg(Batch),
                             {after});
        int n = 0;
        while (q.next()) {
            const IssuedDocument r = recordOf(q, true);
            ++n;
            after = r.記録ID;
            if (!visit(r)) return;
        }
        if (n < Batch) return;
    }
}

qint64 CountIssuedDocuments(Store &store)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT COUNT(*) FROM 発行書類"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 WithdrawalOf(Store &store, qint64 id)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT MIN(記録ID) FROM 発行書類 WHERE 取消対象 = ?"), {id});
    return q.next() ? q.value(0).toLongLong() : 0;
}
