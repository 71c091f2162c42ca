/*
 * Keeps the work table 入力TEMP, the on-screen copy of an estimate's breakdown rows, in step with
 * the stored table 入力DATA and with EstimateState. Every write to the work table goes through
 * writeWork, which reruns it once on an in-memory table when the disk is full. When both tables
 * share one connection, rows move inside the database by INSERT … SELECT. Otherwise they are read
 * into QVariantLists by readRows and written back by insertRows or a StatementBatch. Rows read
 * back as InputLine get 金額 recomputed by RowAmount, and a CurrencyOverflow there becomes a
 * StoreError.
 */
#include "input_lines.h"
#include "cost_value.h"
#include "shell/row_amount.h"
#include "database.h"
#include "statement_batch.h"
#include "transaction.h"
#include "shell/estimate_state.h"

#include <QSqlError>
#include <QVariant>

namespace {
// Stored files hold two spaces for an empty 形状寸法 and three for an empty 備考.
QString orBlanks(const QString &text, int blanks) { return text.isEmpty() ? QString(blanks, QLatin1Char(' ')) : text; }

// This order fixes the layout of every QVariantList row in this file: index 0 is MSTID, 1 工事種別, 2
// 行番号, and the composition columns start at index 9; RowWidth must stay equal to the number of
// names here.
const QString RowColumns =
    QStringLiteral("MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考, 構成, 材料単価, 歩掛, 職種, 労務単価, 原価単価");
constexpr int RowWidth = 15;

// The columns a row was priced with, from `first` on: its composition (構成, 材料単価, 歩掛, 職種,
// 労務単価) and its cost price.
void readComposition(InputLine &row, const QSqlQuery &q, int first)
{
    // Any nonzero stored value counts as true.
    row.構成 = q.value(first).toInt() != 0;
    row.材料単価 = Currency::fromRaw(q.value(first + 1).toLongLong());
    row.歩掛 = q.value(first + 2).toInt();
    // A NULL 職種 becomes a null QString here.
    row.職種 = q.value(first + 3).isNull() ? QString() : q.value(first + 3).toString();
    row.労務単価 = Currency::fromRaw(q.value(first + 4).toLongLong());
    row.原価単価 = CostFrom(q.value(first + 5));
}
QVariantList compositionValues(const InputLine &l)
{
    // The order matches the columns after 備考 in RowColumns and the SET list in
    // UpdateWorkRowPrices. A null 職種 is written as an empty string, so it comes back empty rather
    // than NULL.
    return {int(l.構成), l.材料単価.raw(), l.歩掛, l.職種.isNull() ? QStringLiteral("") : l.職種, l.労務単価.raw(),
            CostValue(l.原価単価)};
}

// Equal connection names mean both tables are reachable from one statement, so a copy can stay
// inside the database.
bool sameConnection(const Store &store) { return store.WorkDb().connectionName() == store.EstimateDb().connectionName(); }

// A write of the work table. The table holds only what is on the screen, so a disk without room
// for it is no reason to stop: the table moves to memory and the write is made there.
template <class Write> void writeWork(Store &store, Write write)
{
    try {
        write();
    } catch (const StoreError &e) {
        // Only a DiskFull error on a work table still on disk is retried. write runs a second time
        // from the start, so each lambda opens its own Transaction and must be safe to rerun.
        if (e.cause() != StoreCause::DiskFull || store.workInMemory()) throw;
        store.moveWorkToMemory();
        write();
    }
}

// Rows of 入力DATA or 入力TEMP as they are stored, of one estimate or all.
std::vector<QVariantList> readRows(QSqlDatabase db, const QString &operation, const QString &table,
                                   std::optional<qint32> mstid)
{
    // Without an mstid every row of the table is read; StoreWorkRows relies on this when no `from`
    // is given.
    QSqlQuery q = mstid ? Select(db, operation, QStringLiteral("SELECT %1 FROM %2 WHERE MSTID = ?").arg(RowColumns, table), {*mstid})
                        : Select(db, operation, QStringLiteral("SELECT %1 FROM %2").arg(RowColumns, table));
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        r.reserve(RowWidth);
        for (int i = 0; i < RowWidth; ++i) r << q.value(i);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Rows into the work table on its own connection (a file), one statement run row by row.
void insertRows(Transaction &t, const QString &table, const std::vector<QVariantList> &rows)
{
    // One prepared statement with RowWidth placeholders is bound and run once per row. The first
    // failure throws, leaving the caller's transaction uncommitted.
    const QString one = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, RowColumns, QStringList(RowWidth, QStringLiteral("?")).join(u','));
    QSqlQuery q(t.db());
    if (!q.prepare(one)) throw t.failure(q.lastError());
    for (const QVariantList &row : rows) {
        for (int i = 0; i < RowWidth; ++i) q.bindValue(i, row[i]);
        if (!q.exec()) throw t.failure(q.lastError());
    }
}

// These are the columns that StatementBatch::addRows is told hold integers; the five text columns
// of RowColumns are left out.
const QStringList IntegerColumns{QStringLiteral("MSTID"), QStringLiteral("工事種別"), QStringLiteral("行番号"),
                                 QStringLiteral("数量"),  QStringLiteral("単価"),     QStringLiteral("構成"),
                                 QStringLiteral("材料単価"), QStringLiteral("歩掛"), QStringLiteral("労務単価"),
                                 QStringLiteral("原価単価")};
}

