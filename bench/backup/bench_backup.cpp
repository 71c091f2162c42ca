// A backup archive of the large data set (both files copied through the online backup, hashed
// and written into one .zip) beside the sqlite3 shell's `.backup` of the same two files, measured
// side by side in each iteration; the `ratio` column is ours ÷ the shell's. The check and
// replacement of a restore from that archive is measured on its own.
#include "bench_main.h"
#include "dataset.h"

#include "store/backup.h"
#include "store/restore.h"
#include "store/database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <stdexcept>
#include <sys/resource.h>

namespace {
QTemporaryDir &workRoot()
{
    static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("corvassa-backup-XXXXXX")));
    return dir;
}

// Processor seconds (user and system) of this process, or of its finished children.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString quoted(QString path) { return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

void shellBackup(const QString &source, const QString &target)
{
    QFile::remove(target);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".backup ") + quoted(target)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("sqlite3 .backup failed: " + p.readAllStandardError().toStdString());
}

// Seconds for the shell to back up both files.
double shellBoth(const LargeDataSet &set, const QString &outDir)
{
    const QString m = QDir(outDir).filePath(QStringLiteral("m.db")), e = QDir(outDir).filePath(QStringLiteral("e.db"));
    QElapsedTimer t;
    t.start();
    shellBackup(set.master, m);
    shellBackup(set.estimate, e);
    const double s = double(t.nsecsElapsed()) / 1e9;
    QFile::remove(m);
    QFile::remove(e);
    return s;
}

double ours(const LargeDataSet &set, const QString &archive)
{
    QFile::remove(archive);
    QElapsedTimer t;
    t.start();
    CreateBackup(DataPathsFor(set.dir), archive);
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_BackupLargeDataSet(benchmark::State &state)
{
    const LargeDataSet set = CopyDataSet(CachedLargeDataSet(), QDir(workRoot().path()).filePath(QStringLiteral("data")));
    const QString out = QDir(workRoot().path()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString archive = QDir(out).filePath(QStringLiteral("a.zip"));
    double shellSum = 0, oursSum = 0, shellCpu = 0, oursCpu = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        // Turn about, so neither side always finds the files warmer in the cache.
        double s, o;
        auto shellSide = [&] {
            const double c = cpuSeconds(RUSAGE_CHILDREN);
            s = shellBoth(set, out);
            shellCpu += cpuSeconds(RUSAGE_CHILDREN) - c;
        };
        auto ourSide = [&] {
            const double c = cpuSeconds(RUSAGE_SELF);
            o = ours(set, archive);
            oursCpu += cpuSeconds(RUSAGE_SELF) - c;
        };
        if (oursFirst) {
            ourSide();
            shellSide();
        } else {
            shellSide();
            ourSide();
        }
        oursFirst = !oursFirst;
        shellSum += s;
        oursSum += o;
        state.SetIterationTime(o);
    }
    const double n = double(state.iterations());
    state.counters["shell_ms"] = shellSum / n * 1000;
    state.counters["backup_ms"] = oursSum / n * 1000;
    state.counters["ratio"] = oursSum / shellSum;
    // The processor time of both sides: on a busy machine the wall-clock ratio also measures
    // how often each side had to wait for a core.
    state.counters["shell_cpu_ms"] = shellCpu / n * 1000;
    state.counters["backup_cpu_ms"] = oursCpu / n * 1000;
    const qint64 bytes = QFileInfo(set.master).size() + QFileInfo(set.estimate).size();
    state.counters["data_MB"] = double(bytes) / 1e6;
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / 1e6;
}
BENCHMARK(BM_BackupLargeDataSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Checking the archive (checksums, integrity check, schema), making the new files from the
// program's schema with the archive's rows, and replacing both files with them, the program's
// connections closed and opened again.
void BM_RestoreLargeDataSet(benchmark::State &state)
{
    const LargeDataSet set = CopyDataSet(CachedLargeDataSet(), QDir(workRoot().path()).filePath(QStringLiteral("restore")));
    const QString archive = QDir(workRoot().path()).filePath(QStringLiteral("restore.zip"));
    CreateBackup(DataPathsFor(set.dir), archive);
    Store store(set.dir, QUuid::createUuid().toString(QUuid::WithoutBraces));
    store.OpenDatabases();
    double checkSum = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        PreparedRestore prepared = PrepareRestore(store.paths(), archive);
        checkSum += double(t.nsecsElapsed()) / 1e9;
        CommitRestore(store, prepared);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // The copy kept of the replaced data goes, so the folder does not fill the disk.
        QDir(GenerationFolder(store.paths())).removeRecursively();
    }
    state.counters["check_ms"] = checkSum / double(state.iterations()) * 1000;
    // The restored files hold every row of the data set: counts and sums of every table.
    const bool same = DataSetFigures(set.dir) == DataSetFigures(CachedLargeDataSet().dir);
    state.counters["rows_same"] = same ? 1 : 0;
    if (!same) state.SkipWithError("the restored data differs from the data set");
}
BENCHMARK(BM_RestoreLargeDataSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

CORVASSA_BENCHMARK_MAIN();
