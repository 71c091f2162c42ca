// データベースの設定 and the start on a server: the setting goes through the dialog into the
// settings file and back; the connection test says in the dialog what failed; the move of this
// PC's files reaches a fresh server database with its counts shown; the start opens the server
// named by the setting, asks for a password only when it must, and leaves the file backups alone.
// Runs against the test server of scripts/test-server (CORVASSA_TEST_SERVER).
#include "delay_proxy.h"
#include "estimate/estimate_session.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/application.h"
#include "shell/backup_commands.h"
#include "shell/frm_bg.h"
#include "shell/frm_database.h"
#include "shell/frm_password.h"
#include "shell/frm_splash.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/store_error.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c) qFatal("no %s", name);
    return c;
}

QString resultText(frmDatabase &dlg) { return child<QLabel>(&dlg, "lblResult")->text(); }

void fill(frmDatabase &dlg, const ServerSetting &s)
{
    child<QRadioButton>(&dlg, "optServer")->click();
    child<QLineEdit>(&dlg, "txtHost")->setText(s.host);
    child<QSpinBox>(&dlg, "txtPort")->setValue(s.port);
    child<QLineEdit>(&dlg, "txtDatabase")->setText(s.database);
    child<QLineEdit>(&dlg, "txtUser")->setText(s.user);
    auto *ssl = child<QComboBox>(&dlg, "cboSslMode");
    ssl->setCurrentIndex(ssl->findData(s.sslmode));
}

// The test server's password, as its pgpass line holds it.
QString serverPassword()
{
    QFile f(qEnvironmentVariable("CORVASSA_TEST_SERVER") + QStringLiteral("/pgpass"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("no pgpass");
    return QString::fromUtf8(f.readAll()).trimmed().section(u':', 4);
}

// A fresh database on the test server, dropped at the end of the scope (made before, and so
// dropped after, a NoPasswordFile).
struct FreshDatabase {
    ServerSetting setting = TestDataDir::createServerDatabase();
    ~FreshDatabase() { TestDataDir::dropServerDatabase(setting); }
};

// libpq finds no password for the test server while one of these lives.
class NoPasswordFile {
public:
    NoPasswordFile() : mSaved(qgetenv("PGPASSFILE"))
    {
        TestDataDir::testServer();  // it points PGPASSFILE at the server's file once, first
        QFile empty(mDir.filePath(QStringLiteral("pgpass")));
        empty.open(QIODevice::WriteOnly);
        empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(mDir.filePath(QStringLiteral("pgpass"))));
    }
    ~NoPasswordFile() { qputenv("PGPASSFILE", mSaved); }

private:
    QTemporaryDir mDir;
    QByteArray mSaved;
};

// Answers each password dialog that opens with the next of `typed` (cancels when none is left),
// recording the reason it showed and whether it hid what was typed.
class PasswordAnswers : public QObject {
public:
    explicit PasswordAnswers(QStringList typed) : mTyped(std::move(typed))
    {
        connect(&mTimer, &QTimer::timeout, this, &PasswordAnswers::look);
        mTimer.start(20);
    }
    QStringList reasons;
    bool allHidden = true;

private:
    void look()
    {
        auto *dlg = qobject_cast<frmPassword *>(QApplication::activeModalWidget());
        if (!dlg || dlg == mLast) return;
        mLast = dlg;
        reasons << child<QLabel>(dlg, "lblReason")->text();
        auto *box = child<QLineEdit>(dlg, "txtPassword");
        allHidden = allHidden && box->echoMode() == QLineEdit::Password;
        if (reasons.size() == 1) SnapshotIfAsked(dlg, QStringLiteral("frmPassword"));
        if (mTyped.isEmpty()) return child<QPushButton>(dlg, "cmdCancel")->click();
        QTest::keyClicks(box, mTyped.takeFirst());
        child<QPushButton>(dlg, "cmdOK")->click();
    }
    QStringList mTyped;
    QTimer mTimer;
    QPointer<QDialog> mLast;
};

// Presses OK on the next message box and keeps its text.
void answerNextBox(QString &text)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        text = box->text();
        box->accept();
        poll->deleteLater();
    });
    poll->start(20);
}

