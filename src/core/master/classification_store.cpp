/*
 * Carries out the classification editor's writes on the three class tables and the plain reads
 * behind its lists. Each write opens a transaction on the price master and takes the three tables'
 * lock before anything else, then reads, checks and writes inside it. So a code found by nextCode,
 * a parent found by requireParent and the rows given to the history all stay as read until commit.
 * Edits go through UpdateIfUnchanged against the row's 版, and new rows take the parent's largest
 * code + 1. When a ClassRowChange is passed, note fills its sides from inside the same
 * transaction.
 */
#include "classification_store.h"

#include "master_rows.h"
#include "price_history.h"

#include "shell/messages.h"
#include "shell/text_rules.h"
#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

#include <QSqlQuery>
#include <QVariant>
#include <limits>

namespace {
// The largest code a qint16 column can hold; nextCode refuses to give out anything past it.
constexpr int MaxCode = std::numeric_limits<qint16>::max();

// NULL must never reach a text column from here: an empty box is stored as ''.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QString textOf(const QSqlQuery &q, const char *column)
{
    const QVariant v = q.value(QString::fromUtf8(column));
    return v.isNull() ? QString() : v.toString();
}

// Largest code of the query + 1, or 1 when there is none. Runs inside the writing transaction
// so that the code read and the insert belong together.
qint16 nextCode(Transaction &t, const QString &operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = t.exec(sql, values);
    // No row, or a MAX over no rows that gives NULL, means the parent has no children yet, so
    // numbering starts at 1.
    if (!q.next() || q.value(0).isNull()) return 1;
    const qint64 largest = q.value(0).toLongLong();
    // With this code already in use there is no next one, so the write stops here, before any
    // insert.
    if (largest >= MaxCode)
        throw CodeLimitError(operation,
                             QStringLiteral("分類コードが上限の%1に達しているため、これ以上登録できません。")
                                 .arg(MaxCode));
    // For example, a largest code of 41 gives 42; a negative largest is treated like none and
    // gives 1.
    return qint16(largest < 0 ? 1 : largest + 1);
}

// Every write to the classes holds the three tables against other writers until it commits:
// a code read as free stays free, and a class deleted with what is under it cannot get a new
// child meanwhile. Always the same order, so two editors cannot deadlock.
void lockClasses(Transaction &t)
{
    LockForAllocation(t, {QStringLiteral("分類大"), QStringLiteral("分類中"), QStringLiteral("分類小")});
}

// A new class under a parent that someone else deleted meanwhile would be lost from view.
// The items about to go are named in the history first: a later item with their codes is another.
void recordDeletions(Transaction &t, qint16 dcode, std::optional<qint16> ccode, std::optional<qint16> scode = std::nullopt)
{
    // Called with the same codes as the DELETE statements that follow, so the history names
    // exactly the items those statements remove; when there are none, no writer is made.
    const std::vector<MinorClass> going = ItemsUnder(t, dcode, ccode, scode);
    if (going.empty()) return;
    PriceHistoryWriter history(t, PriceChangeHow::Deleted);
    for (const MinorClass &m : going) history.recordDeletion(m);
}

void requireParent(Transaction &t, const QString &operation, const QString &sql, const QVariantList &values)
{
    // The parent must still exist inside this transaction; because the lock is held, it cannot be
    // deleted between this check and the insert.
    QSqlQuery q = t.exec(sql, values);
    if (!q.next())
        throw StoreError(operation, QStringLiteral("上の分類がありません。ほかのパソコンで削除された可能性があります。"
                                                   "分類を読み直してください。"));
}

// The codes of one row, for reading it as it is.
ClassRows majorAt(qint16 d) { ClassRows k; k.add(MajorClass{d, {}, 0}); return k; }
ClassRows middleAt(qint16 d, qint16 c) { ClassRows k; k.add(MiddleClass{d, c, {}, 0}); return k; }
// Only the three codes are filled in; the other fields keep their defaults.
ClassRows itemAt(qint16 d, qint16 c, qint16 s)
{
    ClassRows k;
    MinorClass m;
    m.DCODE = d;
    m.CCODE = c;
    m.SCODE = s;
    k.add(m);
    return k;
}

// When the caller asks what the write did: the rows of `keys` as they are now, inside the write.
void note(Transaction &t, ClassRowChange *change, ClassRows ClassRowChange::*side, const ClassRows &keys)
{
    // `side` picks before or after through a pointer to member; with no `change` nothing is read,
    // so callers that do not ask pay for no extra query.
    if (change) change->*side = ReadClassRows(t, keys);
}
}

