#include "payment_terms.h"

QDate DueDate(const QDate &date, int months, int day)
{
    if (!date.isValid()) return {};
    const QDate month = QDate(date.year(), date.month(), 1).addMonths(months);
    return QDate(month.year(), month.month(), qBound(1, day, month.daysInMonth()));
}

QString PaymentTermText(int months, int day)
{
    const QString when = months == 0 ? QStringLiteral("当月") : months == 1 ? QStringLiteral("翌月")
                         : months == 2 ? QStringLiteral("翌々月") : QStringLiteral("%1か月後の").arg(months);
    if (day >= 31) return when + (months <= 2 ? QStringLiteral("末") : QStringLiteral("末日"));
    return when + QStringLiteral("%1日").arg(day);
}

std::vector<PaymentTerm> CommonPaymentTerms()
{
    return {{0, 31}, {1, 10}, {1, 15}, {1, 20}, {1, 25}, {1, 31}, {2, 10}, {2, 15}, {2, 31}, {3, 31}};
}
