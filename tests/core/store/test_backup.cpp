/*
 * Checks the store's backup and restore path. CreateBackup writes a zip of the two data files with
 * a JSON manifest of counts, sizes and SHA-256 sums. PrepareRestore checks an archive completely
 * before anything changes, and CommitRestore swaps the files in, returning the path of an archive
 * of the data it replaced. The helpers read and rebuild archives with libzip directly to make
 * damaged or foreign ones, resealManifest makes the manifest agree with altered files, and
 * fingerprint hashes every row of both files so data before and after can be compared. main
 * doubles as the child of the kill slot, restoring and killing itself when given the child
 * arguments.
 */
#include "dataset.h"
#include "invoice_fixture.h"
#include "second_group.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/backup.h"
#include "store/restore.h"
#include "store/database.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "support/test_data_dir.h"
#include "tmpfs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {
// Each Store and each raw QSqlDatabase connection needs a name of its own within the process; a
// fresh UUID keeps them apart.
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// 300 estimates and 500 master items: enough for the counts to tell archives apart, small enough
// to generate quickly.
const LargeDataSetOptions SmallSet = [] {
    LargeDataSetOptions o;
    o.estimates = 300;
    o.masterItems = 500;
    return o;
}();

// Every row of every table of both files, in a stable order: equal fingerprints, equal data.
QByteArray fingerprint(Store &store)
{
    // Tables are listed by name, and each one is queried once only to learn its column count n and
    // then again ordered by columns 1 to n, so the row order does not depend on how the file
    // stores them.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (QSqlDatabase db : {store.PriceMasterDb(), store.EstimateDb()}) {
        QSqlQuery tables(db);
        tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList names;
        while (tables.next()) names << tables.value(0).toString();
        for (const QString &t : names) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
            const int n = q.record().count();
            QStringList order;
            for (int i = 1; i <= n; ++i) order << QString::number(i);
            q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(t, order.join(u',')));
            // The table name goes in before its rows, and each value is followed by 0x1F, so ab,c
            // and a,bc hash differently.
            h.addData(t.toUtf8());
            while (q.next())
                for (int i = 0; i < n; ++i) h.addData((q.value(i).toString() + u'\x1f').toUtf8());
        }
    }
    return h.result().toHex();
}

QByteArray fingerprintOf(const QString &dir)
{
    Store s(dir, uniqueSuffix());
    s.OpenDatabases();
    return fingerprint(s);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY here marks the slot failed but returns only from this helper.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

// Changes to every kind of data a restore must take back: estimates deleted and added, a price,
// the company particulars and a cover text.
void changeData(Store &store)
{
    // The lines and breakdown rows of estimates 1 to 20 go before their headers, so no child row
    // is left without a header.
    TestDataDir::exec(store.EstimateDb(), QStringLiteral("DELETE FROM 見積内容 WHERE MSTID <= 20"));
    TestDataDir::exec(store.EstimateDb(), QStringLiteral("DELETE FROM 入力DATA WHERE MSTID <= 20"));
    TestDataDir::exec(store.EstimateDb(), QStringLiteral("DELETE FROM マスタ WHERE MSTID <= 20"));
    // MSTID 100001 lies above every generated estimate, so the added header cannot collide.
    TestDataDir::exec(store.EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (100001, ?, 11)"),
                      {QStringLiteral("後から足した見積")});
    TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("UPDATE 分類小 SET 単価 = 単価 + 10000"));
    TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {QStringLiteral("変更後の会社")});
    TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("UPDATE 印刷表紙 SET Text1 = ? WHERE LINE_NO = (SELECT MIN(LINE_NO) FROM 印刷表紙)"),
                      {QStringLiteral("変更後の表紙")});
}

// Every entry of an archive, read with libzip itself (not through the code under test).
std::map<QString, QByteArray> readEntries(const QString &archive)
{
    // Entries are read by index into a map keyed by name, so two entries with one name collapse
    // into one; the archive is closed with zip_discard, so nothing is written back.
    std::map<QString, QByteArray> out;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // Left uninitialized because zip_fread fills all st.size bytes.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[QString::fromUtf8(st.name)] = data;
    }
    zip_discard(za);
    return out;
}

void writeEntries(const QString &archive, const std::map<QString, QByteArray> &entries)
{
    QFile::remove(archive);
    int err = 0;
    // The old archive is removed first, and ZIP_CREATE | ZIP_TRUNCATE starts from an empty
    // archive.
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const auto &[name, data] : entries) {
        // With freep 0 libzip neither copies nor frees these bytes; they stay valid because the
        // map is held by reference until zip_close.
        zip_source_t *src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        QVERIFY(zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // zip_close is where the archive is actually written; 0 means it succeeded.
    QCOMPARE(zip_close(za), 0);
}

// The manifest made to agree with the files beside it, so only the deeper checks can tell.
void resealManifest(std::map<QString, QByteArray> &e)
{
    // Only the two sizes and sums are recomputed. The counts stay as they were, so a count check
    // can still refuse the archive.
    BackupManifest m = ReadManifest(e[ManifestEntry]);
    m.masterSha256 = sha256(e[QStringLiteral("単価マスタ.dat")]);
    m.masterSize = e[QStringLiteral("単価マスタ.dat")].size();
    m.estimateSha256 = sha256(e[QStringLiteral("見積情報.dat")]);
    m.estimateSize = e[QStringLiteral("見積情報.dat")].size();
    e[ManifestEntry] = WriteManifest(m);
}

// The MSTIDs whose estimate is not whole in a copy: a header without its lines or lines without
// their header, or (for the estimates the saver wrote) not exactly 23 lines and 10 breakdown rows.
QStringList partialEstimates(const QString &estimateFile, qint32 firstSaved)
{
    // The connection has its own name and lives inside the inner block, so db and q are gone
    // before removeDatabase; otherwise Qt reports the connection as still in use.
    const QString name = uniqueSuffix();
    QStringList bad;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(estimateFile);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT m.MSTID, (SELECT count(*) FROM 見積内容 l WHERE l.MSTID = m.MSTID), "
                              "(SELECT count(*) FROM 入力DATA d WHERE d.MSTID = m.MSTID) FROM マスタ m"));
        while (q.next()) {
            const qint32 id = q.value(0).toInt();
            const int lines = q.value(1).toInt(), rows = q.value(2).toInt();
            // A header with no lines is partial anywhere. Headers from firstSaved on, 301 for
            // SmallSet, are the saver's and need exactly 23 lines and 10 breakdown rows.
            if (lines == 0 || (id >= firstSaved && (lines != 23 || rows != 10))) bad << QString::number(id);
        }
        // Line or breakdown rows whose MSTID has no header are reported too, marked as such.
        q.exec(QStringLiteral("SELECT DISTINCT MSTID FROM 見積内容 WHERE MSTID NOT IN (SELECT MSTID FROM マスタ) "
                              "UNION SELECT DISTINCT MSTID FROM 入力DATA WHERE MSTID NOT IN (SELECT MSTID FROM マスタ)"));
        while (q.next()) bad << q.value(0).toString() + QStringLiteral(" (no header)");
    }
    QSqlDatabase::removeDatabase(name);
    return bad;
}

