// Start-up to the main window on the large data set: opening both files (with their compaction),
// resetting the program state and showing frmBG, measured beside the physical floor of the
// compaction, the sqlite3 shell writing VACUUM INTO copies of the same two files and flushing them
// to the disk. Each case runs twice: inside this process (Qt already warm) and as a fresh process
// of this benchmark, where the application object, fonts and translations come on top. The whole
// program is measured too: the installed-like binary started on an X server of its own until its
// main window is mapped, with its peak memory.
#include "bench_main.h"
#include "dataset.h"
#include "whole_program.h"

#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/application.h"
#include "shell/message_box_messenger.h"
#include "estimate/estimate_session.h"
#include "shell/frm_bg.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {
// Files with free pages (about a tenth written and deleted again), so compaction has work to do.
const LargeDataSetOptions WithFreePages = [] { LargeDataSetOptions o; o.freeShare = 0.1; return o; }();
// Files straight from the generator: nothing to reclaim, so compaction is skipped.
const LargeDataSetOptions Compact = {};

QTemporaryDir &workRoot()
{
    static QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("corvassa-startup-XXXXXX")));
    return dir;
}

// Seconds from nothing open to the main window shown, as the splash window and Main do it.
double startUp(const QString &dataDir)
{
    QElapsedTimer t;
    t.start();
    Store store(dataDir);
    EstimateState state;
    ProgramSettings settings;
    store.OpenDatabases();
    ResetProgramState(store, state, settings);
    MessageBoxMessenger messenger;
    EstimateSession session(store, state, settings, messenger);
    frmBG window(session);
    window.show();
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e9;
}

void sqliteVacuumInto(const QString &source, const QString &target)
{
    QFile::remove(target);
    QString quoted = target;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {source, QStringLiteral("VACUUM INTO '") + quoted + QLatin1Char('\'')});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("sqlite3 VACUUM INTO failed: " + p.readAllStandardError().toStdString());
}

// Flushes a file to the disk, as start-up does with its compacted copy before the rename.
void flushToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + path.toStdString());
    ::close(fd);
}

// Seconds for the shell to compact both files, as start-up would, into scratch copies, each
// flushed to the disk (the shell's VACUUM INTO leaves its copy unflushed).
double floorCompaction(const LargeDataSet &set, const QString &outDir)
{
    QDir().mkpath(outDir);
    const QString out1 = QDir(outDir).filePath(QStringLiteral("m.db"));
    const QString out2 = QDir(outDir).filePath(QStringLiteral("e.db"));
    QFile::remove(out1);
    QFile::remove(out2);
    QElapsedTimer t;
    t.start();
    sqliteVacuumInto(set.master, out1);
    flushToDisk(out1);
    sqliteVacuumInto(set.estimate, out2);
    flushToDisk(out2);
    const double s = double(t.nsecsElapsed()) / 1e9;
    QFile::remove(out1);
    QFile::remove(out2);
    return s;
}

const char *const StartupOnce = "--startup-once";

// Seconds for a fresh process of this program to start up on dataDir and end.
double startUpFreshProcess(const QString &dataDir)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(StartupOnce), dataDir});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("start-up in a fresh process failed: " + p.readAllStandardError().toStdString());
    return double(t.nsecsElapsed()) / 1e9;
}

// Qt loads fonts and styles on the first window of a process; the in-process cases measure the
// start-up work itself, so that happens once beforehand on a fresh, small data directory.
void warmUp()
{
    static const bool done = [] {
        QTemporaryDir dir;
        startUp(dir.path());
        return true;
    }();
    (void)done;
}

template <double (*StartUp)(const QString &)>
void BM_StartupCompactingBothFiles(benchmark::State &state)
{
    warmUp();
    const LargeDataSet pristine = CachedLargeDataSet(WithFreePages);
    const QString work = QDir(workRoot().path()).filePath(QStringLiteral("compacting"));
    const QString floorOut = QDir(workRoot().path()).filePath(QStringLiteral("floor"));
    double floorSum = 0, startSum = 0;
    for (auto _ : state) {
        // Each side gets its own fresh copy: compaction replaces the files it ran on.
        const LargeDataSet forFloor = CopyDataSet(pristine, work);
        floorSum += floorCompaction(forFloor, floorOut);
        CopyDataSet(pristine, work);
        const double s = StartUp(work);
        startSum += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorSum / n * 1000;
    state.counters["startup_ms"] = startSum / n * 1000;
    state.counters["ratio"] = startSum / floorSum;
}
BENCHMARK_TEMPLATE(BM_StartupCompactingBothFiles, startUp)->Name("BM_StartupCompactingBothFiles/in_process")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_StartupCompactingBothFiles, startUpFreshProcess)->Name("BM_StartupCompactingBothFiles/fresh_process")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

