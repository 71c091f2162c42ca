#include "honorific.h"

QStringList HonorificChoices()
{
    return {QStringLiteral("様"), QStringLiteral("御中"), QStringLiteral("殿"), QString()};
}

QString HonorificCaption(const QString &stored) { return stored.isEmpty() ? QStringLiteral("なし") : stored; }

bool EndsWithHonorific(const QString &name)
{
    QString n = name;
    while (!n.isEmpty() && n.back().isSpace()) n.chop(1);
    static const QStringList endings{QStringLiteral("様"),   QStringLiteral("さま"), QStringLiteral("御中"), QStringLiteral("殿"),
                                     QStringLiteral("各位"), QStringLiteral("先生"), QStringLiteral("宛")};
    for (const QString &e : endings)
        if (n.endsWith(e) && n.size() > e.size()) return true;
    return false;
}

QString HonorificFor(const QString &name, const QString &chosen) { return EndsWithHonorific(name) ? QString() : chosen; }

QString AddressedName(const QString &name, const QString &honorific)
{
    const QString word = HonorificFor(name, honorific.trimmed());
    QString n = name;
    while (!n.isEmpty() && n.back().isSpace()) n.chop(1);
    return word.isEmpty() ? n : n + QStringLiteral("　") + word;
}
