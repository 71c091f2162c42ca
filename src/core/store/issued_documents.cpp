#include "issued_documents.h"

#include "backup.h"
#include "compaction.h"
#include "database.h"
#include "issued_hash.h"
#include "issued_schema.h"
#include "transaction.h"

#include <QHash>
#include <QLocale>
#include <map>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace {
const QString Appending = QStringLiteral("発行書類の記録");
const QString Reading = QStringLiteral("発行書類の読み込み");

// The fields of a record as the search lists them. 担当者 came with a later version and so stands
// after 内容 in the row: in a file, reaching it means walking the pages of the document's bytes,
// which a search of thousands of records must not do. The search reads it through its index.
const QString Fields = QStringLiteral("記録ID, 種類, 元ID, 番号, 取引日, 取引先, 金額, 作成日時, 端末, 方法, 送付先, "
                                      "ファイル名, 取消対象, 理由, SHA256, 前ハッシュ, 記録ハッシュ");
// Every field and the bytes, as the reads of whole records list them.
const QString WholeRecord = Fields + QStringLiteral(", 担当者, 内容");

// A record as the search reads it, or whole (the person and the bytes) as WholeRecord lists it.
IssuedDocument recordOf(const QSqlQuery &q, bool whole)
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
    if (whole) {
        r.担当者 = q.value(17).toString();
        r.内容 = q.value(18).toByteArray();
    }
    return r;
}

// Width and case folded, spaces dropped: how a person's name is matched.
QString personFolded(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    folded.removeIf([](QChar c) { return c.isSpace(); });
    return folded;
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
    IssuedDocument r = record;
    if (t.engine() == Engine::PostgreSQL) {
        // The server numbers, links and seals the record itself (server_guards.h).
        QSqlQuery q = t.exec(QStringLiteral("SELECT o_記録ID, o_前ハッシュ, o_SHA256, o_記録ハッシュ FROM 発行書類_追加("
                                            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {r.種類, r.元ID, r.番号, r.取引日, r.取引先, folded, r.金額.raw(), r.作成日時, r.端末, r.方法, r.送付先,
                              r.ファイル名, r.取消対象, r.理由, r.担当者, r.内容});
        if (!q.next()) throw StoreError(Appending, QStringLiteral("サーバーが記録の番号を返しませんでした。"));
        r.記録ID = q.value(0).toLongLong();
        r.前ハッシュ = q.value(1).toString();
        r.SHA256 = q.value(2).toString();
        r.記録ハッシュ = q.value(3).toString();
        q.finish();
        t.commit();
        record = r;
        return;
    }
    QSqlQuery last = t.exec(QStringLiteral("SELECT 記録ID, 記録ハッシュ FROM 発行書類 ORDER BY 記録ID DESC LIMIT 1"));
    r.記録ID = last.next() ? last.value(0).toLongLong() + 1 : 1;
    r.前ハッシュ = last.isValid() ? last.value(1).toString() : FirstPreviousHash();
    last.finish();
    r.SHA256 = QString::fromLatin1(Sha256Hex(r.内容));
    r.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(r));
    t.exec(QStringLiteral("INSERT INTO 発行書類 (%1, 取引先検索) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(WholeRecord),
           {r.記録ID, r.種類, r.元ID, r.番号, r.取引日, r.取引先, r.金額.raw(), r.作成日時, r.端末, r.方法, r.送付先,
            r.ファイル名, r.取消対象, r.理由, r.SHA256, r.前ハッシュ, r.記録ハッシュ, r.担当者, r.内容, folded});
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
    q.finish();

    // The persons from their index alone (see Fields); records made before they were named have none.
    QHash<qint64, QString> persons;
    QSqlQuery p = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT 記録ID, 担当者 FROM 発行書類 WHERE 担当者 > ''"));
    while (p.next()) persons.insert(p.value(0).toLongLong(), p.value(1).toString());
    QStringList personWords;
    for (const QString &w : query.person.normalized(QString::NormalizationForm_KC).split(u' ', Qt::SkipEmptyParts))
        personWords << personFolded(w);
    std::vector<IssuedDocument> matching;
    matching.reserve(out.size());
    for (IssuedDocument &r : out) {
        r.担当者 = persons.value(r.記録ID);
        const QString folded = personFolded(r.担当者);
        bool all = true;
        for (const QString &w : personWords) all = all && folded.contains(w);
        if (all) matching.push_back(std::move(r));
    }
    return matching;
}

IssuedDocument ReadIssuedDocument(Store &store, qint64 id)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT %1 FROM 発行書類 WHERE 記録ID = ?").arg(WholeRecord), {id});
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
                             QStringLiteral("SELECT %1 FROM 発行書類 WHERE 記録ID > ? ORDER BY 記録ID LIMIT %2")
                                 .arg(WholeRecord)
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

qint64 LastIssuedRecordId(Store &store)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT COALESCE(MAX(記録ID), 0) FROM 発行書類"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<QString> IssuedRecordHashAt(Store &store, qint64 id)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT 記録ハッシュ FROM 発行書類 WHERE 記録ID = ?"), {id});
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

