#pragma once

#include "shell/currency.h"

#include <QString>
#include <QtGlobal>

// An amount written as plain decimal text in a test ("1851.5"); a typo stops the test at once.
inline Currency yen(const char *text)
{
    Currency c;
    if (!Currency::tryParse(QString::fromLatin1(text), c)) qFatal("bad amount %s", text);
    return c;
}
