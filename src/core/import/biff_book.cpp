#include "biff_book.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

enum RecordId : quint16 {
    FORMULA = 0x0006,
    EOF_ = 0x000A,
    FILEPASS = 0x002F,
    CONTINUE = 0x003C,
    CODEPAGE = 0x0042,
    BOUNDSHEET = 0x0085,
    MULRK = 0x00BD,
    SST = 0x00FC,
    LABELSST = 0x00FD,
    RSTRING = 0x00D6,
    NUMBER = 0x0203,
    LABEL = 0x0204,
    BOOLERR = 0x0205,
    STRING = 0x0207,
    RK = 0x027E,
    BOF = 0x0809,
};

quint16 u16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const uchar *p) { return qFromLittleEndian<quint32>(p); }
double f64(const uchar *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

struct Span {
    const uchar *data = nullptr;
    quint32 size = 0;
};

struct Record {
    quint16 id = 0;
    Span body;
};

// Walks the records of the stream from an offset; a header or body reaching past the end of
// the stream stops the walk as broken.
class RecordCursor {
public:
    RecordCursor(const QByteArray &stream, qsizetype offset)
        : mBase(reinterpret_cast<const uchar *>(stream.constData())), mSize(stream.size()), mPos(offset) {}

    enum Result { Ok, End, Broken };
    Result next(Record &r)
    {
        if (mPos == mSize) return End;
        if (mPos > mSize || mSize - mPos < 4) return Broken;
        const quint16 id = u16(mBase + mPos);
        const quint16 len = u16(mBase + mPos + 2);
        if (mSize - mPos - 4 < len) return Broken;
        r.id = id;
        r.body = Span{mBase + mPos + 4, len};
        mPos += 4 + qsizetype(len);
        return Ok;
    }
    // The id of the record that next() would give, or 0 when there is none.
    quint16 peekId() const { return (mPos <= mSize && mSize - mPos >= 4) ? u16(mBase + mPos) : 0; }

private:
    const uchar *mBase;
    qsizetype mSize;
    qsizetype mPos;
};

// A record body and the bodies of the CONTINUE records after it, read as one sequence. Text
// characters carry a fresh flag byte at the start of each continuation (compressed or UTF-16).
class ChunkReader {
public:
    explicit ChunkReader(std::vector<Span> chunks) : mChunks(std::move(chunks)) {}

    bool atEnd()
    {
        settle();
        return mIndex >= mChunks.size();
    }
    bool byte(quint8 &out)
    {
        settle();
        if (mIndex >= mChunks.size()) return false;
        out = mChunks[mIndex].data[mOffset++];
        return true;
    }
    bool word(quint16 &out)
    {
        quint8 a, b;
        if (!byte(a) || !byte(b)) return false;
        out = quint16(a | (b << 8));
        return true;
    }
    bool dword(quint32 &out)
    {
        quint16 a, b;
        if (!word(a) || !word(b)) return false;
        out = quint32(a) | (quint32(b) << 16);
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            settle();
            if (mIndex >= mChunks.size()) return false;
            const quint64 take = std::min<quint64>(n, mChunks[mIndex].size - mOffset);
            mOffset += quint32(take);
            n -= take;
        }
        return true;
    }
    // Reads count characters into dst, which has room for them.
    bool characters(quint32 count, bool highByte, char16_t *dst)
    {
        quint32 done = 0;
        while (done < count) {
            if (mIndex >= mChunks.size()) return false;
            if (mOffset >= mChunks[mIndex].size) {
                // The characters go on in the next record, which starts with its own flag byte.
                ++mIndex;
                mOffset = 0;
                settle();
                if (mIndex >= mChunks.size()) return false;
                highByte = mChunks[mIndex].data[mOffset++] & 1;
                continue;
            }
            const uchar *p = mChunks[mIndex].data + mOffset;
            const quint32 avail = mChunks[mIndex].size - mOffset;
            if (highByte) {
                const quint32 n = std::min(count - done, avail / 2);
                if (n == 0) return false;  // half a character before the record ends
                for (quint32 i = 0; i < n; ++i) dst[done + i] = char16_t(u16(p + 2 * i));
                mOffset += 2 * n;
                done += n;
            } else {
                const quint32 n = std::min(count - done, avail);
                for (quint32 i = 0; i < n; ++i) dst[done + i] = char16_t(p[i]);
                mOffset += n;
                done += n;
            }
        }
        return true;
    }
    // A BIFF8 string with a 16-bit length (flags, optional runs and extension, characters),
    // appended to the pool.
    bool unicodeString(std::u16string &pool)
    {
        quint16 cch;
        quint8 flags;
        if (!word(cch) || !byte(flags)) return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !word(runs)) return false;
        if ((flags & 0x04) && !dword(ext)) return false;
        const size_t start = pool.size();
        pool.resize(start + cch);
        if (!characters(cch, flags & 1, pool.data() + start)) {
            pool.resize(start);
            return false;
        }
        return skip(quint64(runs) * 4) && skip(ext);
    }
    bool unicodeString(QString &out)
    {
        std::u16string text;
        if (!unicodeString(text)) return false;
        out = QString::fromUtf16(text.data(), qsizetype(text.size()));
        return true;
    }
    quint64 totalSize() const
    {
        quint64 n = 0;
        for (const Span &c : mChunks) n += c.size;
        return n;
    }

