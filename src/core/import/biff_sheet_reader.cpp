// A worksheet's records taken into its cells, inside the window asked for.
#include "biff_book.h"
#include "biff_records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace biff;

class BiffBook::SheetReader {
public:
    SheetReader(const BiffBook &book, BiffSheet &sheet, const CellWindow &window);
    // One record of the sheet's own level (not of a chart inside it); false when it is broken.
    bool take(const Record &r, RecordCursor &cursor);
    // Once the sheet's EOF is reached.
    void finish();

private:
    using Kind = BiffSheet::Kind;
    using Entry = BiffSheet::Entry;

    bool inside(quint16 row, quint16 col) const
    {
        return row >= mRowFrom && row <= mRowTo && col >= mColFrom && col <= mColTo;
    }
    Entry &add(quint16 row, quint16 col, Kind kind);
    void number(quint16 row, quint16 col, Kind kind, double v)
    {
        if (inside(row, col)) add(row, col, kind).number = v;
    }
    void ownText(quint16 row, quint16 col, QString text)
    {
        add(row, col, Kind::OwnText).index = quint32(mSheet.mTexts.size());
        mSheet.mTexts.push_back(std::move(text));
    }
    bool numbers(const Record &r);
    bool texts(const Record &r);
    bool formula(const Record &r);
    bool string(const Record &r, RecordCursor &cursor);

    const BiffBook &mBook;
    BiffSheet &mSheet;
    int mRowFrom, mRowTo, mColFrom, mColTo;
    bool mGrid = false;
    bool mOrdered = true;  // every key so far larger than the one before
    // A formula whose text result is in the next STRING record: its place in the texts, or
    // OutsideText when the formula lies outside the window (the record is checked, not kept).
    static constexpr qsizetype NoText = -1, OutsideText = -2;
    qsizetype mPendingString = NoText;
};

BiffBook::SheetReader::SheetReader(const BiffBook &book, BiffSheet &sheet, const CellWindow &window)
    : mBook(book), mSheet(sheet)
{
    mSheet.mBook = &book;
    // The window in the file's 0-based rows and columns, clamped to what a sheet can hold; an
    // empty window (from past to) keeps nothing.
    auto from = [](int first) { return int(std::clamp<qint64>(qint64(first) - 1, 0, 0x10000)); };
    auto to = [](int last) { return int(std::clamp<qint64>(qint64(last) - 1, -1, 0xFFFF)); };
    mRowFrom = from(window.firstRow);
    mRowTo = to(window.lastRow);
    mColFrom = from(window.firstColumn);
    mColTo = to(window.lastColumn);
    // A small window is a grid: a cell's entry is at its place, and a later record for the
    // same cell simply takes it over.
    const qint64 windowCells = mRowFrom <= mRowTo && mColFrom <= mColTo
                                   ? qint64(mRowTo - mRowFrom + 1) * qint64(mColTo - mColFrom + 1) : 0;
    mGrid = windowCells > 0 && windowCells <= BiffSheet::GridLimit;
    if (mGrid) {
        mSheet.mGridRow = mRowFrom;
        mSheet.mGridColumn = mColFrom;
        mSheet.mGridColumns = mColTo - mColFrom + 1;
        // All zero bytes is an entry of kind None.
        static_assert(std::is_trivially_copyable_v<Entry> && int(Kind::None) == 0);
        mSheet.mGrid.resize(size_t(windowCells));
        std::memset(static_cast<void *>(mSheet.mGrid.data()), 0, mSheet.mGrid.size() * sizeof(Entry));
    }
}

BiffSheet::Entry &BiffBook::SheetReader::add(quint16 row, quint16 col, Kind kind)
{
    const quint32 key = (quint32(row) << 16) | col;
    Entry *e;
    if (mGrid) {
        e = &mSheet.mGrid[size_t(row - mRowFrom) * size_t(mSheet.mGridColumns) + size_t(col - mColFrom)];
    } else {
        std::vector<Entry> &cells = mSheet.mCells;
        if (!cells.empty() && cells.back().key >= key) mOrdered = false;
        e = &cells.emplace_back();
    }
    e->key = key;
    e->kind = kind;
    return *e;
}

bool BiffBook::SheetReader::take(const Record &r, RecordCursor &cursor)
{
    bool ok = true;
    switch (r.id) {
    case NUMBER: case RK: case MULRK: case BOOLERR: ok = numbers(r); break;
    case LABELSST: case LABEL: case RSTRING: ok = texts(r); break;
    case FORMULA: return formula(r);  // a STRING record may follow (after SHRFMLA or ARRAY)
    case STRING: return string(r, cursor);
    default: return true;  // formatting, sizes, shared formulas and the like leave a pending string alone
    }
    mPendingString = NoText;
    return ok;
}

// Cells of numbers, booleans and error values.
bool BiffBook::SheetReader::numbers(const Record &r)
{
    const Span &b = r.body;
    switch (r.id) {
    case NUMBER:
        if (b.size < 14) return false;
        number(u16(b.data), u16(b.data + 2), Kind::Number, f64(b.data + 6));
        return true;
    case RK:
        if (b.size < 10) return false;
        // Decoded only inside the window: a value in hundredths costs a division.
        if (inside(u16(b.data), u16(b.data + 2)))
            add(u16(b.data), u16(b.data + 2), Kind::Number).number = rkValue(u32(b.data + 6));
        return true;
    case MULRK: {
        if (b.size < 12) return false;
        const quint16 row = u16(b.data);
        if (row < mRowFrom || row > mRowTo) return true;
        const qint64 first = u16(b.data + 2);
        const qint64 n = std::min<qint64>((b.size - 6) / 6, 0x10000 - first);
        // Only the columns inside the window are decoded.
        const qint64 fromCol = std::max<qint64>(first, mColFrom);
        const qint64 toCol = std::min<qint64>(first + n, qint64(mColTo) + 1);
        for (qint64 col = fromCol; col < toCol; ++col)
            add(row, quint16(col), Kind::Number).number = rkValue(u32(b.data + 4 + 6 * (col - first) + 2));
        return true;
    }
    default:  // BOOLERR
        if (b.size < 8) return false;
        number(u16(b.data), u16(b.data + 2), b.data[7] ? Kind::Error : Kind::Boolean,
               double(b.data[7] ? b.data[6] : (b.data[6] != 0)));
        return true;
    }
}

