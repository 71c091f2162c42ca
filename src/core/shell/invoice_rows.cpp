#include "invoice_rows.h"

#include "numeric_text.h"

#include <QRegularExpression>

QString InvoiceNumberText(qint32 id)
{
    if (id <= 0) return {};
    return QStringLiteral("%1-%2").arg(InvoiceYear(id)).arg(id % 100000, 4, 10, QLatin1Char('0'));
}

std::optional<qint32> ParseInvoiceNumber(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(ToHalfWidth(text));
    if (!m.hasMatch()) return std::nullopt;
    const int sequence = m.captured(2).toInt();
    if (sequence < 1) return std::nullopt;
    return InvoiceIdOf(m.captured(1).toInt(), sequence);
}