// The first argument by which main tells the child of the kill slot from a normal run.
const char *const RestoreChild = "--restore-child";

// The child of the kill test: opens the data as the program does and restores the archive,
// killing itself with SIGKILL when the restore reaches step `killAt`.
int restoreChild(const QString &dir, const QString &archive, int killAt)
{
    Store store(dir, uniqueSuffix());
    store.OpenDatabases();
    PreparedRestore prepared = PrepareRestore(store.paths(), archive);
    // CommitRestore calls back at each RestoreStep. SIGKILL gives the process no chance to clean
    // up, so what remains is what a sudden stop would leave. A killAt of -1 matches no step, so
    // the restore runs to the end.
    CommitRestore(store, prepared, [&](RestoreStep s) {
        if (int(s) == killAt) ::kill(::getpid(), SIGKILL);
    });
    return 0;
}

QStringList leftovers(const QString &dir)
{
    // A restore may leave .restore copies, a restore.pending mark and SQLite rollback journals; an
    // empty list means nothing half done remains.
    QStringList found = QDir(dir).entryList({QStringLiteral("*.restore"), QStringLiteral("restore.pending*"),
                                             QStringLiteral("*-journal")},
                                            QDir::Files);
    // Archives left half written in the backup folder.
    for (const QString &f : QDir(GenerationFolder(DataPathsFor(dir))).entryList({QStringLiteral("*.part*")}, QDir::Files))
        found << QStringLiteral("backup/") + f;
    return found;
}

// What a file is apart from its rows: its objects as the engine lists them, and its settings.
QStringList fileMake(const QString &file)
{
    // Objects from sqlite_master, sorted, plus five file settings: two files match when their
    // schema and settings agree, whatever their rows.
    MaintenanceConnection c(file, true);
    QSqlQuery q(c.db());
    QStringList out;
    q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    while (q.next()) out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(u'|');
    for (const char *pragma : {"page_size", "application_id", "user_version", "auto_vacuum", "encoding"}) {
        q.exec(QStringLiteral("PRAGMA ") + QLatin1String(pragma));
        out << QLatin1String(pragma) + u'=' + (q.next() ? q.value(0).toString() : QString());
    }
    return out;
}

