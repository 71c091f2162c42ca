// kill -9 in the middle of a start that compacts, and in the middle of 保存 and 上書保存: nothing
// is lost, and the next start opens every estimate. The copies that are killed are this program
// run again with a child's argument.
#include "data_fixture.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include "support/test_data_dir.h"
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

class TestCrashSafety : public QObject {
    Q_OBJECT

    QTemporaryDir mSource;  // a data directory with free pages

    QString source(const QString &file) const { return QDir(mSource.path()).filePath(file); }

private slots:
    void initTestCase() { makeFreePages(mSource.path()); }

    // The next start opens every estimate and tidies the scratch file away; a scratch file left
    // behind was never more readable than the original.
    void killedWhileCompactingLosesNothing()
    {
        QTemporaryDir pristine;
        makeFreePages(pristine.path(), 12000, 6000);
        const qint64 free = freePages(DataPathsFor(pristine.path()).estimate);
        QVERIFY(free > 1000);
        // How long an undisturbed start takes, so that the kills fall inside it.
        QTemporaryDir timing;
        const auto copyPristine = [&](const QString &to) {
            for (const char *f : {"単価マスタ.dat", "見積情報.dat"})
                QVERIFY(copyFile(QDir(pristine.path()).filePath(QString::fromUtf8(f)), QDir(to).filePath(QString::fromUtf8(f))));
            QVERIFY(::chmod(native(DataPathsFor(to).estimate).constData(), 0600) == 0);
        };
        copyPristine(timing.path());
        QElapsedTimer t;
        t.start();
        QCOMPARE(QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child"), timing.path()}), 0);
        const qint64 full = std::max<qint64>(t.elapsed(), 20);
        const mode_t oldMask = ::umask(0022);
        int interrupted = 0, leftScratch = 0;
        for (int trial = 0; trial < 24; ++trial) {
            QTemporaryDir dir;
            copyPristine(dir.path());
            const DataPaths p = DataPathsFor(dir.path());
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child"), dir.path()});
            QVERIFY(child.waitForStarted());
            QThread::msleep(ulong(QRandomGenerator::global()->bounded(full)));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            if (child.exitStatus() == QProcess::CrashExit) ++interrupted;
            if (QFileInfo::exists(p.scratch)) {
                ++leftScratch;
                QCOMPARE(int(statOf(p.scratch).st_mode & 07777), 0600);
            }
            Store s(dir.path(), uniqueSuffix());
            s.OpenDatabases();
            QCOMPARE(estimates(s), 6000);
            EstimateState state;
            state.CurMSTID = 6000;
            ReadEstimateHeader(s, state);
            QCOMPARE(state.HeaderRecord.件名, Title);
            QVERIFY(!QFileInfo::exists(p.scratch));
        }
        ::umask(oldMask);
        qInfo("%d of 24 starts killed before they ended, %d left a scratch file", interrupted, leftScratch);
        QVERIFY(interrupted > 0);
    }

    // kill -9 in the middle of 保存 and 上書保存, on a plain file and through a link: every
    // estimate is whole afterwards, in its old or its new state, and the next start opens it.
    void killedWhileSavingLosesNothing()
    {
        int saved = 0;
        for (int trial = 0; trial < 12; ++trial) {
            QTemporaryDir dir, elsewhere;
            const bool linked = trial % 2 == 1;
            const DataPaths p = DataPathsFor(dir.path());
            if (linked) {
                QVERIFY(copyFile(source(QStringLiteral("見積情報.dat")), DataPathsFor(elsewhere.path()).estimate));
                QVERIFY(QFile::link(DataPathsFor(elsewhere.path()).estimate, p.estimate));
            }
            {
                Store s(dir.path(), uniqueSuffix());
                startUp(s);
                saveGeneration(s, 1);
            }
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-child"), dir.path()});
            QVERIFY(child.waitForStarted());
            QThread::msleep(ulong(100 + QRandomGenerator::global()->bounded(400)));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            Store s(dir.path(), uniqueSuffix());
            startUp(s);
            if (linked) QVERIFY(S_ISLNK(statOf(p.estimate).st_mode));
            QSqlQuery q(s.EstimateDb());
            QVERIFY(q.exec(QStringLiteral("SELECT MSTID, 件名 FROM マスタ WHERE 件名 LIKE 'gen %'")));
            int whole = 0;
            while (q.next()) {
                EstimateState state;
                state.CurMSTID = q.value(0).toInt();
                ReadEstimateLines(s, state);
                for (int i = 1; i <= 23; ++i)
                    QCOMPARE(state.LineTable[i].名称, q.value(1).toString());
                ++whole;
            }
            QVERIFY(whole >= 1);
            saved += whole - 1;
        }
        qInfo("%d estimates saved by the killed copies, each found whole", saved);
        QVERIFY(saved > 0);
    }

    // kill -9 at each point of an upgrade of files of the first version: each file is of the old
    // version with the old objects or of the new with the new, never a mix, and the next start
    // finishes the upgrade with every estimate as it was.
    void killedWhileUpgradingLeavesTheOldVersionOrTheNew_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("masterAfter");
        QTest::addColumn<int>("estimateAfter");
        const QString master = QStringLiteral("単価マスタ.dat"), estimate = QStringLiteral("見積情報.dat");
        const int now = CurrentSchemaVersion();  // the new version; 0 is the fixtures' own
        QTest::newRow("master: begun") << master << int(UpgradePoint::Begun) << 0 << 0;
        QTest::newRow("master: steps run, not committed") << master << int(UpgradePoint::StepsRun) << 0 << 0;
        QTest::newRow("master: committed") << master << int(UpgradePoint::Committed) << now << 0;
        QTest::newRow("estimates: begun") << estimate << int(UpgradePoint::Begun) << now << 0;
        QTest::newRow("estimates: steps run, not committed") << estimate << int(UpgradePoint::StepsRun) << now << 0;
        QTest::newRow("estimates: committed") << estimate << int(UpgradePoint::Committed) << now << now;
    }
    void killedWhileUpgradingLeavesTheOldVersionOrTheNew()
    {
        QFETCH(QString, file);
        QFETCH(int, point);
        QFETCH(int, masterAfter);
        QFETCH(int, estimateAfter);
        QTemporaryDir dir;
        const DataPaths p = DataPathsFor(dir.path());
        for (const QString &f : {p.master, p.estimate}) {
            QVERIFY(copyFile(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version0/estimates/") + QFileInfo(f).fileName(), f));
            QVERIFY(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner));
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--upgrade-child"), dir.path(), file, QString::number(point)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        if (point == int(UpgradePoint::StepsRun)) QVERIFY(QFileInfo::exists(QDir(dir.path()).filePath(file + QStringLiteral("-journal"))));

        for (const auto &[path, kind, version] : {std::tuple{p.master, DataFileKind::Master, masterAfter},
                                                   std::tuple{p.estimate, DataFileKind::Estimate, estimateAfter}}) {
            // As the next start opens it: a journal left by the kill is rolled back first.
            MaintenanceConnection c(path);
            const SchemaCheck check = InspectSchema(c.db(), {kind}, QStringLiteral("test"));
            // The rows above say whether the file was brought up to date (1) or left as it was (0).
            QCOMPARE(check.version, version ? CurrentSchemaVersion() : 0);
            QVERIFY2(check.ok(), qPrintable(SchemaProblems(check, path, {kind})));
        }

        Store s(dir.path(), uniqueSuffix());
        s.OpenDatabases();
        QCOMPARE(estimates(s), 3);
        QCOMPARE(TestDataDir::scalar(s.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 消費税率 = 8")).toInt(), 3);
        for (const QString &sql : {QStringLiteral("SELECT SUM(金額) FROM 見積内容"), QStringLiteral("SELECT SUM(数量 * 単価) FROM 入力DATA"),
                                   QStringLiteral("SELECT COUNT(*) FROM 入力DATA")}) {
            MaintenanceConnection fixture(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version0/estimates/見積情報.dat"), true);
            QCOMPARE(TestDataDir::scalar(s.EstimateDb(), sql), TestDataDir::scalar(fixture.db(), sql));
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child of the kill test: a start, as the program does it, on the given directory.
    if (argc == 3 && std::strcmp(argv[1], "--start-child") == 0) {
        Store s(QString::fromLocal8Bit(argv[2]));
        s.OpenDatabases();
        return 0;
    }
    // The child of the save test: saves and overwrites estimates until it is killed.
    if (argc == 3 && std::strcmp(argv[1], "--save-child") == 0) {
        Store s(QString::fromLocal8Bit(argv[2]));
        s.OpenDatabases();
        for (int generation = 2;; ++generation) saveGeneration(s, generation);
    }
    // The child of the upgrade test: a start that kills itself at one point of the upgrade.
    if (argc == 5 && std::strcmp(argv[1], "--upgrade-child") == 0) {
        Store s(QString::fromLocal8Bit(argv[2]));
        const QString file = QString::fromLocal8Bit(argv[3]);
        const int point = std::atoi(argv[4]);
        s.setUpgradeHook([&](UpgradePoint at, const QString &path) {
            if (int(at) == point && path.endsWith(file)) ::kill(::getpid(), SIGKILL);
        });
        s.OpenDatabases();
        return 0;
    }
    TestCrashSafety t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_crash_safety.moc"