void ClearInputTemp(Store &store)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("内訳作業表の消去"));
        t.exec(QStringLiteral("DELETE FROM 入力TEMP"));
        t.commit();
    });
}

void CopyInputDataToTemp(Store &store, const EstimateState &state)
{
    const QString op = QStringLiteral("内訳の読み込み");
    writeWork(store, [&] {
        if (sameConnection(store)) {
            Transaction t(store.WorkDb(), op);
            // Nothing is deleted first, so rows already in 入力TEMP for this MSTID stay alongside
            // the copies.
            t.exec(QStringLiteral("INSERT INTO 入力TEMP (%1) SELECT %1 FROM 入力DATA WHERE MSTID = ?").arg(RowColumns), {state.CurMSTID});
            t.commit();
            return;
        }
        // The rows are read on the estimate connection before the work-table transaction opens, so
        // the two connections are never in one transaction.
        const std::vector<QVariantList> rows = readRows(store.EstimateDb(), op, QStringLiteral("入力DATA"), state.CurMSTID);
        Transaction t(store.WorkDb(), op);
        insertRows(t, QStringLiteral("入力TEMP"), rows);
        t.commit();
    });
}

void ReplaceInputTempWithStored(Store &store, const EstimateState &state)
{
    const QString op = QStringLiteral("内訳の読み込み");
    writeWork(store, [&] {
        if (sameConnection(store)) {
            Transaction t(store.WorkDb(), op);
            t.exec(QStringLiteral("DELETE FROM 入力TEMP"));
            t.exec(QStringLiteral("INSERT INTO 入力TEMP (%1) SELECT %1 FROM 入力DATA WHERE MSTID = ?").arg(RowColumns), {state.CurMSTID});
            t.commit();
            return;
        }
        // On another connection the delete and the inserts happen together in ReplaceWorkRows'
        // single transaction.
        ReplaceWorkRows(store, readRows(store.EstimateDb(), op, QStringLiteral("入力DATA"), state.CurMSTID));
    });
}

QStringList WorkRowColumns() { return RowColumns.split(QStringLiteral(", ")); }

void ReplaceWorkRows(Store &store, const std::vector<QVariantList> &rows)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("内訳の読み込み"));
        t.exec(QStringLiteral("DELETE FROM 入力TEMP"));
        insertRows(t, QStringLiteral("入力TEMP"), rows);
        t.commit();
    });
}

