/*
 * Fills the breakdown from each selected property's .xls workbook. For every workbook, the four
 * sheets 系統１ to 系統４ are read over rows 4 to 23. Length entries (code 9, P, Q with the amount in L)
 * and piece entries (code T, U, V, each counted once) are summed per code. Run drives the whole
 * sequence: it clears the tally, then for each workbook opens it, reads it and closes it, and
 * afterwards looks up the tallied codes in the store to build at most 39 lines. Workbooks that
 * could not be read, codes that are unknown or too large, and lines that do not fit are gathered
 * into an ImportOutcome, which ImportOutcomeText turns into one message.
 */
#include "workbook_import.h"
#include "shell/row_amount.h"

#include "shell/text_rules.h"
#include "store/database.h"
#include "store/store_error.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <algorithm>

namespace {
// This text becomes the operation of the StoreError rethrown when the store lookup in
// BuildImportLines fails.
const QString Operation = QStringLiteral("縦断面図からの取込");
const QString SheetNames[] = {QStringLiteral("系統１"), QStringLiteral("系統２"), QStringLiteral("系統３"),
                              QStringLiteral("系統４")};
// Both ends are included, so each sheet has 20 data rows.
constexpr int FirstRow = 4, LastRow = 23;
constexpr int LengthCol = 12, LengthCCol = 16, LengthSCol = 17;  // L, P, Q
constexpr int PieceDCol = 20, PieceCCol = 21, PieceSCol = 22;    // T, U, V
// A length entry has no D code in its own cells; every such entry is filed under this one.
constexpr int LengthDCODE = 9;
// Lines are stored at indices 1 to 39 of mLines. Codes beyond this count, in code order, go to
// leftOut.
constexpr int BreakdownRowCount = 39;
// Longer lists in the message are cut: the user needs to know what to look for, and a message
// box taller than the screen helps nobody.
constexpr int Shown = 20;

// Writes a code as "(D, C, S)", which is the form used in the message lists.
QString codeText(const ItemCode &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.DCODE).arg(c.CCODE).arg(c.SCODE);
}

