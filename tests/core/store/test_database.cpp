/*
 * Checks how Store opens its two database files and how print settings and cover texts are loaded
 * and saved. A first start must create both files with owner-only permissions and the expected
 * column layouts. An existing file must be reopened as it is, and an unreadable one must raise
 * StoreError without a byte of it changed. Opening also compacts the estimate file through a
 * scratch file, which must never be left behind, even when a step fails. The helpers open a Store
 * or a raw QSQLITE connection of their own under a UUID connection name. makeFreePages must run
 * before freePages or firstTitle can show anything.
 */
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/print_settings.h"
#include "store/store_error.h"
#include "support/test_data_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>

namespace {
// A UUID string serves as the connection name, so each Store or raw connection opened here gets a
// name not already registered with QSqlDatabase.
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QStringList columnsOf(QSqlDatabase db, const QString &table)
{
    QStringList cols;
    QSqlQuery q(db);
    // The table name is put in double quotes, so it is read as a quoted identifier.
    q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (q.next()) cols << q.value(1).toString() + u':' + q.value(2).toString();
    return cols;
}

// Writes rows and deletes most of them again, so the file has free pages to reclaim.
void makeFreePages(const QString &dir)
{
    // The Store is local, so it is destroyed when the function returns and the file is no longer
    // held open when the test reads it again.
    Store s(dir, uniqueSuffix());
    s.OpenDatabases();
    QSqlDatabase db = s.EstimateDb();
    QSqlQuery q(db);
    // The 2000 inserts share one transaction, so they are committed together rather than one
    // statement at a time.
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (?, ?, 11)"));
    for (int i = 1; i <= 2000; ++i) {
        q.addBindValue(i);
        // Each row carries 200 copies of one character, so the 2000 rows fill many pages that the
        // later DELETE turns into free pages.
        q.addBindValue(QString(200, QChar(u'工')));
        q.exec();
    }
    db.commit();
    // Only MSTID 1 survives, and its 200-character 件名 is what the compaction tests expect
    // firstTitle to return afterwards.
    q.exec(QStringLiteral("DELETE FROM マスタ WHERE MSTID > 1"));
}

qint64 freePages(const QString &path)
{
    const QString name = uniqueSuffix();
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA freelist_count"));
        if (q.next()) n = q.value(0).toLongLong();
    }
    // The connection is removed, so its UUID name does not stay registered after the call.
    QSqlDatabase::removeDatabase(name);
    return n;
}