qint16 Dai_Toroku(Store &store, const MajorClass &entry, ClassRowChange *change)
{
    const QString op = QStringLiteral("大分類の登録");
    Transaction t(store.PriceMasterDb(), op);
    lockClasses(t);
    const QString name = nonNull(entry.名称);
    // A nonzero DCODE is an edit of a stored class: UpdateIfUnchanged matches the row by its 版 and
    // bumps it, and the SELECT passed with it is for the case where no row matched.
    if (entry.DCODE != 0) {
        // The before side is read ahead of the update, while the row still has its old name and 版.
        note(t, change, &ClassRowChange::before, majorAt(entry.DCODE));
        UpdateIfUnchanged(t, QStringLiteral("この分類"), QStringLiteral("UPDATE 分類大 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ? AND 版 = ?"),
                          {name, entry.DCODE, entry.版}, QStringLiteral("SELECT 1 FROM 分類大 WHERE DCODE = ?"), {entry.DCODE});
        note(t, change, &ClassRowChange::after, majorAt(entry.DCODE));
        t.commit();
        return entry.DCODE;
    }
    // An empty table gives 1, so the first large class gets code 1.
    const qint16 code = nextCode(t, op, QStringLiteral("SELECT MAX(DCODE) AS ID FROM 分類大"), {});
    t.exec(QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {code, name});
    note(t, change, &ClassRowChange::after, majorAt(code));
    t.commit();
    return code;
}

void Dai_Del(Store &store, qint16 dcode, ClassRowChange *change)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("大分類の削除"));
    lockClasses(t);
    // Read before anything is deleted, so the caller gets the whole class as it stood.
    if (change) change->before = ClassRowsUnder(t, dcode, std::nullopt);
    recordDeletions(t, dcode, std::nullopt);
    // Children go first, then parents, all in one transaction, so no small class is left under a
    // deleted middle or large class.
    t.exec(QStringLiteral("DELETE FROM 分類小 WHERE DCODE = ?"), {dcode});
    t.exec(QStringLiteral("DELETE FROM 分類中 WHERE DCODE = ?"), {dcode});
    t.exec(QStringLiteral("DELETE FROM 分類大 WHERE DCODE = ?"), {dcode});
    t.commit();
}