void StoreWorkRows(StatementBatch &b, Store &store, std::optional<qint32> from, qint32 as)
{
    if (sameConnection(store)) {
        if (from)
            b.add(QStringLiteral("INSERT INTO 入力DATA (%1) SELECT %1 FROM 入力TEMP WHERE MSTID = ?").arg(RowColumns), {*from});
        else
            b.add(QStringLiteral("INSERT INTO 入力DATA (%1) SELECT ?, %2 FROM 入力TEMP")
                      .arg(RowColumns, RowColumns.section(QStringLiteral(", "), 1)),
                  {as});
        return;
    }
    std::vector<QVariantList> rows = readRows(store.WorkDb(), QStringLiteral("内訳の読み込み"), QStringLiteral("入力TEMP"), from);
    // r[0] is MSTID, so every row read is queued under estimate `as`.
    for (QVariantList &r : rows) r[0] = as;
    b.addRows(QStringLiteral("入力DATA"), WorkRowColumns(), IntegerColumns, rows);
}

void RenumberWorkRows(Store &store, qint32 mstid)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("見積の保存"));
        // No WHERE clause, so every row is renumbered whatever its MSTID was.
        t.exec(QStringLiteral("UPDATE 入力TEMP SET MSTID = ?"), {mstid});
        t.commit();
    });
}

void ReadBreakdown(Store &store, EstimateState &state, qint16 workKind)
{
    QSqlQuery q = Select(store.WorkDb(), QStringLiteral("内訳の読み込み"),
                         QStringLiteral("SELECT %1 FROM 入力TEMP WHERE MSTID = ? AND 工事種別 = ?").arg(RowColumns),
                         {state.CurMSTID, workKind});
    while (q.next()) {
        // CurInputLine serves as scratch space: each row read overwrites it, so afterwards it
        // holds the last row, or is unchanged when no row matched.
        InputLine &cur = state.CurInputLine;
        cur.行番号 = qint16(q.value(QStringLiteral("行番号")).toInt());
        cur.工事種別 = q.value(QStringLiteral("工事種別")).toString();
        cur.名称 = q.value(QStringLiteral("名称")).toString();
        cur.形状寸法 = q.value(QStringLiteral("形状寸法")).toString();
        cur.数量 = Currency::fromRaw(q.value(QStringLiteral("数量")).toLongLong());
        cur.数量書式 = q.value(QStringLiteral("数量書式")).toString();
        cur.単価 = Currency::fromRaw(q.value(QStringLiteral("単価")).toLongLong());
        cur.備考 = q.value(QStringLiteral("備考")).toString();
        // Index 9 is 構成 in RowColumns, the first composition column.
        readComposition(cur, q, 9);
        try {
            cur.金額 = RowAmount(cur.数量, cur.単価);
        } catch (const CurrencyOverflow &e) {
            throw StoreError(QStringLiteral("内訳の読み込み"), QString::fromUtf8(e.what()));
        }
        // A row whose 行番号 falls outside BreakdownTable is dropped. Slots that no row matches keep
        // their old contents, since the table is not cleared here.
        if (cur.行番号 >= 0 && cur.行番号 < qint16(state.BreakdownTable.size()))
            state.BreakdownTable[cur.行番号] = cur;
    }
}

void WriteBreakdown(Store &store, qint32 mstid, qint16 workKind, const std::array<InputLine, 40> &rows)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("内訳の書き込み"));
        t.exec(QStringLiteral("DELETE FROM 入力TEMP WHERE MSTID = ? AND 工事種別 = ?"), {mstid, workKind});
        // Slot 0 is never written. A row with zero 数量 is skipped after the delete, so clearing a
        // quantity removes that row from the work table.
        for (int i = 1; i <= 39; ++i) {
            const InputLine &l = rows[size_t(i)];
            if (l.数量.isZero()) continue;
            // The nine leading values plus the six from compositionValues give the fifteen columns
            // of RowColumns. 行番号 comes from the row itself, not from its slot index.
            t.exec(QStringLiteral("INSERT INTO 入力TEMP (%1) VALUES (%2)").arg(RowColumns, QStringList(RowWidth, QStringLiteral("?")).join(u',')),
                   QVariantList{mstid, workKind, l.行番号, l.名称, orBlanks(l.形状寸法, 2), l.数量.raw(), l.数量書式,
                                l.単価.raw(), orBlanks(l.備考, 3)} + compositionValues(l));
        }
        t.commit();
    });
}

