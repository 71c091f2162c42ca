/*
 * Turns each change of the unit-price master into an undo step. Each public method lets a store
 * function make the change and fill a ClassRowChange with the rows before and after it. record
 * pushes that change as a RowsStep, while saveCostTables pushes a TablesStep holding the tables as
 * shown and as read back. When a step is undone or redone, it writes the other side back only if
 * the store still holds the side it starts from, and it tells the user when another PC changed the
 * rows. Otherwise it refreshes its target side from the store and emits a signal so the lists show
 * the change again.
 */
#include "master_document.h"

#include "bulk_price_change.h"
#include "classification_store.h"
#include "labour_rates.h"
#include "price_history.h"
#include "price_list.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/store_error.h"

namespace {
// 「小分類「ポリエチレン管 φ13」の単価」: the level and name of the one row a step changed, and what
// happened to it.
QString rowStepName(const ClassRowChange &c)
{
    // The row named is the first of `after`, or the first of `before` when the step removed it;
    // the caller only gets here with at least one side non-empty.
    auto name = [](const QString &level, const auto &before, const auto &after, bool priceOnly) {
        const auto &named = !after.empty() ? after.begin()->second : before.begin()->second;
        const QString item = QStringLiteral("%1「%2」").arg(level, named.名称.trimmed());
        if (before.empty()) return item + QStringLiteral("の登録");
        if (after.empty()) return item + QStringLiteral("の削除");
        return item + (priceOnly ? QStringLiteral("の単価") : QStringLiteral("の変更"));
    };
    // A deletion names the highest class that went.
    if (!c.before.majors.empty() || !c.after.majors.empty())
        return name(QStringLiteral("大分類"), c.before.majors, c.after.majors, false);
    if (!c.before.middles.empty() || !c.after.middles.empty())
        return name(QStringLiteral("中分類"), c.before.middles, c.after.middles, false);
    // A changed item counts as a price change only when the old row, once its 単価 and 版 are copied
    // from the new row, equals the new row entirely. Only the first item of each side is compared.
    bool priceOnly = false;
    if (!c.before.items.empty() && !c.after.items.empty()) {
        MinorClass was = c.before.items.begin()->second;
        was.単価 = c.after.items.begin()->second.単価;
        was.版 = c.after.items.begin()->second.版;
        priceOnly = was == c.after.items.begin()->second;
    }
    return name(QStringLiteral("小分類"), c.before.items, c.after.items, priceOnly);
}

// The codes of the first row of `rows`.
std::tuple<qint16, qint16, qint16> firstCodes(const ClassRows &rows)
{
    // The highest level present decides which codes are given; a middle key is its DCODE and CCODE
    // pair.
    if (!rows.majors.empty()) return {rows.majors.begin()->first, 0, 0};
    if (!rows.middles.empty()) return {rows.middles.begin()->first.first, rows.middles.begin()->first.second, 0};
    if (!rows.items.empty()) return rows.items.begin()->first;
    return {0, 0, 0};
}

// What the user reads when another PC's change stands in the way of an undo or redo.
QString keptElsewhere(const QString &detail, const QString &step)
{
    return detail + QStringLiteral("\nほかのパソコンでの変更を残すため、%1は元に戻せません。").arg(step);
}
}

// The rows one change touched, as they were before and after it.
class MasterDocument::RowsStep : public Document::Step {
public:
    RowsStep(MasterDocument &d, const QString &name, ClassRowChange change) : Step(d, name), mDoc(d), mChange(std::move(change)) {}

protected:
    bool apply(bool forward) override
    {
        // Forward (redo) goes from before to after, and backward (undo) from after to before.
        // ReplaceClassRows refuses unless the store still holds `from`. Its result, the rows as
        // now stored with their new 版, replaces `to`, so the next apply in the other direction
        // checks against them.
        const ClassRows &from = forward ? mChange.before : mChange.after;
        ClassRows &to = forward ? mChange.after : mChange.before;
        std::optional<QString> elsewhere;
        const bool done = Attempt(mDoc.mMessenger, [&] {
            try {
                // What is stored now (its new 版) is what the step goes back from.
                to = ReplaceClassRows(mDoc.mStore, from, to, text(), forward ? PriceChangeHow::Redo : PriceChangeHow::Undo);
            } catch (const RowChangedElsewhere &e) {
                // Caught inside the attempt so the user gets keptElsewhere's wording; the step
                // then reports that it did not apply.
                elsewhere = e.detail();
            }
        });
        if (elsewhere) mDoc.mMessenger.errorBox(keptElsewhere(*elsewhere, text()));
        if (!done || elsewhere) return false;
        // Both sides' keys are merged, so a step that only removed or only added rows still has a
        // first row for the lists to point at.
        ClassRows touched = mChange.before;
        touched.addKeysOf(mChange.after);
        const auto [d, c, s] = firstCodes(touched);
        emit mDoc.classesChanged(d, c, s);
        return true;
    }

private:
    MasterDocument &mDoc;
    ClassRowChange mChange;
};

