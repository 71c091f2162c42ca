// A price list read against the master (the plan of what it would change) and the plan applied.
#include "price_list.h"

#include "master_rows.h"
#include "price_history.h"

#include "store/cost_value.h"
#include "store/database.h"
#include "store/transaction.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {
// The operation name for the transaction and for every error raised in this file.
const QString InOperation = QStringLiteral("単価表の読込み");
// A price list of the whole master is well under a megabyte; anything this large is some other file.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
}

PriceImportPlan PlanPriceImport(Store &store, const QByteArray &bytes)
{
    // Passes the planning overload a reader of the master rather than the master itself.
    return PlanPriceImport([&store] { return ReadPriceMaster(store.PriceMasterDb(), InOperation); }, bytes);
}

PriceImportPlan PlanPriceImportFile(Store &store, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PriceListError(InOperation, QStringLiteral("「%1」を開けません。\n%2").arg(fileName, file.errorString()));
    // The size is checked after opening and before reading, so an oversized file is never read
    // into memory.
    if (file.size() > MaxFileSize)
        throw PriceListError(InOperation, QStringLiteral("「%1」は単価表としては大きすぎます。").arg(fileName));
    return PlanPriceImport(store, file.readAll());
}

namespace {
// One statement prepared once and run for every change of its kind, each changing one row.
class Repeated {
public:
    Repeated(Transaction &t, const QString &sql) : mStatement(t, sql) {}
    void run(const QVariantList &values)
    {
        // Each run must change exactly one row; a count of 0 means the row is gone, and the throw
        // stops the apply before its commit.
        if (mStatement.run(values) != 1)
            throw StoreError(InOperation, QStringLiteral("単価マスタの行が見つかりません。"));
    }

private:
    RepeatedStatement mStatement;
};

QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// The codes of every row the plan adds or changes.
ClassRows rowsTouched(const PriceImportPlan &plan)
{
    // Only the codes of these rows matter, since ReadClassRows uses them as keys.
    ClassRows keys;
    for (const auto *changes : {&plan.newMajors, &plan.renamedMajors})
        for (const ClassChange &c : *changes) keys.add(MajorClass{c.dcode, c.name, 0});
    for (const auto *changes : {&plan.newMiddles, &plan.renamedMiddles})
        for (const ClassChange &c : *changes) keys.add(MiddleClass{c.dcode, c.ccode, c.name, 0});
    for (const auto *changes : {&plan.newItems, &plan.changedItems})
        for (const ItemChange &c : *changes) keys.add(c.item);
    return keys;
}
}

// Runs in one transaction: it locks the class tables, checks that the master is as it was when
// planned, and optionally reads the touched rows. It then inserts and renames large classes, then
// middle classes, then items, so each row comes after the classes above it, and records item
// prices in the history. Any failure throws before the commit.
void ApplyPriceImport(Store &store, const PriceImportPlan &plan, ClassRowChange *change)
{
    QSqlDatabase db = store.PriceMasterDb();
    Transaction t(db, InOperation);
    // Held until the commit: another PC's editor cannot slip a change in between check and write.
    LockForAllocation(t, {QStringLiteral("分類大"), QStringLiteral("分類中"), QStringLiteral("分類小")});
    // The stamp is computed again under the lock, so any difference in the class tables since
    // planning rejects the whole plan, even a difference in a row the plan does not touch.
    if (ReadPriceMaster(db, InOperation).stamp != plan.masterStamp)
        throw StoreError(InOperation, QStringLiteral("確認の後に単価マスタが変わりました。もう一度読み込んでください。"));
    const ClassRows keys = rowsTouched(plan);
    // Read after the check and before any write, so it is the state the plan was made against;
    // rows the plan adds are absent from it.
    if (change) change->before = ReadClassRows(t, keys);

    if (!plan.newMajors.empty()) {
        Repeated insert(t, QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"));
        for (const ClassChange &c : plan.newMajors) insert.run({c.dcode, orEmpty(c.name)});
    }
    if (!plan.renamedMajors.empty()) {
        // 版 + 1 makes any later check against the row's old 版 fail, such as the one
        // ReplaceClassRows makes.
        Repeated update(t, QStringLiteral("UPDATE 分類大 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ?"));
        for (const ClassChange &c : plan.renamedMajors) update.run({orEmpty(c.name), c.dcode});
    }
    if (!plan.newMiddles.empty()) {
        Repeated insert(t, QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"));
        for (const ClassChange &c : plan.newMiddles) insert.run({c.dcode, c.ccode, orEmpty(c.name)});
    }
    if (!plan.renamedMiddles.empty()) {
        Repeated update(t, QStringLiteral("UPDATE 分類中 SET 名称 = ?, 版 = 版 + 1 WHERE DCODE = ? AND CCODE = ?"));
        for (const ClassChange &c : plan.renamedMiddles) update.run({orEmpty(c.name), c.dcode, c.ccode});
    }
    std::optional<PriceHistoryWriter> history;
    // The writer is made only when items change, and it is made inside the lock, so the 連番 it
    // reads stay free until the commit.
    if (!plan.newItems.empty() || !plan.changedItems.empty()) history.emplace(t, PriceChangeHow::PriceList);
    if (!plan.newItems.empty()) {
        Repeated insert(t, QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, "
                                           "構成, 材料単価, 歩掛, 職種, 原価単価) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const ItemChange &c : plan.newItems) {
            const MinorClass &m = c.item;
            insert.run({m.DCODE, m.CCODE, m.SCODE, orEmpty(m.名称), orEmpty(m.数量書式), m.単価.raw(), orEmpty(m.種別),
                        orEmpty(m.形状寸法), int(m.構成), m.材料単価.raw(), m.歩掛, orEmpty(m.職種), CostValue(m.原価単価)});
            // A new item has no before, so its price always gets a history row.
            history->recordChange(std::nullopt, m);
        }
    }
    if (!plan.changedItems.empty()) {
        Repeated update(t, QStringLiteral("UPDATE 分類小 SET 名称 = ?, 数量書式 = ?, 単価 = ?, 種別 = ?, 形状寸法 = ?, "
                                           "構成 = ?, 材料単価 = ?, 歩掛 = ?, 職種 = ?, 原価単価 = ?, 版 = 版 + 1 "
                                           "WHERE DCODE = ? AND CCODE = ? AND SCODE = ?"));
        for (const ItemChange &c : plan.changedItems) {
            const MinorClass &m = c.item;
            update.run({orEmpty(m.名称), orEmpty(m.数量書式), m.単価.raw(), orEmpty(m.種別), orEmpty(m.形状寸法), int(m.構成),
                        m.材料単価.raw(), m.歩掛, orEmpty(m.職種), CostValue(m.原価単価), m.DCODE, m.CCODE, m.SCODE});
            // c.old is the item as planned, and the stamp check has shown that it still matches
            // the stored row.
            history->recordChange(c.old, m);
        }
    }
    // Read before the commit, so it holds the new 版 values that a later undo checks against.
    if (change) change->after = ReadClassRows(t, keys);
    t.commit();
}
