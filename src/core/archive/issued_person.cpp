#include "issued_person.h"

#include "shell/operation_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {
const QString Operation = QStringLiteral("担当者名の設定");
const QString Key = QStringLiteral("archive/person");

// Beside the database setting, in the user's configuration folder.
QString settingsFile() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/person.conf"); }

// Half-width and full-width spaces alike.
QString trimmed(const QString &name)
{
    qsizetype from = 0, to = name.size();
    while (from < to && name.at(from).isSpace()) ++from;
    while (to > from && name.at(to - 1).isSpace()) --to;
    return name.mid(from, to - from);
}
}

QString PersonNameSetting()
{
    return trimmed(QSettings(settingsFile(), QSettings::IniFormat).value(Key).toString());
}

QString PersonNameProblem(const QString &typed)
{
    const QString name = trimmed(typed);
    if (name.size() > PersonNameLength)
        return QStringLiteral("担当者名は %1 文字までです（%2 文字あります）。").arg(PersonNameLength).arg(name.size());
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QStringLiteral("担当者名に、改行やタブなどの文字は使えません。");
    return {};
}

void SetPersonNameSetting(const QString &typed)
{
    if (const QString why = PersonNameProblem(typed); !why.isEmpty()) throw OperationError(Operation, why);
    const QString file = settingsFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw OperationError(Operation, QStringLiteral("設定のフォルダ「%1」を作れません。").arg(QFileInfo(file).absolutePath()));
    QSettings settings(file, QSettings::IniFormat);
    const QString name = trimmed(typed);
    if (name.isEmpty()) settings.remove(Key);
    else settings.setValue(Key, name);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw OperationError(Operation, QStringLiteral("「%1」に書き込めません。").arg(file));
}

QString LoginName()
{
    // The account's own name, whatever the environment says; the environment only when the
    // system has no entry for the account (a container started with a bare user number).
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char *variable : {"LOGNAME", "USER"})
        if (const QString name = qEnvironmentVariable(variable); !name.isEmpty()) return name;
    return {};
}

QString ThisPersonName()
{
    const QString set = PersonNameSetting();
    return set.isEmpty() ? LoginName() : set;
}
