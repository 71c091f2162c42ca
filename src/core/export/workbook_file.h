#pragma once

#include "print/draw_target.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

// The library writes a workbook to a scratch file of its own; it reaches the file chosen whole or
// not at all, so an old file of that name is never left half overwritten.
inline void CommitWorkbookFile(const QString &scratch, const QString &fileName, const QString &operation)
{
    QFile built(scratch);
    if (!built.open(QIODevice::ReadOnly))
        throw PrintError(operation, QStringLiteral("作ったファイルを読めません。\n%1").arg(built.errorString()));
    const QByteArray bytes = built.readAll();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PrintError(operation, QStringLiteral("「%1」に書き込めません。\n%2").arg(fileName, file.errorString()));
}
