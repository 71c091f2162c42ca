#include "store/server.h"
#include "store/store_error.h"

#include <QTemporaryDir>
#include <QTest>

class TestServerSettings : public QObject {
    Q_OBJECT
private slots:
    void uris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<QString>("refusal");  // words of the reason, when refused
        auto ok = [](const char *name, const char *uri, const char *host, int port, const char *db, const char *user,
                     const char *ssl) {
            QTest::newRow(name) << QString::fromUtf8(uri) << QString::fromUtf8(host) << port << QString::fromUtf8(db)
                                << QString::fromUtf8(user) << QString::fromUtf8(ssl) << QString();
        };
        auto refused = [](const char *name, const char *uri, const char *why) {
            QTest::newRow(name) << QString::fromUtf8(uri) << QString() << 0 << QString() << QString() << QString()
                                << QString::fromUtf8(why);
        };
        ok("full", "postgresql://office@nas.local:5433/estimates", "nas.local", 5433, "estimates", "office", "prefer");
        ok("default port", "postgresql://office@192.168.1.10/estimates", "192.168.1.10", 5432, "estimates", "office", "prefer");
        ok("short scheme, no user", "postgres://server/mitsumori", "server", 5432, "mitsumori", "", "prefer");
        ok("tls required", "postgresql://u@h/d?sslmode=require", "h", 5432, "d", "u", "require");
        ok("encoded user", "postgresql://sato%40office@h/d", "h", 5432, "d", "sato@office", "prefer");
        refused("password", "postgresql://office:secret@nas/estimates", "パスワードは設定に書けません");
        refused("no host", "postgresql:///estimates", "サーバーの名前");
        refused("no database", "postgresql://office@nas/", "データベースの名前");
        refused("other engine", "mysql://office@nas/estimates", "postgresql://");
        refused("unknown parameter", "postgresql://u@h/d?options=-c%20x", "sslmode だけ");
        refused("bad sslmode", "postgresql://u@h/d?sslmode=maybe", "sslmode は");
        refused("not a uri", "nas estimates", "postgresql://");
    }
    void uris()
    {
        QFETCH(QString, uri);
        QFETCH(QString, refusal);
        QString why;
        const std::optional<ServerSetting> s = ParseServerUri(uri, &why);
        if (!refusal.isEmpty()) {
            QVERIFY(!s);
            QVERIFY2(why.contains(refusal), qPrintable(why));
            QVERIFY(!why.contains(QStringLiteral("secret")));
            return;
        }
        QVERIFY2(s, qPrintable(why));
        QTEST(s->host, "host");
        QTEST(s->port, "port");
        QTEST(s->database, "database");
        QTEST(s->user, "user");
        QTEST(s->sslmode, "sslmode");
        QCOMPARE(ParseServerUri(s->uri()), s);  // what is written reads back the same
    }

    // The environment wins over the file; no setting at all means the files of this PC; a
    // setting that cannot be read stops the start instead of quietly using the files.
    void whereTheSettingComesFrom()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qunsetenv("CORVASSA_DATABASE");
        QCOMPARE(ConfiguredServer(), std::nullopt);
        ServerSetting file;
        file.host = QStringLiteral("nas");
        file.database = QStringLiteral("estimates");
        file.user = QStringLiteral("office");
        SaveConfiguredServer(file);
        QCOMPARE(QFile(DatabaseSettingsFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QCOMPARE(ConfiguredServer(), file);
        qputenv("CORVASSA_DATABASE", "postgresql://other@server/elsewhere");
        QCOMPARE(ConfiguredServer()->host, QStringLiteral("server"));
        qputenv("CORVASSA_DATABASE", "postgresql://other:pw@server/elsewhere");
        QVERIFY_THROWS_EXCEPTION(StoreError, ConfiguredServer());
        qunsetenv("CORVASSA_DATABASE");
        SaveConfiguredServer(std::nullopt);
        QCOMPARE(ConfiguredServer(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestServerSettings)
#include "test_server_settings.moc"
