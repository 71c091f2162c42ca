// What the program keeps is the business's figures: every folder it makes is its user's alone
// (0700) and so is every file it writes in them (0600), whatever the umask; what the user saves
// elsewhere keeps the umask's mode, and nothing it replaces gets a wider mode.
#include "data_fixture.h"
#include "master/price_list.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/instance_lock.h"
#include "store/old_installation.h"
#include "store/schema.h"
#include "second_group.h"
#include "store/restore.h"
#include "store/server.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

// The widest mode each file and folder under a folder was seen with, looked at over and over on
// a thread of its own while the program works (so files that live for a moment are seen too),
// and whenever the test asks at a point it knows.
class ModeWatch {
public:
    explicit ModeWatch(const QString &root) : mRoot(root)
    {
        mThread = std::thread([this] {
            while (!mStop) look();
        });
    }
    ~ModeWatch() { stop(); }
    void stop()
    {
        mStop = true;
        if (mThread.joinable()) mThread.join();
    }
    void look()
    {
        QDirIterator it(mRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
            const std::lock_guard<std::mutex> lock(mMutex);
            Seen &s = mSeen[path];
            s.folder = S_ISDIR(st.st_mode);
            s.mode |= st.st_mode & 07777;
        }
    }
    struct Seen {
        bool folder = false;
        mode_t mode = 0;
    };
    std::map<QString, Seen> seen()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }

private:
    QString mRoot;
    std::atomic<bool> mStop = false;
    std::mutex mMutex;
    std::map<QString, Seen> mSeen;
    std::thread mThread;
};

}

class TestPrivacy : public QObject {
    Q_OBJECT

    QTemporaryDir mHome;
    mode_t mUmask = 0;

private slots:
    void initTestCase()
    {
        mUmask = ::umask(022);
        qputenv("HOME", QFile::encodeName(mHome.path()));
        for (const char *v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "CORVASSA_DATA_DIR", "CORVASSA_DATABASE"})
            qunsetenv(v);
    }
    void cleanupTestCase() { ::umask(mUmask); }

    void everyFolderAndFileOfTheProgramIsItsUsersAlone()
    {
        const QString home = mHome.path();
        const QString exports = QDir(home).filePath(QStringLiteral("書類"));  // the user's own folder
        QVERIFY(QDir().mkpath(exports));
        ModeWatch watch(home);
        std::map<QString, mode_t> atPoints;  // modes looked at where the program is known to hold the file
        auto lookAt = [&](const QString &path) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            atPoints[path] = modeOf(path);
        };

        // The start: the data folder (and the folders above it) made, the lock taken, the files made.
        const QString data = DefaultDataDir();
        QVERIFY2(data.startsWith(home + QStringLiteral("/.local/share/")), qPrintable(data));
        {
            InstanceLock lock(data, LockHost::current(), KnownBootsFile());
            QCOMPARE(lock.acquire(), InstanceLock::Outcome::Acquired);
            lookAt(QDir(data).filePath(QStringLiteral("corvassa.lock")));
            makeFreePages(data, 500, 10);
            // The next start compacts through its scratch file.
            bool compacted = false;
            Store store(data, uniqueSuffix());
            store.OpenDatabases([&](CompactStep step, const QString &) {
                if (step != CompactStep::FlushScratch) return;
                lookAt(store.paths().scratch);
                compacted = true;
            });
            QVERIFY(compacted);
            EstimateState state;
            state.HeaderRecord.件名 = QStringLiteral("見積");
            SaveNewEstimate(store, state);

            // The generation at the end of a run, and a backup the user saves in a folder of theirs.
            const QString generation = WriteGenerationIfChanged(store.paths());
            lookAt(generation);
            const QString saved = QDir(exports).filePath(QStringLiteral("Corvassa-backup.zip"));
            CreateBackup(store.paths(), saved);
            QCOMPARE(modeOf(saved), mode_t(0644));
            // Saved over a file of the user's that only they may read: it stays so.
            const QString own = QDir(exports).filePath(QStringLiteral("mine.zip"));
            CreateBackup(store.paths(), own);
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0600) == 0);
            CreateBackup(store.paths(), own);
            QCOMPARE(modeOf(own), mode_t(0600));
            WritePriceList(store, QDir(exports).filePath(QStringLiteral("単価表.csv")), TextEncoding::Utf8);
            QCOMPARE(modeOf(QDir(exports).filePath(QStringLiteral("単価表.csv"))), mode_t(0644));

            // A restore: its new files, the copy of the current data (half written and whole),
            // the mark.
            PreparedRestore prepared = PrepareRestore(store.paths(), saved);
            lookAt(store.paths().master + QStringLiteral(".restore"));
            lookAt(store.paths().estimate + QStringLiteral(".restore"));
            const QString kept = CommitRestore(store, prepared, [&](RestoreStep step) {
                if (step == RestoreStep::SaveCurrentHalfway) {
                    const QDir folder(GenerationFolder(store.paths()));
                    const QStringList parts = folder.entryList({QStringLiteral("*.part*")}, QDir::Files);
                    QVERIFY2(parts.size() == 2, qPrintable(parts.join(u' ')));  // ours, and libzip's beside it
                    for (const QString &p : parts) lookAt(folder.filePath(p));
                }
                if (step == RestoreStep::ClearPending) lookAt(store.paths().dir + QStringLiteral("restore.pending"));
            });
            lookAt(kept);
            // The data as it was before an upgrade.
            lookAt(WriteGeneration(store.paths()));
        }
        // Another PC's lock seen in a shared folder: its boot is remembered in the user's cache.
        {
            const QString shared = QDir(home).filePath(QStringLiteral("共有/データ"));
            const LockHost otherPc{"pc-kitchen", "0123456789kitchen", "boot-1", std::time(nullptr) - 600};
            InstanceLock there(shared, otherPc);
            QCOMPARE(there.acquire(), InstanceLock::Outcome::Acquired);
            InstanceLock here(shared, LockHost::current(), KnownBootsFile());
            QCOMPARE(here.acquire(), InstanceLock::Outcome::HeldElsewhere);
            lookAt(KnownBootsFile());
        }
        // The server setting, in the user's configuration folder.
        SaveConfiguredServer(std::nullopt);
        lookAt(DatabaseSettingsFile());

        watch.stop();
        watch.look();
        std::map<QString, ModeWatch::Seen> seen = watch.seen();
        for (const auto &[path, mode] : atPoints) {
            seen[path].mode |= mode;
            seen[path].folder = false;
        }
        QStringList wrong;
        int files = 0, folders = 0;
        for (const auto &[path, s] : seen) {
            if (path == exports || path.startsWith(exports + u'/')) continue;  // the user's, checked above
            const mode_t expected = s.folder ? 0700 : 0600;
            (s.folder ? folders : files)++;
            if (s.mode != expected) wrong << QStringLiteral("%1 %2").arg(QString::number(s.mode, 8), path);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        // What was looked at: the folders up to the data folder, the backup folder, the cache and
        // configuration folders, the shared folder; the files of every kind named above.
        QVERIFY2(folders >= 9, qPrintable(QString::number(folders)));
        QVERIFY2(files >= 12, qPrintable(QString::number(files)));
    }

    void anEarlierInstallationIsMadePrivateAtItsUpgrade_data();
    void anEarlierInstallationIsMadePrivateAtItsUpgrade();
    void onAServerTheDataFolderIsLeftAndNamed();
};

