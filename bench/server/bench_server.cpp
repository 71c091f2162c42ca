// The estimates on the SQLite files and on a PostgreSQL server, side by side, on the large data
// set (10,000 saved estimates of 23 lines and 80 breakdown rows, 5,000 master items) plus one full
// estimate: 23 work-kind lines of 39 breakdown rows each. The server is reached through a relay
// that holds every piece of data for half a round trip each way (bench/delay_proxy.h), and each
// server case runs at 0, 10 and 30 ms round trip: a server in the office, and one over a VPN.
// The server is a throw-away one that this
// benchmark starts itself (scripts/test-server), fills once by the migration from the data set's
// files, and stops when it ends, however it ends. CORVASSA_BENCH_SERVER=STATE runs it on a test
// server started by hand instead (scripts/test-server start STATE), which is left running.
// Without PostgreSQL the server cases are skipped and the SQLite ones still run.
#include "bench_main.h"
#include "bench_fixtures.h"
#include "dataset.h"
#include "delay_proxy.h"

#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_list.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/migration.h"
#include "store/print_settings.h"
#include "store/server.h"
#include "store/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
[[noreturn]] void fail(const QString &what) { throw std::runtime_error(what.toStdString()); }

QString shellQuoted(const QString &s)
{
    QString q = s;
    q.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}

// The benchmark's own server, started on first use. Stopped when the program ends normally, and
// by a watchdog when it does not (a crash, a kill, Ctrl+C), so no cluster outlives a run.
class BenchServer {
public:
    ~BenchServer() { stop(); }

    // Starts the server the first time; needs the application object.
    void start()
    {
        if (mTried) return;
        mTried = true;
        launch();
    }

    // Empty when the server runs; otherwise why the server cases are skipped.
    const QString &unavailable() const { return mUnavailable; }
    // A server started by hand: it keeps running, and the benchmark's database of an earlier run
    // in it is replaced.
    bool givenByHand() const { return !mState && mUnavailable.isEmpty(); }
    // The maintenance database's setting.
    const ServerSetting &maintenance() const { return mMaintenance; }
    // The password its pgpass file holds.
    QString password() const
    {
        QFile f(qEnvironmentVariable("PGPASSFILE"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed().section(u':', 4) : QString();
    }

private:
    void launch()
    {
        if (QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()
            || !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            mUnavailable = QStringLiteral("PostgreSQL (server or Qt driver) is not installed: the server cases are "
                                          "skipped (bash scripts/install-deps installs it)");
            return;
        }
        // A server started by hand (scripts/test-server start STATE) is used as it is and left
        // running, with the benchmark's database in it, for a look at the plans afterwards.
        QString state = qEnvironmentVariable("CORVASSA_BENCH_SERVER");
        if (state.isEmpty()) {
            mState = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvassa-bench-server-XXXXXX"));
            if (!mState->isValid()) {
                mUnavailable = QStringLiteral("no temporary folder for the server's state");
                return;
            }
            state = mState->path();
            startWatchdog();
            QProcess start;
            start.setProcessChannelMode(QProcess::MergedChannels);
            start.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), state});
            if (!start.waitForFinished(180000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
                mUnavailable = QStringLiteral("the test server did not start: ") + QString::fromLocal8Bit(start.readAll()).trimmed();
                stop();
                return;
            }
        }
        qputenv("PGPASSFILE", QFile::encodeName(state + QStringLiteral("/pgpass")));
        QFile uri(state + QStringLiteral("/uri"));
        QString why;
        std::optional<ServerSetting> s;
        if (uri.open(QIODevice::ReadOnly)) s = ParseServerUri(QString::fromUtf8(uri.readAll()).trimmed(), &why);
        if (!s) {
            mUnavailable = QStringLiteral("the test server's address cannot be read: ") + why;
            stop();
            return;
        }
        mMaintenance = *s;
    }

    static QString script() { return QStringLiteral(CORVASSA_SOURCE_DIR "/scripts/test-server"); }

    // A process of its own session (Ctrl+C in the terminal does not reach it) that waits for this
    // one to end, then stops the cluster and removes the state.
    void startWatchdog()
    {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString state = shellQuoted(mState->path());
        const QString watch = QStringLiteral("trap '' INT HUP; while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                             "bash %2 stop %3; rm -rf %3")
                                  .arg(pid, shellQuoted(script()), state);
        QProcess::startDetached(QStringLiteral("setsid"), {QStringLiteral("bash"), QStringLiteral("-c"), watch});
    }

    // Also stops a cluster that a failed start left behind. Runs at static destruction too, after
    // the application object is gone, so without Qt's processes.
    void stop()
    {
        if (!mState) return;
        const QString command = QStringLiteral("bash %1 stop %2 >/dev/null 2>&1").arg(shellQuoted(script()), shellQuoted(mState->path()));
        if (std::system(command.toLocal8Bit().constData()) != 0) fprintf(stderr, "bench_server: the test server did not stop\n");
        mState.reset();
    }

    bool mTried = false;
    std::unique_ptr<QTemporaryDir> mState;
    QString mUnavailable;
    ServerSetting mMaintenance;
};

// Declared before the fixtures, so that it is destroyed (and the server stopped) after them.
BenchServer gServer;
BenchServer &TheServer() { return gServer; }

// Runs one statement on the server's maintenance database (no bound values: CREATE DATABASE takes
// none, and the name is this file's own).
void maintenance(const ServerSetting &server, const QString &sql)
{
    const QString name = QStringLiteral("bench-maintenance");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        ConfigureServerConnection(db, server, QString());
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql)) failure = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) fail(sql + QStringLiteral(": ") + failure);
}

