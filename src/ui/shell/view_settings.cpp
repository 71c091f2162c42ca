#include "view_settings.h"

#include <QSettings>

namespace {
const QString MarginsKey = QStringLiteral("view/marginsShown");

QSettings settings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvassa"), QStringLiteral("view")); }
}

bool MarginsShownSetting()
{
    return settings().value(MarginsKey, true).toBool();
}

void SetMarginsShownSetting(bool shown)
{
    settings().setValue(MarginsKey, shown);
}
