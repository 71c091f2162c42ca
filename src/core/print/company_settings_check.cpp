#include "company_settings_check.h"

#include "shell/numeric_text.h"

int CompanySettingsError(const QString &companyName, const QString &taxPercent, const QString &lineWidth)
{
    if (companyName.isEmpty()) return 10;
    if (!ToInteger16(taxPercent)) return 13;
    if (!ToInteger16(lineWidth)) return 23;
    // Below 1 is judged on the number as typed, so 0.6 is refused although it would round to 1.
    QString plain = lineWidth;
    plain.remove(u',');
    plain.remove(u'\u3000');
    if (plain.trimmed().toDouble() < 1) return 23;
    return 0;
}
