#include "customer_rows.h"

#include <QStringList>

namespace {
QString trimmedEnd(QString n)
{
    while (!n.isEmpty() && n.back().isSpace()) n.chop(1);
    return n;
}
}

QString NameWithoutHonorific(const QString &name, QString *honorific)
{
    // Longest first, so "御中" is not read as a name ending in "中".
    static const QStringList endings{QStringLiteral("御中"), QStringLiteral("各位"), QStringLiteral("先生"),
                                     QStringLiteral("さま"), QStringLiteral("様"),   QStringLiteral("殿"),
                                     QStringLiteral("宛")};
    static const QStringList stored{QStringLiteral("様"), QStringLiteral("御中"), QStringLiteral("殿")};
    const QString n = trimmedEnd(name);
    if (honorific) honorific->clear();
    for (const QString &e : endings) {
        if (!n.endsWith(e) || n.size() <= e.size()) continue;
        if (honorific && stored.contains(e)) *honorific = e;
        return trimmedEnd(n.chopped(e.size())).trimmed();
    }
    return n.trimmed();
}

QString CustomerNameKey(const QString &name)
{
    const QString folded = NameWithoutHonorific(name).normalized(QString::NormalizationForm_KC);
    QString key;
    key.reserve(folded.size());
    for (const QChar c : folded)
        if (!c.isSpace()) key += c;
    return key;
}

QString MonthDayText(qint16 day)
{
    if (day <= 0) return QStringLiteral("なし");
    if (day >= Customer::LastDay) return QStringLiteral("末");
    return QStringLiteral("%1日").arg(day);
}
