#pragma once

#include "store/server.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <unistd.h>

// A program run to its end: its output, its error output and its exit code.
inline QStringList RunToEnd(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
            QString::number(p.exitCode())};
}

// A server of the test's own, for what would disturb the shared one (stopping it, changing its
// settings); stopped and removed at the end.
struct OwnServer {
    QTemporaryDir state;
    QString error;  // why it did not start
    ServerSetting server;
    QString cluster;
    QByteArray pgpass = qgetenv("PGPASSFILE");
    QString connection;

    OwnServer()
    {
        const QStringList r = RunToEnd(QStringLiteral("bash"), {script(), QStringLiteral("start"), state.path()});
        if (r[2] != QStringLiteral("0")) {
            error = r[1];
            return;
        }
        QFile uri(state.filePath(QStringLiteral("uri")));
        QFile where(state.filePath(QStringLiteral("cluster")));
        if (!uri.open(QIODevice::ReadOnly) || !where.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("no state");
            return;
        }
        server = *ParseServerUri(QString::fromUtf8(uri.readAll()).trimmed());
        cluster = QString::fromUtf8(where.readAll()).trimmed();
        qputenv("PGPASSFILE", QFile::encodeName(state.filePath(QStringLiteral("pgpass"))));
    }
    ~OwnServer()
    {
        if (!connection.isEmpty()) QSqlDatabase::removeDatabase(connection);
        RunToEnd(QStringLiteral("bash"), {script(), QStringLiteral("stop"), state.path()});
        qputenv("PGPASSFILE", pgpass);
    }
    static QString script() { return QStringLiteral(CORVASSA_SOURCE_DIR "/scripts/test-server"); }

    // pg_ctl on the cluster, as its owner.
    QStringList ctl(const QStringList &args)
    {
        const QString version = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
        QStringList all{QStringLiteral("/usr/lib/postgresql/") + version + QStringLiteral("/bin/pg_ctl"), QStringLiteral("-D"),
                        cluster + QStringLiteral("/data"), QStringLiteral("-w")};
        all += args;
        return getuid() == 0 ? RunToEnd(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + all)
                             : RunToEnd(all.takeFirst(), all);
    }

    // A connection to its maintenance database.
    QSqlDatabase maintenance()
    {
        if (connection.isEmpty()) {
            connection = QStringLiteral("own-server-") + QUuid::createUuid().toString(QUuid::Id128);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            ConfigureServerConnection(db, server, QString());
            db.open();
        }
        return QSqlDatabase::database(connection);
    }
};