qint64 WithdrawalOf(Store &store, qint64 id)
{
    QSqlQuery q = Select(store.EstimateDb(), Reading, QStringLiteral("SELECT MIN(記録ID) FROM 発行書類 WHERE 取消対象 = ?"), {id});
    return q.next() ? q.value(0).toLongLong() : 0;
}

namespace {
const QString Merging = QStringLiteral("バックアップからの復元（発行書類）");
// Every column but 取引先検索, which is derived and may be folded differently by another version.
const QStringList Compared = {QStringLiteral("種類"), QStringLiteral("元ID"), QStringLiteral("番号"), QStringLiteral("取引日"),
                              QStringLiteral("取引先"), QStringLiteral("金額"), QStringLiteral("作成日時"), QStringLiteral("端末"),
                              QStringLiteral("方法"), QStringLiteral("送付先"), QStringLiteral("ファイル名"), QStringLiteral("取消対象"),
                              QStringLiteral("理由"), QStringLiteral("SHA256"), QStringLiteral("前ハッシュ"),
                              QStringLiteral("記録ハッシュ"), QStringLiteral("担当者"), QStringLiteral("内容")};

qint64 scalar(Transaction &t, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = t.exec(sql, values);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// 記録ハッシュ of the record; for 0, what the first record follows.
QString hashOf(Transaction &t, qint64 id)
{
    if (id == 0) return FirstPreviousHash();
    QSqlQuery q = t.exec(QStringLiteral("SELECT 記録ハッシュ FROM main.発行書類 WHERE 記録ID = ?"), {id});
    return q.next() ? q.value(0).toString() : QString();
}

// The number of leading records the two archives share, field for field and byte for byte.
qint64 sharedStart(Transaction &t, qint64 common)
{
    QStringList differs;
    for (const QString &c : Compared) differs << QStringLiteral("b.%1 IS NOT c.%1").arg(c);
    const qint64 first = scalar(t, QStringLiteral("SELECT COALESCE(MIN(記録ID), 0) FROM ("
                                                  "SELECT b.記録ID FROM main.発行書類 b LEFT JOIN current_data.発行書類 c ON c.記録ID = b.記録ID "
                                                  "WHERE b.記録ID <= ? AND (c.記録ID IS NULL OR %1) "
                                                  "UNION ALL SELECT c.記録ID FROM current_data.発行書類 c "
                                                  "LEFT JOIN main.発行書類 b ON b.記録ID = c.記録ID WHERE c.記録ID <= ? AND b.記録ID IS NULL)")
                                       .arg(differs.join(QStringLiteral(" OR "))),
                                {common, common});
    return first > 0 ? first - 1 : common;
}

// Moves the backup's records after `shared` aside, puts the current ones in their place, and
// appends the moved ones after them as new records of the chain.
void appendMoved(Transaction &t, qint64 shared, qint64 currentLast, const QString &origin, IssuedRestoreMerge &m)
{
    const QString all = WholeRecord + QStringLiteral(", 取引先検索");
    t.exec(QStringLiteral("CREATE TEMP TABLE moved AS SELECT * FROM main.発行書類 WHERE 記録ID > ?"), {shared});
    // The file is not in use yet and every record is kept: the refusal of a deletion is lifted
    // only for this moment of this transaction.
    t.execPlain(QStringLiteral("DROP TRIGGER main.発行書類_変更禁止"));
    t.execPlain(QStringLiteral("DROP TRIGGER main.発行書類_削除禁止"));
    t.exec(QStringLiteral("DELETE FROM main.発行書類 WHERE 記録ID > ?"), {shared});
    CreateIssuedFileTriggers(t);
    t.exec(QStringLiteral("INSERT INTO main.発行書類 (%1) SELECT %1 FROM current_data.発行書類 WHERE 記録ID > ? ORDER BY 記録ID").arg(all),
           {shared});
    m.fromCurrent = currentLast - shared;

    // The moved records must follow the shared start of their own chain, the new ones the current end.
    QString before = hashOf(t, shared);
    QString previous = hashOf(t, currentLast);
    std::map<qint64, qint64> renumber;
    qint64 next = currentLast + 1;
    m.firstRenumbered = next;
    // One record at a time: the bytes are read only to check them, and copied by the engine.
    // In order of 記録ID, whatever the numbers: one missing by hand shows as a record not linked.
    for (qint64 old = shared;;) {
        QSqlQuery q = t.exec(QStringLiteral("SELECT %1 FROM temp.moved WHERE 記録ID > ? ORDER BY 記録ID LIMIT 1").arg(WholeRecord), {old});
        if (!q.next()) break;
        IssuedDocument r = recordOf(q, true);
        q.finish();
        old = r.記録ID;
        if (QString::fromLatin1(Sha256Hex(r.内容)) != r.SHA256 || QString::fromLatin1(IssuedRecordHash(r)) != r.記録ハッシュ ||
            r.前ハッシュ != before)
            throw BackupError(Merging, QStringLiteral("バックアップの発行書類の記録 %1 が、記録されたときのままではありません。"
                                                      "今のデータにない記録なので、新しい記録として引き継ぐことができません。")
                                           .arg(old));
        before = r.記録ハッシュ;
        renumber[old] = next;
        // A withdrawal of a record that moved too follows it to its new number.
        if (const auto moved = renumber.find(r.取消対象); moved != renumber.end()) r.取消対象 = moved->second;
        const QString note = QStringLiteral("%1 の記録 %2 から").arg(origin).arg(old);
        r.理由 = r.理由.isEmpty() ? note : r.理由 + QStringLiteral("（") + note + QStringLiteral("）");
        r.記録ID = next++;
        r.前ハッシュ = previous;
        r.記録ハッシュ = QString::fromLatin1(IssuedRecordHash(r));
        previous = r.記録ハッシュ;
        t.exec(QStringLiteral("INSERT INTO main.発行書類 (%1) SELECT ?, 種類, 元ID, 番号, 取引日, 取引先, 金額, 作成日時, 端末, 方法, 送付先, "
                              "ファイル名, ?, ?, SHA256, ?, ?, 担当者, 内容, 取引先検索 FROM temp.moved WHERE 記録ID = ?")
                   .arg(all),
               {r.記録ID, r.取消対象, r.理由, r.前ハッシュ, r.記録ハッシュ, old});
        ++m.renumbered;
    }
    t.execPlain(QStringLiteral("DROP TABLE temp.moved"));
}
}

IssuedRestoreMerge MergeIssuedIntoRestored(const QString &restored, const QString &current, const QString &origin,
                                           const std::function<void()> &halfway)
{
    MaintenanceConnection c(restored);
    QSqlDatabase db = c.db();
    {
        QSqlQuery attach(db);
        if (!attach.prepare(QStringLiteral("ATTACH DATABASE ? AS current_data")) || (attach.addBindValue(current), !attach.exec()))
            throw EngineFailure(db, Merging, attach.lastError());
    }
    IssuedRestoreMerge m;
    Transaction t(db, Merging);
    const qint64 backupLast = scalar(t, QStringLiteral("SELECT COALESCE(MAX(記録ID), 0) FROM main.発行書類"));
    const qint64 currentLast = scalar(t, QStringLiteral("SELECT COALESCE(MAX(記録ID), 0) FROM current_data.発行書類"));
    const qint64 shared = sharedStart(t, qMin(backupLast, currentLast));
    if (shared == currentLast) {
        // The current archive is where the backup's began (or both are the same): the backup's is kept.
        m.fromBackup = backupLast;
    } else if (shared == backupLast) {
        // An older backup: the records made since it are added as they are, the chain goes on.
        t.exec(QStringLiteral("INSERT INTO main.発行書類 (%1, 取引先検索) SELECT %1, 取引先検索 FROM current_data.発行書類 "
                              "WHERE 記録ID > ? ORDER BY 記録ID")
                   .arg(WholeRecord),
               {shared});
        m.fromBackup = shared;
        m.fromCurrent = currentLast - shared;
    } else {
        m.fromBackup = shared;
        appendMoved(t, shared, currentLast, origin, m);
    }
    if (halfway) halfway();
    t.commit();
    return m;
}

QString IssuedRestoreText(const IssuedRestoreMerge &m)
{
    if (m.total() == 0) return {};
    const QLocale ja(QLocale::Japanese);
    if (m.renumbered > 0)
        return QStringLiteral("発行書類：復元前のデータの記録 %1 件をそのまま残し、バックアップにだけあった記録 %2 件を"
                              "新しい記録（記録 %3 から）として加えました（全 %4 件）。")
            .arg(ja.toString(m.fromBackup + m.fromCurrent), ja.toString(m.renumbered), ja.toString(m.firstRenumbered),
                 ja.toString(m.total()));
    if (m.fromCurrent > 0)
        return QStringLiteral("発行書類：バックアップの後に記録された %1 件を、復元前のデータから引き継ぎました（全 %2 件）。")
            .arg(ja.toString(m.fromCurrent), ja.toString(m.total()));
    return QStringLiteral("発行書類：バックアップの記録 %1 件をそのまま復元しました。").arg(ja.toString(m.total()));
}
