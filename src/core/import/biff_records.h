// The record layer of a BIFF workbook stream: record ids, little-endian fields, records and their continuations.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Shared by the files that read a workbook stream; nothing outside them uses these. What runs
// for every cell stays inline here.
namespace biff {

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

inline quint16 u16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
inline quint32 u32(const uchar *p) { return qFromLittleEndian<quint32>(p); }
inline double f64(const uchar *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline double rkValue(quint32 rk)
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

// The body of a record and those of the CONTINUE records that follow it; `broken` is set when
// one of them reaches past the end of the stream.
std::vector<Span> withContinuations(Span first, RecordCursor &cursor, bool &broken);

// Characters of a record: 8-bit as Latin-1, or UTF-16 little-endian.
QString latin1(const uchar *p, qsizetype n);
QString utf16(const uchar *p, qsizetype n);
// The decoder's name for a workbook's code page (the CODEPAGE record's value).
const char *codecName(int codepage);

} // namespace biff
