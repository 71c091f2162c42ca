// Writes the large data set into a folder, for trying the program or a benchmark on it by hand:
//   corvassa_generate_dataset DIR [--estimates N] [--lines N] [--rows N] [--items N] [--free SHARE] [--seed N]
#include "dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <exception>

// Takes one folder and any of six options, each of which must be followed by a value; the folder
// is the first argument not starting with "--".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    LargeDataSetOptions o;
    QString dir;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i past the value so the loop does not read it as an argument; when nothing
        // follows, ok is false and the empty string it returns also fails the number conversion.
        auto next = [&](bool &ok) { ok = i + 1 < args.size(); return ok ? args[++i] : QString(); };
        bool ok = true;
        // The conversion writes its own result into ok, so a value that is not a number, as in
        // "--lines x", fails like a missing one.
        if (a == QLatin1String("--estimates")) o.estimates = next(ok).toInt(&ok);
        else if (a == QLatin1String("--lines")) o.linesPerEstimate = next(ok).toInt(&ok);
        else if (a == QLatin1String("--rows")) o.breakdownRowsPerEstimate = next(ok).toInt(&ok);
        else if (a == QLatin1String("--items")) o.masterItems = next(ok).toInt(&ok);
        else if (a == QLatin1String("--free")) o.freeShare = next(ok).toDouble(&ok);
        else if (a == QLatin1String("--seed")) o.seed = next(ok).toUInt(&ok);
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty()) dir = a;
        else ok = false;
        // Any bad argument, such as a second folder or an unknown option, clears the folder and
        // ends the loop, so the usage text below is printed.
        if (!ok) dir.clear(), i = int(args.size());
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: corvassa_generate_dataset DIR [--estimates N] [--lines N] [--rows N] "
                             "[--items N] [--free SHARE] [--seed N]\n");
        // Exit codes: 2 for bad arguments, 1 when generation throws, 0 on success.
        return 2;
    }
    try {
        QElapsedTimer t;
        t.start();
        const LargeDataSet d = GenerateLargeDataSet(dir, o);
        // Elapsed milliseconds over 1000 give seconds, e.g. 12345 ms prints as 12.3 s.
        std::printf("%s\n%s\nlast MSTID %d, %.1f s\n", qPrintable(d.master), qPrintable(d.estimate), d.lastMSTID,
                    double(t.elapsed()) / 1000.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "corvassa_generate_dataset: %s\n", e.what());
        return 1;
    }
    return 0;
}
