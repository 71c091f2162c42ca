// The rows a change of the master touched: read before and after it, and put back.
#include "master_rows.h"

#include "composition_columns.h"
#include "price_history.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/engine.h"
#include "store/transaction.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Beyond this many codes, one read of the whole table is quicker than one read per code.
constexpr size_t ReadPerCodeUpTo = 64;

// A NULL column reads as a null QString, which is told apart from an empty one.
QString textOf(const QSqlQuery &q, const char *column)
{
    const QVariant v = q.value(QString::fromUtf8(column));
    return v.isNull() ? QString() : v.toString();
}

// A null QString is written as an empty string instead of as a null QString.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// Column positions follow MajorSelect and MiddleSelect: the codes first, then 名称 and 版.
MajorClass majorFrom(const QSqlQuery &q) { return {qint16(q.value(0).toInt()), q.value(1).toString(), q.value(2).toLongLong()}; }
MiddleClass middleFrom(const QSqlQuery &q)
{
    return {qint16(q.value(0).toInt()), qint16(q.value(1).toInt()), q.value(2).toString(), q.value(3).toLongLong()};
}

const QString MajorSelect = QStringLiteral("SELECT DCODE, 名称, 版 FROM 分類大");
const QString MiddleSelect = QStringLiteral("SELECT DCODE, CCODE, 名称, 版 FROM 分類中");

// The rows of one table with the codes of `keys`: each by its codes, or the whole table filtered
// when there are many.
template <typename Key, typename Row, typename From>
void readRows(Transaction &t, const std::map<Key, Row> &keys, std::map<Key, Row> &into, const QString &all,
              const QString &one, From from, QVariantList (*codes)(const Key &), Key (*keyOf)(const Row &))
{
    // Up to ReadPerCodeUpTo keys, one query runs per key; beyond that, the whole table is read
    // once and only the rows whose key was asked for are kept. Example: 3 keys run three queries,
    // and 100 keys one scan. Either way, a key with no row is simply absent from `into`, which
    // callers take to mean the row is gone.
    if (keys.empty()) return;
    if (keys.size() > ReadPerCodeUpTo) {
        QSqlQuery q = t.exec(all);
        while (q.next()) {
            Row row = from(q);
            const Key key = keyOf(row);
            if (keys.count(key)) into[key] = std::move(row);
        }
        return;
    }
    for (const auto &[key, ignored] : keys) {
        QSqlQuery q = t.exec(one, codes(key));
        if (q.next()) into[key] = from(q);
    }
}

QVariantList majorCodes(const qint16 &k) { return {k}; }
QVariantList middleCodes(const ClassRows::MiddleKey &k) { return {k.first, k.second}; }
QVariantList itemCodes(const ClassRows::ItemKey &k) { return {std::get<0>(k), std::get<1>(k), std::get<2>(k)}; }
qint16 majorKey(const MajorClass &r) { return r.DCODE; }
ClassRows::MiddleKey middleKey(const MiddleClass &r) { return {r.DCODE, r.CCODE}; }
ClassRows::ItemKey itemKey(const MinorClass &r) { return {r.DCODE, r.CCODE, r.SCODE}; }

// The order matches the SET list of the UPDATE and the first ten columns of the INSERT in
// writeComing. The codes, and for an insert the 版, are appended after these values.
QVariantList itemValues(const MinorClass &m)
{
    return {nonNull(m.名称), nonNull(m.数量書式), m.単価.raw(), nonNull(m.種別), nonNull(m.形状寸法), int(m.構成),
            m.材料単価.raw(), m.歩掛, nonNull(m.職種), CostValue(m.原価単価)};
}

