#pragma once

// Data directories for the start-up and crash tests: files with free pages, and small checks on
// them made through connections of their own.
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_records.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <sys/stat.h>

namespace {
inline QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QByteArray native(const QString &p) { return QFile::encodeName(p); }

const QString Title(200, QChar(u'工'));

// Writes `rows` estimates and deletes all but `kept`, so the estimate file has free pages.
void makeFreePages(const QString &dir, int rows = 2000, int kept = 1000)
{
    Store s(dir, uniqueSuffix());
    s.OpenDatabases();
    QSqlDatabase db = s.EstimateDb();
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (?, ?, 11)"));
    for (int i = 1; i <= rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(Title);
        q.exec();
    }
    db.commit();
    q.prepare(QStringLiteral("DELETE FROM マスタ WHERE MSTID > ?"));
    q.addBindValue(kept);
    q.exec();
}

qint64 pragma(const QString &path, const char *which)
{
    const QString name = uniqueSuffix();
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA ") + QLatin1String(which)) && q.next()) n = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}
qint64 freePages(const QString &path) { return pragma(path, "freelist_count"); }

// A start as the splash window makes it; gives the notices.
QStringList startUp(Store &s, const CompactHook &hook = {}, const StartupProgress &progress = {})
{
    return s.OpenDatabases(hook, progress);
}

// One 保存 of a new estimate and one 上書保存 of estimate 1, every text marked with the generation.
void saveGeneration(Store &s, int generation)
{
    EstimateState state;
    const QString mark = QStringLiteral("gen %1").arg(generation);
    state.HeaderRecord.件名 = mark;
    for (qint16 i = 1; i <= 23; ++i) state.LineTable[i] = {i, 3, mark, {}, {}, {}};
    SaveNewEstimate(s, state);
    if (generation > 1) {
        state.CurMSTID = 1;
        OverwriteEstimate(s, state);
    }
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int estimates(Store &s)
{
    QSqlQuery q(s.EstimateDb());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM マスタ")) && q.next() ? q.value(0).toInt() : -1;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(native(path).constData(), &st);
    return st;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

}
