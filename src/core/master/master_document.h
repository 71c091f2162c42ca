#pragma once

#include "master_rows.h"
#include "shell/document.h"

#include <optional>

struct BulkPlan;
struct CostTables;
struct PriceImportPlan;

// The unit-price master as a document: every change of it goes through here, each one undo step
// — 登録 and 削除 of a class at any level (the composition with its item), 単価の一括変更, 単価表の
// 読込み, and the labour-rate and statement tables. Undo and redo put back the rows the step
// touched in one transaction, through the same row versions as the editor: a change another PC
// made in between refuses the step (the user is told) rather than being overwritten.
class MasterDocument : public Document {
    Q_OBJECT
public:
    MasterDocument(Store &store, Messenger &messenger, QObject *parent = nullptr);
    ~MasterDocument() override;

    // 登録 of a class (a new one when its own code is 0); gives its code. Throws as the store
    // does (a change elsewhere, a refusal); nothing is recorded then.
    qint16 registerMajor(const MajorClass &entry);
    qint16 registerMiddle(const MiddleClass &entry);
    qint16 registerMinor(const MinorClass &entry);
    // 削除 of a class with everything under it; throws as the store does.
    void deleteMajor(qint16 dcode);
    void deleteMiddle(qint16 dcode, qint16 ccode);
    void deleteMinor(qint16 dcode, qint16 ccode, qint16 scode);
    // The changes planned, in one transaction; throws as the store does.
    void applyBulkChange(const BulkPlan &plan);
    void applyPriceImport(const PriceImportPlan &plan);
    // The labour-rate and statement tables, from `read` (what was shown) to `wanted`.
    void saveCostTables(const CostTables &read, const CostTables &wanted);

signals:
    // An undo or redo changed classes: the lists show them again. The codes are those of the
    // first row touched (0 for a level it does not reach).
    void classesChanged(qint16 dcode, qint16 ccode, qint16 scode);
    // An undo or redo changed the labour-rate and statement tables.
    void costTablesChanged();

private:
    class RowsStep;
    class TablesStep;
    void record(const QString &name, ClassRowChange change);
};