// The spreadsheet's name of a 1-based column: 1 is A, 27 is AA.
QString columnName(int column)
{
    // For example, 28: (28 − 1) % 26 = 1 gives "B", then c = 27 / 26 = 1, and (1 − 1) % 26 = 0
    // gives "A", so the result is "AB". A column of 0 or less gives the empty text.
    QString name;
    for (int c = column; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// A cell's value as the spreadsheet shows it, cut when long.
QString shownValue(const CellValue &cell)
{
    QString text;
    switch (cell.kind) {
    case CellValue::Kind::Empty: break;
    // Fifteen significant digits, so a number reads as the sheet would display it, without a long
    // binary tail.
    case CellValue::Kind::Number: text = QString::number(cell.number, 'g', 15); break;
    case CellValue::Kind::Text: text = cell.text; break;
    case CellValue::Kind::Boolean: text = cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    case CellValue::Kind::Error:
        // Error cells carry a numeric code. The known codes are shown by their usual spreadsheet
        // names, and any other code as #エラー.
        switch (int(cell.number)) {
        case 0x00: text = QStringLiteral("#NULL!"); break;
        case 0x07: text = QStringLiteral("#DIV/0!"); break;
        case 0x0F: text = QStringLiteral("#VALUE!"); break;
        case 0x17: text = QStringLiteral("#REF!"); break;
        case 0x1D: text = QStringLiteral("#NAME?"); break;
        case 0x24: text = QStringLiteral("#NUM!"); break;
        case 0x2A: text = QStringLiteral("#N/A"); break;
        default: text = QStringLiteral("#エラー"); break;
        }
        break;
    }
    constexpr int Longest = 20;
    // Longer texts are cut to 20 characters followed by "…".
    if (text.size() > Longest) text = text.left(Longest) + QStringLiteral("…");
    return text;
}

UnreadWorkbook::Reason reasonOf(WorkbookFailure failure)
{
    using R = UnreadWorkbook::Reason;
    switch (failure) {
    case WorkbookFailure::FileMissing: return R::FileMissing;
    case WorkbookFailure::FileUnreadable: return R::FileUnreadable;
    case WorkbookFailure::NotAWorkbook: return R::NotAWorkbook;
    case WorkbookFailure::SheetMissing: return R::SheetMissing;
    case WorkbookFailure::SheetDamaged: return R::SheetDamaged;
    case WorkbookFailure::None:
    case WorkbookFailure::Damaged: break;
    }
    // A failure of None would only come from a reader that gave false without saying why; it is
    // reported as Damaged, the same as a broken container.
    return R::Damaged;
}

QString reasonText(const UnreadWorkbook &u)
{
    using R = UnreadWorkbook::Reason;
    QString text;
    switch (u.reason) {
    case R::FileMissing: text = QStringLiteral("ファイル「%1」がありません").arg(u.file); break;
    case R::FileUnreadable: text = QStringLiteral("ファイル「%1」を開けません").arg(u.file); break;
    case R::NotAWorkbook: text = QStringLiteral("「%1」はExcelのブックではありません").arg(u.file); break;
    case R::Damaged: text = QStringLiteral("「%1」は壊れています").arg(u.file); break;
    case R::SheetMissing: text = QStringLiteral("「%1」にシート「%2」がありません").arg(u.file, u.sheet); break;
    case R::SheetDamaged: text = QStringLiteral("「%1」のシート「%2」が壊れています").arg(u.file, u.sheet); break;
    case R::CellUnreadable:
        // The cell is named with the column letters followed by the row, for example "L12", as the
        // spreadsheet names it.
        text = QStringLiteral("「%1」のシート「%2」のセル%3%4「%5」が数値として読めません")
                   .arg(u.file, u.sheet, columnName(u.column))
                   .arg(u.row)
                   .arg(u.value);
        break;
    }
    // Tells the user that entries read from this workbook before the fault are kept in the tally.
    if (u.partlyRead) text += QStringLiteral("（それより前の分は取り込みました）");
    return text;
}

QString cutList(const QStringList &items, const QString &separator)
{
    // For example, with 25 items only the first 20 are shown, followed by "ほか5件". With the newline
    // separator this goes on a line of its own, otherwise it follows a space.
    QString text = items.mid(0, Shown).join(separator);
    if (items.size() > Shown)
        text += (separator == QStringLiteral("\n") ? separator : QStringLiteral(" ")) + QStringLiteral("ほか%1件").arg(items.size() - Shown);
    return text;
}
}

QString ImportOutcomeText(const ImportOutcome &outcome)
{
    // Gives the empty text when nothing is to be reported. Otherwise the sections are joined with
    // a blank line between them.
    QStringList parts;
    if (!outcome.unreadWorkbooks.empty()) {
        QStringList rows;
        for (const UnreadWorkbook &u : outcome.unreadWorkbooks)
            rows << QStringLiteral("%1 %2：").arg(u.number, u.name) + reasonText(u);
        parts << QStringLiteral("次の物件のブックを読み込めませんでした。\n") + cutList(rows, QStringLiteral("\n"));
    }
    if (!outcome.missingCodes.isEmpty())
        parts << QStringLiteral("次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n")
                     + cutList(outcome.missingCodes, QStringLiteral("、"));
    if (!outcome.oversizedCodes.isEmpty())
        parts << QStringLiteral("次の材料コードは金額が扱える範囲を超えるため、取り込みませんでした。\n")
                     + cutList(outcome.oversizedCodes, QStringLiteral("、"));
    if (!outcome.leftOut.empty()) {
        QStringList rows;
        for (const LeftOutItem &item : outcome.leftOut) {
            QString row = codeText(item.code) + u' ' + item.種別;
            if (!item.形状寸法.isEmpty()) row += u' ' + item.形状寸法;
            rows << row + u' ' + CurrencyText(item.数量) + item.数量書式;
        }
        // With 39 lines, the text speaks of lines from the 40th on.
        parts << QStringLiteral("内訳書は%1行までのため、コード順で%2行目以降の次の%3件の材料は取り込みませんでした。\n")
                         .arg(BreakdownRowCount)
                         .arg(BreakdownRowCount + 1)
                         .arg(outcome.leftOut.size())
                     + cutList(rows, QStringLiteral("\n"));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString WorkbookPathFor(const QString &dataDir, const QString &numberText)
{
    // `dataDir` is joined by plain concatenation, so it must end with a separator.
    const QString name = numberText + QStringLiteral(".xls");
    const QString exact = dataDir + name;
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(dataDir).entryList(QDir::Files);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dataDir + e;
    // When no case-insensitive match exists, the exact path is returned, so opening it reports the
    // file as missing.
    return exact;
}

// By default, workbooks are opened with the program's own .xls reader.
WorkbookImport::WorkbookImport(Store &store, const std::vector<BukkenEntry> &properties)
    : mStore(store), mProperties(properties), mFactory(CreateXlsWorkbook) {}

WorkbookImport::~WorkbookImport() = default;

void WorkbookImport::ClearTally()
{
    // mRecent holds pointers into mTally, so it has to be cleared together with it, or the cached
    // pointers would dangle.
    mTally.clear();
    mRecent.fill(RecentCode{});
    mEntries = 0;
}

bool WorkbookImport::StartExcel()
{
    // A null factory, or a factory that gives nothing, makes the import read no workbook.
    mExcel = mFactory ? mFactory() : nullptr;
    return mExcel != nullptr;
}

void WorkbookImport::QuitExcel() { mExcel.reset(); }

// Opens `workbookPath`, which the caller sets before each call.
bool WorkbookImport::OpenBook() { return mExcel && mExcel->open(workbookPath); }

void WorkbookImport::ReadKeitoSheets()
{
    // A problem left over from the previous workbook must not be reported against this one.
    mReadProblem.reset();
    // Entries added after this point belong to this workbook. They decide whether the message says
    // the workbook was read in part.
    const qint64 entriesBefore = mEntries;
    auto stop = [&](UnreadWorkbook::Reason reason, const QString &sheet) {
        UnreadWorkbook u;
        u.reason = reason;
        u.sheet = sheet;
        u.partlyRead = mEntries > entriesBefore;
        mReadProblem = u;
    };
    // Nothing outside the data rows and the columns L to V is read.
    mExcel->setWindow({FirstRow, LastRow, LengthCol, PieceSCol});
    for (const QString &name : SheetNames) {
        // Reading stops at the first sheet that cannot be selected. Sheets after it are not tried.
        if (!mExcel->selectSheet(name)) {
            // Fewer than four sheets is the usual case; a workbook without the first has none.
            const WorkbookFailure why = mExcel->failure();
            if (why != WorkbookFailure::SheetMissing) stop(reasonOf(why), name);
            else if (&name == &SheetNames[0]) stop(UnreadWorkbook::Reason::SheetMissing, name);
            return;
        }
        // Entries tallied from earlier rows and sheets of this workbook stay in the tally after a
        // failure.
        if (!ReadKeitoSheet()) {
            stop(UnreadWorkbook::Reason::CellUnreadable, name);
            mReadProblem->row = mFailedRow;
            mReadProblem->column = mFailedColumn;
            // The cell is read again only to show its value in the message.
            mReadProblem->value = shownValue(mExcel->cell(mFailedRow, mFailedColumn));
            return;
        }
    }
}

bool WorkbookImport::ReadKeitoSheet()
{
    const Workbook &sheet = *mExcel;
    auto failAt = [this](int row, int column) {
        mFailedRow = row;
        mFailedColumn = column;
        return false;
    };
    // When L4, the first length cell, is 0 or empty, the whole sheet is skipped, piece columns
    // included. A value that cannot be compared to 0 fails at L4.
    const std::optional<bool> skip = CellIsZeroOrEmpty(sheet.cell(FirstRow, LengthCol));
    if (!skip) return failAt(FirstRow, LengthCol);
    if (*skip) return true;

    for (int r = FirstRow; r <= LastRow; ++r) {
        const CellValue length = sheet.cell(r, LengthCol);
        if (!length.isEmpty()) {
            // `code` and `quantity` are members because AddTally reads them. Each entry must set
            // both before calling it.
            code.DCODE = LengthDCODE;
            if (!CellToInt16(sheet.cell(r, LengthCCol), code.CCODE)) return failAt(r, LengthCCol);
            if (!CellToInt16(sheet.cell(r, LengthSCol), code.SCODE)) return failAt(r, LengthSCol);
            // The codes are converted before the length, so a bad code is reported ahead of a bad
            // amount in the same row.
            if (!CellToDouble(length, quantity)) return failAt(r, LengthCol);
            AddTally();
        }
        const CellValue pieceD = sheet.cell(r, PieceDCol);
        if (!pieceD.isEmpty()) {
            if (!CellToInt16(pieceD, code.DCODE)) return failAt(r, PieceDCol);
            if (!CellToInt16(sheet.cell(r, PieceCCol), code.CCODE)) return failAt(r, PieceCCol);
            if (!CellToInt16(sheet.cell(r, PieceSCol), code.SCODE)) return failAt(r, PieceSCol);
            // Each non-empty T cell is one piece, whatever the row's length.
            quantity = 1;
            AddTally();
        }
    }
    return true;
}

void WorkbookImport::AddTally()
{
    // Summed per code as the entries are read: the sums and their order by code are what the
    // grouped query over one row per entry gave.
    const quint64 key = code.key();
    // Multiplies the key and keeps the top RecentBits bits to choose a slot. Repeated codes then
    // find their sum without searching mTally again.
    RecentCode &recent = mRecent[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - RecentBits))];
    // An empty slot, or one holding another code, looks the code up in mTally (adding it when new)
    // and takes over the slot. A collision only costs that lookup. The cached pointer stays valid
    // as long as mTally keeps its elements in place.
    if (!recent.sum || recent.key != key) recent = {key, &mTally[code]};
    *recent.sum += quantity;
    ++mEntries;
}

void WorkbookImport::BuildImportLines()
{
    std::vector<ItemCode> codes;
    codes.reserve(mTally.size());
    for (const auto &entry : mTally) codes.push_back(entry.first);
    std::map<ItemCode, MinorClass> items;
    try {
        items = FindMinorClasses(mStore, codes);
    } catch (const StoreError &e) {
        // Rethrown under this import's operation name, so the error says which operation failed.
        throw StoreError(Operation, e.detail());
    }

    // Both are ordered by code and the items are among the tallied codes: one walk over both.
    auto item = items.begin();
    int k = 1;
    for (const auto &[code, ttl] : mTally) {
        // A tallied code that has no entry in the store, or whose entry has already been passed,
        // is unknown.
        if (item == items.end() || item->first != code) {
            mOutcome.missingCodes << codeText(code);
            continue;
        }
        const MinorClass &m = (item++)->second;
        InputLine line;
        line.単価 = m.単価;
        try {
            // Either the quantity or the amount for the unit price may overflow Currency. In both
            // cases the code is listed, and no line number is used.
            line.数量 = Currency::fromDouble(ttl);
            line.金額 = RowAmount(line.数量, line.単価);
        } catch (const CurrencyOverflow &) {
            mOutcome.oversizedCodes << codeText(code);
            continue;
        }
        // Left-out codes keep their quantity so the message can say what was dropped.
        if (k > BreakdownRowCount) {
            mOutcome.leftOut.push_back({code, m.種別, m.形状寸法, m.数量書式, line.数量});
            continue;
        }
        line.工事種別 = QStringLiteral("1");
        line.名称 = m.種別;
        line.形状寸法 = m.形状寸法;
        line.数量書式 = m.数量書式;
        line.行番号 = qint16(k);
        mLines[size_t(k)] = line;
        ++k;
    }
}

void WorkbookImport::ConvertTally()
{
    // A failing read of the store leaves no lines: the breakdown stays as it was.
    mLines.fill(InputLine{});
    try {
        BuildImportLines();
    } catch (...) {
        // Clears whatever lines were placed before the exception, so the breakdown is never left
        // half filled.
        mLines.fill(InputLine{});
        throw;
    }
}

void WorkbookImport::Run()
{
    // The outcome only covers this run.
    mOutcome = ImportOutcome{};
    const QString dataDir = mStore.paths().dir;
    // Makes sure the workbook reader is released even when ConvertTally throws.
    struct Finish {
        WorkbookImport *self;
        ~Finish() { self->QuitExcel(); }
    } finish{this};
    ClearTally();
    if (StartExcel()) {
        int count = 0;
        // Index 0 of the property list is never read, and at most 1000 entries are looked at. A
        // list of size 0 or 1 gives a `last` of 0 or less, and no workbook is read.
        const int last = std::min(1000, int(mProperties.size()) - 1);
        for (int n = 1; n <= last; ++n)
            if (mProperties[size_t(n)].selected == 1) ++count;
        int index = 0;
        for (int n = 1; n <= last; ++n) {
            const BukkenEntry &entry = mProperties[size_t(n)];
            if (entry.selected != 1 || entry.number.isEmpty()) continue;
            ++index;
            // Reports progress: the position of this workbook and the count of selected ones,
            // before the workbook is opened.
            if (onWorkbook) onWorkbook(index, count, entry.name);
            // The exact name is tried first; only when that fails is the folder searched for
            // the name in another case.
            workbookPath = dataDir + entry.number + QStringLiteral(".xls");
            bool opened = OpenBook();
            if (!opened) {
                const QString other = WorkbookPathFor(dataDir, entry.number);
                // A second open is tried only when the search found a name in another case.
                if (other != workbookPath) {
                    workbookPath = other;
                    opened = OpenBook();
                }
            }
            std::optional<UnreadWorkbook> problem;
            if (opened) {
                ++mOutcome.workbooksRead;
                ReadKeitoSheets();
                // Moved out of the member, so ReadKeitoSheets can reset it for the next workbook.
                problem = std::move(mReadProblem);
                mExcel->close();
            } else {
                problem = UnreadWorkbook{};
                // The reason comes from the reader's failure for the last path tried.
                problem->reason = reasonOf(mExcel->failure());
            }
            if (problem) {
                problem->number = entry.number;
                problem->name = entry.name;
                // Only the file name is shown, whether it came from the exact path or from the
                // case-insensitive match.
                problem->file = QFileInfo(workbookPath).fileName();
                mOutcome.unreadWorkbooks.push_back(std::move(*problem));
            }
        }
        // Releases the reader before the store is queried. The Finish guard calling it again then
        // has nothing to release.
        QuitExcel();
    }
    // Called even when no workbook could be read. An empty tally then gives an empty breakdown.
    if (onConverting) onConverting();
    ConvertTally();
}
