#include "workbook_import.h"

#include "shell/app_state.h"
#include "store/database.h"
#include "store/sqlite_statement.h"
#include "store/store_error.h"
#include "store/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <array>
#include <algorithm>

namespace {
const QString Operation = QStringLiteral("縦断面図からの取込");
const QString SheetNames[] = {QStringLiteral("系統１"), QStringLiteral("系統２"), QStringLiteral("系統３"),
                              QStringLiteral("系統４")};
constexpr int FirstRow = 4, LastRow = 23;
constexpr int LengthCol = 12, LengthCCol = 16, LengthSCol = 17;  // L, P, Q
constexpr int PieceDCol = 20, PieceCCol = 21, PieceSCol = 22;    // T, U, V
constexpr int LengthDCODE = 9;
constexpr int BreakdownRows = 39;

size_t codeHash(quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32); }

QString codeText(qint16 d, qint16 c, qint16 s)
{
    return QStringLiteral("(%1, %2, %3)").arg(d).arg(c).arg(s);
}
}

QString ImportOutcomeText(const ImportOutcome &outcome)
{
    // A long list is cut: the user needs to know which codes to look for, not all of them.
    auto list = [](const QStringList &codes) {
        constexpr int Shown = 20;
        QString text = codes.mid(0, Shown).join(QStringLiteral("、"));
        if (codes.size() > Shown) text += QStringLiteral(" ほか%1件").arg(codes.size() - Shown);
        return text;
    };
    QStringList parts;
    if (!outcome.missingCodes.isEmpty())
        parts << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n")
                     + list(outcome.missingCodes);
    if (!outcome.oversizedCodes.isEmpty())
        parts << QStringLiteral("次の材料コードは数量または金額が大きすぎるため、取り込みませんでした。\n")
                     + list(outcome.oversizedCodes);
    if (outcome.leftOut > 0)
        parts << QStringLiteral("内訳書は%1行までのため、コード順で%2行目以降の%3件の材料は取り込みませんでした。")
                     .arg(BreakdownRows)
                     .arg(BreakdownRows + 1)
                     .arg(outcome.leftOut);
    return parts.join(QStringLiteral("\n\n"));
}

QString WorkbookPathFor(const QString &dataDir, const QString &numberText)
{
    const QString name = numberText + QStringLiteral(".xls");
    const QString exact = dataDir + name;
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(dataDir).entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dataDir + e;
    return exact;
}

WorkbookImport::WorkbookImport(Store &store, AppState &state)
    : mStore(store), mState(state), mFactory(CreateXlsWorkbook) {}

WorkbookImport::~WorkbookImport() = default;

void WorkbookImport::openTally()
{
    // The tally is the work space of one import, so it is kept in a temporary table of the
    // estimate file's connection, with the columns of the file's own 集計: an import writes
    // nothing to the estimate file and waits for no flush to disk.
    QSqlQuery q(mStore.EstimateDb());
    if (!q.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS 集計 (DCODE INTEGER NOT NULL, CCODE INTEGER NOT NULL,"
                               " SCODE INTEGER NOT NULL, 数量 REAL NOT NULL DEFAULT 0)")))
        throw StoreError(Operation, q.lastError().text());
}

void WorkbookImport::ClearTally()
{
    openTally();
    if (mRun) {
        mRun->exec(QStringLiteral("DELETE FROM temp.集計"));
        return;
    }
    Transaction t(mStore.EstimateDb(), Operation);
    t.exec(QStringLiteral("DELETE FROM temp.集計"));
    t.commit();
}

bool WorkbookImport::StartExcel()
{
    mExcel = mFactory ? mFactory() : nullptr;
    return mExcel != nullptr;
}

void WorkbookImport::QuitExcel() { mExcel.reset(); }

bool WorkbookImport::OpenBook() { return mExcel && mExcel->open(workbookPath); }

void WorkbookImport::ReadKeitoSheets()
{
    // Nothing outside the data rows and the columns L to V is read.
    mExcel->setWindow({FirstRow, LastRow, LengthCol, PieceSCol});
    for (const QString &name : SheetNames) {
        if (!mExcel->selectSheet(name)) return;
        if (!ReadKeitoSheet()) return;
    }
}

