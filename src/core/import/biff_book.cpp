// A workbook stream's book: its sheets and shared strings, and a sheet's cells looked up.
#include "biff_book.h"
#include "biff_records.h"

#include <QStringDecoder>
#include <algorithm>

using namespace biff;

CellValue BiffSheet::listValue(int row, int column) const
{
    // Rows or columns outside 0 to 65535 cannot be packed into the 32-bit key, so they read as no
    // cell instead of wrapping onto another cell.
    if (row < 0 || row > 0xFFFF || column < 0 || column > 0xFFFF) return {};
    // The row goes in the high half and the column in the low half, so row 2, column 3 gives
    // 0x00020003 and key order is row-by-row order, the order mCells is kept in.
    const quint32 key = (quint32(row) << 16) | quint32(column);
    // Cells are mostly asked for in order, so a short walk on from the last one usually finds
    // the place; otherwise a binary search from wherever the walk stopped.
    auto it = mCells.begin();
    // The walk starts at the hint only when the hinted entry is not past the key; otherwise the
    // walk could only move away from the key, so the whole list is searched.
    if (mHint < mCells.size() && mCells[mHint].key <= key) {
        it += qsizetype(mHint);
        const auto end = mCells.end();
        // The walk takes at most eight steps. For example, a hint at column 3 asking for column 5
        // of the same row stops on column 5, or on the first entry after it.
        for (int steps = 0; it != end && it->key < key && steps < 8; ++steps) ++it;
        // If the walk is still short of the key, lower_bound searches the rest of the list. This
        // is enough because every entry before the stopping point has a smaller key.
        if (it != end && it->key < key)
            it = std::lower_bound(it, end, key, [](const Entry &e, quint32 k) { return e.key < k; });
    } else {
        it = std::lower_bound(mCells.begin(), mCells.end(), key, [](const Entry &e, quint32 k) { return e.key < k; });
    }
    // The hint is kept even on a miss. It then points at the first entry not below the key,
    // possibly the end, which the size check above allows for.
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
        // Asking the count decodes the table on first use. A LABELSST index past the strings
        // actually decoded gives error code -1 instead of reading outside mSpans.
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
    // Without a grid, each list entry is one cell, since finish() merged duplicates. A grid has a
    // slot for every place in the window, so only slots with a kind are counted.
    if (mGridRows == 0) return qsizetype(mCells.size());
    return std::count_if(mGrid.begin(), mGrid.end(), [](const Entry &e) { return e.kind != Kind::None; });
}

void BiffBook::decodeSharedStrings() const
{
    if (mSstDecoded) return;
    // The flag is set before decoding, so decoding runs at most once per load even when it stops
    // at damage.
    mSstDecoded = true;
    // Chunks are held as offsets into mStream and turned back into pointers here. load() replaces
    // the stream and the chunk list together.
    const auto base = reinterpret_cast<const uchar *>(mStream.constData());
    for (const SstRecord &record : mSstRecords) {
        std::vector<Span> chunks;
        for (size_t i = record.firstChunk; i < record.firstChunk + record.chunkCount; ++i)
            chunks.push_back(Span{base + mSstChunks[i].first, mSstChunks[i].second});
        ChunkReader reader(std::move(chunks));
        // The count in the header is not trusted for the reservations: it may be anything.
        mPool.reserve(size_t(reader.totalSize()));
        // Each string needs at least 3 bytes (length and flags). A header claiming billions of
        // strings in a 300-byte table therefore reserves only 100.
        mSpans.reserve(std::min<quint64>(record.unique, reader.totalSize() / 3));
        // A damaged string table keeps the strings read before the damage; cells that point
        // past them read as error values.
        while (mSpans.size() < record.unique && !reader.atEnd()) {
            const size_t start = mPool.size();
            // A string that fails adds no span, so the spans cover only strings that were read in
            // full.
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
    // Code page 1200 is UTF-16, which has no 8-bit decoder, so the bytes are taken as Latin-1; an
    // unknown decoder name falls back the same way.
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
    // With no SST record there is nothing to decode; an SST record clears this flag.
    mSstDecoded = true;
    mPool.clear();
    mSpans.clear();

    RecordCursor cursor(mStream, 0);
    Record r;
    if (cursor.next(r) != RecordCursor::Ok || r.id != BOF || r.body.size < 4) return false;
    const quint16 version = u16(r.body.data);
    const quint16 type = u16(r.body.data + 2);
    // The first BOF must be of type 0x0005, the workbook globals, and carry version 0x0600 (BIFF8)
    // or 0x0500 (BIFF5).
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
        // A stream that simply ends without an EOF still loads; only a broken record fails the
        // load.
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
                // For example, 5 UTF-16 characters need 8 + 10 = 18 bytes.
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
            // Outside BIFF8, or with a body too short for the header, the record is skipped rather
            // than failing the load.
            if (mVersion != 8 || b.size < 8) break;
            bool broken = false;
            const auto base = reinterpret_cast<const uchar *>(mStream.constData());
            // Bytes 4 to 7 hold the count of unique strings, and the strings themselves start at
            // byte 8.
            SstRecord record{u32(b.data + 4), mSstChunks.size(), 0};
            // The CONTINUE records after the SST are taken from the cursor here, so the main loop
            // never sees them.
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
    // The names are decoded only after the whole globals section, so the CODEPAGE value applies
    // wherever that record stood.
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
        // Only worksheets and macro sheets match. If several names differ only in case, the first
        // listed one wins.
        return (s.type == 0 || s.type == 1) && s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool BiffBook::hasSheet(const QString &name) const { return findSheet(name) != mSheets.end(); }
