#pragma once

#include <QString>

// The check of the company settings before they are stored: 0 when they may be stored,
// otherwise the number of the first failing check's error: 10 company name empty, 13 tax not a
// whole number that fits 16 bits once rounded, 23 thick line width not such a number or below 1.
int CompanySettingsError(const QString &companyName, const QString &taxPercent, const QString &lineWidth);