bool WorkbookImport::ReadKeitoSheet()
{
    const Workbook &sheet = *mExcel;
    const std::optional<bool> skip = CellIsZeroOrEmpty(sheet.cell(FirstRow, LengthCol));
    if (!skip) return false;
    if (*skip) return true;

    for (int r = FirstRow; r <= LastRow; ++r) {
        const CellValue length = sheet.cell(r, LengthCol);
        if (!length.isEmpty()) {
            mState.CurDCODE = LengthDCODE;
            if (!CellToInt16(sheet.cell(r, LengthCCol), mState.CurCCODE)) return false;
            if (!CellToInt16(sheet.cell(r, LengthSCol), mState.CurSCODE)) return false;
            if (!CellToDouble(length, quantity)) return false;
            if (!AddTally()) return false;
        }
        const CellValue pieceD = sheet.cell(r, PieceDCol);
        if (!pieceD.isEmpty()) {
            if (!CellToInt16(pieceD, mState.CurDCODE)) return false;
            if (!CellToInt16(sheet.cell(r, PieceCCol), mState.CurCCODE)) return false;
            if (!CellToInt16(sheet.cell(r, PieceSCol), mState.CurSCODE)) return false;
            quantity = 1;
            if (!AddTally()) return false;
        }
    }
    return true;
}

bool WorkbookImport::AddTally()
{
    // Inside Run() the entries are summed per code as they are read, in reading order, and
    // booked as one 集計 row per code when the workbooks are done: the sums that 集計 gives
    // are the same, without a row per entry. On its own an entry is booked at once.
    if (mRun) {
        const quint64 key = (quint64(quint16(mState.CurDCODE)) << 32) | (quint64(quint16(mState.CurCCODE)) << 16)
                            | quint64(quint16(mState.CurSCODE));
        pendingRow(key).数量 += quantity;
        return true;
    }
    try {
        openTally();
        Transaction t(mStore.EstimateDb(), Operation);
        t.exec(QStringLiteral("INSERT INTO temp.集計 (DCODE, CCODE, SCODE, 数量) VALUES (?, ?, ?, ?)"),
               {mState.CurDCODE, mState.CurCCODE, mState.CurSCODE, quantity});
        t.commit();
        return true;
    } catch (const StoreError &) {
        return false;
    }
}

TallyRow &WorkbookImport::pendingRow(quint64 key)
{
    // Open addressing over a power-of-two table kept at most half full: a code is found in a
    // probe or two, which matters when a few hundred workbooks bring tens of thousands of entries.
    if (mPendingSlots.size() < 2 * (mPending.size() + 1)) {
        std::vector<qint32> table(std::max<size_t>(64, mPendingSlots.size() * 2), -1);
        const size_t mask = table.size() - 1;
        for (size_t i = 0; i < mPending.size(); ++i) {
            size_t h = codeHash(mPendingKeys[i]) & mask;
            while (table[h] >= 0) h = (h + 1) & mask;
            table[h] = qint32(i);
        }
        mPendingSlots = std::move(table);
    }
    const size_t mask = mPendingSlots.size() - 1;
    size_t h = codeHash(key) & mask;
    while (mPendingSlots[h] >= 0) {
        if (mPendingKeys[size_t(mPendingSlots[h])] == key) return mPending[size_t(mPendingSlots[h])];
        h = (h + 1) & mask;
    }
    mPendingSlots[h] = qint32(mPending.size());
    mPendingKeys.push_back(key);
    mPending.push_back({mState.CurDCODE, mState.CurCCODE, mState.CurSCODE, 0.0});
    return mPending.back();
}

void WorkbookImport::FlushTally()
{
    SqliteStatement insert(mStore.EstimateDb(), Operation,
                           QStringLiteral("INSERT INTO temp.集計 (DCODE, CCODE, SCODE, 数量) VALUES (?, ?, ?, ?)"));
    for (const TallyRow &row : mPending) {
        insert.bind(1, qint64(row.DCODE));
        insert.bind(2, qint64(row.CCODE));
        insert.bind(3, qint64(row.SCODE));
        insert.bind(4, row.数量);
        insert.step();
        insert.reset();
    }
    mPending.clear();
    mPendingKeys.clear();
    mPendingSlots.clear();
}

