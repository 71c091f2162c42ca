// The program on a disk with no room left: estimates are opened, viewed, printed to another disk
// and closed without a byte written to the data, and a save that cannot be made says, in
// Japanese, how much room it needs; that figure is enough and not far above what it takes.
#include "archive/issued_archive.h"
#include "core/store/data_fixture.h"
#include "core/store/tmpfs.h"
#include "estimate/estimate_session.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/data_file.h"
#include "store/input_lines.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/scripted_messenger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void estimatesOpenShowPrintAndCloseOnAFullDisk();
    void newEstimateOnAFullDiskTellsTheRoomASaveNeeds();
    void theRoomASaveAsksForIsEnough_data();
    void theRoomASaveAsksForIsEnough();
    void aFileThatMayNotGrowStillOpensAndPrints();
};

namespace {
InputLine pipe(int n)
{
    InputLine l;
    l.名称 = QStringLiteral("硬質ポリ塩化ビニル管 VP%1").arg(n);
    l.形状寸法 = QStringLiteral("φ%1").arg(13 + n);
    l.数量 = yen("2.5");
    l.数量書式 = QStringLiteral("ｍ");
    l.単価 = yen("1200");
    l.金額 = (l.数量 * l.単価).truncated();
    return l;
}

// One run of the program on the folder: its store opened as a start opens it, and a session.
struct Run {
    explicit Run(const QString &dir) : store(dir, uniqueSuffix()), session(store, state, settings, m)
    {
        notices = store.OpenDatabases();
        session.resetProgramState();
    }
    Store store;
    EstimateState state;
    ProgramSettings settings;
    ScriptedMessenger m;
    EstimateSession session;
    QStringList notices;
};

// A new estimate of `lines` work kinds with `rows` breakdown rows each, typed in and left open.
void typeEstimate(EstimateSession &s, int lines, int rows)
{
    s.prepareNew();
    EstimateHeader h = s.state().HeaderRecord;
    h.設置者名 = QStringLiteral("見本　太郎");
    h.件名 = QStringLiteral("住宅給排水設備工事");
    h.見積番号 = QStringLiteral("J0001");
    QVERIFY(s.startNew(h));
    for (int line = 1; line <= lines; ++line) {
        typeLine(s, line, 1, QStringLiteral("給排水設備工事 %1").arg(line), "0");
        s.beginBreakdown(line);
        for (int r = 1; r <= rows; ++r) QVERIFY(s.setBreakdownRow(r, pipe(r)));
        QVERIFY(s.endBreakdown());
    }
}

// What a box may say in letters: the names of things, never an engine's or the system's English.
QStringList englishIn(const QStringList &texts)
{
    static const QRegularExpression path(QStringLiteral("[^\\s（）「」]*/[^\\s（）「」]*"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList found;
    for (QString t : texts) {
        t.remove(path);
        for (const char *name : {"Corvassa", "PDF", "Excel", "J0001"}) t.remove(QLatin1String(name));
        for (auto it = word.globalMatch(t); it.hasNext();) found << it.next().captured(0);
    }
    return found;
}

// The room a refused save asked for, in bytes as the text rounds it (up); -1 when it named none.
qint64 roomAskedFor(const QString &text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("少なくとも約(\\d+(?:\\.\\d)?)(KB|MB)の空きが要ります")).match(text);
    if (!m.hasMatch()) return -1;
    return qint64(m.captured(1).toDouble() * (m.captured(2) == QStringLiteral("KB") ? 1024 : 1024 * 1024));
}

// Leaves `bytes` free on the file system of `dir`, rounded up to whole pages, the rest taken by a
// filler.
bool leaveFree(const QString &dir, qint64 bytes)
{
    bytes = (bytes + 4095) / 4096 * 4096;
    fillUp(dir);
    const QString filler = QDir(dir).filePath(QStringLiteral("filler"));
    const qint64 size = QFileInfo(filler).size();
    return size >= bytes && ::truncate(QFile::encodeName(filler).constData(), size - bytes) == 0 && FreeSpace(dir) == bytes;
}
}

// The estimate was open when the disk filled: its rows still fill the work table of the file.
// Opening it again, reading a breakdown, a PDF to another disk and closing write nothing there.
void TestFullDisk::estimatesOpenShowPrintAndCloseOnAFullDisk()
{
    Tmpfs fs(4 << 20);
    REQUIRE_TMPFS(fs);
    qint32 saved = 0;
    Currency line2;
    {
        Run day1(fs.path());
        typeEstimate(day1.session, 3, 6);
        QVERIFY(day1.session.save());
        saved = day1.state.CurMSTID;
        line2 = day1.state.LineTable[2].金額;
    }
    fillUp(fs.path());
    const DataPaths p = DataPathsFor(fs.path());
    const QByteArray master = digest(p.master), estimates = digest(p.estimate);

    Run r(fs.path());
    QVERIFY(r.session.open(saved));
    QCOMPARE(r.state.LineTable[2].金額, line2);
    r.session.beginBreakdown(2);
    QCOMPARE(r.state.BreakdownTable[4].名称, pipe(4).名称);
    QVERIFY(r.session.endBreakdown());
    QVERIFY(r.store.workInMemory());

    // PDF出力 to another disk: the PDF is written; that it could not be recorded is told once,
    // and the record kept where the user chose.
    QTemporaryDir other;
    const QString pdf = QDir(other.path()).filePath(QStringLiteral("見積書_J0001.pdf"));
    const QString kept = QDir(other.path()).filePath(QStringLiteral("未記録"));
    r.m.choiceAnswers << 1;
    r.m.folderNames << kept;
    QVERIFY(ExportEstimatePdf(r.store, r.state, r.settings, r.m, pdf,
                              IssuedRecorder(r.store, r.m, EstimateParticulars(r.state), IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
    QVERIFY(QFileInfo(pdf).size() > 1000);
    QCOMPARE(r.m.choices.size(), 1);
    QVERIFY2(r.m.choices[0].contains(QStringLiteral("発行書類には記録できません")) && r.m.choices[0].contains(QStringLiteral("ディスクの空きが足りません")),
             qPrintable(r.m.choices[0]));
    const QStringList files = QDir(kept).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QCOMPARE(digest(QDir(kept).filePath(files.filter(QStringLiteral(".pdf")).value(0))), digest(pdf));

    QVERIFY(r.session.close());
    QCOMPARE(digest(p.master), master);
    QCOMPARE(digest(p.estimate), estimates);
    QVERIFY(!QFileInfo::exists(p.estimate + QStringLiteral("-journal")));
    QVERIFY2(englishIn(r.m.informations + r.m.choices + r.notices).isEmpty(),
             qPrintable(englishIn(r.m.informations + r.m.choices + r.notices).join(u',')));
}

// 新規作成 on a full disk opens the estimate and says at once that it could not be saved, with
// the room a save needs; 保存 then says the same, in words, the engine's text only under 詳細.
void TestFullDisk::newEstimateOnAFullDiskTellsTheRoomASaveNeeds()
{
    Tmpfs fs(4 << 20);
    REQUIRE_TMPFS(fs);
    { Run made(fs.path()); }
    fillUp(fs.path());
    Run r(fs.path());
    r.session.prepareNew();
    QVERIFY(r.session.startNew(r.state.HeaderRecord));
    QCOMPARE(r.m.informations.size(), 1);
    QVERIFY2(r.m.informations[0].contains(QStringLiteral("新規作成")) && r.m.informations[0].contains(QStringLiteral("保存できません")) &&
                 roomAskedFor(r.m.informations[0]) > 0,
             qPrintable(r.m.informations[0]));
    typeLine(r.session, 1, 2, QStringLiteral("諸経費"), "5000");
    QVERIFY(!r.session.save());
    QCOMPARE(r.m.informations.size(), 2);
    QVERIFY2(r.m.informations[1].contains(QStringLiteral("見積の保存に失敗しました")) && roomAskedFor(r.m.informations[1]) > 0,
             qPrintable(r.m.informations[1]));
    QVERIFY(r.m.details.last().contains(QStringLiteral("full")));
    QVERIFY(englishIn(r.m.informations).isEmpty());
    QCOMPARE(r.state.DataChanged, qint16(1));
    QCOMPARE(r.state.LineTable[1].名称, QStringLiteral("諸経費"));
}

void TestFullDisk::theRoomASaveAsksForIsEnough_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("a new estimate of one expense") << 0 << 0 << false;
    QTest::newRow("a new estimate of three work kinds") << 3 << 8 << false;
    QTest::newRow("a new estimate with every breakdown full") << 23 << 39 << false;
    QTest::newRow("every breakdown full, overwritten") << 23 << 39 << true;
}

// The save refused on a full disk names a room; with that much free the save goes through, and
// the figure is not much above the least room the save takes (found by halving).
void TestFullDisk::theRoomASaveAsksForIsEnough()
{
    QFETCH(int, lines);
    QFETCH(int, rows);
    QFETCH(bool, overwrite);
    // The estimate typed on a fresh small disk, then the save tried with `free` bytes left.
    auto attempt = [&](qint64 free, qint64 *asked) -> bool {
        Tmpfs fs(12 << 20);
        if (!fs.ok()) return false;
        Run r(fs.path());
        typeEstimate(r.session, lines, rows);
        if (lines == 0) typeLine(r.session, 1, 2, QStringLiteral("諸経費"), "5000");
        if (overwrite) {
            if (!r.session.save()) return false;
            r.session.beginBreakdown(1);
            InputLine changed = pipe(1);
            changed.名称 = QStringLiteral("変更した品名");
            if (!r.session.setBreakdownRow(1, changed) || !r.session.endBreakdown()) return false;
        }
        if (!leaveFree(fs.path(), free)) {
            qWarning("could not leave %lld bytes free", free);
            return false;
        }
        r.m.clear();
        const bool done = overwrite ? r.session.overwrite() : r.session.save();
        if (!done && asked) *asked = r.m.informations.isEmpty() ? -1 : roomAskedFor(r.m.informations.last());
        return done;
    };
    {
        Tmpfs probe(4096 * 16);
        REQUIRE_TMPFS(probe);
    }
    qint64 asked = -1;
    QVERIFY(!attempt(0, &asked));
    QVERIFY2(asked > 0, "the refused save named no room");
    QVERIFY2(attempt(asked, nullptr), qPrintable(QStringLiteral("%1 bytes free were not enough").arg(asked)));
    qint64 fails = 0, goes = asked;
    while (goes - fails > 4096) {
        const qint64 mid = (fails + goes) / 2 / 4096 * 4096;
        if (mid <= fails) break;
        (attempt(mid, nullptr) ? goes : fails) = mid;
    }
    qInfo("asked %lld bytes; the save took at least %lld", asked, goes);
    QVERIFY2(asked <= 3 * goes + 32 * 1024, qPrintable(QStringLiteral("asked %1 for a save that takes %2").arg(asked).arg(goes)));
}

// Where no small disk can be made: a file the engine may not let grow plays the full disk. The
// estimate opens from it and its PDF goes out; the save says the disk is full.
void TestFullDisk::aFileThatMayNotGrowStillOpensAndPrints()
{
    QTemporaryDir dir;
    qint32 saved = 0;
    {
        Run day1(dir.path());
        typeEstimate(day1.session, 2, 30);
        QVERIFY(day1.session.save());
        saved = day1.state.CurMSTID;
    }
    Run r(dir.path());
    QSqlQuery pages(r.store.EstimateDb());
    QVERIFY(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
    QSqlQuery cap(r.store.EstimateDb());
    QVERIFY(cap.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toLongLong())));
    QVERIFY(r.session.open(saved));
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("out.pdf"));
    r.m.choiceAnswers << 0;
    QVERIFY(ExportEstimatePdf(r.store, r.state, r.settings, r.m, pdf,
                              IssuedRecorder(r.store, r.m, EstimateParticulars(r.state), IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(r.m.choices.size(), 1);
    QVERIFY(r.m.fileCaptions.isEmpty());  // 保存しない: no folder asked for
    for (int line = 3; line <= 8; ++line) {
        typeLine(r.session, line, 1, QStringLiteral("排水設備工事 %1").arg(line), "0");
        r.session.beginBreakdown(line);
        for (int row = 1; row <= 39; ++row) QVERIFY(r.session.setBreakdownRow(row, pipe(row)));
        QVERIFY(r.session.endBreakdown());
    }
    QVERIFY(r.store.workInMemory());
    QVERIFY(!r.session.overwrite());
    QVERIFY2(r.m.informations.last().contains(QStringLiteral("ディスクの空きが足りません")), qPrintable(r.m.informations.last()));
    QVERIFY(englishIn(r.m.informations + r.m.choices).isEmpty());
}

QTEST_MAIN(TestFullDisk)
#include "test_full_disk.moc"