// A row that is not as the change left it: changed, gone, or its code taken.
template <typename Map>
void requireAsBefore(const QString &operation, const QString &level, const Map &from, const Map &now,
                     const typename Map::key_type &key)
{
    // There are three refusals. A row the change never had now exists under its codes (its code is
    // taken); a row it had is gone (flagged true); or its 版 differs from the one recorded. A key
    // that is in neither map passes.
    const auto was = from.find(key);
    const auto is = now.find(key);
    if (was == from.end()) {
        if (is != now.end())
            throw RowChangedElsewhere(operation, QStringLiteral("%1「%2」の番号").arg(level, is->second.名称.trimmed()), false);
        return;
    }
    if (is == now.end()) throw RowChangedElsewhere(operation, QStringLiteral("%1「%2」").arg(level, was->second.名称.trimmed()), true);
    if (is->second.版 != was->second.版)
        throw RowChangedElsewhere(operation, QStringLiteral("%1「%2」").arg(level, was->second.名称.trimmed()), false);
}

void requireParent(Transaction &t, const QString &operation, const QString &sql, const QVariantList &codes)
{
    // A missing parent throws StoreError, not RowChangedElsewhere, so RowsStep reports it as a
    // plain refusal and not with the kept-elsewhere wording.
    if (!t.exec(sql, codes).next())
        throw StoreError(operation, QStringLiteral("上の分類がありません。ほかのパソコンで削除された可能性があります。"));
}

void checkUnchanged(Transaction &t, const QString &operation, const ClassRows &from, const ClassRows &to)
{
    // Every key of both sides is read as it is now, and each must still match `from`, since `from`
    // is what the store held when the step was last applied.
    ClassRows keys = from;
    keys.addKeysOf(to);
    const ClassRows now = ReadClassRows(t, keys);
    for (const auto &[k, r] : keys.majors) requireAsBefore(operation, QStringLiteral("大分類"), from.majors, now.majors, k);
    for (const auto &[k, r] : keys.middles) requireAsBefore(operation, QStringLiteral("中分類"), from.middles, now.middles, k);
    for (const auto &[k, r] : keys.items) requireAsBefore(operation, QStringLiteral("小分類"), from.items, now.items, k);
    // What comes back under a class the change did not touch needs that class still there.
    for (const auto &[k, r] : to.middles)
        if (!to.majors.count(k.first) && !from.majors.count(k.first))
            requireParent(t, operation, QStringLiteral("SELECT 1 FROM 分類大 WHERE DCODE = ?"), {k.first});
    // In the same way, an item brought back needs its middle class, which is checked only when
    // neither side of the change holds that class. Example: undoing the deletion of one item whose
    // middle class was left in place reads that middle class, because another PC may have removed
    // it since.
    for (const auto &[k, r] : to.items)
        if (!to.middles.count({std::get<0>(k), std::get<1>(k)}) && !from.middles.count({std::get<0>(k), std::get<1>(k)}))
            requireParent(t, operation, QStringLiteral("SELECT 1 FROM 分類中 WHERE DCODE = ? AND CCODE = ?"),
                          {std::get<0>(k), std::get<1>(k)});
}

void removeGone(Transaction &t, const ClassRows &from, const ClassRows &to, PriceHistoryWriter &history)
{
    // Items go first, then middle classes, then major classes, so no class is removed while a row
    // under it is still there. Each removed item is written to the price history before its row is
    // deleted.
    for (const auto &[k, r] : from.items) {
        if (to.items.count(k)) continue;
        history.recordDeletion(r);
        t.exec(QStringLiteral("DELETE FROM 分類小 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"), itemCodes(k));
    }
    for (const auto &[k, r] : from.middles)
        if (!to.middles.count(k)) t.exec(QStringLiteral("DELETE FROM 分類中 WHERE DCODE = ? AND CCODE = ?"), middleCodes(k));
    for (const auto &[k, r] : from.majors)
        if (!to.majors.count(k)) t.exec(QStringLiteral("DELETE FROM 分類大 WHERE DCODE = ?"), {k});
}

