#pragma once

#include "workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The cells of one worksheet, looked up by 0-based row and column.
class BiffSheet {
public:
    CellValue value(int row, int column) const;
    qsizetype cellCount() const { return qsizetype(mCells.size()); }
    void clear() { mCells.clear(); }

private:
    friend class BiffBook;
    struct Entry {
        quint32 key;  // row << 16 | column
        CellValue value;
    };
    std::vector<Entry> mCells;  // ordered by key, one entry per cell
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
    const std::vector<QString> &sharedStrings() const { return mStrings; }
    // Reads the worksheet of that name (names compare case-insensitively); false when there is
    // none or its records are broken.
    bool readSheet(const QString &name, BiffSheet &sheet) const;

private:
    struct SheetRef {
        QString name;
        quint32 offset = 0;  // of the sheet's BOF record in the stream
        quint8 type = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    };
    QString decodeBytes(const char *data, qsizetype size) const;

    QByteArray mStream;
    int mVersion = 0;
    int mCodepage = 0;
    std::vector<SheetRef> mSheets;
    std::vector<QString> mStrings;
};
