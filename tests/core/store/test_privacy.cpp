// What the program keeps is the business's figures: every folder it makes is its user's alone
// (0700) and so is every file it writes in them (0600), whatever the umask; what the user saves
// elsewhere keeps the umask's mode, and nothing it replaces gets a wider mode.
#include "data_fixture.h"
#include "master/price_list.h"
#include "shell/app_state.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/instance_lock.h"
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
            AppState state;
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
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's own name: its folders are named after it.
    QCoreApplication::setApplicationName(QStringLiteral("Corvassa"));
    TestPrivacy t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_privacy.moc"
