#include "view_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QString MarginsKey = QStringLiteral("view/marginsShown");

// Beside the database setting, in the user's configuration folder.
QString settingsFile() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/view.conf"); }
}

bool MarginsShownSetting()
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(MarginsKey, true).toBool();
}

void SetMarginsShownSetting(bool shown)
{
    QSettings(settingsFile(), QSettings::IniFormat).setValue(MarginsKey, shown);
}