template <double (*StartUp)(const QString &)>
void BM_StartupNothingToReclaim(benchmark::State &state)
{
    warmUp();
    const LargeDataSet set = CopyDataSet(CachedLargeDataSet(Compact), QDir(workRoot().path()).filePath(QStringLiteral("compact")));
    for (auto _ : state) state.SetIterationTime(StartUp(set.dir));
}
BENCHMARK_TEMPLATE(BM_StartupNothingToReclaim, startUp)->Name("BM_StartupNothingToReclaim/in_process")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_StartupNothingToReclaim, startUpFreshProcess)->Name("BM_StartupNothingToReclaim/fresh_process")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The program itself, as a user starts it: its own process, its window system (an X server of the
// benchmark's own), fonts and translations, the compaction of both files, up to its main window
// mapped; beside the shell's compaction of the same two files, in each iteration. Reports the
// medians of the iterations and the largest peak memory of the program's process.
void BM_StartupOfTheProgram(benchmark::State &state)
{
    static ProgramOnDisplay display;
    if (!display.ok()) {
        state.SkipWithError(display.whyNot().toStdString().c_str());
        return;
    }
    // Another build of the program (an older version, to compare) when CORVASSA_BENCH_PROGRAM names one.
    const QString program = qEnvironmentVariableIsEmpty("CORVASSA_BENCH_PROGRAM")
                                ? QStringLiteral(CORVASSA_PROGRAM)
                                : qEnvironmentVariable("CORVASSA_BENCH_PROGRAM");
    const LargeDataSet pristine = CachedLargeDataSet(WithFreePages);
    const QString work = QDir(workRoot().path()).filePath(QStringLiteral("program"));
    const QString floorOut = QDir(workRoot().path()).filePath(QStringLiteral("program-floor"));
    std::vector<double> floors, starts, peaks;
    for (auto _ : state) {
        const LargeDataSet forFloor = CopyDataSet(pristine, work);
        floors.push_back(floorCompaction(forFloor, floorOut));
        CopyDataSet(pristine, work);
        QFile::remove(QDir(work).filePath(QStringLiteral("corvassa.lock")));
        const ProgramOnDisplay::Run run = display.start(program, work, QStringLiteral("CorvassaVer7.1.0"));
        starts.push_back(run.seconds);
        peaks.push_back(run.peakMiB);
        state.SetIterationTime(run.seconds);
    }
    state.counters["floor_ms"] = median(floors) * 1000;
    state.counters["startup_ms"] = median(starts) * 1000;
    state.counters["ratio"] = median(starts) / median(floors);
    state.counters["startup_min_ms"] = *std::min_element(starts.begin(), starts.end()) * 1000;
    state.counters["startup_max_ms"] = *std::max_element(starts.begin(), starts.end()) * 1000;
    state.counters["peak_rss_MiB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["peak_rss_median_MiB"] = median(peaks);
}
BENCHMARK(BM_StartupOfTheProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The check at every start that both files hold the tables and columns the program uses, on its
// own: part of every start, with or without compaction.
void BM_CheckDataFiles(benchmark::State &state)
{
    const LargeDataSet set = CopyDataSet(CachedLargeDataSet(Compact), QDir(workRoot().path()).filePath(QStringLiteral("check")));
    for (auto _ : state) {
        CheckDataFile(set.master, DataFileKind::Master);
        CheckDataFile(set.estimate, DataFileKind::Estimate);
    }
}
BENCHMARK(BM_CheckDataFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

int main(int argc, char **argv)
{
    // The child of the fresh-process cases: what Main does up to the main window, then exit.
    if (argc == 3 && std::strcmp(argv[1], StartupOnce) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Corvassa"));
        CorvassaApplication::setUpFontsAndTranslations();
        startUp(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    return RunQtBenchmarks(argc, argv);
}