// A loopback port nothing listens on.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);  // bound, never listened on, now free again
    return ntohs(a.sin_port);
}

// Records the text a label shows each time it is painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLabel *label) : mLabel(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == mLabel && e->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != mLabel->text()))
            texts << mLabel->text();
        return false;
    }

private:
    QLabel *mLabel;
};

// A data directory with the two files and `estimates` saved estimates in them.
void filesWithEstimates(const QString &dir, int estimates)
{
    Store s(dir, QStringLiteral("-source-") + QUuid::createUuid().toString(QUuid::Id128));
    s.OpenDatabases();
    for (int i = 1; i <= estimates; ++i)
        TestDataDir::exec(s.EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名) VALUES (?, ?)"),
                          {i, QStringLiteral("移行する見積 %1").arg(i)});
}
}

class TestFrmDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir mConfig;

private slots:
    void initTestCase()
    {
        InstallFontSubstitutions();
        QCoreApplication::setApplicationName(QStringLiteral("Corvassa"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
        qunsetenv("CORVASSA_DATABASE");
        QVERIFY(TestDataDir::onServer());
        QVERIFY(DatabaseSettingsFile().startsWith(mConfig.path()));
    }
    void init() { QFile::remove(DatabaseSettingsFile()); }

    // What the fields say is what the next start reads, and what the dialog shows again.
    void settingRoundTrip_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sslmode");
        QTest::newRow("defaults") << "nas.local" << 5432 << "estimates" << "tanaka" << "prefer";
        QTest::newRow("address, own port, require") << "192.168.1.20" << 6543 << "corvassa" << "office" << "require";
        QTest::newRow("no user, no encryption") << "server" << 5432 << "見積" << "" << "disable";
        QTest::newRow("verify-full") << "db.example.jp" << 15432 << "office_db" << "事務所" << "verify-full";
    }
    void settingRoundTrip()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, sslmode);
        const ServerSetting s{host, port, database, user, sslmode};
        QTemporaryDir dir;
        Store running(dir.path(), QStringLiteral("-round"));
        ScriptedMessenger m;
        {
            frmDatabase dlg(running, m);
            QVERIFY(child<QRadioButton>(&dlg, "optFiles")->isChecked());
            QVERIFY(!child<QWidget>(&dlg, "fraServer")->isEnabled());
            fill(dlg, s);
            child<QLineEdit>(&dlg, "txtPassword")->setText(QStringLiteral("not-to-be-kept"));
            child<QPushButton>(&dlg, "cmdOK")->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QCOMPARE(ConfiguredServer(), std::optional<ServerSetting>(s));
        QFile file(DatabaseSettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("not-to-be-kept"));
        QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations[0].contains(QStringLiteral("次にプログラムを起動したときから、サーバーのデータベース ") + s.display()),
                 qPrintable(m.informations[0]));

        // Shown again as saved; going back to the files removes the server from the setting.
        frmDatabase again(running, m);
        QVERIFY(child<QRadioButton>(&again, "optServer")->isChecked());
        QCOMPARE(again.serverFromFields(nullptr), std::optional<ServerSetting>(s));
        QVERIFY(child<QLineEdit>(&again, "txtPassword")->text().isEmpty());
        child<QRadioButton>(&again, "optFiles")->click();
        child<QPushButton>(&again, "cmdOK")->click();
        QCOMPARE(ConfiguredServer(), std::nullopt);
        // What the running program already uses needs no word about the next start.
        QCOMPARE(m.informations.size(), 1);
    }

    // Fields the setting cannot carry are refused in the dialog, and nothing is written.
    void incompleteFieldsRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("said");
        QTest::newRow("no server") << "" << "estimates" << "サーバーの名前かアドレスを入れてください。";
        QTest::newRow("no database") << "nas" << " " << "データベースの名前を入れてください。";
        QTest::newRow("a URI in the server box") << "postgresql://u:pw@nas" << "estimates"
                                                 << "サーバー、データベース、ユーザーの名前に使えない文字があります。";
    }
    void incompleteFieldsRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, said);
        QTemporaryDir dir;
        Store running(dir.path(), QStringLiteral("-refused"));
        ScriptedMessenger m;
        frmDatabase dlg(running, m);
        fill(dlg, ServerSetting{host, 5432, database, QStringLiteral("u")});
        child<QPushButton>(&dlg, "cmdOK")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(DatabaseSettingsFile()));
        QVERIFY(!resultText(dlg).isEmpty());
        if (!said.isEmpty()) QCOMPARE(resultText(dlg), said);
        QVERIFY(!resultText(dlg).contains(QStringLiteral("pw")));
        QVERIFY(m.informations.isEmpty());
    }

    // A password written into the setting is refused wherever it is read, and never repeated.
    void passwordInTheSettingRefused()
    {
        {
            QFile f(DatabaseSettingsFile());
            QDir().mkpath(QFileInfo(f).absolutePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("server=postgresql://tanaka:himitsu@nas/estimates\n");
        }
        try {
            ConfiguredServer();
            QFAIL("read");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("パスワードは設定に書けません")), qPrintable(e.detail()));
            QVERIFY(!e.detail().contains(QStringLiteral("himitsu")));
        }
        // The dialog says why and starts from the files; saving writes a good setting over it.
        QTemporaryDir dir;
        Store running(dir.path(), QStringLiteral("-secret"));
        ScriptedMessenger m;
        frmDatabase dlg(running, m);
        QVERIFY(resultText(dlg).contains(QStringLiteral("パスワードは設定に書けません")));
        QVERIFY(!resultText(dlg).contains(QStringLiteral("himitsu")));
        SnapshotIfAsked(&dlg, QStringLiteral("frmDatabase_refused"));
        fill(dlg, ServerSetting{QStringLiteral("nas"), 5432, QStringLiteral("estimates"), QStringLiteral("tanaka")});
        child<QPushButton>(&dlg, "cmdOK")->click();
        QCOMPARE(ConfiguredServer()->uri(), QStringLiteral("postgresql://tanaka@nas:5432/estimates"));
    }

    // The start reads the setting before touching anything: one it cannot use ends it.
    void startEndsOnASettingItCannotUse()
    {
        QTemporaryDir dir;
        qputenv("CORVASSA_DATABASE", "postgresql://tanaka:himitsu@nas/estimates");
        QString said;
        int code = 0;
        {
            CorvassaApplication app(dir.path());
            answerNextBox(said);
            code = app.start();
            QVERIFY(!app.store());
        }
        qunsetenv("CORVASSA_DATABASE");
        QCOMPARE(code, 2);
        QVERIFY2(said.contains(QStringLiteral("CORVASSA_DATABASE")) && said.contains(QStringLiteral("パスワードは設定に書けません")) &&
                     said.endsWith(QStringLiteral("プログラムを終了します")),
                 qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("himitsu")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The environment's setting wins over the file's: the dialog says so.
    void environmentOverrideIsToldOf()
    {
        QTemporaryDir dir;
        Store running(dir.path(), QStringLiteral("-env"));
        ScriptedMessenger m;
        {
            frmDatabase dlg(running, m);
            QVERIFY(!dlg.findChild<QLabel *>(QStringLiteral("lblEnvironment")));
            QVERIFY(child<QLabel>(&dlg, "lblSettingsFile")->text().contains(QDir::toNativeSeparators(DatabaseSettingsFile())));
        }
        qputenv("CORVASSA_DATABASE", "postgresql://office@nas/estimates");
        frmDatabase dlg(running, m);
        qunsetenv("CORVASSA_DATABASE");
        QVERIFY(child<QLabel>(&dlg, "lblEnvironment")->text().contains(QStringLiteral("そちらが使われます")));
        SnapshotIfAsked(&dlg, QStringLiteral("frmDatabase_environment"));
        // The dialog shows the file, which is what it writes.
        QVERIFY(child<QRadioButton>(&dlg, "optFiles")->isChecked());
    }

    // The connection test names in the dialog what failed.
    void connectionTestSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("database");  // empty: a fresh one
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("typed");     // typed into the password box, with no ~/.pgpass
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("good");
        QTest::newRow("ok") << "" << false << "" << "につながりました" << true;
        QTest::newRow("ok with the password typed") << "" << false << "*" << "につながりました" << true;
        QTest::newRow("wrong password") << "" << false << "wrong-one" << "のパスワードが違います。" << false;
        QTest::newRow("no password") << "" << false << "-" << "のパスワードが必要です。" << false;
        QTest::newRow("database missing") << "no_such_estimates" << false << "" << "にはデータベース「no_such_estimates」がありません" << false;
        QTest::newRow("unreachable") << "" << true << "" << "に届きません。" << false;
    }
    void connectionTestSaysWhatFailed()
    {
        QFETCH(QString, database);
        QFETCH(bool, closedPort);
        QFETCH(QString, typed);
        QFETCH(QString, said);
        QFETCH(bool, good);
        std::optional<FreshDatabase> fresh;
        if (database.isEmpty()) fresh.emplace();
        ServerSetting s = fresh ? fresh->setting : *TestDataDir::testServer();
        if (!database.isEmpty()) s.database = database;
        if (closedPort) s.port = ::closedPort();
        std::optional<NoPasswordFile> noPgpass;
        if (!typed.isEmpty()) noPgpass.emplace();
        const QString password = typed == QStringLiteral("*") ? serverPassword() : typed == QStringLiteral("-") ? QString() : typed;
        QTemporaryDir dir;
        Store running(dir.path(), QStringLiteral("-test"));
        ScriptedMessenger m;
        frmDatabase dlg(running, m);
        fill(dlg, s);
        child<QLineEdit>(&dlg, "txtPassword")->setText(password);
        dlg.show();
        child<QPushButton>(&dlg, "cmdTest")->click();
        const QString text = resultText(dlg);
        QVERIFY2(text.contains(said), qPrintable(text));
        QCOMPARE(child<QLabel>(&dlg, "lblResult")->styleSheet().isEmpty(), good);
        if (!password.isEmpty()) QVERIFY(!text.contains(password));
        // Testing saves nothing.
        QVERIFY(!QFile::exists(DatabaseSettingsFile()));
        SnapshotIfAsked(&dlg, QStringLiteral("frmDatabase_test_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    }

    // The files of this PC reach an empty server database through the dialog; a second move
    // into the same one is refused with the reason, and the server keeps the first.
    void migrationThroughTheDialog()
    {
        QTemporaryDir dir;
        filesWithEstimates(dir.path(), 3);
        Store running(dir.path(), QStringLiteral("-running"));
        running.OpenDatabases();
        FreshDatabase fresh;
        const ServerSetting &s = fresh.setting;
        ScriptedMessenger m;
        frmDatabase dlg(running, m);
        fill(dlg, s);
        dlg.show();
        m.answers << Messenger::No;
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        QCOMPARE(m.questions.size(), 1);
        QVERIFY2(m.questions[0].contains(s.display()), qPrintable(m.questions[0]));
        QVERIFY(resultText(dlg).isEmpty());

        m.answers << Messenger::Yes;
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        QString text = resultText(dlg);
        QVERIFY2(text.startsWith(QStringLiteral("移行しました。")) && text.contains(QStringLiteral("見積：マスタ\u00A03件")), qPrintable(text));
        SnapshotIfAsked(&dlg, QStringLiteral("frmDatabase_migrated"));
        {
            QTemporaryDir check;
            Store server(check.path(), QStringLiteral("-check"), s);
            server.OpenDatabases();
            QCOMPARE(TestDataDir::scalar(server.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toInt(), 3);
            QCOMPARE(TestDataDir::scalar(server.EstimateDb(), QStringLiteral("SELECT 件名 FROM マスタ WHERE MSTID = 2")).toString(),
                     QStringLiteral("移行する見積 2"));
        }
        // The running program's folder got nothing of the server's.
        QVERIFY(!QFile::exists(running.paths().work));

        m.answers << Messenger::Yes;
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        text = resultText(dlg);
        QVERIFY2(text.contains(QStringLiteral("見積がすでに3件あります")), qPrintable(text));
        QVERIFY(!child<QLabel>(&dlg, "lblResult")->styleSheet().isEmpty());
        QVERIFY(!QFile::exists(DatabaseSettingsFile()));
    }

    // A long result (a refused move naming many rows) stays in its own box: it can be read
    // whole, and nothing of the dialog is pushed over anything else.
    void longResultsStayInTheirBox()
    {
        QTemporaryDir dir;
        filesWithEstimates(dir.path(), 12);
        {
            Store s(dir.path(), QStringLiteral("-odd-") + QUuid::createUuid().toString(QUuid::Id128));
            s.OpenDatabases();
            for (int i = 1; i <= 12; ++i)
                TestDataDir::exec(s.EstimateDb(), QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (?, '第一行', 2, '名称', '1', '式', 0)"), {i});
        }
        Store running(dir.path(), QStringLiteral("-long"));
        FreshDatabase fresh;
        ScriptedMessenger m;
        m.answers << Messenger::Yes;
        frmDatabase dlg(running, m);
        fill(dlg, fresh.setting);
        dlg.show();
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        QVERIFY2(resultText(dlg).contains(QStringLiteral("ほか 2 件")), qPrintable(resultText(dlg)));
        QCoreApplication::processEvents();
        SnapshotIfAsked(&dlg, QStringLiteral("frmDatabase_long_result"));
        auto place = [&](const char *name) {
            QWidget *w = child<QWidget>(&dlg, name);
            return QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        };
        const QList<const char *> parts{"lblPasswordNote", "cmdTest", "cmdMigrate", "txtPassword", "lblSettingsFile", "cmdOK"};
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY2(dlg.rect().contains(place(parts[i])), parts[i]);
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!place(parts[i]).intersects(place(parts[j])), qPrintable(QStringLiteral("%1 / %2").arg(parts[i], parts[j])));
        }
        // The note keeps the room for its text, and the result scrolls in a box of its own.
        auto *note = child<QLabel>(&dlg, "lblPasswordNote");
        QVERIFY(note->height() >= note->heightForWidth(note->width()));
        for (const char *part : {"lblPasswordNote", "cmdMigrate", "lblSettingsFile"})
            QVERIFY2(!place("scrResult").intersects(place(part)), part);
        auto *result = child<QLabel>(&dlg, "lblResult");
        QVERIFY(result->height() >= result->heightForWidth(result->width()));
        QVERIFY(result->height() > child<QWidget>(&dlg, "scrResult")->height());
    }

    // A move over a slow link shows how far it has come, and 中止 stops it with nothing written.
    void migrationCanBeStopped()
    {
        QTemporaryDir dir;
        filesWithEstimates(dir.path(), 3);
        Store running(dir.path(), QStringLiteral("-stopping"));
        FreshDatabase fresh;
        {
            // Set up beforehand: the move is what goes over the slow link.
            Store first(dir.path() + QStringLiteral("/first"), QStringLiteral("-first"), fresh.setting);
            first.OpenDatabases();
        }
        DelayProxy relay("127.0.0.1", fresh.setting.port, 100);
        ServerSetting far = fresh.setting;
        far.port = relay.port();
        ScriptedMessenger m;
        m.answers << Messenger::Yes;
        frmDatabase dlg(running, m);
        fill(dlg, far);
        child<QLineEdit>(&dlg, "txtPassword")->setText(serverPassword());
        dlg.show();
        QString shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *progress = dlg.findChild<QProgressDialog *>(QStringLiteral("frmProgress"));
            if (!progress || !progress->isVisible() || !shown.isEmpty()) return;
            shown = progress->labelText();
            SnapshotIfAsked(progress, QStringLiteral("frmProgress_migration"));
            child<QPushButton>(progress, "cmdStop")->click();
        });
        poll.start(50);
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        QVERIFY2(shown.contains(QStringLiteral("を確かめています")) || shown.contains(QStringLiteral("を移しています")), qPrintable(shown));
        QCOMPARE(resultText(dlg), QStringLiteral("移行を中止しました。サーバーには何も書き込んでいません。"));
        QVERIFY(child<QPushButton>(&dlg, "cmdMigrate")->isEnabled());
        Store check(dir.path() + QStringLiteral("/check"), QStringLiteral("-stopped-check"), fresh.setting);
        check.OpenDatabases();
        QCOMPARE(TestDataDir::scalar(check.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toInt(), 0);
    }

    // Without ~/.pgpass and with an empty password box, the move asks for the password.
    void migrationAsksForThePassword()
    {
        QTemporaryDir dir;
        filesWithEstimates(dir.path(), 1);
        Store running(dir.path(), QStringLiteral("-asking"));
        FreshDatabase fresh;
        const ServerSetting &s = fresh.setting;
        NoPasswordFile noPgpass;
        ScriptedMessenger m;
        m.answers << Messenger::Yes;
        frmDatabase dlg(running, m);
        fill(dlg, s);
        PasswordAnswers answers({serverPassword()});
        child<QPushButton>(&dlg, "cmdMigrate")->click();
        QCOMPARE(answers.reasons.size(), 1);
        QVERIFY2(resultText(dlg).startsWith(QStringLiteral("移行しました。")), qPrintable(resultText(dlg)));
    }

    // The splash names the server it connects to.
    void splashNamesTheServer()
    {
        QTemporaryDir dir;
        FreshDatabase fresh;
        const ServerSetting &s = fresh.setting;
        {
            Store store(dir.path(), QStringLiteral("-splash"), s);
            EstimateState state;
            ProgramSettings settings;
            ScriptedMessenger m;
            EstimateSession session(store, state, settings, m);
            frmSplash splash(session);
            auto *status = child<QLabel>(&splash, "lblStatus");
            PaintLog log(status);
            QCOMPARE(splash.exec(), int(QDialog::Accepted));
            const QString connecting = QStringLiteral("サーバーのデータベース %1（%2:%3）に接続しています…").arg(s.database, s.host).arg(s.port);
            QVERIFY2(log.texts.contains(connecting), qPrintable(log.texts.join(u'|')));
            QCOMPARE(store.engine(), Engine::PostgreSQL);
            QVERIFY(m.informations.isEmpty());
            status->setText(connecting);
            splash.show();
            SnapshotIfAsked(&splash, QStringLiteral("frmSplash_server"));
            splash.hide();
        }
    }

    // The whole start on a server whose password is not in ~/.pgpass: asked, asked again only
    // after a wrong one, then the main window with the file backups switched off.
    void startOnAServerAsksForThePassword_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("code");
        QTest::newRow("right at once") << QStringList{serverPassword()} << 0;
        QTest::newRow("wrong, then right") << QStringList{QStringLiteral("wrong-one"), serverPassword()} << 0;
        QTest::newRow("given up") << QStringList{} << 2;
    }
    void startOnAServerAsksForThePassword()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, code);
        FreshDatabase fresh;
        const ServerSetting &s = fresh.setting;
        QTemporaryDir dir;
        SaveConfiguredServer(s);
        NoPasswordFile noPgpass;
        PasswordAnswers answers(typed);
        QString said;
        {
            CorvassaApplication app(dir.path());
            if (code != 0) answerNextBox(said);
            QCOMPARE(app.start(), code);
            QCOMPARE(answers.reasons.size(), std::max<qsizetype>(typed.size(), 1));
            QVERIFY(answers.allHidden);
            QVERIFY2(answers.reasons[0].contains(QStringLiteral("のパスワードが必要です。")), qPrintable(answers.reasons[0]));
            if (typed.size() > 1) QVERIFY2(answers.reasons[1].contains(QStringLiteral("のパスワードが違います。")), qPrintable(answers.reasons[1]));
            if (code == 0) {
                QCOMPARE(app.store()->engine(), Engine::PostgreSQL);
                QCOMPARE(*app.store()->server(), s);
                frmBG *w = app.mainWindow();
                QVERIFY(w && w->isVisible());
                for (const char *n : {"MENU_F7", "MENU_F8"}) {
                    QAction *a = w->findChild<QAction *>(QLatin1String(n));
                    QVERIFY(!a->isEnabled());
                    QVERIFY(a->toolTip().contains(QStringLiteral("pg_dump")));
                }
                // The data directory holds this PC's work table and the lock, no database files.
                QVERIFY(QFile::exists(app.store()->paths().work));
                QVERIFY(!QFile::exists(app.store()->paths().estimate));
            } else {
                QVERIFY2(said.contains(QStringLiteral("のパスワードが必要です。")) && said.endsWith(QStringLiteral("プログラムを終了します")),
                         qPrintable(said));
            }
        }
    }

    // No setting: the start works on the files of the data directory as always, asking nothing.
    void startWithoutASettingUsesTheFiles()
    {
        QTemporaryDir dir;
        PasswordAnswers answers({});
        CorvassaApplication app(dir.path());
        QCOMPARE(app.start(), 0);
        QCOMPARE(app.store()->engine(), Engine::SQLite);
        QVERIFY(QFile::exists(app.store()->paths().estimate));
        QVERIFY(!QFile::exists(app.store()->paths().work));
        QVERIFY(answers.reasons.isEmpty());
        QVERIFY(app.mainWindow()->findChild<QAction *>(QStringLiteral("MENU_F7"))->isEnabled());
        QVERIFY(app.mainWindow()->findChild<QAction *>(QStringLiteral("MENU_F8"))->isEnabled());
    }

    // The backups work on this PC's files: on a server they are refused with where to go, and
    // the end of a run leaves no generation.
    void fileBackupsStayOffOnAServer()
    {
        TestDataDir d;
        QCOMPARE(d.store().engine(), Engine::PostgreSQL);
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        frmBG w(s);
        m.fileNames << QDir(d.path()).filePath(QStringLiteral("b.zip"));
        m.openNames << QDir(d.path()).filePath(QStringLiteral("b.zip"));
        QVERIFY(!CreateBackupCommand(s, d.path()));
        QVERIFY(!RestoreBackupCommand(s, {}, d.path()));
        QVERIFY(m.fileCaptions.isEmpty());
        QCOMPARE(m.informations, QStringList(2, QStringLiteral("Corvassa|") + ServerBackupText()));
        w.findChild<QAction *>(QStringLiteral("MENU_F6"))->trigger();
        QVERIFY(Generations(d.store().paths()).isEmpty());
        QVERIFY(!QDir(d.path()).exists(QStringLiteral("backup")));
        auto *file = w.findChild<QMenu *>(QStringLiteral("MENU_F"));
        w.show();
        file->popup(w.mapToGlobal(QPoint(0, 20)));
        SnapshotIfAsked(file, QStringLiteral("frmBG_server_file_menu"));
        file->hide();
    }

    // The dialog as the menu opens it.
    void openedFromTheMenu()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG w(d.session(m));
        QAction *item = w.findChild<QAction *>(QStringLiteral("MENU_E23"));
        QVERIFY(item && item->isEnabled());
        QTimer::singleShot(0, [] {
            auto *dlg = qobject_cast<frmDatabase *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            SnapshotIfAsked(dlg, QStringLiteral("frmDatabase"));
            child<QPushButton>(dlg, "cmdCancel")->click();
        });
        item->trigger();
        QVERIFY(!QFile::exists(DatabaseSettingsFile()));
    }
};

QTEST_MAIN(TestFrmDatabase)
#include "test_frm_database.moc"
