#pragma once

#include "biff_book.h"
#include "workbook.h"

#include <QByteArray>

// An .xls file: the OLE2 compound file is opened with libgsf, its "Workbook" (or older "Book")
// stream read whole and handed to BiffBook. Anything that is not such a file fails to open.
class XlsWorkbook : public Workbook {
public:
    bool open(const QString &path) override;
    bool selectSheet(const QString &name) override;
    void setWindow(const CellWindow &window) override { mWindow = window; }
    WorkbookFailure failure() const override { return mFailure; }
    CellValue cell(int row, int column) const override;
    void close() override;

    // The same from the bytes of a file held in memory.
    bool openBytes(const QByteArray &file);
    const BiffBook &book() const { return mBook; }

    // Streams beyond this size are refused: a drawing's workbook is a few kilobytes.
    static constexpr qint64 MaxStreamSize = 64 * 1024 * 1024;

private:
    bool loadStream(QByteArray stream);

    bool mOpen = false;
    WorkbookFailure mFailure = WorkbookFailure::None;
    bool mHasSheet = false;
    BiffBook mBook;
    BiffSheet mSheet;
    CellWindow mWindow;
    QByteArray mFile;  // the last file read, its buffer used again for the next
};

// The workbook stream of a compound file, or an empty array when there is none (for the
// benchmark and the fuzz seeds).
QByteArray ReadWorkbookStream(const QString &path);
