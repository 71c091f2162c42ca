// Checks the upgrade of data of an earlier version, such as the large data set written by an
// earlier program's generator: a copy of the two files is started on as the program does, and
// afterwards every estimate's header, lines, breakdown rows and totals are compared with what the
// files held before. Prints the counts and the time the start took; exits 1 on any difference.
//   corvassa_check_upgrade DIR
#include "estimate/estimate_totals.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

namespace {
// An estimate as the files hold it, in words that need no particular version.
struct Estimate {
    QStringList header;  // the columns every version has
    QStringList lines;   // 行番号|種別|名称|数量|数量書式|金額, by 行番号
    QStringList rows;    // 工事種別|行番号|名称|形状寸法|数量|数量書式|単価|備考, by line and row
    Currency sum;
};

QString joined(const QSqlQuery &q, int from)
{
    QStringList v;
    for (int i = from; i < q.record().count(); ++i) v << q.value(i).toString();
    return v.join(u'|');
}

std::map<qint32, Estimate> readPlain(const QString &file)
{
    std::map<qint32, Estimate> out;
    MaintenanceConnection c(file, true);
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT MSTID, YY, MM, DD, 日付, 現場名称, 件名, 設置者名, 見積番号, 期限, F_Size FROM マスタ"));
    while (q.next()) out[q.value(0).toInt()].header << joined(q, 1);
    q.exec(QStringLiteral("SELECT MSTID, 行番号, 種別, trim(名称), trim(数量), trim(数量書式), 金額 FROM 見積内容 ORDER BY MSTID, 行番号"));
    while (q.next()) {
        Estimate &e = out[q.value(0).toInt()];
        e.lines << joined(q, 1);
        e.sum += Currency::fromRaw(q.value(6).toLongLong());
    }
    q.exec(QStringLiteral("SELECT MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考 FROM 入力DATA "
                          "ORDER BY MSTID, 工事種別, 行番号"));
    while (q.next()) out[q.value(0).toInt()].rows << joined(q, 1);
    return out;
}

// The same estimate as the program reads it after the upgrade; its totals at its own rate.
Estimate readThroughTheProgram(Store &store, qint32 id, EstimateState &st)
{
    st = EstimateState();
    st.CurMSTID = id;
    ReplaceInputTempWithStored(store, st);
    ReadEstimateHeader(store, st);
    ReadEstimateLines(store, st);
    ComputeTotals(st);
    Estimate e;
    const EstimateHeader &h = st.HeaderRecord;
    e.header << QStringList{h.YY, h.MM, h.DD, h.日付, h.現場名称, h.件名, h.設置者名, h.見積番号, h.期限,
                            QString::number(h.F_Size)}
                    .join(u'|');
    for (const EstimateLine &l : st.LineTable)
        if (l.種別 != 0)
            e.lines << QStringList{QString::number(l.行番号), QString::number(l.種別), l.名称, l.数量, l.数量書式,
                                   QString::number(l.金額.raw())}
                           .join(u'|');
    for (const WorkRow &w : ReadWorkRows(store, id))
        e.rows << QStringList{QString::number(w.line), QString::number(w.row.行番号), w.row.名称, w.row.形状寸法,
                              QString::number(w.row.数量.raw()), w.row.数量書式, QString::number(w.row.単価.raw()), w.row.備考}
                      .join(u'|');
    e.sum = st.SheetSum;
    return e;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvassa_check_upgrade DIR\n");
        return 2;
    }
    const DataPaths from = DataPathsFor(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    const DataPaths to = DataPathsFor(work.path());
    for (const auto &[a, b] : {std::pair{from.master, to.master}, std::pair{from.estimate, to.estimate}})
        if (!QFile::copy(a, b)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(a));
            return 2;
        }
    try {
        int version = 0;
        qint16 rate = 0;
        {
            MaintenanceConnection m(to.master, true);
            rate = CompanyTaxRate(m.db(), QStringLiteral("check"));
            version = SchemaVersionOf(m.db(), QStringLiteral("check"));
        }
        const std::map<qint32, Estimate> before = readPlain(to.estimate);
        QElapsedTimer t;
        t.start();
        Store store(work.path());
        const QStringList notices = store.OpenDatabases();
        const qint64 startMs = t.elapsed();
        qint64 lines = 0, rows = 0, differing = 0;
        EstimateState st;
        for (const auto &[id, was] : before) {
            const Estimate now = readThroughTheProgram(store, id, st);
            lines += was.lines.size();
            rows += was.rows.size();
            const bool same = now.header == was.header && now.lines == was.lines && now.rows == was.rows && now.sum == was.sum &&
                              st.HeaderRecord.消費税率 == rate && st.SheetTax == ConsumptionTax(was.sum, rate) &&
                              st.SheetTotal == was.sum + ConsumptionTax(was.sum, rate);
            if (!same && ++differing <= 5) std::printf("estimate %d differs\n", id);
        }
        const std::map<qint32, Estimate> after = readPlain(to.estimate);
        bool storedSame = after.size() == before.size();
        for (auto a = after.begin(), b = before.begin(); storedSame && a != after.end(); ++a, ++b)
            storedSame = a->first == b->first && a->second.header == b->second.header && a->second.lines == b->second.lines &&
                         a->second.rows == b->second.rows;
        std::printf("data version %d -> %d; company rate %d %%\n", version, CurrentSchemaVersion(), int(rate));
        std::printf("%zu estimates, %lld lines, %lld breakdown rows compared: %lld differ; stored rows %s\n", before.size(),
                    lines, rows, differing, storedSame ? "unchanged" : "CHANGED");
        std::printf("start with the upgrade (generation backup, compaction, upgrade, open): %lld ms\n", startMs);
        std::printf("%s\n", qPrintable(notices.join(u'\n')));
        return differing == 0 && storedSame ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