void TestPrivacy::anEarlierInstallationIsMadePrivateAtItsUpgrade_data()
{
    QTest::addColumn<QString>("folder");  // whose the data folder is
    QTest::newRow("the user's own, as that version made it") << QStringLiteral("own");
    QTest::newRow("shared with a group on purpose") << QStringLiteral("group");
    QTest::newRow("another user's") << QStringLiteral("other");
}

// The files of data version 8 as the program of that version left them with the usual umask:
// folders 0755, database files and backups 0644. Its upgrade makes them the user's alone and says
// so; a data folder shared on purpose keeps its mode and its files theirs, and is named. The
// user's own import file is never touched.
void TestPrivacy::anEarlierInstallationIsMadePrivateAtItsUpgrade()
{
    QFETCH(QString, folder);
    const gid_t group = SecondGroup();
    if (folder == QStringLiteral("group") && !group) QSKIP("needs root or a second group of the user's own");
    if (folder == QStringLiteral("other") && ::geteuid() != 0) QSKIP("a folder of another user's that we may write needs root");
    const QString fixture = QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version8");
    QTemporaryDir top;
    const QString dir = QDir(top.path()).filePath(QStringLiteral("Corvassa"));
    const QString backups = QDir(dir).filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backups));
    const DataPaths p = DataPathsFor(dir);
    for (const QString &f : {p.master, p.estimate})
        QVERIFY(copyFile(QDir(fixture + QStringLiteral("/issued")).filePath(QFileInfo(f).fileName()), f));
    const QStringList archives{QStringLiteral("Corvassa-auto-20260501-0900.zip"), QStringLiteral("Corvassa-auto-20260502-1800.zip"),
                               QStringLiteral("Corvassa-before-restore-20260401-1000.zip")};
    for (const QString &a : archives) QVERIFY(copyFile(fixture + QStringLiteral("/backup.zip"), QDir(backups).filePath(a)));
    const QString import = QDir(dir).filePath(QStringLiteral("登録情報.csv"));
    QFile csv(import);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("1,ポリエチレン管,φ13\n");
    csv.close();

    // As that version left them.
    const QStringList files = QStringList{p.master, p.estimate, import} + QStringList{QDir(backups).filePath(archives[0]),
                                                                                        QDir(backups).filePath(archives[1]),
                                                                                        QDir(backups).filePath(archives[2])};
    for (const QString &f : files) QVERIFY(::chmod(QFile::encodeName(f).constData(), 0644) == 0);
    for (const QString &d : {dir, backups}) QVERIFY(::chmod(QFile::encodeName(d).constData(), 0755) == 0);
    mode_t dirMode = 0755, fileMode = 0644;
    if (folder == QStringLiteral("group")) {
        QVERIFY(::chown(QFile::encodeName(dir).constData(), ::geteuid(), group) == 0);
        dirMode = 02770;
        fileMode = 0660;
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), dirMode) == 0);
        for (const QString &f : {p.master, p.estimate}) QVERIFY(::chmod(QFile::encodeName(f).constData(), fileMode) == 0);
    }
    if (folder == QStringLiteral("other")) QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);

    Store s(dir, uniqueSuffix());
    const QString notice = s.OpenDatabases().join(u'\n');
    qInfo("%s", qPrintable(notice));
    QCOMPARE(pragma(p.estimate, "user_version"), qint64(CurrentSchemaVersion()));
    QVERIFY2(notice.contains(QStringLiteral("データの版 8 →")), qPrintable(notice));
    QCOMPARE(modeOf(import), mode_t(0644));
    if (folder == QStringLiteral("own")) {
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(modeOf(backups), mode_t(0700));
        for (const QString &f : {p.master, p.estimate}) QCOMPARE(modeOf(f), mode_t(0600));
        for (const QString &a : archives) QCOMPARE(modeOf(QDir(backups).filePath(a)), mode_t(0600));
        // The generation kept before the upgrade is private like everything new.
        for (const QString &g : Generations(p)) QCOMPARE(modeOf(g), mode_t(0600));
        for (const char *said : {"この利用者だけが読み書きできるようにしました", "・データフォルダ ", "・バックアップのフォルダ ",
                                 "・単価マスタ.dat、見積情報.dat", "・自動バックアップ 2 個", "・復元の前に残したデータ 1 個"})
            QVERIFY2(notice.contains(QString::fromUtf8(said)), qPrintable(notice));
        QVERIFY(notice.contains(QDir::toNativeSeparators(dir)));
        QVERIFY(!notice.contains(QStringLiteral("そのままにしています")));
        // Said once: the next start has nothing to upgrade and nothing to narrow.
        Store again(dir, uniqueSuffix());
        QVERIFY(!again.OpenDatabases().join(u'\n').contains(QStringLiteral("読み書きできるように")));
        return;
    }
    QCOMPARE(modeOf(dir), dirMode);
    for (const QString &f : {p.master, p.estimate}) QCOMPARE(modeOf(f), fileMode);
    for (const QString &a : archives) QCOMPARE(modeOf(QDir(backups).filePath(a)), mode_t(0644));
    QVERIFY2(!notice.contains(QStringLiteral("読み書きできるようにしました")), qPrintable(notice));
    const QString why = folder == QStringLiteral("group") ? QStringLiteral("で共有しています）") : QStringLiteral("利用者「");
    QVERIFY2(notice.contains(QStringLiteral("次のものは共有しているため、そのままにしています。\n・データフォルダ ") + QDir::toNativeSeparators(dir)) &&
                 notice.contains(why),
             qPrintable(notice));
}

// On a server setting the data folder holds this PC's work table beside the office's import
// files: the upgrade leaves it as it is and says so.
void TestPrivacy::onAServerTheDataFolderIsLeftAndNamed()
{
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const Narrowing n = MakeInstallationPrivate(DataPathsFor(dir.path()), true);
    QCOMPARE(modeOf(dir.path()), mode_t(0755));
    QVERIFY(n.narrowed.isEmpty());
    QCOMPARE(n.leftAlone, QStringList{QStringLiteral("データフォルダ %1（サーバーのデータベースを使う設定です）").arg(dir.path())});
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
    QVERIFY(MakeInstallationPrivate(DataPathsFor(dir.path()), true).text().isEmpty());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's own name: its folders are named after it.
    QCoreApplication::setApplicationName(QStringLiteral("Corvassa"));
    TestPrivacy t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_privacy.moc"
