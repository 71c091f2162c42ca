#include "estimate/estimate_session.h"
#include "shell/program_settings.h"
#include "corvassa_version.h"
#include "shell/frm_about.h"
#include "shell/frm_splash.h"
#include "store/database.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The program's command line, run as a user runs it: the built binary in a process of its own.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void wrongCommandLineIsRefused_data();
    void wrongCommandLineIsRefused();
    void dataDirOptionWinsOverTheEnvironment();
    void dataDirThatCannotBeMadeIsRefused();
    void oneVersionEverywhere();
};

namespace {
struct Run {
    int exitCode = -1;
    QString out, err;
};

// No display at all, and the X11 platform asked for: a program that made a window-system
// connection here would abort instead of answering.
Run RunProgram(const QStringList &arguments, const QString &lang = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVASSA_BINARY), arguments);
    Run r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected");
    const QString version = QStringLiteral("Corvassa %1\n").arg(QLatin1String(CorvassaVersion));
    const QStringList options{QStringLiteral("--data-dir DIR"), QStringLiteral("-h, --help"),
                              QStringLiteral("-v, --version"), QStringLiteral("CORVASSA_DATA_DIR")};
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << "C.UTF-8" << QStringList{version};
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << "C.UTF-8" << QStringList{version};
    QTest::newRow("after Qt's own option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--version")} << "C.UTF-8"
        << QStringList{version};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << "C.UTF-8"
                            << (QStringList{QStringLiteral("Usage: corvassa")} + options);
    QTest::newRow("-h beside another option")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("/tmp"), QStringLiteral("-h")} << "C.UTF-8"
        << (QStringList{QStringLiteral("Usage: corvassa")} + options);
    QTest::newRow("--help in Japanese") << QStringList{QStringLiteral("--help")} << "ja_JP.UTF-8"
                                        << (QStringList{QStringLiteral("使い方: corvassa")} + options);
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    const Run r = RunProgram(arguments, lang);
    QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + u' ' + r.err));
    QCOMPARE(r.err, QString());
    if (expected.size() == 1) QCOMPARE(r.out, expected.first());
    for (const QString &text : expected) QVERIFY2(r.out.contains(text), qPrintable(text + u'\n' + r.out));
}

void TestCommandLine::wrongCommandLineIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown long option") << QStringList{QStringLiteral("--bogus")} << "unknown option: --bogus";
    QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << "unknown option: -x";
    QTest::newRow("unknown beside --version")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--verbose")} << "unknown option: --verbose";
    QTest::newRow("a file name") << QStringList{QStringLiteral("見積.dat")} << "unexpected argument: 見積.dat";
    QTest::newRow("--data-dir without a folder") << QStringList{QStringLiteral("--data-dir")} << "--data-dir";
    QTest::newRow("--data-dir empty") << QStringList{QStringLiteral("--data-dir=")} << "--data-dir";
}

void TestCommandLine::wrongCommandLineIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Run r = RunProgram(arguments);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("corvassa: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("corvassa --help")), qPrintable(r.err));
}

// --data-dir is where the program keeps its files, whatever CORVASSA_DATA_DIR says.
void TestCommandLine::dataDirOptionWinsOverTheEnvironment()
{
    QTemporaryDir chosen, fromEnvironment;
    const QString dir = chosen.path() + QStringLiteral("/新しいフォルダ");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVASSA_DATA_DIR"), fromEnvironment.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVASSA_BINARY), {QStringLiteral("--data-dir"), dir});
    QVERIFY(p.waitForStarted());
    const DataPaths paths = DataPathsFor(dir);
    // The main window is up once both files exist and the start-up compaction has let go of them.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(paths.master) && QFile::exists(paths.estimate) && !QFile::exists(paths.scratch),
                             20000);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
    QCOMPARE(QDir(fromEnvironment.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Without this the program would start and then claim that another copy holds the folder.
void TestCommandLine::dataDirThatCannotBeMadeIsRefused()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString below = file.fileName() + QStringLiteral("/data");
    const Run r = RunProgram({QStringLiteral("--data-dir"), below});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.section(u'\n', 0, 0), QStringLiteral("corvassa: cannot make the data directory: ") + below);
}

// The version dialog, the splash and --version all show the one number the build sets.
void TestCommandLine::oneVersionEverywhere()
{
    const QString version = QLatin1String(CorvassaVersion);
    QCOMPARE(version, QStringLiteral("%1.%2.%3").arg(CorvassaVersionMajor).arg(CorvassaVersionMinor).arg(CorvassaVersionPatch));
    frmAbout about;
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + version);
    QTemporaryDir dir;
    Store store(dir.path(), QStringLiteral("-version"));
    EstimateState state;
    ProgramSettings settings;
    ScriptedMessenger m;
    EstimateSession session(store, state, settings, m);
    frmSplash splash(session);
    QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version ") + version);
    QCOMPARE(RunProgram({QStringLiteral("--version")}).out, QStringLiteral("Corvassa ") + version + u'\n');
    QVERIFY(!about.findChild<QLabel *>(QStringLiteral("picIcon"))->pixmap().isNull());
}

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
