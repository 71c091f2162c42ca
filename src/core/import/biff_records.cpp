// Records of a BIFF stream read past their first body, and the texts and code pages in them.
#include "biff_records.h"

namespace biff {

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

} // namespace biff