qint16 Chu_Toroku(Store &store, const MiddleClass &entry, ClassRowChange *change)
{
    const QString op = QStringLiteral("中分類の登録");
    Transaction t(store.PriceMasterDb(), op);
    lockClasses(t);
    const QString name = nonNull(entry.名称);
    if (entry.CCODE != 0) {
        note(t, change, &ClassRowChange::before, middleAt(entry.DCODE, entry.CCODE));
        UpdateIfUnchanged(t, QStringLiteral("この分類"), QStringLiteral("UPDATE 分類中 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ? AND CCODE = ? AND 版 = ?"),
                          {name, entry.DCODE, entry.CCODE, entry.版},
                          QStringLiteral("SELECT 1 FROM 分類中 WHERE DCODE = ? AND CCODE = ?"), {entry.DCODE, entry.CCODE});
        note(t, change, &ClassRowChange::after, middleAt(entry.DCODE, entry.CCODE));
        t.commit();
        return entry.CCODE;
    }
    // Checked before a code is taken, so no code is worked out for a parent that is gone.
    requireParent(t, op, QStringLiteral("SELECT 1 FROM 分類大 WHERE DCODE = ?"), {entry.DCODE});
    const qint16 code = nextCode(t, op, QStringLiteral("SELECT MAX(CCODE) AS ID FROM 分類中 WHERE DCODE = ?"),
                                 {entry.DCODE});
    t.exec(QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"), {entry.DCODE, code, name});
    note(t, change, &ClassRowChange::after, middleAt(entry.DCODE, code));
    t.commit();
    return code;
}

void Chu_Del(Store &store, qint16 dcode, qint16 ccode, ClassRowChange *change)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("中分類の削除"));
    lockClasses(t);
    if (change) change->before = ClassRowsUnder(t, dcode, ccode);
    recordDeletions(t, dcode, ccode);
    t.exec(QStringLiteral("DELETE FROM 分類小 WHERE DCODE = ? AND CCODE = ?"), {dcode, ccode});
    t.exec(QStringLiteral("DELETE FROM 分類中 WHERE DCODE = ? AND CCODE = ?"), {dcode, ccode});
    t.commit();
}

qint16 Sho_Toroku(Store &store, const MinorClass &entry, ClassRowChange *change)
{
    const QString op = QStringLiteral("小分類の登録");
    Transaction t(store.PriceMasterDb(), op);
    lockClasses(t);
    if (entry.SCODE != 0) {
        // The stored row is kept from before the update so that the history can compare the old
        // values with the new ones.
        const std::vector<MinorClass> before = ItemsUnder(t, entry.DCODE, entry.CCODE, entry.SCODE);
        note(t, change, &ClassRowChange::before, itemAt(entry.DCODE, entry.CCODE, entry.SCODE));
        UpdateIfUnchanged(t, QStringLiteral("この分類"),
                          QStringLiteral("UPDATE 分類小 SET 名称 = ?, 数量書式 = ?, 単価 = ?, 種別 = ?, 形状寸法 = ?, 構成 = ?, "
                                         "材料単価 = ?, 歩掛 = ?, 職種 = ?, 原価単価 = ?, 版 = 版 + 1"
                                         " WHERE DCODE = ? AND CCODE = ? AND SCODE = ? AND 版 = ?"),
                          {nonNull(entry.名称), nonNull(entry.数量書式), entry.単価.raw(), nonNull(entry.種別),
                           nonNull(entry.形状寸法), int(entry.構成), entry.材料単価.raw(), entry.歩掛, nonNull(entry.職種),
                           CostValue(entry.原価単価), entry.DCODE, entry.CCODE, entry.SCODE, entry.版},
                          QStringLiteral("SELECT 1 FROM 分類小 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"),
                          {entry.DCODE, entry.CCODE, entry.SCODE});
        // History is written only after the update has gone through, with `entry` as the after
        // side; a refused update throws first and leaves no history row.
        if (!before.empty()) PriceHistoryWriter(t, PriceChangeHow::Editor).recordChange(before.front(), entry);
        note(t, change, &ClassRowChange::after, itemAt(entry.DCODE, entry.CCODE, entry.SCODE));
        t.commit();
        return entry.SCODE;
    }
    requireParent(t, op, QStringLiteral("SELECT 1 FROM 分類中 WHERE DCODE = ? AND CCODE = ?"), {entry.DCODE, entry.CCODE});
    const qint16 code = nextCode(t, op,
                                 QStringLiteral("SELECT MAX(SCODE) AS ID FROM 分類小 WHERE DCODE = ? AND CCODE = ?"),
                                 {entry.DCODE, entry.CCODE});
    t.exec(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, 構成, 材料単価, "
                          "歩掛, 職種, 原価単価) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {entry.DCODE, entry.CCODE, code, nonNull(entry.名称), nonNull(entry.数量書式), entry.単価.raw(),
            nonNull(entry.種別), nonNull(entry.形状寸法), int(entry.構成), entry.材料単価.raw(), entry.歩掛,
            nonNull(entry.職種), CostValue(entry.原価単価)});
    // The history gets the row with the code just given out, and std::nullopt as the before side
    // marks it as an addition.
    MinorClass added = entry;
    added.SCODE = code;
    PriceHistoryWriter(t, PriceChangeHow::Editor).recordChange(std::nullopt, added);
    note(t, change, &ClassRowChange::after, itemAt(entry.DCODE, entry.CCODE, code));
    t.commit();
    return code;
}

