#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Size and shape of the large data set that the benchmarks run on.
struct LargeDataSetOptions {
    int estimates = 10000;            // saved estimates left in マスタ
    int linesPerEstimate = 23;        // 見積内容 rows of each (1 to 23)
    int breakdownRowsPerEstimate = 80; // 入力DATA rows of each, over its work-kind lines (39 at most per line)
    int masterItems = 5000;           // 分類小 rows, 50 per middle class and 10 middle classes per large one
    // Share of extra estimates and items written and deleted again, so the files have free pages
    // for compaction to reclaim. 0 leaves both files without free pages and without code gaps.
    double freeShare = 0.0;
    quint32 seed = 1;
};

// What was written, for benchmarks that pick rows out of it.
struct LargeDataSet {
    QString dir;           // ends with a separator
    QString master;        // 単価マスタ.dat
    QString estimate;      // 見積情報.dat
    qint32 lastMSTID = 0;  // largest MSTID in マスタ (there are gaps when freeShare > 0)
};

// Writes 単価マスタ.dat and 見積情報.dat into dir (created when missing; files there are replaced).
// The tables come from the delivered SQL and the master file carries the delivered company
// particulars and page layout, so the program opens the files as its own. Every line amount is
// the sum of its breakdown rows, every row amount its quantity × unit price truncated to yen.
// Throws std::runtime_error. Needs a QCoreApplication (the SQL driver is a plugin).
LargeDataSet GenerateLargeDataSet(const QString &dir, const LargeDataSetOptions &options = {});

// The same data set, generated once per options and schema into a cache folder
// ($CORVASSA_BENCH_CACHE, otherwise corvassa-bench-* in the temp folder) and reused by later runs.
// Never change files there: copy them with CopyDataSet first.
LargeDataSet CachedLargeDataSet(const LargeDataSetOptions &options = {});

// Copies the two database files of a data set into toDir (created when missing), replacing them.
LargeDataSet CopyDataSet(const LargeDataSet &from, const QString &toDir);

// What a copy of the data in dir must hold to be the same data: each table of both files with its
// rows counted and the sums of its numbers and of the lengths of its texts, one line per table.
QStringList DataSetFigures(const QString &dir);