enum class Side { Files, Server };

// One engine's store on the large data set, with the full estimate saved in it.
struct EngineFixture {
    QTemporaryDir dir;
    LargeDataSet data;
    std::unique_ptr<DelayProxy> relay;  // the server only
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    qint32 fullId = 0;
    qsizetype listed = 0;  // estimates the list shows
    // The server only: the migration of the data set's files into it.
    double migrationSeconds = 0;
    qint64 migratedRows = 0;
    double listAfterMigrationSeconds = 0;  // median of three lists right after the migration

    explicit EngineFixture(Side side)
    {
        const LargeDataSet &cached = CachedLargeDataSet();
        if (side == Side::Files) {
            data = CopyDataSet(cached, dir.path());
            store = std::make_unique<Store>(dir.path(), QStringLiteral("bench-files"));
            store->OpenDatabases();
        } else {
            BenchServer &server = TheServer();
            server.start();
            if (!server.unavailable().isEmpty()) fail(server.unavailable());
            ServerSetting db = server.maintenance();
            db.database = QStringLiteral("corvassa_bench");
            if (server.givenByHand())
                maintenance(server.maintenance(), QStringLiteral("DROP DATABASE IF EXISTS corvassa_bench WITH (FORCE)"));
            maintenance(server.maintenance(), QStringLiteral("CREATE DATABASE corvassa_bench"));
            data = cached;
            relay = std::make_unique<DelayProxy>(db.host.toStdString(), db.port);
            db.host = QStringLiteral("127.0.0.1");
            db.port = relay->port();
            store = std::make_unique<Store>(dir.path(), QStringLiteral("bench-server"), db);
            // The password file names the server's own port, not the relay's.
            store->setPassword(server.password());
            store->OpenDatabases();
            // The files are only read: the cached set itself can be the source.
            QElapsedTimer timer;
            timer.start();
            for (const auto &[table, n] : MigrateFilesToServer(DataPathsFor(cached.dir), *store)) migratedRows += n;
            migrationSeconds = timer.nsecsElapsed() / 1e9;
            // The list right after the migration (which analyses the new rows before it returns).
            std::vector<double> lists;
            for (int i = 0; i < 3; ++i) {
                timer.restart();
                ListEstimateEntries(*store);
                lists.push_back(timer.nsecsElapsed() / 1e9);
            }
            std::sort(lists.begin(), lists.end());
            listAfterMigrationSeconds = lists[1];
        }
        ResetProgramState(*store, state, settings);
        saveFullEstimate();
        listed = data.lastMSTID + 1;
    }

    void saveFullEstimate() { fullId = SaveTypedFullEstimate(*store, state); }

    // 開く of the full estimate, as the estimate session does it.
    void openFull()
    {
        state.CurMSTID = fullId;
        OpenStoredEstimate(*store, state);
    }

    // The round trip the server cases run at (the files have none).
    void roundTrip(int ms)
    {
        if (relay) relay->setRoundTrip(ms);
    }
};

struct Made {
    std::unique_ptr<EngineFixture> fixture;
    std::string failure;
};
Made gMade[2];

void releaseFixtures()
{
    for (Made &each : gMade) each.fixture.reset();
}

// The fixture of a side, made once; nullptr (and the run skipped with the reason) when it cannot be.
EngineFixture *fixture(benchmark::State &state, Side side)
{
    Made &m = gMade[side == Side::Files ? 0 : 1];
    if (!m.fixture && m.failure.empty()) {
        // The connections close while the application and its SQL drivers are still there.
        static bool releaseArranged = false;
        if (!releaseArranged) qAddPostRoutine(releaseFixtures);
        releaseArranged = true;
        try {
            m.fixture = std::make_unique<EngineFixture>(side);
        } catch (const std::exception &e) {
            m.failure = e.what();
        }
        if (m.failure.empty() && !m.fixture) m.failure = "not made";
        if (!m.fixture) fprintf(stderr, "bench_server: the %s cases are skipped: %s\n", side == Side::Files ? "SQLite" : "server", m.failure.c_str());
    }
    if (!m.fixture) state.SkipWithError(m.failure.c_str());
    return m.fixture.get();
}

