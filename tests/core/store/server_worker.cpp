// A second PC for the server tests: a process of its own with its own store on the same server
// database, doing one kind of work many times.
//   server_worker save-new URI COUNT TAG        saves COUNT new estimates named TAG-n
//   server_worker add-small URI DCODE CCODE COUNT adds COUNT small classes, prints their codes
//   server_worker overwrite URI MSTID TEXT READY GO
//       opens the estimate, creates READY, waits for GO to exist, then overwrites it with TEXT
//       as the site name; exit 0 when written, 3 when refused as changed by someone else.
//   server_worker open URI READY GO
//       creates READY, waits for GO to exist, then starts on the server as the program does
//       and prints what the start told the user.
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
Currency yen(qint64 n) { return Currency::fromYen(n); }

int saveNew(Store &store, int count, const QString &tag)
{
    EstimateState s;
    for (int n = 1; n <= count; ++n) {
        s = EstimateState();
        s.HeaderRecord.件名 = QStringLiteral("%1-%2").arg(tag).arg(n);
        s.HeaderRecord.日付 = QStringLiteral("令和 8年12月13日");
        s.CurMSTID = 0;
        ClearInputTemp(store);
        std::array<InputLine, 40> rows{};
        for (int r = 1; r <= 3; ++r) {
            rows[size_t(r)].行番号 = qint16(r);
            rows[size_t(r)].名称 = s.HeaderRecord.件名;
            rows[size_t(r)].数量 = yen(r);
            rows[size_t(r)].数量書式 = QStringLiteral("個");
            rows[size_t(r)].単価 = yen(100);
        }
        WriteBreakdown(store, 0, 1, rows);
        s.LineTable[1] = {1, 1, s.HeaderRecord.件名, QStringLiteral("1"), QStringLiteral("式"), yen(600)};
        s.LineTable[2] = {2, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen(60)};
        SaveNewEstimate(store, s);
    }
    return 0;
}

int addSmall(Store &store, qint16 dcode, qint16 ccode, int count)
{
    for (int n = 0; n < count; ++n) {
        MinorClass m;
        m.DCODE = dcode;
        m.CCODE = ccode;
        m.名称 = QStringLiteral("追加%1").arg(n);
        m.種別 = QStringLiteral("品");
        m.数量書式 = QStringLiteral("個");
        std::printf("%d\n", int(Sho_Toroku(store, m)));
    }
    return 0;
}

int overwrite(Store &store, qint32 mstid, const QString &text, const QString &ready, const QString &go)
{
    EstimateState s;
    s.CurMSTID = mstid;
    ReplaceInputTempWithStored(store, s);
    ReadEstimateHeader(store, s);
    ReadEstimateLines(store, s);
    QFile(ready).open(QIODevice::WriteOnly);
    while (!QFile::exists(go)) QThread::msleep(5);
    s.HeaderRecord.現場名称 = text;
    s.LineTable[1].名称 = text;
    try {
        OverwriteEstimate(store, s);
    } catch (const EstimateChangedElsewhere &) {
        return 3;
    }
    return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) return 2;
    QString why;
    const std::optional<ServerSetting> server = ParseServerUri(a[2], &why);
    if (!server) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    QTemporaryDir dir;
    try {
        Store store(dir.path(), QString(), server);
        if (a[1] == QStringLiteral("open") && a.size() == 5) {
            QFile(a[3]).open(QIODevice::WriteOnly);
            while (!QFile::exists(a[4])) QThread::msleep(2);
            const QStringList notices = store.OpenDatabases();
            std::printf("%s\n", qPrintable(notices.join(u'\n')));
            return 0;
        }
        store.OpenDatabases();
        if (a[1] == QStringLiteral("save-new") && a.size() == 5) return saveNew(store, a[3].toInt(), a[4]);
        if (a[1] == QStringLiteral("add-small") && a.size() == 6)
            return addSmall(store, qint16(a[3].toInt()), qint16(a[4].toInt()), a[5].toInt());
        if (a[1] == QStringLiteral("overwrite") && a.size() == 7) return overwrite(store, a[3].toInt(), a[4], a[5], a[6]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
