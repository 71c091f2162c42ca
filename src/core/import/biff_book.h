#pragma once

#include "workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class BiffBook;

// The cells of one worksheet, looked up by 0-based row and column. Cells are kept as small
// plain entries; a text is made into a QString only when its cell is asked for. The cells of a
// small window are kept in a grid, found by their place; those of a whole sheet in a list
// ordered by place.
class BiffSheet {
public:
    CellValue value(int row, int column) const
    {
        // The grid of a small window answers in place; numbers, nearly all the import reads,
        // without a call.
        if (mGridRows == 0) return listValue(row, column);
        const int r = row - mGridRow, c = column - mGridColumn;
        if (r < 0 || r >= mGridRows || c < 0 || c >= mGridColumns) return {};
        const Entry &e = mGrid[size_t(r) * size_t(mGridColumns) + size_t(c)];
        if (e.kind == Kind::Number) return CellValue::fromNumber(e.number);
        return valueOf(e);
    }
    qsizetype cellCount() const;
    void clear()
    {
        mCells.clear();
        mGrid.clear();
        mGridRows = mGridColumns = 0;
        mTexts.clear();
        mBook = nullptr;
        mHint = 0;
    }

    // Windows of at most this many cells are kept in a grid.
    static constexpr int GridLimit = 4096;

private:
    friend class BiffBook;
    enum class Kind : quint8 { None, Number, SharedText, OwnText, Boolean, Error };
    struct Entry {
        quint32 key;  // row << 16 | column
        Kind kind;
        union {
            quint32 index;  // SharedText: into the book's strings; OwnText: into mTexts
            double number;  // Number; Boolean 1 or 0; Error the code
        };
    };
    CellValue valueOf(const Entry &e) const;
    CellValue listValue(int row, int column) const;

    std::vector<Entry> mCells;  // ordered by key, one entry per cell
    mutable size_t mHint = 0;   // where the last lookup ended: the import reads row by row
    std::vector<Entry> mGrid;   // row by row from (mGridRow, mGridColumn); kind None: no cell
    int mGridRow = 0, mGridColumn = 0, mGridRows = 0, mGridColumns = 0;
    std::vector<QString> mTexts;  // texts of LABEL, RSTRING and formula results
    const BiffBook *mBook = nullptr;
};

// A workbook stream of BIFF8 (or older BIFF5) records, read only as far as the values of
// cells go: sheet names, shared strings and the value records of worksheets. Every length and
// offset in the stream is checked before it is used; a broken structure makes load() or
// readSheet() return false instead of reading past the data.
class BiffBook {
public:
    bool load(QByteArray stream);
    int version() const { return mVersion; }  // 8 or 5 once loaded
    QStringList sheetNames() const;
    qsizetype sharedStringCount() const
    {
        decodeSharedStrings();
        return qsizetype(mSpans.size());
    }
    QString sharedString(qsizetype index) const;
    // Reads the worksheet of that name (names compare case-insensitively); false when there is
    // none or its records are broken. Only the cells inside the window are kept; the records of
    // the others are still checked, so a sheet reads as broken or not whatever the window.
    bool readSheet(const QString &name, BiffSheet &sheet, const CellWindow &window = {}) const;
    // Whether the workbook lists a worksheet of that name, readable or not.
    bool hasSheet(const QString &name) const;

private:
    struct SheetRef {
        QString name;
        quint32 offset = 0;  // of the sheet's BOF record in the stream
        quint8 type = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    };
    // Takes the records of one worksheet into a BiffSheet, record family by family.
    class SheetReader;
    std::vector<SheetRef>::const_iterator findSheet(const QString &name) const;
    QString decodeBytes(const char *data, qsizetype size) const;
    void decodeSharedStrings() const;

    QByteArray mStream;
    int mVersion = 0;
    int mCodepage = 0;
    std::vector<SheetRef> mSheets;
    // The shared strings are taken apart only when a cell first needs one: the import mostly
    // reads numbers. Until then the string table is its record bodies in the stream.
    std::vector<std::pair<quint32, quint32>> mSstChunks;  // offset in the stream, size
    struct SstRecord {
        quint32 unique;               // the count of strings the record claims
        size_t firstChunk, chunkCount;  // its body and its continuations in mSstChunks
    };
    std::vector<SstRecord> mSstRecords;  // one, unless the file is malformed
    mutable bool mSstDecoded = true;
    // The shared strings, all in one buffer: a string is a span of it.
    mutable std::u16string mPool;
    mutable std::vector<std::pair<quint32, quint32>> mSpans;  // offset, length
};