void writeComing(Transaction &t, const ClassRows &from, const ClassRows &to, PriceHistoryWriter &history)
{
    // A row back under its codes takes the 版 it had, so that the steps before the one undone
    // still find it as they left it; a PC that read it before it went finds it as it read it.
    for (const auto &[k, r] : to.majors) {
        if (from.majors.count(k)) t.exec(QStringLiteral("UPDATE 分類大 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ?"), {nonNull(r.名称), k});
        else t.exec(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称, 版) VALUES (?, ?, ?)"), {k, nonNull(r.名称), r.版});
    }
    for (const auto &[k, r] : to.middles) {
        if (from.middles.count(k))
            t.exec(QStringLiteral("UPDATE 分類中 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ? AND CCODE = ?"), {nonNull(r.名称), k.first, k.second});
        else
            t.exec(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称, 版) VALUES (?, ?, ?, ?)"), {k.first, k.second, nonNull(r.名称), r.版});
    }
    // Each item statement is prepared once, on its first use, and then rerun for every further
    // item.
    std::optional<RepeatedStatement> update, insert;
    for (const auto &[k, r] : to.items) {
        const auto was = from.items.find(k);
        if (was != from.items.end()) {
            if (!update)
                update.emplace(t, QStringLiteral("UPDATE 分類小 SET 名称 = ?, 数量書式 = ?, 単価 = ?, 種別 = ?, 形状寸法 = ?, 構成 = ?, "
                                                 "材料単価 = ?, 歩掛 = ?, 職種 = ?, 原価単価 = ?, 版 = 版 + 1"
                                                 " WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"));
            update->run(itemValues(r) + itemCodes(k));
            // The history gets the row both as it was and as written; an inserted row passes
            // std::nullopt because it has no earlier state.
            history.recordChange(was->second, r);
        } else {
            if (!insert)
                insert.emplace(t, QStringLiteral("INSERT INTO 分類小 (名称, 数量書式, 単価, 種別, 形状寸法, 構成, 材料単価, 歩掛, 職種, "
                                                 "原価単価, DCODE, CCODE, SCODE, 版) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            insert->run(itemValues(r) + itemCodes(k) + QVariantList{r.版});
            history.recordChange(std::nullopt, r);
        }
    }
}
}

void ClassRows::addKeysOf(const ClassRows &other)
{
    // std::map::insert skips keys that are already present, so this object's rows are kept and
    // only keys missing here are taken from `other`.
    majors.insert(other.majors.begin(), other.majors.end());
    middles.insert(other.middles.begin(), other.middles.end());
    items.insert(other.items.begin(), other.items.end());
}

bool ClassRows::sameContent(const ClassRows &other) const
{
    // Classes compare by codes and names only. Items compare whole, except that 版 and 労務単価 are set
    // aside, so a row rewritten under a new version still counts as the same. Sizes are checked
    // first so the paired walk through the ordered maps stays in step.
    auto sameMajors = [](const auto &a, const auto &b) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i->first != j->first || i->second.名称 != j->second.名称) return false;
        return true;
    };
    if (!sameMajors(majors, other.majors) || !sameMajors(middles, other.middles) || items.size() != other.items.size())
        return false;
    for (auto i = items.begin(), j = other.items.begin(); i != items.end(); ++i, ++j) {
        MinorClass a = i->second, b = j->second;
        a.版 = b.版 = 0;
        a.労務単価 = b.労務単価 = Currency();
        if (i->first != j->first || !(a == b)) return false;
    }
    return true;
}

