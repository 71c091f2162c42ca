// The server setting without Qt's PostgreSQL driver (a recommended package left out): the start
// names what is missing and which package brings it. A program of its own: Qt keeps the drivers it
// has once seen, so the plugin path is narrowed before anything looks for one.
#include "shell/application.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestServerDriver : public QObject {
    Q_OBJECT
private slots:
    void serverSettingWithoutItsDriverSaysWhatIsMissing()
    {
        QTemporaryDir dir, plugins;
        // The SQLite driver alone on the plugin path, as on a machine without libqt6sql6-psql.
        QString sqlite;
        for (const QString &p : QCoreApplication::libraryPaths())
            if (QFile::exists(p + QStringLiteral("/sqldrivers/libqsqlite.so"))) sqlite = p + QStringLiteral("/sqldrivers/libqsqlite.so");
        QVERIFY(!sqlite.isEmpty());
        QVERIFY(QDir().mkpath(plugins.filePath(QStringLiteral("sqldrivers"))));
        QVERIFY(QFile::link(sqlite, plugins.filePath(QStringLiteral("sqldrivers/libqsqlite.so"))));
        QCoreApplication::setLibraryPaths({plugins.path()});
        qputenv("CORVASSA_DATABASE", "postgresql://office@nas.local:5432/corvassa");
        QStringList said;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&said] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said << box->text();
                box->accept();
            }
        });
        answer.start(20);
        int code = 0;
        {
            CorvassaApplication app(dir.path());
            code = app.start();
            QVERIFY(!app.mainWindow());
        }
        QCOMPARE(code, 2);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("libqt6sql6-psql")) && said[0].contains(QStringLiteral("nas.local")) &&
                     said[0].endsWith(QStringLiteral("プログラムを終了します")),
                 qPrintable(said[0]));
    }
};

QTEST_MAIN(TestServerDriver)
#include "test_server_driver.moc"