void DeleteBreakdown(Store &store, qint32 mstid, qint16 workKind)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("内訳の削除"));
        t.exec(QStringLiteral("DELETE FROM 入力TEMP WHERE MSTID = ? AND 工事種別 = ?"), {mstid, workKind});
        t.commit();
    });
}

std::vector<WorkRow> ReadWorkRows(Store &store, qint32 mstid)
{
    QSqlQuery q = Select(store.WorkDb(), QStringLiteral("内訳の読み込み"),
                         QStringLiteral("SELECT 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考, 構成, 材料単価, "
                                        "歩掛, 職種, 労務単価, 原価単価 FROM 入力TEMP WHERE MSTID = ? ORDER BY 工事種別, 行番号"),
                         {mstid});
    std::vector<WorkRow> rows;
    while (q.next()) {
        WorkRow w;
        // Column 0 is 工事種別, kept both as the integer line and as the row's string field. MSTID is
        // not selected, so the composition starts at index 8.
        w.line = qint16(q.value(0).toInt());
        w.row.行番号 = qint16(q.value(1).toInt());
        w.row.工事種別 = q.value(0).toString();
        w.row.名称 = q.value(2).toString();
        w.row.形状寸法 = q.value(3).toString();
        w.row.数量 = Currency::fromRaw(q.value(4).toLongLong());
        w.row.数量書式 = q.value(5).toString();
        w.row.単価 = Currency::fromRaw(q.value(6).toLongLong());
        w.row.備考 = q.value(7).toString();
        readComposition(w.row, q, 8);
        rows.push_back(std::move(w));
    }
    return rows;
}

void UpdateWorkRowPrices(Store &store, qint32 mstid, const std::vector<WorkRow> &rows)
{
    writeWork(store, [&] {
        Transaction t(store.WorkDb(), QStringLiteral("単価の見直し"));
        for (const WorkRow &w : rows)
            t.exec(QStringLiteral("UPDATE 入力TEMP SET 単価 = ?, 構成 = ?, 材料単価 = ?, 歩掛 = ?, 職種 = ?, 労務単価 = ?, 原価単価 = ? "
                                  "WHERE MSTID = ? AND 工事種別 = ? AND 行番号 = ?"),
                   QVariantList{w.row.単価.raw()} + compositionValues(w.row) + QVariantList{mstid, w.line, w.row.行番号});
        t.commit();
    });
}

InputLine StoredForm(const InputLine &row, qint16 line)
{
    // A row without quantity comes back as a default InputLine, matching what WriteBreakdown
    // leaves out.
    if (row.数量.isZero()) return InputLine();
    InputLine stored = row;
    stored.工事種別 = QString::number(line);
    // For example, an empty 形状寸法 becomes two spaces and an empty 備考 three, as the stored files
    // hold them.
    stored.形状寸法 = orBlanks(row.形状寸法, 2);
    stored.備考 = orBlanks(row.備考, 3);
    stored.金額 = RowAmount(row.数量, row.単価);
    return stored;
}

BreakdownRows StoredRows(const BreakdownRows &rows, qint16 line)
{
    BreakdownRows stored{};
    for (int i = 1; i <= 39; ++i) {
        stored[size_t(i)] = StoredForm(rows[size_t(i)], line);
        // Slot 0 stays default. Only kept rows get 行番号 set to their slot, so row 7 reads back with
        // 行番号 7 whatever it held before.
        if (!stored[size_t(i)].数量.isZero()) stored[size_t(i)].行番号 = qint16(i);
    }
    return stored;
}

std::array<BreakdownRows, 24> ReadStoredBreakdowns(Store &store, qint32 mstid)
{
    const QString op = QStringLiteral("内訳の読み込み");
    std::array<BreakdownRows, 24> lines{};
    for (WorkRow &w : ReadWorkRows(store, mstid)) {
        if (w.line < 1 || w.line > 23 || w.row.行番号 < 1 || w.row.行番号 > 39) continue;
        try {
            w.row.金額 = RowAmount(w.row.数量, w.row.単価);
        } catch (const CurrencyOverflow &e) {
            throw StoreError(op, QString::fromUtf8(e.what()));
        }
        lines[size_t(w.line)][size_t(w.row.行番号)] = std::move(w.row);
    }
    return lines;
}