private:
    // Steps over exhausted chunks between fields (no flag byte there).
    void settle()
    {
        while (mIndex < mChunks.size() && mOffset >= mChunks[mIndex].size) {
            ++mIndex;
            mOffset = 0;
        }
    }

    std::vector<Span> mChunks;
    size_t mIndex = 0;
    quint32 mOffset = 0;
};

// The body of a record and those of the CONTINUE records that follow it.
std::vector<Span> withContinuations(Span first, RecordCursor &cursor, bool &broken)
{
    std::vector<Span> chunks{first};
    while (cursor.peekId() == CONTINUE) {
        Record r;
        if (cursor.next(r) != RecordCursor::Ok) {
            broken = true;
            break;
        }
        chunks.push_back(r.body);
    }
    return chunks;
}

QString latin1(const uchar *p, qsizetype n) { return QString::fromLatin1(reinterpret_cast<const char *>(p), n); }

QString utf16(const uchar *p, qsizetype n)
{
    QString s(n, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < n; ++i) dst[i] = char16_t(u16(p + 2 * i));
    return s;
}

const char *codecName(int codepage)
{
    switch (codepage) {
    case 1252: return "windows-1252";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 10000: return "macintosh";
    default: return "CP932";  // the drawing program writes Japanese Windows workbooks
    }
}

} // namespace

CellValue BiffSheet::listValue(int row, int column) const
{
    if (row < 0 || row > 0xFFFF || column < 0 || column > 0xFFFF) return {};
    const quint32 key = (quint32(row) << 16) | quint32(column);
    // Cells are mostly asked for in order, so a short walk on from the last one usually finds
    // the place; otherwise a binary search from wherever the walk stopped.
    auto it = mCells.begin();
    if (mHint < mCells.size() && mCells[mHint].key <= key) {
        it += qsizetype(mHint);
        const auto end = mCells.end();
        for (int steps = 0; it != end && it->key < key && steps < 8; ++steps) ++it;
        if (it != end && it->key < key)
            it = std::lower_bound(it, end, key, [](const Entry &e, quint32 k) { return e.key < k; });
    } else {
        it = std::lower_bound(mCells.begin(), mCells.end(), key, [](const Entry &e, quint32 k) { return e.key < k; });
    }
    mHint = size_t(it - mCells.begin());
    if (it == mCells.end() || it->key != key) return {};
    return valueOf(*it);
}

CellValue BiffSheet::valueOf(const Entry &e) const
{
    switch (e.kind) {
    case Kind::None: return {};
    case Kind::Number: return CellValue::fromNumber(e.number);
    case Kind::SharedText:
        if (!mBook || qsizetype(e.index) >= mBook->sharedStringCount()) return CellValue::fromError(-1);
        return CellValue::fromText(mBook->sharedString(e.index));
    case Kind::OwnText: return CellValue::fromText(mTexts[e.index]);
    case Kind::Boolean: return CellValue::fromBoolean(e.number != 0);
    case Kind::Error: return CellValue::fromError(int(e.number));
    }
    return {};
}

qsizetype BiffSheet::cellCount() const
{
    if (mGridRows == 0) return qsizetype(mCells.size());
    return std::count_if(mGrid.begin(), mGrid.end(), [](const Entry &e) { return e.kind != Kind::None; });
}

void BiffBook::decodeSharedStrings() const
{
    if (mSstDecoded) return;
    mSstDecoded = true;
    const auto base = reinterpret_cast<const uchar *>(mStream.constData());
    for (const SstRecord &record : mSstRecords) {
        std::vector<Span> chunks;
        for (size_t i = record.firstChunk; i < record.firstChunk + record.chunkCount; ++i)
            chunks.push_back(Span{base + mSstChunks[i].first, mSstChunks[i].second});
        ChunkReader reader(std::move(chunks));
        // The count in the header is not trusted for the reservations: it may be anything.
        mPool.reserve(size_t(reader.totalSize()));
        mSpans.reserve(std::min<quint64>(record.unique, reader.totalSize() / 3));
        // A damaged string table keeps the strings read before the damage; cells that point
        // past them read as error values.
        while (mSpans.size() < record.unique && !reader.atEnd()) {
            const size_t start = mPool.size();
            if (!reader.unicodeString(mPool)) break;
            mSpans.emplace_back(quint32(start), quint32(mPool.size() - start));
        }
    }
}

