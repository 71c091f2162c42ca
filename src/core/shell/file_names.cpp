#include "file_names.h"

QString EstimateFileName(const QString &number, const QString &extension)
{
    QString safe = number.trimmed();
    for (QChar &c : safe)
        if (c.unicode() < 0x20 || c == u'\x7f' || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
    // A name of dots alone is no name; trailing dots and blanks are dropped by some systems.
    while (safe.endsWith(u'.') || safe.endsWith(u' ')) safe.chop(1);
    const QString base = safe.isEmpty() ? QStringLiteral("見積書") : QStringLiteral("見積書_") + safe;
    return base + u'.' + extension;
}