// The one-shot migration of the large data set's two files into the empty server database (COPY,
// one transaction, counts checked), timed while the server's fixture was made.
void BM_MigrateLargeSet(benchmark::State &state)
{
    EngineFixture *f = fixture(state, Side::Server);
    if (!f) return;
    for (auto _ : state) state.SetIterationTime(f->migrationSeconds);
    state.counters["rows"] = double(f->migratedRows);
}

// The list right after the migration (median of three).
void BM_ListEntriesAfterMigration(benchmark::State &state)
{
    EngineFixture *f = fixture(state, Side::Server);
    if (!f) return;
    for (auto _ : state) state.SetIterationTime(f->listAfterMigrationSeconds);
}

// "開く": every saved estimate with its amount, newest first, as the list of saved estimates reads it.
void BM_ListEntries(benchmark::State &state, Side side, int roundTripMs)
{
    EngineFixture *f = fixture(state, side);
    if (!f) return;
    f->roundTrip(roundTripMs);
    for (auto _ : state) {
        const std::vector<EstimateListEntry> list = ListEstimateEntries(*f->store);
        if (qsizetype(list.size()) != f->listed) state.SkipWithError("wrong list");
    }
    f->roundTrip(0);
}

// The list as its window reads it: with the line names for its search, which on a server come
// in the same round trip (on the files another thread reads them from the file meanwhile).
void BM_ListEntriesWithNames(benchmark::State &state, Side side, int roundTripMs)
{
    EngineFixture *f = fixture(state, side);
    if (!f) return;
    f->roundTrip(roundTripMs);
    for (auto _ : state) {
        EstimateSource names = f->store->estimateSource();
        const std::vector<EstimateListEntry> list = ListEstimateEntries(*f->store, {}, &names);
        if (qsizetype(list.size()) != f->listed || ReadLineNamesOfAll(names).size() != f->listed) state.SkipWithError("wrong list");
    }
    f->roundTrip(0);
}

// Opening the full estimate: its 897 breakdown rows copied to the work table, header and lines read.
void BM_OpenEstimate(benchmark::State &state, Side side, int roundTripMs)
{
    EngineFixture *f = fixture(state, side);
    if (!f) return;
    f->roundTrip(roundTripMs);
    for (auto _ : state) {
        f->openFull();
        if (f->state.LineTable[23].名称.isEmpty() || f->state.HeaderRecord.件名.isEmpty()) state.SkipWithError("not read");
    }
    f->roundTrip(0);
}

// "上書保存" of the opened full estimate.
void BM_Overwrite(benchmark::State &state, Side side, int roundTripMs)
{
    EngineFixture *f = fixture(state, side);
    if (!f) return;
    f->openFull();
    f->roundTrip(roundTripMs);
    for (auto _ : state) OverwriteEstimate(*f->store, f->state);
    f->roundTrip(0);
}

// "保存" of the opened full estimate as a new one (removed again outside the timing).
void BM_SaveNew(benchmark::State &state, Side side, int roundTripMs)
{
    EngineFixture *f = fixture(state, side);
    if (!f) return;
    f->openFull();
    for (auto _ : state) {
        f->roundTrip(roundTripMs);
        SaveNewEstimate(*f->store, f->state);
        state.PauseTiming();
        f->roundTrip(0);
        if (f->state.CurMSTID <= f->fullId) state.SkipWithError("unexpected identifier");
        DeleteEstimate(*f->store, f->state);
        state.ResumeTiming();
    }
    f->openFull();
}

// Wall time: on the server the program mostly waits for answers, which takes no CPU time here.
void Settings(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
}
}

BENCHMARK(BM_MigrateLargeSet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
BENCHMARK(BM_ListEntriesAfterMigration)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
#define CORVASSA_SERVER_CASES(bm)                                                  \
    BENCHMARK_CAPTURE(bm, Files, Side::Files, 0)->Apply(Settings);                \
    BENCHMARK_CAPTURE(bm, Server_rtt0ms, Side::Server, 0)->Apply(Settings);       \
    BENCHMARK_CAPTURE(bm, Server_rtt10ms, Side::Server, 10)->Apply(Settings);     \
    BENCHMARK_CAPTURE(bm, Server_rtt30ms, Side::Server, 30)->Apply(Settings)
CORVASSA_SERVER_CASES(BM_ListEntries);
CORVASSA_SERVER_CASES(BM_ListEntriesWithNames);
CORVASSA_SERVER_CASES(BM_OpenEstimate);
CORVASSA_SERVER_CASES(BM_Overwrite);
CORVASSA_SERVER_CASES(BM_SaveNew);

CORVASSA_BENCHMARK_MAIN();
