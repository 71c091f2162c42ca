#pragma once

#include "print/draw_target.h"
#include "store/data_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <xlsxwriter.h>

// The library writes a workbook to a scratch file of its own; its bytes are read back whole.
inline QByteArray ReadBuiltWorkbook(const QString &scratch, const QString &operation)
{
    QFile built(scratch);
    if (!built.open(QIODevice::ReadOnly))
        throw PrintError(operation, QStringLiteral("作ったファイルを読めません。"), built.errorString());
    return built.readAll();
}

// The bytes reach the file chosen whole or not at all, so an old file of that name is never left
// half overwritten.
inline void SaveWorkbookBytes(const QByteArray &bytes, const QString &fileName, const QString &operation)
{
    QString technical;
    if (const QString why = SaveUserFile(fileName, bytes, &technical); !why.isEmpty()) throw PrintError(operation, why, technical);
}

// The library's failure in the user's words, by its code; the library's own English for 詳細.
inline QString WorkbookFailureWords(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("メモリが足りないため、Excelのファイルを作れません。");
    case LXW_ERROR_CREATING_XLSX_FILE: case LXW_ERROR_CREATING_TMPFILE: case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION: case LXW_ERROR_ZIP_FILE_ADD: case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Excelのファイルを作る途中で、一時ファイルを書けませんでした。一時ファイルの場所（%1）のディスクの空きを確かめてください。")
            .arg(QDir::toNativeSeparators(QDir::tempPath()));
    default: return QStringLiteral("Excelのファイルを作れません（エラー %1）。").arg(int(e));
    }
}