QString BiffBook::sharedString(qsizetype index) const
{
    decodeSharedStrings();
    if (index < 0 || index >= qsizetype(mSpans.size())) return {};
    const auto [offset, length] = mSpans[size_t(index)];
    return QString::fromUtf16(mPool.data() + offset, qsizetype(length));
}

QString BiffBook::decodeBytes(const char *data, qsizetype size) const
{
    if (mCodepage == 1200) return QString::fromLatin1(data, size);
    QStringDecoder decoder(codecName(mCodepage));
    if (!decoder.isValid()) return QString::fromLatin1(data, size);
    return decoder.decode(QByteArrayView(data, size));
}

bool BiffBook::load(QByteArray stream)
{
    mStream = std::move(stream);
    mVersion = 0;
    mCodepage = 0;
    mSheets.clear();
    mSstChunks.clear();
    mSstRecords.clear();
    mSstDecoded = true;
    mPool.clear();
    mSpans.clear();

    RecordCursor cursor(mStream, 0);
    Record r;
    if (cursor.next(r) != RecordCursor::Ok || r.id != BOF || r.body.size < 4) return false;
    const quint16 version = u16(r.body.data);
    const quint16 type = u16(r.body.data + 2);
    if (type != 0x0005) return false;
    if (version == 0x0600) mVersion = 8;
    else if (version == 0x0500) mVersion = 5;
    else return false;

    struct RawName {
        QByteArray bytes;
        SheetRef ref;
    };
    std::vector<RawName> rawNames;  // BIFF5 names wait for the code page, which may come later
    for (;;) {
        const RecordCursor::Result res = cursor.next(r);
        if (res == RecordCursor::Broken) return false;
        if (res == RecordCursor::End || r.id == EOF_) break;
        const Span &b = r.body;
        switch (r.id) {
        case FILEPASS:
            return false;  // encrypted: the cells could not be read
        case CODEPAGE:
            if (b.size >= 2) mCodepage = u16(b.data);
            break;
        case BOUNDSHEET: {
            if (b.size < 7) return false;
            SheetRef ref;
            ref.offset = u32(b.data);
            ref.type = b.data[5];
            const quint8 cch = b.data[6];
            if (mVersion == 8) {
                if (b.size < 8) return false;
                const bool high = b.data[7] & 1;
                const quint32 need = 8 + quint32(cch) * (high ? 2 : 1);
                if (b.size < need) return false;
                ref.name = high ? utf16(b.data + 8, cch) : latin1(b.data + 8, cch);
                mSheets.push_back(ref);
            } else {
                if (b.size < 7u + cch) return false;
                rawNames.push_back({QByteArray(reinterpret_cast<const char *>(b.data + 7), cch), ref});
            }
            break;
        }
        case SST: {
            if (mVersion != 8 || b.size < 8) break;
            bool broken = false;
            const auto base = reinterpret_cast<const uchar *>(mStream.constData());
            SstRecord record{u32(b.data + 4), mSstChunks.size(), 0};
            for (const Span &c : withContinuations(Span{b.data + 8, b.size - 8}, cursor, broken))
                mSstChunks.emplace_back(quint32(c.data - base), c.size);
            if (broken) return false;
            record.chunkCount = mSstChunks.size() - record.firstChunk;
            mSstRecords.push_back(record);
            mSstDecoded = false;
            break;
        }
        default:
            break;
        }
    }
    for (RawName &n : rawNames) {
        n.ref.name = decodeBytes(n.bytes.constData(), n.bytes.size());
        mSheets.push_back(n.ref);
    }
    return true;
}

QStringList BiffBook::sheetNames() const
{
    QStringList names;
    for (const SheetRef &s : mSheets) names << s.name;
    return names;
}

std::vector<BiffBook::SheetRef>::const_iterator BiffBook::findSheet(const QString &name) const
{
    return std::find_if(mSheets.begin(), mSheets.end(), [&](const SheetRef &s) {
        return (s.type == 0 || s.type == 1) && s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool BiffBook::hasSheet(const QString &name) const { return findSheet(name) != mSheets.end(); }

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