// The labour-rate and statement tables as they were before and after a save.
class MasterDocument::TablesStep : public Document::Step {
public:
    TablesStep(MasterDocument &d, CostTables before, CostTables after)
        : Step(d, QStringLiteral("労務単価・材料費等の設定")), mDoc(d), mBefore(std::move(before)), mAfter(std::move(after)) {}

protected:
    bool apply(bool forward) override
    {
        const CostTables &from = forward ? mBefore : mAfter;
        CostTables &to = forward ? mAfter : mBefore;
        std::optional<QString> elsewhere;
        const bool done = Attempt(mDoc.mMessenger, [&] {
            try {
                // SaveCostTables refuses unless the store still holds `from`. `to` is then read
                // back so that it matches the store for the next apply.
                SaveCostTables(mDoc.mStore, from, to);
                to = ReadCostTables(mDoc.mStore);
            } catch (const RowChangedElsewhere &e) {
                elsewhere = e.detail();
            }
        });
        if (elsewhere) mDoc.mMessenger.errorBox(keptElsewhere(*elsewhere, text()));
        if (!done || elsewhere) return false;
        emit mDoc.costTablesChanged();
        return true;
    }

private:
    MasterDocument &mDoc;
    CostTables mBefore, mAfter;
};

MasterDocument::MasterDocument(Store &store, Messenger &messenger, QObject *parent) : Document(store, messenger, parent) {}

// The steps hold a reference to this document, so they are dropped here while it is still whole.
MasterDocument::~MasterDocument() { mSteps.clear(); }

void MasterDocument::record(const QString &name, ClassRowChange change)
{
    // A change that touched no row, either before or after, records no step.
    if (change.before.empty() && change.after.empty()) return;
    const QString text = name.isEmpty() ? rowStepName(change) : name;
    push(mSteps, new RowsStep(*this, text, std::move(change)));
}

qint16 MasterDocument::registerMajor(const MajorClass &entry)
{
    ClassRowChange change;
    // When the store throws, record is never reached, so no step is pushed.
    const qint16 code = Dai_Toroku(mStore, entry, &change);
    record({}, std::move(change));
    return code;
}

qint16 MasterDocument::registerMiddle(const MiddleClass &entry)
{
    ClassRowChange change;
    const qint16 code = Chu_Toroku(mStore, entry, &change);
    record({}, std::move(change));
    return code;
}

qint16 MasterDocument::registerMinor(const MinorClass &entry)
{
    ClassRowChange change;
    const qint16 code = Sho_Toroku(mStore, entry, &change);
    record({}, std::move(change));
    return code;
}

void MasterDocument::deleteMajor(qint16 dcode)
{
    ClassRowChange change;
    Dai_Del(mStore, dcode, &change);
    record({}, std::move(change));
}

void MasterDocument::deleteMiddle(qint16 dcode, qint16 ccode)
{
    ClassRowChange change;
    Chu_Del(mStore, dcode, ccode, &change);
    record({}, std::move(change));
}

void MasterDocument::deleteMinor(qint16 dcode, qint16 ccode, qint16 scode)
{
    ClassRowChange change;
    Sho_Del(mStore, dcode, ccode, scode, &change);
    record({}, std::move(change));
}

void MasterDocument::applyBulkChange(const BulkPlan &plan)
{
    ClassRowChange change;
    ApplyBulkChange(mStore, plan, {}, &change);
    const QString name = QStringLiteral("単価の一括変更（%1件）").arg(change.after.items.size());
    record(name, std::move(change));
}

void MasterDocument::applyPriceImport(const PriceImportPlan &plan)
{
    ClassRowChange change;
    ApplyPriceImport(mStore, plan, &change);
    const QString name = QStringLiteral("単価表の読込み（%1件）").arg(change.after.size());
    record(name, std::move(change));
}

void MasterDocument::saveCostTables(const CostTables &read, const CostTables &wanted)
{
    SaveCostTables(mStore, read, wanted);
    CostTables after = ReadCostTables(mStore);
    // If the store did not change, there is nothing to undo. The step's after side is the tables
    // as read back, not `wanted`, so it is exactly what a later undo will find stored.
    if (after == read) return;
    push(mSteps, new TablesStep(*this, read, std::move(after)));
}