// The words of a failure with the paths taken out; what is left must not be the system's or a
// library's English.
QString withoutPaths(QString text)
{
    // Removes every run from a slash up to a blank or Japanese punctuation, then the folder word
    // backup, so the English-letters check sees only the message's own words.
    static const QRegularExpression path(QStringLiteral("/[^\\s（）「」、。]*"));
    return text.remove(path).remove(QStringLiteral("backup"));
}
}

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void manifestWrittenAndReadBack()
    {
        BackupManifest m;
        m.created = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5));
        m.programVersion = QStringLiteral("7.1.1");
        m.estimates = 10000;
        m.masterItems = 5000;
        m.invoices = 42;
        m.masterSize = 123;
        // 4567890123 is above 2^32, so the estimate size must come back through JSON as a 64-bit
        // value.
        m.estimateSize = 4567890123;
        m.masterSha256 = QByteArray(64, 'a');
        m.estimateSha256 = QByteArray(64, '0');
        const BackupManifest back = ReadManifest(WriteManifest(m));
        QCOMPARE(back.created, m.created);
        QCOMPARE(back.programVersion, m.programVersion);
        QCOMPARE(back.estimates, m.estimates);
        QCOMPARE(back.masterItems, m.masterItems);
        QCOMPARE(back.invoices, m.invoices);
        QCOMPARE(back.estimateSize, m.estimateSize);
        QCOMPARE(back.masterSha256, m.masterSha256);
        QCOMPARE(back.estimateSha256, m.estimateSha256);
        // The name carries the date and time to the minute only.
        QCOMPARE(BackupFileName(QDateTime(QDate(2026, 12, 13), QTime(9, 30))), QStringLiteral("Corvassa-backup-20261213-0930.zip"));
    }

    // The invoices travel in the estimate file: counted in the manifest, restored whole, and an
    // archive whose invoices do not add up (a sum changed, the numbering set back so a number
    // would be given twice, rows of no invoice, a count that differs) is refused before anything
    // changes. An archive from before invoices names no count and restores.
    void invoicesTravelAndAreCheckedOnRestore_data()
    {
        // damage is SQL run on a copy of the archived estimate file, or one of two edits of the
        // manifest text.
        QTest::addColumn<QString>("damage");
        QTest::newRow("none") << QString();
        QTest::newRow("a sum changed") << QStringLiteral("UPDATE 請求書 SET 請求額 = 請求額 + 10000 WHERE 請求ID = 202600002");
        QTest::newRow("numbering set back") << QStringLiteral("UPDATE 請求採番 SET 最終番号 = 1");
        QTest::newRow("rows of no invoice") << QStringLiteral("DELETE FROM 請求書 WHERE 請求ID = 202600001");
        QTest::newRow("count differs") << QStringLiteral("manifest");
        QTest::newRow("no count named") << QStringLiteral("older manifest");
    }
    void invoicesTravelAndAreCheckedOnRestore()
    {
        QFETCH(QString, damage);
        TestDataDir d;
        // Two invoices, for May and June, each billing 25 percent of the sample estimate.
        const qint32 mstid = SaveSampleEstimate(d);
        for (int n = 0; n < 2; ++n) {
            InvoiceRecord r = NewSampleInvoice(d, mstid, QDate(2026, 5 + n, 1));
            BillAll(r, BillingMode::Percent, yen("25"));
            IssueInvoice(d.store(), r, ReadInvoiceSettings(d.store()), QDateTime::currentDateTime());
        }
        const QString archive = QDir(d.path()).filePath(QStringLiteral("invoices.zip"));
        QCOMPARE(CreateBackup(d.store().paths(), archive).invoices, 2);
        auto entries = readEntries(archive);
        const QString estimate = QStringLiteral("見積情報.dat");
        if (damage == QLatin1String("manifest") || damage == QLatin1String("older manifest")) {
            QByteArray &m = entries[ManifestEntry];
            // The invoice count is either changed to 5 or renamed so the manifest names no count,
            // like one made before invoices.
            m.replace("\"invoices\": 2", damage == QLatin1String("manifest") ? "\"invoices\": 5" : "\"invoicesNot\": 2");
        } else if (!damage.isEmpty()) {
            const QString copy = QDir(d.path()).filePath(QStringLiteral("copy.dat"));
            writeBytes(copy, entries[estimate]);
            {
                const QString name = uniqueSuffix();
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(copy);
                QVERIFY(db.open());
                TestDataDir::exec(db, damage);
                db.close();
                // The last handle is dropped before removeDatabase so no copy of the connection
                // remains.
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
            }
            entries[estimate] = fileBytes(copy);
        }
        // Every row is resealed, so the checksums match and only the invoice checks can refuse.
        resealManifest(entries);
        writeEntries(archive, entries);

        TestDataDir other;
        // Every damage but none and the older manifest must be refused.
        const bool refused = !damage.isEmpty() && damage != QLatin1String("older manifest");
        try {
            PreparedRestore prepared = PrepareRestore(other.store().paths(), archive);
            QVERIFY2(!refused, "an archive whose invoices do not add up was accepted");
            CommitRestore(other.store(), prepared);
        } catch (const BackupError &e) {
            QVERIFY2(refused, qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("請求書")), qPrintable(e.detail()));
            // A refused archive leaves the target with no invoices, as it was.
            QVERIFY(ListInvoices(other.store()).empty());
            return;
        }
        QCOMPARE(ListInvoices(other.store()).size(), size_t(2));
        // The numbering came along: the next invoice of the year takes the next number.
        InvoiceRecord next = NewSampleInvoice(other, mstid, QDate(2026, 7, 1));
        SaveInvoice(other.store(), next);
        // Two invoices were issued in 2026, so the restored numbering gives the third.
        QCOMPARE(InvoiceNumberText(next.header.請求ID), QStringLiteral("2026-0003"));
    }

    void malformedManifestsRefused_data()
    {
        // Each row changes one thing in a valid manifest text, and ReadManifest must throw
        // BackupError.
        QTest::addColumn<QByteArray>("json");
        const QByteArray good = [] {
            BackupManifest m;
            m.created = QDateTime::currentDateTime();
            m.masterSha256 = m.estimateSha256 = QByteArray(64, 'b');
            return WriteManifest(m);
        }();
        auto edited = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
        QTest::newRow("not json") << QByteArray("not json at all");
        QTest::newRow("an array") << QByteArray("[1, 2]");
        QTest::newRow("another format") << edited("corvassa-backup", "someone-else");
        QTest::newRow("a later format") << edited("\"formatVersion\": 1", "\"formatVersion\": 2");
        QTest::newRow("no date") << edited("\"created\"", "\"made\"");
        // The default manifest has 0 estimates, so this text is there to edit.
        QTest::newRow("negative count") << edited("\"estimates\": 0", "\"estimates\": -1");
        QTest::newRow("short checksum") << edited(QByteArray(64, 'b').constData(), "bbbb");
        QTest::newRow("not hex") << edited(QByteArray(64, 'b').constData(), QByteArray(64, 'z').constData());
        // Renaming the estimate entry names the master twice and leaves the estimate file unnamed.
        QTest::newRow("a file named twice") << edited("見積情報.dat", "単価マスタ.dat");
        QTest::newRow("a file missing") << edited("\"name\": \"見積情報.dat\"", "\"name\": \"other.dat\"");
    }
    void malformedManifestsRefused()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(BackupError, ReadManifest(json));
    }

    // Create, change everything, restore: the data is as it was when the archive was taken, the
    // connections work on it, and the data as it was before the restore was kept.
    void roundTripOnManyEstimates()
    {
        QTemporaryDir dir;
        GenerateLargeDataSet(dir.path(), SmallSet);
        Store store(dir.path(), uniqueSuffix());
        store.OpenDatabases();
        const QByteArray atBackup = fingerprint(store);
        const QString archive = QDir(dir.path()).filePath(QStringLiteral("out/a.zip"));
        const BackupManifest m = CreateBackup(store.paths(), archive);
        QCOMPARE(m.estimates, qint64(SmallSet.estimates));
        QCOMPARE(m.masterItems, qint64(SmallSet.masterItems));
        // A finished backup leaves no .part file beside the archive.
        QVERIFY(!QFileInfo::exists(archive + QStringLiteral(".part")));

        // Any zip tool reads it, with the three entries under their own names.
        QProcess unzip;
        // unzip -tq tests every entry quietly; exit code 0 means they all read back intact.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.exitCode(), 0);
        const auto entries = readEntries(archive);
        // The two data files and the manifest.
        QCOMPARE(entries.size(), size_t(3));
        QCOMPARE(sha256(entries.at(QStringLiteral("見積情報.dat"))), m.estimateSha256);

        changeData(store);
        const QByteArray changed = fingerprint(store);
        QVERIFY(changed != atBackup);

        PreparedRestore prepared = PrepareRestore(store.paths(), archive);
        QCOMPARE(prepared.manifest().estimates, m.estimates);
        // CommitRestore returns the archive it made of the data it replaced.
        const QString kept = CommitRestore(store, prepared);
        QCOMPARE(fingerprint(store), atBackup);
        QVERIFY2(leftovers(dir.path()).isEmpty(), qPrintable(leftovers(dir.path()).join(u' ')));
        // The program goes on with the same connections.
        QCOMPARE(TestDataDir::scalar(store.EstimateDb(), QStringLiteral("SELECT count(*) FROM マスタ")).toInt(), SmallSet.estimates);
        // The connection can still write after the restore.
        TestDataDir::exec(store.EstimateDb(), QStringLiteral("DELETE FROM 入力TEMP"));

        // What was replaced can itself be restored.
        QVERIFY(kept.startsWith(GenerationFolder(store.paths())));
        PreparedRestore back = PrepareRestore(store.paths(), kept);
        CommitRestore(store, back);
        QCOMPARE(fingerprint(store), changed);
    }

    // Files and archives from before the header's 版 (as that program made them): the files open
    // and get the column, an archive of them restores and gets it too.
    void filesFromBeforeTheHeaderVersion()
    {
        QTemporaryDir old;
        const DataPaths oldPaths = DataPathsFor(old.path());
        for (const QString &f : {QStringLiteral("単価マスタ.dat"), QStringLiteral("見積情報.dat")}) {
            const QString to = QDir(old.path()).filePath(f);
            QVERIFY(QFile::copy(QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version0/before-header-version/") + f, to));
            // The copies are made writable for the owner so the store can open and upgrade them.
            QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner));
        }
        const QString archive = QDir(old.path()).filePath(QStringLiteral("old.zip"));
        CreateBackup(oldPaths, archive);
        // The fixture's files hold three estimates.
        const qint64 estimates = 3;

        QTemporaryDir dir;
        GenerateLargeDataSet(dir.path(), SmallSet);
        Store store(dir.path(), uniqueSuffix());
        store.OpenDatabases();
        changeData(store);
        PreparedRestore prepared = PrepareRestore(store.paths(), archive);
        CommitRestore(store, prepared);
        // Every restored header gets 版 0.
        QCOMPARE(TestDataDir::scalar(store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 版 = 0")).toLongLong(),
                 estimates);
        QCOMPARE(TestDataDir::scalar(store.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toLongLong(), estimates);

        // Opening the old files directly adds the column as well.
        Store opened(old.path(), uniqueSuffix());
        opened.OpenDatabases();
        QCOMPARE(TestDataDir::scalar(opened.EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ WHERE 版 = 0")).toLongLong(),
                 estimates);
    }

    // A backup taken while another connection saves estimates on another thread holds each
    // estimate whole or not at all.
    void backupWhileAnEstimateIsSaved()
    {
        QTemporaryDir dir;
        GenerateLargeDataSet(dir.path(), SmallSet);
        Store store(dir.path(), uniqueSuffix());
        store.OpenDatabases();
        const qint32 firstSaved = SmallSet.estimates + 1;
        std::atomic<bool> stop = false;
        std::atomic<int> saved = 0;
        QString saverError;
        // The saver opens its own Store because a Qt SQL connection may be used only in the thread
        // that made it.
        std::thread saver([&] {
            try {
                Store own(dir.path(), uniqueSuffix());
                own.OpenDatabases();
                EstimateState state;
                state.HeaderRecord.件名 = QStringLiteral("同時に保存した見積");
                for (int i = 1; i <= 23; ++i) {
                    EstimateLine &l = state.LineTable[size_t(i)];
                    l.行番号 = qint16(i);
                    l.種別 = 1;
                    l.名称 = QStringLiteral("工事%1").arg(i);
                }
                std::array<InputLine, 40> rows{};
                for (int r = 1; r <= 10; ++r) {
                    rows[size_t(r)].行番号 = qint16(r);
                    rows[size_t(r)].名称 = QStringLiteral("材料%1").arg(r);
                    rows[size_t(r)].数量 = Currency::fromYen(r);
                }
                ClearInputTemp(own);
                WriteBreakdown(own, 0, 1, rows);
                while (!stop) {
                    SaveNewEstimate(own, state);
                    ++saved;
                }
            } catch (const std::exception &e) {
                saverError = QString::fromUtf8(e.what());
            }
        });
        QStringList archives;
        while (saved < 3 && saverError.isEmpty()) QThread::msleep(5);
        for (int i = 0; i < 8 && saverError.isEmpty(); ++i) {
            const QString a = QDir(dir.path()).filePath(QStringLiteral("b%1.zip").arg(i));
            CreateBackup(store.paths(), a);
            archives << a;
        }
        // More than three saves by now shows that saves went on while the archives were taken.
        const int savedAfter = saved;
        stop = true;
        saver.join();
        QVERIFY2(saverError.isEmpty(), qPrintable(saverError));
        QVERIFY(savedAfter > 3);

        QSet<qint64> counts;
        for (const QString &a : archives) {
            const QString out = a + QStringLiteral(".d");
            QDir().mkpath(out);
            const auto entries = readEntries(a);
            writeBytes(out + QStringLiteral("/e.dat"), entries.at(QStringLiteral("見積情報.dat")));
            // Each archive's estimate file is written out and checked for estimates that are only
            // partly there.
            const QStringList bad = partialEstimates(out + QStringLiteral("/e.dat"), firstSaved);
            QVERIFY2(bad.isEmpty(), qPrintable(a + QStringLiteral(": ") + bad.join(u' ')));
            counts << ReadManifest(entries.at(ManifestEntry)).estimates;
        }
        // The copies were taken while the saves went on, not all before or after them.
        QVERIFY2(counts.size() > 1, "every archive holds the same estimates");
    }

    void damagedOrForeignArchivesRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut in half") << "half";
        QTest::newRow("cut to its first bytes") << "head";
        QTest::newRow("cut before the directory") << "tail";
        QTest::newRow("a byte flipped in the stored stream") << "flip-raw";
        QTest::newRow("a byte flipped inside the estimate file") << "flip-file";
        QTest::newRow("a zip of other files") << "foreign-zip";
        QTest::newRow("not a zip") << "text";
        QTest::newRow("no manifest") << "no-manifest";
        QTest::newRow("no estimate file") << "no-estimate";
        QTest::newRow("the master copied as the estimate file") << "master-as-estimate";
        QTest::newRow("the estimate file copied as the master") << "estimate-as-master";
        QTest::newRow("a database damaged inside, checksums resealed") << "corrupt-page";
        QTest::newRow("an index that misses rows, checksums resealed") << "index";
        QTest::newRow("a text file as the estimate file, checksums resealed") << "text-as-estimate";
        QTest::newRow("counts that do not match") << "counts";
        QTest::newRow("a table missing a column") << "missing-column";
        QTest::newRow("an archive that does not exist") << "missing";
    }
    void damagedOrForeignArchivesRefused()
    {
        QFETCH(QString, damage);
        TestDataDir d;
        const QString good = QDir(d.path()).filePath(QStringLiteral("good.zip"));
        CreateBackup(d.store().paths(), good);
        const QString bad = QDir(d.path()).filePath(QStringLiteral("bad.zip"));
        QByteArray raw = fileBytes(good);
        auto entries = readEntries(good);
        const QString master = QStringLiteral("単価マスタ.dat"), estimate = QStringLiteral("見積情報.dat");
        // Three truncations: half the archive, its first 30 bytes, or all but its last 40, which
        // fall in the directory records at the end of a zip.
        if (damage == "half") writeBytes(bad, raw.left(raw.size() / 2));
        else if (damage == "head") writeBytes(bad, raw.left(30));
        else if (damage == "tail") writeBytes(bad, raw.left(raw.size() - 40));
        else if (damage == "flip-raw") {
            // A byte in the middle of the archive is changed in place, without rewriting the
            // archive around it.
            raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 0x55);
            writeBytes(bad, raw);
        } else if (damage == "flip-file") {
            QByteArray &e = entries[estimate];
            // One bit flips 100 bytes before the end of the estimate file. The archive is rebuilt,
            // so its zip checks pass, and only the manifest's SHA-256 can differ.
            e[e.size() - 100] = char(e[e.size() - 100] ^ 0x01);
            writeEntries(bad, entries);
        } else if (damage == "foreign-zip") {
            writeBytes(d.path() + QStringLiteral("/readme.txt"), "hello");
            QProcess zip;
            zip.setWorkingDirectory(d.path());
            // An archive made by the zip tool that holds readme.txt alone.
            zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), bad, QStringLiteral("readme.txt")});
            QVERIFY(zip.waitForFinished());
            QCOMPARE(zip.exitCode(), 0);
        } else if (damage == "text") writeBytes(bad, "PK but not really a zip file\n");
        else if (damage == "no-manifest") {
            // The manifest is left out.
            entries.erase(ManifestEntry);
            writeEntries(bad, entries);
        } else if (damage == "no-estimate") {
            entries.erase(estimate);
            writeEntries(bad, entries);
        } else if (damage == "master-as-estimate" || damage == "estimate-as-master") {
            // One data file is put in place of the other and the manifest resealed, so only a look
            // inside the files can tell.
            if (damage == "master-as-estimate") entries[estimate] = entries[master];
            else entries[master] = entries[estimate];
            resealManifest(entries);
            writeEntries(bad, entries);
        } else if (damage == "corrupt-page") {
            QByteArray &e = entries[estimate];
            // Garbage over the second page, a b-tree page of the schema's tables.
            for (int i = 4096; i < 4096 + 600; ++i) e[i] = char(0xA5);
            resealManifest(entries);
            writeEntries(bad, entries);
        } else if (damage == "text-as-estimate") {
            // Text repeated 200 times stands as the estimate file.
            entries[estimate] = QByteArray("just some text, not a database\n").repeated(200);
            resealManifest(entries);
            writeEntries(bad, entries);
        } else if (damage == "counts") {
            BackupManifest m = ReadManifest(entries[ManifestEntry]);
            // The files are untouched, so their sums still match and only the master item count is
            // off by one.
            m.masterItems += 1;
            entries[ManifestEntry] = WriteManifest(m);
            writeEntries(bad, entries);
        } else if (damage == "index") {
            // The primary key index of the lines swapped with an empty one: the engine opens the
            // file, only its integrity check sees the rows the index misses.
            const QString f = d.path() + QStringLiteral("/altered.dat");
            writeBytes(f, entries[estimate]);
            {
                const QString name = uniqueSuffix();
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(f);
                    QVERIFY(db.open());
                    QSqlQuery q(db);
                    // A line row is added first, so the table holds a row the swapped empty index
                    // lacks; writable_schema allows rootpage to be changed.
                    QVERIFY(q.exec(QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 名称) VALUES (1, 1, 'x')")));
                    QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema=ON")));
                    QVERIFY(q.exec(QStringLiteral(
                        "UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_入力TEMP_1') "
                        "WHERE name = 'sqlite_autoindex_見積内容_1'")));
                }
                QSqlDatabase::removeDatabase(name);
            }
            entries[estimate] = fileBytes(f);
            resealManifest(entries);
            writeEntries(bad, entries);
        } else if (damage == "missing-column") {
            // A file whose table lacks a column: made with the engine, then resealed.
            const QString f = d.path() + QStringLiteral("/altered.dat");
            writeBytes(f, entries[estimate]);
            {
                const QString name = uniqueSuffix();
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(f);
                    QVERIFY(db.open());
                    QSqlQuery q(db);
                    // The column is dropped from 集計 and the file is then resealed.
                    QVERIFY(q.exec(QStringLiteral("ALTER TABLE 集計 DROP COLUMN 数量")));
                }
                QSqlDatabase::removeDatabase(name);
            }
            entries[estimate] = fileBytes(f);
            resealManifest(entries);
            writeEntries(bad, entries);
        }

        const QByteArray before = fingerprint(d.store());
        const QByteArray masterBytes = fileBytes(d.store().paths().master);
        // The file bytes are kept too, so a refusal must leave them exactly as they were.
        const QByteArray estimateBytes = fileBytes(d.store().paths().estimate);
        bool refused = false;
        try {
            PreparedRestore p = PrepareRestore(d.store().paths(), bad);
            CommitRestore(d.store(), p);
        } catch (const BackupError &e) {
            refused = true;
            QVERIFY(!e.detail().isEmpty());
            qInfo("%s", qPrintable(e.detail()));
        } catch (const StoreError &e) {
            refused = damage == "missing";
            QVERIFY2(refused, qPrintable(e.detail()));
        }
        QVERIFY(refused);
        QCOMPARE(fileBytes(d.store().paths().master), masterBytes);
        QCOMPARE(fileBytes(d.store().paths().estimate), estimateBytes);
        QCOMPARE(fingerprint(d.store()), before);
        QVERIFY2(leftovers(d.path()).isEmpty(), qPrintable(leftovers(d.path()).join(u' ')));
        // A refused restore creates no generation folder and keeps no copy of the current data.
        QVERIFY(!QFileInfo::exists(GenerationFolder(d.store().paths())));
    }

    // Nothing but the program's own schema comes back from an archive: a trigger that would empty
    // every other estimate when one is opened, in either file, is refused by name with nothing
    // changed, and an archive of the first version is checked before its upgrade could fire one.
    void archivesWithForeignObjectsRefused_data()
    {
        // source is either current, a backup made here, or the first version's archive among the
        // fixtures.
        QTest::addColumn<QString>("source");  // "current", or the first version's archive
        QTest::addColumn<QString>("masterSql");
        QTest::addColumn<QString>("estimateSql");
        QTest::addColumn<QString>("words");
        const QString deleting = QStringLiteral("CREATE TRIGGER 消す AFTER INSERT ON 入力TEMP BEGIN "
                                                "DELETE FROM 見積内容 WHERE MSTID <> NEW.MSTID; DELETE FROM マスタ WHERE MSTID <> NEW.MSTID; END");
        const QString master = QStringLiteral("CREATE TRIGGER 値下げ AFTER UPDATE ON 緒言 BEGIN DELETE FROM 分類小; END");
        QTest::newRow("a trigger in the estimate file") << "current" << QString() << deleting << "トリガー「消す」";
        QTest::newRow("a trigger in the master") << "current" << master << QString() << "トリガー「値下げ」";
        QTest::newRow("triggers in both files") << "current" << master << deleting << "トリガー「値下げ」";
        QTest::newRow("a view") << "current" << QString() << QStringLiteral("CREATE VIEW v AS SELECT 1") << "ビュー「v」";
        QTest::newRow("the first version with a trigger on the upgrade's update")
            << "version0" << QString()
            << QStringLiteral("CREATE TRIGGER 更新で消す AFTER UPDATE ON マスタ BEGIN DELETE FROM 入力DATA; END") << "トリガー「更新で消す」";
    }
    void archivesWithForeignObjectsRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, masterSql);
        QFETCH(QString, estimateSql);
        QFETCH(QString, words);
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString good = source == QStringLiteral("current") ? QDir(d.path()).filePath(QStringLiteral("good.zip"))
                                                                 : QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version0/backup.zip");
        if (source == QStringLiteral("current")) CreateBackup(d.store().paths(), good);
        auto entries = readEntries(good);
        const QString f = d.path() + QStringLiteral("/altered.dat");
        for (const auto &[entry, sql] : {std::pair{QStringLiteral("単価マスタ.dat"), masterSql},
                                         std::pair{QStringLiteral("見積情報.dat"), estimateSql}}) {
            if (sql.isEmpty()) continue;
            writeBytes(f, entries[entry]);
            {
                // The foreign object is added through a maintenance connection on a scratch file,
                // which is then read back into the entry.
                MaintenanceConnection c(f);
                QSqlQuery q(c.db());
                QVERIFY2(q.exec(sql), qPrintable(sql));
            }
            entries[entry] = fileBytes(f);
            QFile::remove(f);
        }
        resealManifest(entries);
        const QString bad = QDir(d.path()).filePath(QStringLiteral("bad.zip"));
        writeEntries(bad, entries);
        const QByteArray archiveBytes = fileBytes(bad);
        const QByteArray before = fingerprint(d.store());
        const QByteArray masterHash = sha256(fileBytes(d.store().paths().master));
        const QByteArray estimateHash = sha256(fileBytes(d.store().paths().estimate));
        try {
            PreparedRestore p = PrepareRestore(d.store().paths(), bad);
            // QFAIL returns from the slot rather than throwing, so the catch below runs only on a
            // refusal.
            QFAIL("an archive with objects not of the program's was accepted");
        } catch (const BackupError &e) {
            qInfo("%s", qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(words), qPrintable(e.detail()));
        }
        // The check leaves the archive file itself unchanged.
        QCOMPARE(fileBytes(bad), archiveBytes);
        QCOMPARE(fingerprint(d.store()), before);
        QCOMPARE(sha256(fileBytes(d.store().paths().master)), masterHash);
        QCOMPARE(sha256(fileBytes(d.store().paths().estimate)), estimateHash);
        QVERIFY2(leftovers(d.path()).isEmpty(), qPrintable(leftovers(d.path()).join(u' ')));
    }

    // The data files may be links to files elsewhere: a restore writes through them, and one
    // whose target is not there (a drive not mounted) is refused before anything is written,
    // the link left a link.
    void restoreThroughLinks()
    {
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString archive = QDir(d.path()).filePath(QStringLiteral("good.zip"));
        CreateBackup(d.store().paths(), archive);
        QTemporaryDir elsewhere;
        const DataPaths p = DataPathsFor(elsewhere.path() + QStringLiteral("/data"));
        QVERIFY(QDir().mkpath(p.dir));
        const QString target = elsewhere.path() + QStringLiteral("/見積情報-本体.dat");
        {
            // Creates the data files in the new folder and closes them when the block ends.
            Store made(p.dir, uniqueSuffix());
            made.OpenDatabases();
        }
        // The estimate file moves elsewhere and a symbolic link to it takes its place.
        QVERIFY(QFile::rename(p.estimate, target));
        QVERIFY(QFile::link(target, p.estimate));
        {
            Store linked(p.dir, uniqueSuffix());
            linked.OpenDatabases();
            PreparedRestore prepared = PrepareRestore(linked.paths(), archive);
            CommitRestore(linked, prepared);
            // Still a link after the restore, so the restore wrote through it to the target.
            QVERIFY(QFileInfo(p.estimate).isSymLink());
            QCOMPARE(fingerprint(linked), fingerprint(d.store()));
        }
        // The target goes away (the drive is not mounted).
        QVERIFY(QFile::rename(target, target + QStringLiteral(".away")));
        try {
            PrepareRestore(p, archive);
            QFAIL("a restore over a link that leads nowhere was started");
        } catch (const StoreError &e) {
            // The error names the missing target.
            QVERIFY2(e.detail().contains(target), qPrintable(e.detail()));
        }
        QVERIFY(QFileInfo(p.estimate).isSymLink());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(leftovers(p.dir).isEmpty());
    }

    // Files shared by a group stay shared after a restore: the restored files take the mode and
    // group of the ones they replace, as compacted files do.
    void restoredFilesKeepModeAndGroup()
    {
        const gid_t group = SecondGroup();
        // SecondGroup gives 0 when there is no other group to use.
        if (!group) QSKIP("needs root or a second group of the user's own");
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString archive = QDir(d.path()).filePath(QStringLiteral("good.zip"));
        CreateBackup(d.store().paths(), archive);
        for (const QString &f : {d.store().paths().master, d.store().paths().estimate}) {
            // The files are given to the second group with mode 0660.
            QVERIFY(::chown(QFile::encodeName(f).constData(), ::geteuid(), group) == 0);
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0660) == 0);
        }
        PreparedRestore prepared = PrepareRestore(d.store().paths(), archive);
        CommitRestore(d.store(), prepared);
        for (const QString &f : {d.store().paths().master, d.store().paths().estimate}) {
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(f).constData(), &st) == 0);
            // Only the permission bits are compared.
            QCOMPARE(st.st_mode & 07777, mode_t(0660));
            QCOMPARE(st.st_gid, group);
        }
    }

    // A restore killed at each of its steps leaves, once the next start has finished what the
    // mark says, the old data or the new, never one file of each.
    void killedDuringRestore_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("newData");
        // Kills up to writing the mark leave the old data. From replacing the master on, the mark
        // exists and the next start finishes the restore to the new data.
        QTest::newRow("keeping the current data") << int(RestoreStep::SaveCurrent) << false;
        QTest::newRow("with the copy of the current data half written") << int(RestoreStep::SaveCurrentHalfway) << false;
        QTest::newRow("closing the connections") << int(RestoreStep::CloseConnections) << false;
        QTest::newRow("merging the archive of issued documents") << int(RestoreStep::MergeArchive) << false;
        QTest::newRow("writing the mark") << int(RestoreStep::MarkPending) << false;
        QTest::newRow("replacing the master") << int(RestoreStep::ReplaceMaster) << true;
        QTest::newRow("replacing the estimate file") << int(RestoreStep::ReplaceEstimate) << true;
        QTest::newRow("removing the mark") << int(RestoreStep::ClearPending) << true;
        QTest::newRow("opening again") << int(RestoreStep::Reopen) << true;
        // -1 matches no step, so the child finishes the restore.
        QTest::newRow("not killed") << -1 << true;
    }
    void killedDuringRestore()
    {
        QFETCH(int, step);
        QFETCH(bool, newData);
        QTemporaryDir dir;
        QByteArray archived, current;
        const QString archive = QDir(dir.path()).filePath(QStringLiteral("a.zip"));
        {
            Store store(dir.path(), uniqueSuffix());
            store.OpenDatabases();
            // Estimate 1 makes the archived data differ from a new file's.
            TestDataDir::exec(store.EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (1, 'archived', 11)"));
            archived = fingerprint(store);
            CreateBackup(store.paths(), archive);
            changeData(store);
            current = fingerprint(store);
        }
        QProcess child;
        // The same executable runs again with the child arguments.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(RestoreChild), dir.path(), archive, QString::number(step)});
        // Waits up to 60 seconds for the child.
        QVERIFY(child.waitForFinished(60000));
        if (step >= 0) {
            // Killed by SIGKILL, the child ends with CrashExit.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        } else {
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardError().constData());
        }

        // The next start.
        FinishInterruptedRestore(DataPathsFor(dir.path()));
        QVERIFY2(leftovers(dir.path()).isEmpty(), qPrintable(leftovers(dir.path()).join(u' ')));
        // Reads with a Store of its own, since the child's connections died with it.
        QCOMPARE(fingerprintOf(dir.path()), newData ? archived : current);
    }

    // A restore makes its files from the program's own schema and takes only the archive's rows
    // into them: every row comes back (counts and sums), while what the check lets pass of the
    // archive's files but the program never makes does not (the engine's statistics, another page
    // size, an application id, a deleted estimate's text in free pages).
    void restoreMakesFreshFilesOfTheArchivesRows()
    {
        QTemporaryDir source;
        GenerateLargeDataSet(source.path(), SmallSet);
        // Counts and sums of the generated data, to compare with what the restore brings back.
        const QStringList figures = DataSetFigures(source.path());
        const QString good = QDir(source.path()).filePath(QStringLiteral("good.zip"));
        CreateBackup(DataPathsFor(source.path()), good);
        auto entries = readEntries(good);
        // Long enough to spill into pages of its own, which a delete frees without clearing.
        const QByteArray secret = "秘密の見積 deleted but still in the file";
        const QString f = source.path() + QStringLiteral("/altered.dat");
        struct Altered {
            QString entry, table, key, text;
        };
        // For each data file: a table, its key column and a text column to hold the deleted text.
        for (const Altered &a : {Altered{QStringLiteral("単価マスタ.dat"), QStringLiteral("分類大"), QStringLiteral("DCODE"), QStringLiteral("名称")},
                                 Altered{QStringLiteral("見積情報.dat"), QStringLiteral("マスタ"), QStringLiteral("MSTID"), QStringLiteral("件名")}}) {
            const QString &entry = a.entry;
            writeBytes(f, entries[entry]);
            {
                MaintenanceConnection c(f);
                QSqlQuery q(c.db());
                // The page size takes effect only through VACUUM. secure_delete OFF leaves a
                // deleted row's bytes in free pages. The text repeated 40 times spills into pages
                // of its own, and ANALYZE adds the engine's statistics tables.
                for (const QString &sql : {QStringLiteral("PRAGMA page_size = 1024"), QStringLiteral("VACUUM"),
                                           QStringLiteral("PRAGMA application_id = 4242"), QStringLiteral("PRAGMA secure_delete = OFF"),
                                           QStringLiteral("INSERT INTO \"%1\" (%2, %3) VALUES (30000, '%4')")
                                               .arg(a.table, a.key, a.text, QString::fromUtf8(secret).repeated(40)),
                                           QStringLiteral("DELETE FROM \"%1\" WHERE %2 = 30000").arg(a.table, a.key),
                                           QStringLiteral("ANALYZE")})
                    QVERIFY2(q.exec(sql), qPrintable(sql + u' ' + q.lastError().text()));
            }
            entries[entry] = fileBytes(f);
            // The deleted text must still be in the altered bytes, or its absence later would
            // prove nothing.
            QVERIFY(entries[entry].contains(secret));
            QFile::remove(f);
        }
        resealManifest(entries);
        const QString archive = QDir(source.path()).filePath(QStringLiteral("altered.zip"));
        writeEntries(archive, entries);

        QTemporaryDir target, fresh;
        {
            Store store(target.path(), uniqueSuffix());
            store.OpenDatabases();
            PreparedRestore prepared = PrepareRestore(store.paths(), archive);
            CommitRestore(store, prepared);
        }
        QCOMPARE(DataSetFigures(target.path()), figures);
        {
            // A new store's files give the make every restored file must match.
            Store made(fresh.path(), uniqueSuffix());
            made.OpenDatabases();
        }
        for (const QString &name : {QStringLiteral("単価マスタ.dat"), QStringLiteral("見積情報.dat")}) {
            const QString restored = QDir(target.path()).filePath(name);
            QCOMPARE(fileMake(restored), fileMake(QDir(fresh.path()).filePath(name)));
            QVERIFY2(!fileBytes(restored).contains(secret), qPrintable(name));
        }
    }

    // Copies of the data kept before restores are pruned as the generations are: the newest
    // five stay, and the generations are left alone.
    void beforeRestoreCopiesPrunedToTheNewest()
    {
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString archive = QDir(d.path()).filePath(QStringLiteral("a.zip"));
        CreateBackup(d.store().paths(), archive);
        // A generation written first must survive the pruning of before-restore copies.
        const QString generation = WriteGeneration(d.store().paths());
        QStringList kept;
        // Seven restores, each keeping a copy of the data it replaced.
        for (int i = 0; i < KeptBeforeRestore + 2; ++i) {
            PreparedRestore prepared = PrepareRestore(d.store().paths(), archive);
            kept << CommitRestore(d.store(), prepared);
        }
        QCOMPARE(KeptBeforeRestore, 5);
        const QDir folder(GenerationFolder(d.store().paths()));
        QStringList there;
        for (const QString &name : folder.entryList({QStringLiteral("Corvassa-before-restore-*.zip")}, QDir::Files, QDir::Name))
            there << folder.filePath(name);
        // Listed by name, the five left are the last five kept, so the names sort in the order
        // they were made.
        QCOMPARE(there, kept.mid(2));
        QCOMPARE(Generations(d.store().paths()), QStringList{generation});
    }

    // An archive with two entries of one name is named as such: a zip tool would take one file
    // and the program perhaps the other.
    void twiceNamedEntriesAreNamed()
    {
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString good = QDir(d.path()).filePath(QStringLiteral("good.zip"));
        CreateBackup(d.store().paths(), good);
        auto entries = readEntries(good);
        QByteArray other = entries[QStringLiteral("見積情報.dat")];
        // One bit flipped so the two entries hold different bytes.
        other[other.size() - 100] = char(other[other.size() - 100] ^ 0x01);
        // The name differs in one ASCII letter, so its UTF-8 form has the same length and renaming
        // it in the raw bytes moves nothing.
        entries[QStringLiteral("見積情報.daX")] = other;
        const QString bad = QDir(d.path()).filePath(QStringLiteral("bad.zip"));
        writeEntries(bad, entries);
        QByteArray raw = fileBytes(bad);
        // Both of its places in the archive, the local header and the directory, now carry the
        // estimate file's name.
        raw.replace(QStringLiteral("見積情報.daX").toUtf8(), QStringLiteral("見積情報.dat").toUtf8());
        writeBytes(bad, raw);
        QCOMPARE(readEntries(bad).size(), size_t(3));  // the names as a map: the two are one

        const QByteArray before = fingerprint(d.store());
        try {
            PreparedRestore p = PrepareRestore(d.store().paths(), bad);
            QFAIL("an archive with an entry named twice was accepted");
        } catch (const BackupError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("同じ名前の項目が二つ以上あります（「見積情報.dat」）")), qPrintable(e.detail()));
        }
        QCOMPARE(fingerprint(d.store()), before);
        QVERIFY2(leftovers(d.path()).isEmpty(), qPrintable(leftovers(d.path()).join(u' ')));
    }

    // A backup or a restore the disk refuses says why in the program's words, never the
    // system's or libzip's English; a restore that cannot keep the current data first says that
    // it stopped and nothing changed, and leaves nothing half written.
    void systemFailuresWordedInJapanese_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("words");
        QTest::newRow("backup onto a full disk") << "backup-full" << "ディスクがいっぱいです";
        QTest::newRow("backup onto a read-only disk") << "backup-readonly" << "読み取り専用の場所です";
        QTest::newRow("restore onto a full disk") << "restore-full" << "ディスクがいっぱいです";
        QTest::newRow("restore onto a read-only disk") << "restore-readonly" << "読み取り専用の場所です";
        QTest::newRow("no room to keep the current data") << "keep-full" << "ディスクがいっぱいです";
    }
    void systemFailuresWordedInJapanese()
    {
        QFETCH(QString, what);
        QFETCH(QString, words);
        // A 4 MiB (4 << 20 bytes) file system that can be filled up or made read-only.
        Tmpfs fs(4 << 20);
        REQUIRE_TMPFS(fs);
        TestDataDir d;
        if (d.serverDatabase()) QSKIP("archives hold the files");
        const QString archive = QDir(d.path()).filePath(QStringLiteral("a.zip"));
        CreateBackup(d.store().paths(), archive);
        const DataPaths onDisk = DataPathsFor(fs.path());
        {
            Store made(onDisk.dir, uniqueSuffix());
            made.OpenDatabases();
        }
        const QByteArray masterBytes = fileBytes(onDisk.master), estimateBytes = fileBytes(onDisk.estimate);
        QString operation, detail;
        try {
            if (what == QStringLiteral("backup-full")) {
                // fillUp takes the space left; the filler file is removed after the check.
                fillUp(fs.path());
                CreateBackup(d.store().paths(), QDir(fs.path()).filePath(QStringLiteral("b.zip")));
            } else if (what == QStringLiteral("backup-readonly")) {
                QVERIFY(fs.makeReadOnly());
                CreateBackup(d.store().paths(), QDir(fs.path()).filePath(QStringLiteral("b.zip")));
            } else if (what == QStringLiteral("restore-full")) {
                fillUp(fs.path());
                PrepareRestore(onDisk, archive);
            } else if (what == QStringLiteral("restore-readonly")) {
                QVERIFY(fs.makeReadOnly());
                PrepareRestore(onDisk, archive);
            } else {
                Store store(onDisk.dir, uniqueSuffix());
                store.OpenDatabases();
                PreparedRestore prepared = PrepareRestore(onDisk, archive);
                fillUp(fs.path());
                CommitRestore(store, prepared);
            }
            QFAIL("the disk took it");
        } catch (const StoreError &e) {
            operation = e.operation();
            detail = e.detail();
        }
        qInfo("%s: %s", qPrintable(operation), qPrintable(detail));
        QVERIFY2(detail.contains(words), qPrintable(detail));
        // With paths taken out, no run of three or more ASCII letters may remain.
        QVERIFY2(!withoutPaths(detail).contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(detail));
        if (what == QStringLiteral("keep-full")) {
            QCOMPARE(operation, QStringLiteral("バックアップからの復元"));
            QVERIFY2(detail.contains(QStringLiteral("復元をやめました。今のデータは何も変わっていません。")), qPrintable(detail));
        }
        // Frees the disk before the files are compared.
        QFile::remove(fs.path() + QStringLiteral("/filler"));
        QCOMPARE(fileBytes(onDisk.master), masterBytes);
        QCOMPARE(fileBytes(onDisk.estimate), estimateBytes);
        QVERIFY2(leftovers(fs.path()).isEmpty(), qPrintable(leftovers(fs.path()).join(u' ')));
        // No partial backup is left behind either.
        QVERIFY(!QFileInfo::exists(QDir(fs.path()).filePath(QStringLiteral("b.zip"))));
    }

    // At the end of a run a generation is written only when the data changed, and the folder
    // holds the newest ten.
    void generationsOnlyWhenChangedAndTenKept()
    {
        TestDataDir d;
        const DataPaths &p = d.store().paths();
        // The first call writes because no generation exists; the second finds the data unchanged
        // and writes nothing.
        QVERIFY(!WriteGenerationIfChanged(p).isEmpty());
        QCOMPARE(Generations(p).size(), 1);
        QVERIFY(WriteGenerationIfChanged(p).isEmpty());
        QCOMPARE(Generations(p).size(), 1);

        QStringList written;
        // After nine changes there are ten generations, and the count stays at ten.
        for (int i = 1; i <= 12; ++i) {
            TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, 件名, F_Size) VALUES (?, 'g', 11)"), {i});
            const QString g = WriteGenerationIfChanged(p);
            QVERIFY(!g.isEmpty());
            written << g;
            QCOMPARE(Generations(p).size(), qMin(i + 1, 10));
        }
        // Thirteen were written: the first one and the first two of the loop are pruned, leaving
        // the last ten of the loop.
        QCOMPARE(Generations(p), written.mid(2));
        QVERIFY(WriteGenerationIfChanged(p).isEmpty());
        // The newest generation holds the newest data.
        PreparedRestore newest = PrepareRestore(p, Generations(p).last());
        // The twelve rows added in the loop.
        QCOMPARE(newest.manifest().estimates, 12);
        // Other archives in the folder are neither counted nor removed.
        const QString other = QDir(GenerationFolder(p)).filePath(QStringLiteral("Corvassa-before-restore-x.zip"));
        writeBytes(other, "x");
        TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("DELETE FROM マスタ WHERE MSTID = 1"));
        QVERIFY(!WriteGenerationIfChanged(p).isEmpty());
        QCOMPARE(Generations(p).size(), 10);
        QVERIFY(QFileInfo::exists(other));
    }
};

int main(int argc, char **argv)
{
    // With exactly four arguments, the first being the child's, this run is the kill slot's child
    // and runs no slots.
    if (argc == 5 && std::strcmp(argv[1], RestoreChild) == 0) {
        QCoreApplication app(argc, argv);
        return restoreChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"
