#pragma once

#include "print/draw_target.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

// The library writes a workbook to a scratch file of its own; its bytes are read back whole.
inline QByteArray ReadBuiltWorkbook(const QString &scratch, const QString &operation)
{
    QFile built(scratch);
    if (!built.open(QIODevice::ReadOnly))
        throw PrintError(operation, QStringLiteral("作ったファイルを読めません。\n%1").arg(built.errorString()));
    return built.readAll();
}

// The bytes reach the file chosen whole or not at all, so an old file of that name is never left
// half overwritten.
inline void SaveWorkbookBytes(const QByteArray &bytes, const QString &fileName, const QString &operation)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PrintError(operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));
}