void WorkbookImport::BuildImportLines()
{
    openTally();
    SqliteStatement totals(mStore.EstimateDb(), Operation,
                           QStringLiteral("SELECT DCODE AS D_CODE"
                                          "      ,CCODE AS C_CODE"
                                          "      ,SCODE AS S_CODE"
                                          "      ,SUM(数量) AS TTL  FROM temp.集計"
                                          " GROUP BY DCODE, CCODE, SCODE"
                                          " ORDER BY DCODE, CCODE, SCODE"));
    // One read transaction for all the codes: outside one, every lookup would take and drop the
    // file's lock and check its journal again.
    Transaction masterRead(mStore.PriceMasterDb(), Operation);
    SqliteStatement item(mStore.PriceMasterDb(), Operation,
                         QStringLiteral("SELECT 数量書式, 単価, 種別, 形状寸法 FROM 分類小 "
                                        " WHERE DCODE = ?   AND CCODE = ?   AND SCODE = ?"));

    int k = 1;
    while (totals.step()) {
        // The codes were stored from 16-bit values, so they come back as such.
        const qint16 d = qint16(totals.int64(0));
        const qint16 c = qint16(totals.int64(1));
        const qint16 s = qint16(totals.int64(2));
        const double ttl = totals.real(3);
        item.reset();
        item.bind(1, qint64(d));
        item.bind(2, qint64(c));
        item.bind(3, qint64(s));
        if (!item.step()) {
            mOutcome.missingCodes << codeText(d, c, s);
            continue;
        }
        InputLine line;
        line.単価 = Currency::fromRaw(item.int64(1));
        try {
            line.数量 = Currency::fromDouble(ttl);
            line.金額 = (line.数量 * line.単価).truncated();
        } catch (const CurrencyOverflow &) {
            mOutcome.oversizedCodes << codeText(d, c, s);
            continue;
        }
        if (k > BreakdownRows) {
            ++mOutcome.leftOut;
            continue;
        }
        line.工事種別 = QStringLiteral("1");
        line.名称 = item.text(2);
        line.形状寸法 = item.text(3);
        line.数量書式 = item.text(0);
        line.行番号 = qint16(k);
        mState.CurInputLine = line;
        mState.BreakdownTable[size_t(k)] = mState.CurInputLine;
        ++k;
    }
}

void WorkbookImport::ConvertTally()
{
    // Built aside first, so that a failing read of the store leaves the breakdown as it was.
    const std::array<InputLine, 40> before = mState.BreakdownTable;
    mState.BreakdownTable.fill(InputLine{});  // ClearBreakdownTable
    try {
        BuildImportLines();
    } catch (...) {
        mState.BreakdownTable = before;
        throw;
    }
    mState.WorkKindNo = 1;
    for (int k = 1; k <= BreakdownRows; ++k) {
        mState.CurRow = qint16(k);
        mState.CurInputLine = mState.BreakdownTable[size_t(k)];
        if (onShowRow) onShowRow(k);
    }
}

void WorkbookImport::Run()
{
    mOutcome = ImportOutcome{};
    mPending.clear();
    mPendingKeys.clear();
    mPendingSlots.clear();
    const QString dataDir = mStore.paths().dir;
    // Emptying the tally and booking the workbooks' entries is one transaction, committed
    // before the lines are built.
    mRun = std::make_unique<Transaction>(mStore.EstimateDb(), Operation);
    struct Finish {
        WorkbookImport *self;
        ~Finish()
        {
            self->mRun.reset();  // rolls back unless committed
            self->QuitExcel();
        }
    } finish{this};
    ClearTally();
    if (StartExcel()) {
        int count = 0;
        for (int n = 1; n <= 1000; ++n)
            if (mState.BukkenList[size_t(n)].selected == 1) ++count;
        int index = 0;
        for (int n = 1; n <= 1000; ++n) {
            const BukkenEntry &entry = mState.BukkenList[size_t(n)];
            if (entry.selected != 1 || entry.number.isEmpty()) continue;
            ++index;
            if (onWorkbook) onWorkbook(index, count, entry.name);
            // The exact name is tried first; only when that fails is the folder searched for
            // the name in another case.
            workbookPath = dataDir + entry.number + QStringLiteral(".xls");
            bool opened = OpenBook();
            if (!opened) {
                const QString other = WorkbookPathFor(dataDir, entry.number);
                if (other != workbookPath) {
                    workbookPath = other;
                    opened = OpenBook();
                }
            }
            if (!opened) {
                ++mOutcome.workbooksMissed;
                continue;
            }
            ++mOutcome.workbooksRead;
            ReadKeitoSheets();
            mExcel->close();
        }
        QuitExcel();
    }
    FlushTally();
    mRun->commit();
    mRun.reset();
    if (onConverting) onConverting();
    ConvertTally();
}
