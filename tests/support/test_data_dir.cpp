#include "test_data_dir.h"
#include "store/print_settings.h"
#include "shell/application.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <stdexcept>

TestDataDir::TestDataDir()
{
    mStore = std::make_unique<Store>(mDir.path(), QUuid::createUuid().toString(QUuid::WithoutBraces));
    mStore->OpenDatabases();
    ResetProgramState(*mStore, state);
}

void TestDataDir::clearMaster()
{
    for (const char *table : {"分類小", "分類中", "分類大"})
        exec(mStore->PriceMasterDb(), QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
}

void TestDataDir::exec(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values) q.addBindValue(v);
    if (!q.exec()) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QVariant TestDataDir::scalar(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(0);
}

void InstallFontSubstitutions() { CorvassaApplication::setUpFontsAndTranslations(); }

void SnapshotIfAsked(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

EstimateSession &TestDataDir::session(Messenger &messenger)
{
    if (!mSession) mSession = std::make_unique<EstimateSession>(*mStore, state, messenger);
    return *mSession;
}