void Sho_Del(Store &store, qint16 dcode, qint16 ccode, qint16 scode, ClassRowChange *change)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("小分類の削除"));
    lockClasses(t);
    // Taken ahead of the history and the delete, while the row still exists.
    note(t, change, &ClassRowChange::before, itemAt(dcode, ccode, scode));
    recordDeletions(t, dcode, ccode, scode);
    t.exec(QStringLiteral("DELETE FROM 分類小 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"), {dcode, ccode, scode});
    t.commit();
}

void UpdateMinorClassPrice(Store &store, qint16 dcode, qint16 ccode, qint16 scode, Currency price)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("単価の更新"));
    lockClasses(t);
    // Read first so that the history can record the old price; when no item has these codes, the
    // UPDATE touches nothing and no history is written.
    const std::vector<MinorClass> before = ItemsUnder(t, dcode, ccode, scode);
    // There is no 版 check here, but 版 still goes up, so an editor holding this row from earlier
    // finds it changed on its next save.
    t.exec(QStringLiteral("UPDATE 分類小 SET 単価 = ?, 版 = 版 + 1 WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"),
           {price.raw(), dcode, ccode, scode});
    if (!before.empty()) {
        MinorClass after = before.front();
        after.単価 = price;
        // The history's after side is the stored row with only 単価 replaced.
        PriceHistoryWriter(t, PriceChangeHow::PickerCorrection).recordChange(before.front(), after);
    }
    t.commit();
}

std::vector<MajorClass> ReadMajorClasses(Store &store)
{
    // A plain Select with no transaction or lock; a list read here can go stale, and the 版 checks
    // on save catch that.
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("大分類の読み込み"),
                         QStringLiteral("SELECT DCODE, 名称, 版 FROM 分類大 ORDER BY DCODE"));
    std::vector<MajorClass> rows;
    while (q.next()) rows.push_back({qint16(q.value(0).toInt()), q.value(1).toString(), q.value(2).toLongLong()});
    return rows;
}

std::vector<MiddleClass> ReadMiddleClasses(Store &store, qint16 dcode)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("中分類の読み込み"),
                         QStringLiteral("SELECT DCODE, CCODE, 名称, 版 FROM 分類中 WHERE DCODE = ? ORDER BY CCODE"),
                         {dcode});
    std::vector<MiddleClass> rows;
    while (q.next())
        rows.push_back({qint16(q.value(0).toInt()), qint16(q.value(1).toInt()), q.value(2).toString(), q.value(3).toLongLong()});
    return rows;
}

std::vector<MinorClass> ReadMinorClasses(Store &store, qint16 dcode, qint16 ccode)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("小分類の読み込み"),
                         MinorClassSelect(QStringLiteral("DCODE = ? AND CCODE = ? ORDER BY SCODE")),
                         {dcode, ccode});
    std::vector<MinorClass> rows;
    while (q.next()) rows.push_back(MinorClassFrom(q));
    return rows;
}

std::optional<MinorClass> ReadMinorClass(Store &store, qint16 dcode, qint16 ccode, qint16 scode)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("小分類の読み込み"),
                         MinorClassSelect(QStringLiteral("DCODE = ? AND CCODE = ? AND SCODE = ?")),
                         {dcode, ccode, scode});
    // Nothing when no row matches; only the first row is read.
    if (!q.next()) return std::nullopt;
    return MinorClassFrom(q);
}