// Opens a fresh Store and calls OpenDatabases, which is where these tests expect compaction and
// scratch cleanup to happen, and then reads the 件名 of MSTID 1. It returns an empty QString if that
// row is missing.
QString firstTitle(const QString &dir)
{
    Store s(dir, uniqueSuffix());
    s.OpenDatabases();
    QSqlQuery q(s.EstimateDb());
    q.exec(QStringLiteral("SELECT 件名 FROM マスタ WHERE MSTID = 1"));
    return q.next() ? q.value(0).toString() : QString();
}
}

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesBothFilesWithEveryTable()
    {
        // The checks here look at local files, so the test is skipped when TestDataDir reports
        // that the data is on a server.
        if (TestDataDir::onServer()) QSKIP("the files of a PC of its own");
        TestDataDir d;
        const DataPaths &p = d.store().paths();
        QVERIFY(QFileInfo::exists(p.master));
        QVERIFY(QFileInfo::exists(p.estimate));
        // After a first start, no scratch file may be left next to the two data files.
        QVERIFY(!QFileInfo::exists(p.scratch));
        // the business's figures are readable by their owner only
        for (const QString &f : {p.master, p.estimate})
            QCOMPARE(QFileInfo(f).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());

        const QSqlDatabase m = d.store().PriceMasterDb(), e = d.store().EstimateDb();
        QCOMPARE(columnsOf(m, QStringLiteral("分類大")), QStringList({"DCODE:INTEGER", "名称:TEXT", "版:INTEGER"}));
        QCOMPARE(columnsOf(m, QStringLiteral("分類中")), QStringList({"DCODE:INTEGER", "CCODE:INTEGER", "名称:TEXT", "版:INTEGER"}));
        QCOMPARE(columnsOf(m, QStringLiteral("分類小")),
                 QStringList({"DCODE:INTEGER", "CCODE:INTEGER", "SCODE:INTEGER", "名称:TEXT", "数量書式:TEXT", "単価:INTEGER",
                              "種別:TEXT", "形状寸法:TEXT", "版:INTEGER", "構成:INTEGER", "材料単価:INTEGER", "歩掛:INTEGER",
                              "職種:TEXT", "原価単価:INTEGER"}));
        QCOMPARE(columnsOf(m, QStringLiteral("緒言")),
                 QStringList({"ID:INTEGER", "文字:TEXT", "数値:INTEGER", "フォント:TEXT", "サイズ:INTEGER", "太文字:INTEGER",
                              "斜体:INTEGER", "X1:REAL", "Y1:REAL", "版:INTEGER"}));
        // 印刷表紙 and 印刷内訳書 are checked against one shared layout.
        const QStringList pageItem{"LINE_NO:INTEGER", "種別:TEXT", "Text1:TEXT", "FontName:TEXT", "FontSize:REAL",
                                   "FontBold:INTEGER", "FontItalic:INTEGER", "FontUnderline:INTEGER", "X1:REAL", "Y1:REAL",
                                   "X2:REAL", "Y2:REAL", "版:INTEGER"};
        QCOMPARE(columnsOf(m, QStringLiteral("印刷表紙")), pageItem);
        QCOMPARE(columnsOf(m, QStringLiteral("印刷内訳書")), pageItem);
        QCOMPARE(columnsOf(m, QStringLiteral("会社労務単価")), QStringList({"適用日:TEXT", "ID:INTEGER", "職種:TEXT", "単価:INTEGER"}));
        QCOMPARE(columnsOf(m, QStringLiteral("料率")), QStringList({"適用日:TEXT", "ID:INTEGER", "名称:TEXT", "数値:INTEGER"}));
        QCOMPARE(columnsOf(m, QStringLiteral("設計労務単価")), QStringList({"適用日:TEXT", "都道府県:INTEGER", "職種:TEXT", "単価:INTEGER"}));
        // columnsOf is empty for a missing table, so this asserts that 労務単価 is not created.
        QVERIFY(columnsOf(m, QStringLiteral("労務単価")).isEmpty());
        QCOMPARE(columnsOf(e, QStringLiteral("マスタ")),
                 QStringList({"MSTID:INTEGER", "YY:TEXT", "MM:TEXT", "DD:TEXT", "日付:TEXT", "現場名称:TEXT", "件名:TEXT",
                              "設置者名:TEXT", "見積番号:TEXT", "期限:TEXT", "F_Size:INTEGER", "版:INTEGER",
                              "消費税率:INTEGER", "識別:TEXT", "材料費等設定:TEXT", "敬称:TEXT", "都道府県:INTEGER",
                              "取引先コード:INTEGER"}));
        QCOMPARE(columnsOf(e, QStringLiteral("取引先")),
                 QStringList({"コード:INTEGER", "名称:TEXT", "敬称:TEXT", "郵便番号:TEXT", "住所:TEXT", "担当者:TEXT", "メール:TEXT",
                              "電話:TEXT", "締日:INTEGER", "支払月:INTEGER", "支払日:INTEGER", "手形割合:INTEGER",
                              "手形サイト:INTEGER", "必着日:INTEGER", "備考:TEXT", "取引停止:INTEGER", "版:INTEGER"}));
        QCOMPARE(columnsOf(e, QStringLiteral("採番")), QStringList({"名前:TEXT", "最終:INTEGER"}));
        QCOMPARE(columnsOf(e, QStringLiteral("見積内容")),
                 QStringList({"MSTID:INTEGER", "行番号:INTEGER", "種別:INTEGER", "名称:TEXT", "数量:TEXT", "数量書式:TEXT",
                              "金額:INTEGER", "税区分:INTEGER"}));
        // 入力DATA and 入力TEMP are checked against the same column list.
        const QStringList input{"MSTID:INTEGER", "工事種別:INTEGER", "行番号:INTEGER", "名称:TEXT", "形状寸法:TEXT",
                                "数量:INTEGER", "数量書式:TEXT", "単価:INTEGER", "備考:TEXT", "構成:INTEGER",
                                "材料単価:INTEGER", "歩掛:INTEGER", "職種:TEXT", "労務単価:INTEGER", "原価単価:INTEGER"};
        QCOMPARE(columnsOf(e, QStringLiteral("入力DATA")), input);
        QCOMPARE(columnsOf(e, QStringLiteral("入力TEMP")), input);
        QCOMPARE(columnsOf(e, QStringLiteral("集計")),
                 QStringList({"DCODE:INTEGER", "CCODE:INTEGER", "SCODE:INTEGER", "数量:REAL"}));
    }

    // Checks the rows that a first start puts into the master file and the initial state of an
    // estimate.
    void deliveredRows()
    {
        TestDataDir d;
        const ProgramSettings &settings = d.settings;
        // The eleven print-setting slots 0 to 10 must carry IDs matching their index.
        for (int i = 0; i <= 10; ++i) QCOMPARE(settings.PrintSettings[i].ID, qint16(i));
        QVERIFY(settings.PrintSettings[2].文字.contains(QStringLiteral("見本")));
        // TaxRate and ThickLineWidth are loaded from the 数値 of slots 8 and 9;
        // printSettingsRoundTrip saves 8 and 5 there and reads them back as these two fields.
        QCOMPARE(settings.TaxRate, qint16(10));
        QCOMPARE(settings.ThickLineWidth, qint16(3));
        QCOMPARE(settings.PrintSettings[0].フォント, QStringLiteral("ＭＳ 明朝"));
        QCOMPARE(settings.CoverTexts[1].Text1, QStringLiteral("御　見　積　書"));
        QCOMPARE(settings.CoverTexts[2].Text1, QStringLiteral("下記の通りお見積り申し上げます。"));
        QCOMPARE(settings.CoverTexts[3].Text1, QStringLiteral("件　　名："));
        QCOMPARE(settings.CoverTexts[4].Text1, QStringLiteral("工事場所："));
        QCOMPARE(settings.CoverTexts[5].Text1, QStringLiteral("有効期限："));
        QCOMPARE(settings.CoverTexts[6].Text1, QStringLiteral("見積金額："));
        QCOMPARE(settings.CoverTexts[7].Text1, QStringLiteral("内消費税："));
        QVERIFY(!settings.CoverTexts[8].Text1.isEmpty());
        QVERIFY(!settings.CoverTexts[9].Text1.isEmpty());
        QVERIFY(!settings.CoverTexts[10].Text1.isEmpty());
        // No estimate is open at the start, so CurMSTID is -1, and the header starts with F_Size
        // 11.
        QCOMPARE(d.state.CurMSTID, -1);
        QCOMPARE(d.state.HeaderRecord.F_Size, qint16(11));
    }

    // A row written through one Store must still be there when firstTitle opens a second Store on
    // the same directory, so opening an existing file does not recreate it.
    void existingFileIsKept()
    {
        QTemporaryDir dir;
        {
            Store s(dir.path(), uniqueSuffix());
            s.OpenDatabases();
            QSqlQuery q(s.EstimateDb());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO マスタ (MSTID, 件名) VALUES (1, 'kept')")));
        }
        QCOMPARE(firstTitle(dir.path()), QStringLiteral("kept"));
    }

    // Supplies three kinds of unreadable file content: plain text, an empty file, and an SQLite
    // header with too little after it.
    void unreadableFileIsLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("not a database at all, just some words\n");
        QTest::newRow("empty") << QByteArray();
        // The length 16 is given explicitly because the literal holds a NUL; without the length,
        // QByteArray would stop at that NUL.
        QByteArray truncated("SQLite format 3\0", 16);
        truncated += QByteArray(40, '\x01');
        QTest::newRow("truncated header") << truncated;
    }
    void unreadableFileIsLeftUntouched()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // DataPathsFor gives the file paths a Store would use for the directory, without opening
        // anything.
        const DataPaths p = DataPathsFor(dir.path());
        QFile f(p.estimate);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Store s(dir.path(), uniqueSuffix());
        // OpenDatabases must throw; reaching QFAIL means the file was accepted as a database.
        try {
            s.OpenDatabases();
            QFAIL("an unreadable file was accepted");
        } catch (const StoreError &e) {
            // The error detail must name 見積情報.dat, so the message says which file could not be
            // read.
            QVERIFY2(e.detail().contains(QStringLiteral("見積情報.dat")), qPrintable(e.detail()));
        }
        QFile again(p.estimate);
        QVERIFY(again.open(QIODevice::ReadOnly));
        // The bytes must match what was written. Even the empty file must still be empty and not
        // have been turned into a new database.
        QCOMPARE(again.readAll(), content);
    }

    void pathsWithAndWithoutTrailingSeparator()
    {
        // The two paths differ only in a trailing separator. They must give the same master path,
        // and the estimate and scratch files get fixed names inside the directory.
        const DataPaths a = DataPathsFor(QStringLiteral("/tmp/some/dir")), b = DataPathsFor(QStringLiteral("/tmp/some/dir/"));
        QCOMPARE(a.master, b.master);
        QCOMPARE(a.estimate, QStringLiteral("/tmp/some/dir/見積情報.dat"));
        QCOMPARE(a.scratch, QStringLiteral("/tmp/some/dir/Tmp.mdb"));
    }

    void compactionReclaimsAndLeavesNoScratch()
    {
        QTemporaryDir dir;
        makeFreePages(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        // Free pages are checked first; without them, the later drop to zero would prove nothing.
        QVERIFY(freePages(p.estimate) > 0);
        const qint64 before = QFileInfo(p.estimate).size();
        // A scratch file with non-database content stands in for one left by an interrupted start.
        // Opening must remove it rather than fail on it.
        QFile stale(p.scratch);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left by an interrupted start");
        stale.close();
        // firstTitle opens a Store, which compacts the file, and the surviving row must come
        // through intact.
        QCOMPARE(firstTitle(dir.path()), QString(200, QChar(u'工')));
        QVERIFY(!QFileInfo::exists(p.scratch));
        // After compaction no free page is left, and the file must have shrunk below its earlier
        // size.
        QCOMPARE(freePages(p.estimate), qint64(0));
        QVERIFY(QFileInfo(p.estimate).size() < before);
    }

    // Provides one row per CompactStep, so the failure is injected at each step in turn.
    void compactionFailureAtEveryStepKeepsTheData_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("remove stale scratch") << int(CompactStep::RemoveStaleScratch);
        QTest::newRow("write scratch") << int(CompactStep::WriteScratch);
        QTest::newRow("flush scratch") << int(CompactStep::FlushScratch);
        QTest::newRow("replace original") << int(CompactStep::ReplaceOriginal);
    }
    void compactionFailureAtEveryStepKeepsTheData()
    {
        QFETCH(int, step);
        QTemporaryDir dir;
        makeFreePages(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        {
            Store s(dir.path(), uniqueSuffix());
            bool thrown = false;
            try {
                // OpenDatabases calls this hook at each step with the file being compacted. It
                // throws only at the chosen step and only for the estimate file.
                s.OpenDatabases([&](CompactStep at, const QString &file) {
                    if (int(at) == step && file == p.estimate) throw StoreError(QStringLiteral("injected"), QStringLiteral("crash"));
                });
            } catch (const StoreError &) {
                thrown = true;
            }
            // The injected StoreError must reach the caller rather than be swallowed inside
            // OpenDatabases.
            QVERIFY(thrown);
        }
        // Whatever was left behind, the next start finds the data and tidies up.
        QCOMPARE(firstTitle(dir.path()), QString(200, QChar(u'工')));
        // Whatever step failed, the following open must leave no scratch file.
        QVERIFY(!QFileInfo::exists(p.scratch));
    }

    void compactionInterruptedAfterScratchWritten()
    {
        // A crash after the scratch copy is complete but before it replaces the original
        // leaves both; the original is intact and the scratch file is disposable.
        QTemporaryDir dir;
        makeFreePages(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        // A full copy of the estimate file stands for a scratch copy that was finished but never
        // moved into place.
        QVERIFY(QFile::copy(p.estimate, p.scratch));
        QCOMPARE(firstTitle(dir.path()), QString(200, QChar(u'工')));
        QVERIFY(!QFileInfo::exists(p.scratch));
    }

    void printSettingsRoundTrip()
    {
        TestDataDir d;
        ProgramSettings &s = d.settings;
        // A NULL 文字 in row ID 1 must load as a null QString.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = NULL WHERE ID = 1"));
        ProgramSettings fresh;
        LoadPrintSettings(d.store(), fresh);
        QCOMPARE(fresh.PrintSettings[1].文字, QString());
        // s is a reference to d.settings, so this assignment replaces the test directory's
        // settings with the freshly loaded ones.
        s = fresh;
        // A quote and a percent sign check that the text is stored exactly as typed.
        s.PrintSettings[2].文字 = QStringLiteral("有限会社 O'Brien 100%");
        s.PrintSettings[2].太文字 = false;
        s.PrintSettings[2].斜体 = true;
        // The 数値 of slots 8 and 9 come back as TaxRate 8 and ThickLineWidth 5 after the next load.
        s.PrintSettings[8].数値 = 8;
        s.PrintSettings[9].数値 = 5;
        SavePrintSettings(d.store(), s);
        // The null 文字 of slot 1 is written back as an empty string, not NULL; both this check and
        // the isNull check below are needed to show that.
        QCOMPARE(TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT 文字 FROM 緒言 WHERE ID = 1")).toString(),
                 QStringLiteral(""));
        QVERIFY(!TestDataDir::scalar(d.store().PriceMasterDb(), QStringLiteral("SELECT 文字 FROM 緒言 WHERE ID = 1")).isNull());
        ProgramSettings again;
        LoadPrintSettings(d.store(), again);
        QCOMPARE(again.PrintSettings[2].文字, QStringLiteral("有限会社 O'Brien 100%"));
        QCOMPARE(again.PrintSettings[2].斜体, true);
        QCOMPARE(again.PrintSettings[2].太文字, false);
        QCOMPARE(again.TaxRate, qint16(8));
        QCOMPARE(again.ThickLineWidth, qint16(5));
    }

    // A master file missing some of its rows: saving writes the rows that were read and no
    // other row gets the defaults of an unfilled slot.
    void savingWithRowsMissingTouchesNoOtherRow()
    {
        TestDataDir d;
        QSqlDatabase m = d.store().PriceMasterDb();
        // Only the rows with IDs 0 to 5 remain, six rows in all, so slots 6 to 10 have no row in
        // the file.
        TestDataDir::exec(m, QStringLiteral("DELETE FROM 緒言 WHERE ID > 5"));
        TestDataDir::exec(m, QStringLiteral("DELETE FROM 印刷内訳書"));
        // 印刷内訳書 is left with a single row, at LINE_NO 0.
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷内訳書 (LINE_NO, 種別, Text1) VALUES (0, 'TEXT', '見出し')"));
        // Joins every column of every row the query returns with '|', so a row can be compared
        // before and after the save.
        const auto rowText = [&](const QString &sql) {
            QSqlQuery q(m);
            q.exec(sql);
            QStringList out;
            while (q.next())
                for (int c = 0; c < q.record().count(); ++c) out << q.value(c).toString();
            return out.join(u'|');
        };
        // Its values; its count of saves goes up with every save of the settings.
        const QString firstRow = QStringLiteral("SELECT ID, 文字, 数値, フォント, サイズ, 太文字, 斜体, X1, Y1 FROM 緒言 WHERE ID = 0");
        const QString row0 = rowText(firstRow);
        ProgramSettings s;
        LoadPrintSettings(d.store(), s);
        LoadCoverTexts(d.store(), s);
        s.PrintSettings[2].文字 = QStringLiteral("新しい会社名");
        s.CoverTexts[9].Text1 = QStringLiteral("品名");
        SavePrintSettings(d.store(), s);
        SaveCoverTexts(d.store(), s);
        QCOMPARE(rowText(firstRow), row0);
        QCOMPARE(TestDataDir::scalar(m, QStringLiteral("SELECT 文字 FROM 緒言 WHERE ID = 2")).toString(), QStringLiteral("新しい会社名"));
        // The count stays at 6: slots 6 to 10 are still filled in memory, but saving inserts no
        // row for them.
        QCOMPARE(TestDataDir::scalar(m, QStringLiteral("SELECT COUNT(*) FROM 緒言")).toInt(), 6);
        // The one row of 印刷内訳書 is slot 9 and takes its text; slot 10 has no row to write.
        QCOMPARE(rowText(QStringLiteral("SELECT LINE_NO, Text1 FROM 印刷内訳書")), QStringLiteral("0|品名"));
    }

    void coverTextsFollowLineOrder()
    {
        TestDataDir d;
        QSqlDatabase m = d.store().PriceMasterDb();
        // gaps in LINE_NO and more than eight rows: slots follow the order, the ninth row is not a cover text
        TestDataDir::exec(m, QStringLiteral("UPDATE 印刷表紙 SET LINE_NO = LINE_NO * 10 + 100"));
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1) VALUES (5, 'TEXT', 'first')"));
        ProgramSettings s;
        LoadCoverTexts(d.store(), s);
        // Slot 1 takes the lowest LINE_NO, here the new row at 5, and slot 2 the first of the
        // original rows.
        QCOMPARE(s.CoverTexts[1].Text1, QStringLiteral("first"));
        QCOMPARE(s.CoverTexts[1].LINE_NO, qint16(5));
        QCOMPARE(s.CoverTexts[2].Text1, QStringLiteral("御　見　積　書"));
        // The ninth row by LINE_NO is read before the save, to show afterwards that the save
        // leaves it alone.
        const QString ninth = TestDataDir::scalar(m, QStringLiteral("SELECT Text1 FROM 印刷表紙 ORDER BY LINE_NO LIMIT 1 OFFSET 8")).toString();
        s.CoverTexts[2].Text1 = QStringLiteral("見積書 'draft'");
        // Slot 9 is written to 印刷内訳書, as savingWithRowsMissingTouchesNoOtherRow shows, so the
        // ninth 印刷表紙 row keeps its text.
        s.CoverTexts[9].Text1 = QStringLiteral("品　名");
        SaveCoverTexts(d.store(), s);
        ProgramSettings again;
        LoadCoverTexts(d.store(), again);
        QCOMPARE(again.CoverTexts[2].Text1, QStringLiteral("見積書 'draft'"));
        QCOMPARE(again.CoverTexts[9].Text1, QStringLiteral("品　名"));
        QCOMPARE(TestDataDir::scalar(m, QStringLiteral("SELECT Text1 FROM 印刷表紙 ORDER BY LINE_NO LIMIT 1 OFFSET 8")).toString(), ninth);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