MinorClass MinorClassFrom(const QSqlQuery &q)
{
    // Positions follow MinorClassSelect. The codes are at 0 to 2 and 名称 through 形状寸法 at 3 to 7.
    // The composition columns at 8 to 12 are read as 構成, 材料単価, 歩掛, 職種 and 労務単価, then come 原価単価 and
    // 版 at 13 and 14. Text columns are read by name through textOf.
    MinorClass m;
    m.DCODE = qint16(q.value(0).toInt());
    m.CCODE = qint16(q.value(1).toInt());
    m.SCODE = qint16(q.value(2).toInt());
    m.名称 = textOf(q, "名称");
    m.数量書式 = textOf(q, "数量書式");
    m.単価 = Currency::fromRaw(q.value(5).toLongLong());
    m.種別 = textOf(q, "種別");
    m.形状寸法 = textOf(q, "形状寸法");
    m.構成 = q.value(8).toInt() != 0;
    m.材料単価 = Currency::fromRaw(q.value(9).toLongLong());
    m.歩掛 = q.value(10).toInt();
    m.職種 = q.value(11).isNull() ? QString() : q.value(11).toString();
    m.労務単価 = Currency::fromRaw(q.value(12).toLongLong());
    m.原価単価 = CostFrom(q.value(13));
    m.版 = q.value(14).toLongLong();
    return m;
}

QString MinorClassSelect(const QString &condition)
{
    // `condition` is placed after WHERE as it is given; the caller binds its placeholders.
    return QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, ") + MinorCompositionColumns() +
           QStringLiteral(", 分類小.原価単価, 分類小.版 FROM 分類小 WHERE ") + condition;
}

ClassRows ReadClassRows(Transaction &t, const ClassRows &keys)
{
    ClassRows rows;
    readRows(t, keys.majors, rows.majors, MajorSelect, MajorSelect + QStringLiteral(" WHERE DCODE = ?"), majorFrom,
             majorCodes, majorKey);
    readRows(t, keys.middles, rows.middles, MiddleSelect, MiddleSelect + QStringLiteral(" WHERE DCODE = ? AND CCODE = ?"),
             middleFrom, middleCodes, middleKey);
    // The condition "1 = 1" lets the shared builder produce the read of the whole table.
    readRows(t, keys.items, rows.items, MinorClassSelect(QStringLiteral("1 = 1")),
             MinorClassSelect(QStringLiteral("DCODE = ? AND CCODE = ? AND SCODE = ?")), MinorClassFrom, itemCodes, itemKey);
    return rows;
}

ClassRows ClassRowsUnder(Transaction &t, qint16 dcode, std::optional<qint16> ccode)
{
    ClassRows rows;
    // With a CCODE, only that middle class and its items are read, and the major class is left
    // out. Without one, the major class, all its middle classes and all their items are read.
    const QString where = ccode ? QStringLiteral(" WHERE DCODE = ? AND CCODE = ?") : QStringLiteral(" WHERE DCODE = ?");
    const QVariantList codes = ccode ? QVariantList{dcode, *ccode} : QVariantList{dcode};
    if (!ccode)
        for (QSqlQuery q = t.exec(MajorSelect + where, codes); q.next();) rows.add(majorFrom(q));
    for (QSqlQuery q = t.exec(MiddleSelect + where, codes); q.next();) rows.add(middleFrom(q));
    const QString itemsWhere = ccode ? QStringLiteral("DCODE = ? AND CCODE = ?") : QStringLiteral("DCODE = ?");
    for (QSqlQuery q = t.exec(MinorClassSelect(itemsWhere), codes); q.next();) rows.add(MinorClassFrom(q));
    return rows;
}

ClassRows ReplaceClassRows(Store &store, const ClassRows &from, const ClassRows &to, const QString &operation, const QString &how)
{
    // Everything runs in one transaction on the price master. The three tables are locked and the
    // rows checked, then removals and writes are made, and the rows of `to` are read back with
    // their new 版. commit is reached only when every check and write has passed.
    Transaction t(store.PriceMasterDb(), operation);
    LockForAllocation(t, {QStringLiteral("分類大"), QStringLiteral("分類中"), QStringLiteral("分類小")});
    checkUnchanged(t, operation, from, to);
    // Every removal and write below goes to the price history under `how`.
    PriceHistoryWriter history(t, how);
    removeGone(t, from, to, history);
    writeComing(t, from, to, history);
    ClassRows stored = ReadClassRows(t, to);
    t.commit();
    return stored;
}
