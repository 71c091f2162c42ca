// The import of 300 marked properties, each a workbook of four full sheets, beside the bare cost
// of reading the same workbooks' streams through libgsf alone. Side by side in one run:
//   BareLibgsf    open each file as a compound file and read its "Workbook" stream, nothing more
//   ReadStreams   the same through our reader's own use of libgsf
//   ParseOnly     our record reader over the streams held in memory: globals and four sheets
//   ReadWorkbooks our Workbook layer: open, the four sheets, the cells the import reads
//   Import        the whole import: summing per code, pricing in one lookup, the breakdown lines
// Import300 times bare, ReadWorkbooks and Import in each iteration and reports their ratios.
#include "bench_main.h"

#include "import/workbook.h"
#include "import/xls_workbook.h"
#include "import/workbook_import.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/property_list.h"
#include "store/database.h"
#include "store/print_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Properties = 300;
const char *const Sheets[] = {"系統１", "系統２", "系統３", "系統４"};

// A data directory with 300 property workbooks (the four generated variants in turn), all
// marked, and a master holding every code they book.
struct ImportSetup {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    EstimateState state;
    ProgramSettings settings;
    PropertyList properties;
    std::vector<QString> paths;

    ImportSetup()
    {
        store = std::make_unique<Store>(dir.path(), QStringLiteral("bench_import"));
        store->OpenDatabases();
        ResetProgramState(*store, state, settings);
        QSqlDatabase db = store->PriceMasterDb();
        db.transaction();
        QSqlQuery q(db);
        q.exec(QStringLiteral("DELETE FROM 分類小"));
        q.prepare(QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int d = 1; d <= 9; ++d)
            for (int c = 1; c <= 5; ++c)
                for (int s = 1; s <= 9; ++s) {
                    for (const QVariant &v : QVariantList{d, c, s, QStringLiteral("品%1-%2-%3").arg(d).arg(c).arg(s),
                                                          QStringLiteral("ｍ"), qint64(1000 + d * 100 + c * 10 + s) * 10000,
                                                          QStringLiteral("硬質塩化ビニル管"), QStringLiteral("φ%1").arg(s * 25)})
                        q.addBindValue(v);
                    if (!q.exec()) throw std::runtime_error("master insert failed");
                }
        db.commit();
        for (int n = 1; n <= Properties; ++n) {
            const QString source = QStringLiteral(IMPORT_WORKBOOKS "/full%1.xls").arg(n % 4);
            const QString target = store->paths().dir + QString::number(n) + QStringLiteral(".xls");
            if (!QFile::copy(source, target)) throw std::runtime_error("cannot copy the workbooks");
            paths.push_back(target);
            properties.BukkenList[size_t(n)] = {QString::number(n), QStringLiteral("物件%1").arg(n), 1};
        }
    }
};

ImportSetup &setup()
{
    static ImportSetup s;
    return s;
}

// What any reader of .xls files must at least do: the container and the stream's bytes.
qint64 bareLibgsf(const std::vector<QString> &paths)
{
    gsf_init();
    qint64 bytes = 0;
    std::vector<guint8> buffer;
    for (const QString &path : paths) {
        GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
        if (!input) throw std::runtime_error("cannot open a workbook");
        GsfInfile *ole = gsf_infile_msole_new(input, nullptr);
        g_object_unref(input);
        if (!ole) throw std::runtime_error("not a compound file");
        GsfInput *stream = gsf_infile_child_by_name(ole, "Workbook");
        if (!stream) throw std::runtime_error("no workbook stream");
        const gsf_off_t size = gsf_input_size(stream);
        buffer.resize(size_t(size));
        if (!gsf_input_read(stream, size_t(size), buffer.data())) throw std::runtime_error("read failed");
        bytes += size;
        g_object_unref(stream);
        g_object_unref(ole);
    }
    return bytes;
}

// The reading half of the import: the cells ReadKeitoSheet looks at, through our Workbook.
double readWorkbooks(const std::vector<QString> &paths)
{
    double sum = 0;
    std::unique_ptr<Workbook> wb = CreateXlsWorkbook();
    wb->setWindow({4, 23, 12, 22});  // as the import asks
    for (const QString &path : paths) {
        if (!wb->open(path)) throw std::runtime_error("cannot open a workbook");
        for (const char *name : Sheets) {
            if (!wb->selectSheet(QString::fromUtf8(name))) break;
            for (int r = 4; r <= 23; ++r)
                for (int c : {12, 16, 17, 20, 21, 22}) {
                    double v = 0;
                    if (CellToDouble(wb->cell(r, c), v)) sum += v;
                }
        }
        wb->close();
    }
    return sum;
}

void runImport(ImportSetup &s)
{
    WorkbookImport import(*s.store, s.properties.BukkenList);
    import.Run();
    if (import.lines()[1].行番号 != 1) throw std::runtime_error("nothing imported");
}

void BareLibgsf(benchmark::State &state)
{
    ImportSetup &s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(bareLibgsf(s.paths));
    state.counters["workbooks"] = Properties;
}
BENCHMARK(BareLibgsf)->Unit(benchmark::kMillisecond);

void ReadStreams(benchmark::State &state)
{
    ImportSetup &s = setup();
    for (auto _ : state)
        for (const QString &p : s.paths) benchmark::DoNotOptimize(ReadWorkbookStream(p));
}
BENCHMARK(ReadStreams)->Unit(benchmark::kMillisecond);

void ParseOnly(benchmark::State &state)
{
    ImportSetup &s = setup();
    std::vector<QByteArray> streams;
    for (const QString &p : s.paths) streams.push_back(ReadWorkbookStream(p));
    BiffBook book;
    BiffSheet sheet;
    for (auto _ : state)
        for (const QByteArray &st : streams) {
            book.load(st);
            for (const char *name : Sheets) book.readSheet(QString::fromUtf8(name), sheet);
        }
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

void ReadWorkbooks(benchmark::State &state)
{
    ImportSetup &s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(readWorkbooks(s.paths));
    state.counters["workbooks"] = Properties;
}
BENCHMARK(ReadWorkbooks)->Unit(benchmark::kMillisecond);

void Import(benchmark::State &state)
{
    ImportSetup &s = setup();
    for (auto _ : state) runImport(s);
    state.counters["workbooks"] = Properties;
}
BENCHMARK(Import)->Unit(benchmark::kMillisecond);

// All three in each iteration, so the ratios compare runs under the same conditions.
void Import300(benchmark::State &state)
{
    ImportSetup &s = setup();
    double bare = 0, read = 0, import = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(bareLibgsf(s.paths));
        bare += t.nsecsElapsed();
        t.restart();
        benchmark::DoNotOptimize(readWorkbooks(s.paths));
        read += t.nsecsElapsed();
        t.restart();
        runImport(s);
        import += t.nsecsElapsed();
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bare / n / 1e6;
    state.counters["read_ms"] = read / n / 1e6;
    state.counters["import_ms"] = import / n / 1e6;
    state.counters["read_ratio"] = read / bare;
    state.counters["import_ratio"] = import / bare;
}
BENCHMARK(Import300)->Unit(benchmark::kMillisecond);

} // namespace

CORVASSA_BENCHMARK_MAIN()