// Cells of text: from the shared strings, or their own.
bool BiffBook::SheetReader::texts(const Record &r)
{
    const Span &b = r.body;
    if (r.id == LABELSST) {
        if (b.size < 10) return false;
        // An index past the table reads as an error value when the cell is asked for.
        if (inside(u16(b.data), u16(b.data + 2)))
            add(u16(b.data), u16(b.data + 2), Kind::SharedText).index = u32(b.data + 6);
        return true;
    }
    if (b.size < 8) return false;
    const quint16 cch = u16(b.data + 6);
    const bool keep = inside(u16(b.data), u16(b.data + 2));
    QString text;
    if (mBook.mVersion == 8) {
        if (b.size < 9) return false;
        const bool high = b.data[8] & 1;
        if (b.size - 9 < quint32(cch) * (high ? 2 : 1)) return false;
        if (keep) text = high ? utf16(b.data + 9, cch) : latin1(b.data + 9, cch);
    } else {
        if (b.size - 8 < cch) return false;
        if (keep) text = mBook.decodeBytes(reinterpret_cast<const char *>(b.data + 8), cch);
    }
    if (keep) ownText(u16(b.data), u16(b.data + 2), std::move(text));
    return true;
}

// The cached result of a formula; a text result follows in a STRING record.
bool BiffBook::SheetReader::formula(const Record &r)
{
    const Span &b = r.body;
    if (b.size < 14) return false;
    const quint16 row = u16(b.data), col = u16(b.data + 2);
    const bool keep = inside(row, col);
    const uchar *v = b.data + 6;
    mPendingString = NoText;
    if (u16(v + 6) != 0xFFFF) {
        number(row, col, Kind::Number, f64(v));
        return true;
    }
    switch (v[0]) {
    case 0:
        if (keep) ownText(row, col, QString());
        mPendingString = keep ? qsizetype(mSheet.mTexts.size()) - 1 : OutsideText;
        break;
    case 1: number(row, col, Kind::Boolean, double(v[2] != 0)); break;
    case 2: number(row, col, Kind::Error, double(v[2])); break;
    case 3: if (keep) ownText(row, col, QString()); break;
    default: break;  // no value
    }
    return true;
}

bool BiffBook::SheetReader::string(const Record &r, RecordCursor &cursor)
{
    if (mPendingString == NoText) return true;
    const Span &b = r.body;
    QString text;
    if (mBook.mVersion == 8) {
        bool broken = false;
        ChunkReader reader(withContinuations(b, cursor, broken));
        if (broken || !reader.unicodeString(text)) return false;
    } else {
        if (b.size < 2 || b.size - 2 < u16(b.data)) return false;
        if (mPendingString >= 0) text = mBook.decodeBytes(reinterpret_cast<const char *>(b.data + 2), u16(b.data));
    }
    if (mPendingString >= 0) mSheet.mTexts[size_t(mPendingString)] = std::move(text);
    mPendingString = NoText;
    return true;
}

void BiffBook::SheetReader::finish()
{
    if (mGrid) mSheet.mGridRows = mRowTo - mRowFrom + 1;  // the grid counts from here on
    if (mOrdered) return;
    // Records come in row order, mostly; a later record for the same cell wins.
    std::vector<Entry> &cells = mSheet.mCells;
    auto byKey = [](const Entry &a, const Entry &b) { return a.key < b.key; };
    std::stable_sort(cells.begin(), cells.end(), byKey);
    auto out = cells.begin();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (out != cells.begin() && (out - 1)->key == it->key) *(out - 1) = *it;
        else *out++ = *it;
    }
    cells.erase(out, cells.end());
}

bool BiffBook::readSheet(const QString &name, BiffSheet &sheet, const CellWindow &window) const
{
    sheet.clear();
    const auto found = findSheet(name);
    if (found == mSheets.end() || found->offset >= quint64(mStream.size())) return false;

    RecordCursor cursor(mStream, qsizetype(found->offset));
    Record r;
    if (cursor.next(r) != RecordCursor::Ok || r.id != BOF || r.body.size < 4) return false;
    const quint16 subType = u16(r.body.data + 2);
    if (subType != 0x0010 && subType != 0x0040) return false;

    SheetReader reader(*this, sheet, window);
    int depth = 1;  // charts embedded in the sheet bring their own BOF and EOF
    while (depth > 0) {
        // A sheet that ends before its EOF record, or a broken record, reads as nothing.
        if (cursor.next(r) != RecordCursor::Ok) {
            sheet.clear();
            return false;
        }
        if (r.id == BOF) {
            ++depth;
        } else if (r.id == EOF_) {
            --depth;
        } else if (depth == 1 && !reader.take(r, cursor)) {
            sheet.clear();
            return false;
        }
    }
    reader.finish();
    return true;
}
