// The archive of issued documents: every way out of an estimate and an invoice adds one record
// holding the very bytes written; 検証 finds a record changed, removed or swapped by hand at its
// place; a 取消 is a record of its own; 書出し writes the files and an index that match; and on
// a server two PCs archiving at once make one chain, with a role that may not change the table.

#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_export.h"
#include "archive/issued_mail.h"
#include "export/estimate_workbook.h"
#include "invoice_fixture.h"
#include "export/invoice_output.h"
#include "print/pdf_export.h"
#include "shell/operation_error.h"
#include "sample_estimate.h"
#include "store/backup.h"
#include "store/issued_documents.h"
#include "store/restore.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sha(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

IssuedDocument lastRecord(Store &store)
{
    const qint64 n = CountIssuedDocuments(store);
    return n ? ReadIssuedDocument(store, n) : IssuedDocument();
}

// A statement on the archive as someone with the database open in a tool would run it: the
// triggers that refuse it are dropped first.
void tamper(TestDataDir &d, const QString &sql, const QVariantList &values = {})
{
    QSqlDatabase db = d.store().EstimateDb();
    TestDataDir::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_変更禁止") +
                              (TestDataDir::onServer() ? QStringLiteral(" ON 発行書類") : QString()));
    TestDataDir::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS 発行書類_削除禁止") +
                              (TestDataDir::onServer() ? QStringLiteral(" ON 発行書類") : QString()));
    TestDataDir::exec(db, sql, values);
}

// Five small records of two documents, archived the program's way.
void archiveFive(Store &store)
{
    for (int i = 1; i <= 5; ++i) {
        IssuedDocument d;
        d.種類 = i % 2 ? IssuedKind::Estimate : IssuedKind::Invoice;
        d.元ID = i % 2 ? 7 : 2026'00001;
        d.番号 = i % 2 ? QStringLiteral("A-7") : QStringLiteral("2026-0001");
        d.取引日 = QStringLiteral("2026-05-0%1").arg(i);
        d.取引先 = QStringLiteral("見本　太郎");
        d.金額 = Currency::fromYen(1000 * i);
        ArchiveIssued(store, d, IssuedHow::Pdf, QStringLiteral("/tmp/x.pdf"), QByteArray("%PDF-") + QByteArray::number(i),
                      QStringLiteral(".pdf"));
    }
}
// `n` records whose bytes name `tag`, so that two offices' records differ.
void archiveTagged(Store &store, int n, const QByteArray &tag)
{
    for (int i = 1; i <= n; ++i) {
        IssuedDocument d;
        d.種類 = IssuedKind::Estimate;
        d.元ID = i;
        d.番号 = QString::fromLatin1(tag) + QString::number(i);
        d.取引日 = QStringLiteral("2026-06-0%1").arg(i);
        d.取引先 = QStringLiteral("見本　花子");
        d.金額 = Currency::fromYen(500 * i);
        ArchiveIssued(store, d, IssuedHow::Pdf, QStringLiteral("/tmp/y.pdf"), "%PDF-" + tag + QByteArray::number(i),
                      QStringLiteral(".pdf"));
    }
}

QList<IssuedDocument> everyRecord(Store &store)
{
    QList<IssuedDocument> out;
    ForEachIssuedDocument(store, [&](const IssuedDocument &r) {
        out << r;
        return true;
    });
    return out;
}
} // namespace

// Records compare by every field and their bytes.
bool operator==(const IssuedDocument &a, const IssuedDocument &b)
{
    return a.記録ID == b.記録ID && a.種類 == b.種類 && a.元ID == b.元ID && a.番号 == b.番号 && a.取引日 == b.取引日 &&
           a.取引先 == b.取引先 && a.金額 == b.金額 && a.作成日時 == b.作成日時 && a.端末 == b.端末 && a.担当者 == b.担当者 && a.方法 == b.方法 &&
           a.送付先 == b.送付先 && a.ファイル名 == b.ファイル名 && a.取消対象 == b.取消対象 && a.理由 == b.理由 &&
           a.SHA256 == b.SHA256 && a.前ハッシュ == b.前ハッシュ && a.記録ハッシュ == b.記録ハッシュ && a.内容 == b.内容;
}

class TestIssuedArchive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void estimateOutputsAddOneRecordWithTheFilesBytes();
    void invoiceOutputsAddOneRecordWithTheFilesBytes();
    void aFailedRecordStopsTheOutput();
    void mailHandsTheArchivedPdfToTheMailProgram();
    void mailWithoutAMailProgramSavesThePdf();
    void verifyFindsTheBreak_data();
    void verifyFindsTheBreak();
    void theProgramCannotChangeOrRemoveARecord();
    void withdrawalIsARecordOfItsOwn();
    void exportWritesTheFilesAndAnIndexThatMatch_data();
    void exportWritesTheFilesAndAnIndexThatMatch();
    void indexCellsNeverBecomeFormulas();
    void backupAndRestoreCarryTheArchive();
    void divergingArchivesAreMergedWhole_data();
    void divergingArchivesAreMergedWhole();
    void aStoppedMergeLeavesTheDataWhole_data();
    void aStoppedMergeLeavesTheDataWhole();
    void twoPcsArchivingAtOnceKeepOneChain();
    void aRoleWithoutUpdateOrDeleteRunsTheProgram();
};

void TestIssuedArchive::estimateOutputsAddOneRecordWithTheFilesBytes()
{
    TestDataDir d;
    ScriptedMessenger m;
    sample::build(d.store(), d.state);
    const QString pdf = d.path() + QStringLiteral("/out.pdf"), xlsx = d.path() + QStringLiteral("/out.xlsx");
    const IssuedDocument particulars = EstimateParticulars(d.state);
    QVERIFY(ExportEstimatePdf(d.store(), d.state, d.settings, m, pdf, IssuedRecorder(d.store(), m, particulars, IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(1));
    IssuedDocument r = lastRecord(d.store());
    QCOMPARE(r.内容, fileBytes(pdf));
    QCOMPARE(r.SHA256, sha(fileBytes(pdf)));
    QCOMPARE(r.種類, QStringLiteral("見積書"));
    QCOMPARE(r.番号, QStringLiteral("A2405017"));
    QCOMPARE(r.取引日, QStringLiteral("2024-05-20"));
    QCOMPARE(r.取引先, QStringLiteral("山田　太郎"));
    QCOMPARE(r.金額, ComputeSheetTotals(d.state.LineTable, d.state.HeaderRecord.消費税率).total);
    QCOMPARE(r.方法, QStringLiteral("PDF"));
    QCOMPARE(r.送付先, pdf);
    QCOMPARE(r.端末, ThisPcName());
    QCOMPARE(r.ファイル名, QStringLiteral("見積書_A2405017.pdf"));
    QCOMPARE(r.前ハッシュ, FirstPreviousHash());
    QVERIFY(!QDateTime::fromString(r.作成日時, Qt::ISODateWithMs).isNull());

    QVERIFY(ExportEstimateWorkbook(d.store(), d.state, d.settings, m, xlsx,
                                   IssuedRecorder(d.store(), m, particulars, IssuedHow::Workbook, xlsx, QStringLiteral(".xlsx"))));
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(2));
    r = lastRecord(d.store());
    QCOMPARE(r.内容, fileBytes(xlsx));
    QCOMPARE(r.方法, QStringLiteral("Excel"));
    QCOMPARE(r.ファイル名, QStringLiteral("見積書_A2405017.xlsx"));
    QCOMPARE(r.前ハッシュ, ReadIssuedDocument(d.store(), 1).記録ハッシュ);
    QVERIFY(VerifyIssuedChain(d.store()).ok());
    QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
}

void TestIssuedArchive::invoiceOutputsAddOneRecordWithTheFilesBytes()
{
    TestDataDir d;
    ScriptedMessenger m;
    const qint32 mstid = SaveSampleEstimate(d);
    InvoiceRecord inv = NewSampleInvoice(d, mstid);
    IssueInvoice(d.store(), inv, ReadInvoiceSettings(d.store()), QDateTime(QDate(2026, 5, 31), QTime(10, 0)));
    const QString pdf = d.path() + QStringLiteral("/inv.pdf"), xlsx = d.path() + QStringLiteral("/inv.xlsx");
    QVERIFY(ExportInvoicePdf(d.store(), inv, DraftMark::Without, pdf, m, InvoiceIssuedRecorder(d.store(), m, QString(), pdf)));
    QVERIFY(ExportInvoiceWorkbook(d.store(), inv, DraftMark::Without, xlsx, m, InvoiceIssuedRecorder(d.store(), m, QString(), xlsx)));
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(2));
    const IssuedDocument a = ReadIssuedDocument(d.store(), 1), b = ReadIssuedDocument(d.store(), 2);
    QCOMPARE(a.内容, fileBytes(pdf));
    QCOMPARE(b.内容, fileBytes(xlsx));
    QCOMPARE(a.種類, QStringLiteral("請求書"));
    QCOMPARE(a.番号, InvoiceNumberText(inv.header.請求ID));
    QCOMPARE(a.取引日, QStringLiteral("2026-05-31"));
    QCOMPARE(a.取引先, inv.header.宛名.trimmed());
    QCOMPARE(a.金額, ComputeInvoiceTotals(inv.rows, TaxRounding(inv.header.端数処理)).total());
    QCOMPARE(a.元ID, qint64(inv.header.請求ID));
    QCOMPARE(b.方法, QStringLiteral("Excel"));
    QVERIFY(VerifyIssuedChain(d.store()).ok());
}

void TestIssuedArchive::aFailedRecordStopsTheOutput()
{
    TestDataDir d;
    ScriptedMessenger m;
    sample::build(d.store(), d.state);
    TestDataDir::failOn(d.store().EstimateDb(), QStringLiteral("archive_full"), QStringLiteral("BEFORE INSERT ON 発行書類"),
                        QString(), QStringLiteral("disk full"));
    const QString pdf = d.path() + QStringLiteral("/out.pdf");
    QVERIFY(!ExportEstimatePdf(d.store(), d.state, d.settings, m, pdf,
                               IssuedRecorder(d.store(), m, EstimateParticulars(d.state), IssuedHow::Pdf, pdf, QStringLiteral(".pdf"))));
    QVERIFY(!QFile::exists(pdf));
    const QStringList told = m.errors + m.informations;
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("発行書類の記録")), qPrintable(told.first()));
}

void TestIssuedArchive::mailHandsTheArchivedPdfToTheMailProgram()
{
    TestDataDir d;
    ScriptedMessenger m;
    sample::build(d.store(), d.state);
    QTemporaryDir bin, docs;
    const QString argsFile = bin.filePath(QStringLiteral("args"));
    QFile script(bin.filePath(QStringLiteral("xdg-email")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit 0\n").arg(argsFile).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH"), home = qgetenv("HOME");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    qputenv("HOME", docs.path().toUtf8());
    const MailOutcome out = MailEstimate(d.store(), d.state, d.settings, m, QStringLiteral("yamada@example.jp"));
    qputenv("PATH", path);
    qputenv("HOME", home);
    QVERIFY(out.archived);
    QVERIFY2(out.handedOver, qPrintable(out.why));
    const QStringList args = QString::fromUtf8(fileBytes(argsFile)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(args, (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                QStringLiteral("御見積書 No.A2405017 山田邸給排水衛生設備工事"), QStringLiteral("--attach"), out.file,
                                QStringLiteral("yamada@example.jp")}));
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(1));
    const IssuedDocument r = lastRecord(d.store());
    QCOMPARE(r.方法, QStringLiteral("メール"));
    QCOMPARE(r.送付先, QStringLiteral("yamada@example.jp"));
    QCOMPARE(r.内容, fileBytes(out.file));
}

void TestIssuedArchive::mailWithoutAMailProgramSavesThePdf()
{
    TestDataDir d;
    ScriptedMessenger m;
    sample::build(d.store(), d.state);
    QTemporaryDir bin, docs;
    QFile script(bin.filePath(QStringLiteral("xdg-email")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");  // xdg-email's answer when no mail program is set up
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH"), home = qgetenv("HOME");
    qputenv("PATH", bin.path().toUtf8());
    qputenv("HOME", docs.path().toUtf8());
    const MailOutcome out = MailEstimate(d.store(), d.state, d.settings, m, QString());
    qputenv("PATH", path);
    qputenv("HOME", home);
    QVERIFY(out.archived);
    QVERIFY(!out.handedOver);
    QVERIFY(!out.why.isEmpty());
    QVERIFY(out.file.startsWith(docs.path()));
    QCOMPARE(lastRecord(d.store()).内容, fileBytes(out.file));
    QCOMPARE(lastRecord(d.store()).送付先, QString());
}

void TestIssuedArchive::verifyFindsTheBreak_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("brokenAt");
    QTest::addColumn<QString>("says");
    QTest::newRow("amount changed") << QStringLiteral("UPDATE 発行書類 SET 金額 = 金額 + 10000 WHERE 記録ID = 3") << qint64(3)
                                    << QStringLiteral("項目");
    QTest::newRow("bytes changed") << QStringLiteral("UPDATE 発行書類 SET 内容 = ? WHERE 記録ID = 4") << qint64(4)
                                   << QStringLiteral("中身");
    QTest::newRow("bytes and their hash changed")
        << QStringLiteral("UPDATE 発行書類 SET 内容 = ?, SHA256 = '%1' WHERE 記録ID = 2").arg(sha("forged")) << qint64(2)
        << QStringLiteral("項目");
    QTest::newRow("record removed") << QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID = 3") << qint64(3)
                                    << QStringLiteral("削除");
    QTest::newRow("first removed") << QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID = 1") << qint64(1)
                                   << QStringLiteral("削除");
    // Two records trade places: each keeps its fields but takes the other's number.
    QTest::newRow("records swapped")
        << QStringLiteral("UPDATE 発行書類 SET 記録ID = CASE 記録ID WHEN 2 THEN 4 WHEN 4 THEN 2 END + 100 WHERE 記録ID IN (2, 4); "
                          "UPDATE 発行書類 SET 記録ID = 記録ID - 100 WHERE 記録ID > 100")
        << qint64(2) << QStringLiteral("項目");
    QTest::newRow("chain rebuilt from a changed record on")
        << QStringLiteral("UPDATE 発行書類 SET 前ハッシュ = '%1' WHERE 記録ID = 5").arg(sha("other")) << qint64(5)
        << QStringLiteral("項目");
}

void TestIssuedArchive::verifyFindsTheBreak()
{
    QFETCH(QString, sql);
    QFETCH(qint64, brokenAt);
    QFETCH(QString, says);
    TestDataDir d;
    archiveFive(d.store());
    QVERIFY(VerifyIssuedChain(d.store()).ok());
    QCOMPARE(VerifyIssuedChain(d.store()).records, qint64(5));
    const QStringList statements = sql.split(QStringLiteral("; "));
    for (const QString &s : statements) tamper(d, s, s.contains(u'?') ? QVariantList{QByteArray("forged")} : QVariantList{});
    const ChainCheck check = VerifyIssuedChain(d.store());
    QVERIFY(!check.ok());
    QCOMPARE(check.brokenAt, brokenAt);
    QVERIFY2(check.problem.contains(says), qPrintable(check.problem));
    QVERIFY(ChainCheckText(check).contains(QStringLiteral("記録 %1").arg(brokenAt)));
}

void TestIssuedArchive::theProgramCannotChangeOrRemoveARecord()
{
    TestDataDir d;
    archiveFive(d.store());
    for (const QString &sql : {QStringLiteral("UPDATE 発行書類 SET 金額 = 0 WHERE 記録ID = 1"),
                               QStringLiteral("DELETE FROM 発行書類 WHERE 記録ID = 5")}) {
        QSqlQuery q(d.store().EstimateDb());
        QVERIFY2(!q.exec(sql), qPrintable(sql));
    }
    if (TestDataDir::onServer()) {
        QSqlQuery q(d.store().EstimateDb());
        QVERIFY(!q.exec(QStringLiteral("TRUNCATE 発行書類")));
    }
    QCOMPARE(CountIssuedDocuments(d.store()), qint64(5));
    QVERIFY(VerifyIssuedChain(d.store()).ok());
}

void TestIssuedArchive::withdrawalIsARecordOfItsOwn()
{
    TestDataDir d;
    archiveFive(d.store());
    const IssuedDocument before = ReadIssuedDocument(d.store(), 3);
    const IssuedDocument w = WithdrawIssued(d.store(), 3, QStringLiteral("金額の誤り"));
    QCOMPARE(w.記録ID, qint64(6));
    QCOMPARE(w.方法, QStringLiteral("取消"));
    QCOMPARE(w.取消対象, qint64(3));
    QCOMPARE(w.理由, QStringLiteral("金額の誤り"));
    QCOMPARE(w.番号, before.番号);
    QVERIFY(w.内容.isEmpty());
    QCOMPARE(ReadIssuedDocument(d.store(), 3).記録ハッシュ, before.記録ハッシュ);
    QVERIFY(VerifyIssuedChain(d.store()).ok());
    // A document's records come together in the search, the withdrawal among them.
    IssuedQuery q;
    q.kind = IssuedKind::Estimate;
    q.number = QStringLiteral("A-7");
    const std::vector<IssuedDocument> found = SearchIssuedDocuments(d.store(), q, {});
    QStringList shown;
    for (const IssuedDocument &r : found) shown << QString::number(r.記録ID);
    QCOMPARE(shown, (QStringList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("1")}));
}

void TestIssuedArchive::exportWritesTheFilesAndAnIndexThatMatch_data()
{
    QTest::addColumn<bool>("zip");
    QTest::newRow("folder") << false;
    QTest::newRow("zip") << true;
}

void TestIssuedArchive::exportWritesTheFilesAndAnIndexThatMatch()
{
    QFETCH(bool, zip);
    TestDataDir d;
    archiveFive(d.store());
    WithdrawIssued(d.store(), 2, QStringLiteral("宛名違い"));
    IssuedQuery q;
    const std::vector<IssuedDocument> found = SearchIssuedDocuments(d.store(), q, {});
    QTemporaryDir out;
    QVERIFY_THROWS_EXCEPTION(OperationError, ExportIssuedDocuments(d.store(), found, out.path()));  // exists already
    QString written = ExportIssuedDocuments(d.store(), found, out.filePath(zip ? QStringLiteral("調査用.zip") : QStringLiteral("調査用")));
    QString folder = written;
    if (zip) {
        QVERIFY(!QFile::exists(written + QStringLiteral(".part")));
        folder = out.filePath(QStringLiteral("unzipped"));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), written, QStringLiteral("-d"), folder});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
    }
    const QByteArray csv = fileBytes(QDir(folder).filePath(QStringLiteral("索引.csv")));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), int(found.size()) + 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("取引日,金額,取引先,種類,番号,ファイル名,SHA256")));
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeOne(QStringLiteral("索引.csv"));
    QCOMPARE(files.size(), 5);  // the withdrawal holds no file
    for (size_t i = 0; i < found.size(); ++i) {
        const IssuedDocument &r = found[i];
        const QStringList cells = lines[int(i) + 1].split(u',');
        auto text = [&](int c) { return cells[c].mid(1, cells[c].size() - 2); };
        QCOMPARE(text(0), r.取引日);
        QCOMPARE(cells[1], QString::number(r.金額.roundedYen()));
        QCOMPARE(text(2), r.取引先);
        QCOMPARE(text(3), r.種類);
        QCOMPARE(text(4), r.番号);
        QCOMPARE(text(6), r.SHA256);
        if (r.方法 == IssuedHow::Withdrawn) {
            QCOMPARE(text(5), QString());
            continue;
        }
        const QByteArray bytes = fileBytes(QDir(folder).filePath(text(5)));
        QCOMPARE(bytes, ReadIssuedDocument(d.store(), r.記録ID).内容);
        QCOMPARE(sha(bytes), text(6));
    }
}

void TestIssuedArchive::indexCellsNeverBecomeFormulas()
{
    IssuedDocument r;
    r.取引日 = QStringLiteral("2026-01-01");
    r.取引先 = QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    r.番号 = QStringLiteral("+81");
    r.種類 = QStringLiteral("@SUM(A1)");
    r.理由 = QStringLiteral("-1,\"a\"");
    r.金額 = Currency::fromYen(-5000);
    const QString csv = QString::fromUtf8(IssuedIndexCsv({r}).mid(3));
    QVERIFY2(csv.contains(QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"")), qPrintable(csv));
    QVERIFY(csv.contains(QStringLiteral("\"'+81\"")));
    QVERIFY(csv.contains(QStringLiteral("\"'@SUM(A1)\"")));
    QVERIFY(csv.contains(QStringLiteral("\"'-1,\"\"a\"\"\"")));
    QVERIFY(csv.contains(QStringLiteral(",-5000,")));  // the amount stays a number
}

void TestIssuedArchive::backupAndRestoreCarryTheArchive()
{
    if (TestDataDir::onServer()) QSKIP("backups are of the files; the server's data is the office's to back up");
    TestDataDir d;
    archiveFive(d.store());
    const QString zip = d.path() + QStringLiteral("/b.zip");
    CreateBackup(d.store().paths(), zip);
    // Made after the backup: an older backup restored brings none of them back, and removes none.
    WithdrawIssued(d.store(), 1, QStringLiteral("後で"));
    archiveTagged(d.store(), 2, "after");
    const QList<IssuedDocument> before = everyRecord(d.store());
    PreparedRestore prepared = PrepareRestore(d.store().paths(), zip);
    CommitRestore(d.store(), prepared);
    QCOMPARE(everyRecord(d.store()), before);
    QVERIFY(VerifyIssuedChain(d.store()).ok());
    QCOMPARE(prepared.issued().fromBackup, qint64(5));
    QCOMPARE(prepared.issued().fromCurrent, qint64(3));
    QCOMPARE(IssuedRestoreText(prepared.issued()), QStringLiteral("発行書類：バックアップの後に記録された 3 件を、復元前のデータから引き継ぎました（全 8 件）。"));

    // A backup onto data whose archive is where the backup's began (a new PC): the backup's stays.
    TestDataDir fresh;
    const QString newer = d.path() + QStringLiteral("/newer.zip");
    CreateBackup(d.store().paths(), newer);
    PreparedRestore onFresh = PrepareRestore(fresh.store().paths(), newer);
    CommitRestore(fresh.store(), onFresh);
    QCOMPARE(everyRecord(fresh.store()), before);
    QCOMPARE(onFresh.issued().fromBackup, qint64(8));
    QVERIFY(VerifyIssuedChain(fresh.store()).ok());
}

// Archives that parted: another office's backup (nothing shared), or one taken before records were
// made on both sides. The current chain stays whole; the backup's own records follow it as new
// records with their own bytes, times and SHA-256 and where they came from, and the chain holds.
void TestIssuedArchive::divergingArchivesAreMergedWhole_data()
{
    QTest::addColumn<int>("shared");
    QTest::newRow("another office's backup") << 0;
    QTest::newRow("records made on both sides since") << 2;
}

void TestIssuedArchive::divergingArchivesAreMergedWhole()
{
    QFETCH(int, shared);
    if (TestDataDir::onServer()) QSKIP("backups are of the files; the server's data is the office's to back up");
    TestDataDir here, there;
    archiveTagged(here.store(), shared, "both");
    if (shared) {
        const QString start = here.path() + QStringLiteral("/start.zip");
        CreateBackup(here.store().paths(), start);
        PreparedRestore p = PrepareRestore(there.store().paths(), start);
        CommitRestore(there.store(), p);
    }
    archiveTagged(here.store(), 3, "here");
    archiveTagged(there.store(), 2, "there");
    // A withdrawal among the backup's own records follows the record it withdraws to its new number.
    WithdrawIssued(there.store(), shared + 1, QStringLiteral("宛先違い"));
    const QList<IssuedDocument> current = everyRecord(here.store()), backup = everyRecord(there.store());
    const QString zip = there.path() + QStringLiteral("/there.zip");
    CreateBackup(there.store().paths(), zip);

    PreparedRestore prepared = PrepareRestore(here.store().paths(), zip);
    CommitRestore(here.store(), prepared);
    const QList<IssuedDocument> after = everyRecord(here.store());
    QCOMPARE(after.mid(0, current.size()), current);
    QCOMPARE(after.size(), current.size() + backup.size() - shared);
    const ChainCheck check = VerifyIssuedChain(here.store());
    QVERIFY2(check.ok(), qPrintable(check.problem));
    for (int i = shared; i < backup.size(); ++i) {
        const IssuedDocument &was = backup[i], &now = after[current.size() + i - shared];
        QCOMPARE(now.記録ID, qint64(current.size() + i - shared + 1));
        QCOMPARE(now.内容, was.内容);
        QCOMPARE(now.SHA256, was.SHA256);
        QCOMPARE(now.作成日時, was.作成日時);
        QCOMPARE(now.端末, was.端末);
        QCOMPARE(now.担当者, was.担当者);
        QVERIFY(!now.担当者.isEmpty());
        QCOMPARE(now.金額, was.金額);
        QVERIFY2(now.理由.contains(QStringLiteral("there.zip")) && now.理由.contains(QStringLiteral("の記録 %1 から").arg(was.記録ID)),
                 qPrintable(now.理由));
    }
    const IssuedDocument &withdrawal = after.last();
    QVERIFY(withdrawal.理由.startsWith(QStringLiteral("宛先違い（")));
    QCOMPARE(withdrawal.取消対象, qint64(current.size() + 1));
    QCOMPARE(prepared.issued().renumbered, qint64(backup.size() - shared));
    QCOMPARE(prepared.issued().firstRenumbered, qint64(current.size() + 1));
    QVERIFY(IssuedRestoreText(prepared.issued()).contains(QStringLiteral("記録 %1 から").arg(current.size() + 1)));
}

// A restore stopped in the middle of the merge, or refused because the backup's own records were
// changed by hand, leaves the data as it was: every record, the chain, no file left behind.
void TestIssuedArchive::aStoppedMergeLeavesTheDataWhole_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::newRow("stopped half-way") << false;
    QTest::newRow("the backup's record changed") << true;
}

void TestIssuedArchive::aStoppedMergeLeavesTheDataWhole()
{
    QFETCH(bool, tampered);
    if (TestDataDir::onServer()) QSKIP("backups are of the files; the server's data is the office's to back up");
    TestDataDir here, there;
    archiveTagged(here.store(), 3, "here");
    archiveTagged(there.store(), 2, "there");
    if (tampered) {
        QSqlDatabase db = there.store().EstimateDb();
        TestDataDir::exec(db, QStringLiteral("DROP TRIGGER 発行書類_変更禁止"));
        TestDataDir::exec(db, QStringLiteral("UPDATE 発行書類 SET 金額 = 1 WHERE 記録ID = 2"));
        TestDataDir::exec(db, QStringLiteral("CREATE TRIGGER 発行書類_変更禁止 BEFORE UPDATE ON 発行書類 "
                                             "BEGIN SELECT RAISE(ABORT, '発行書類の記録は変更できません'); END"));
    }
    const QString zip = there.path() + QStringLiteral("/there.zip");
    CreateBackup(there.store().paths(), zip);
    const QList<IssuedDocument> before = everyRecord(here.store());
    {
        PreparedRestore prepared = PrepareRestore(here.store().paths(), zip);
        bool stopped = false;
        try {
            CommitRestore(here.store(), prepared, [&](RestoreStep s) {
                if (s == RestoreStep::MergeArchive) {
                    // Half-way indeed: the records are in the copy, not yet committed.
                    QVERIFY(!tampered);
                    throw StoreError(QStringLiteral("test"), QStringLiteral("stopped"));
                }
            });
        } catch (const StoreError &e) {
            stopped = true;
            QVERIFY2(!tampered || e.detail().contains(QStringLiteral("記録 2 が、記録されたときのままではありません")), qPrintable(e.detail()));
        }
        QVERIFY(stopped);
    }
    QCOMPARE(everyRecord(here.store()), before);
    QVERIFY(VerifyIssuedChain(here.store()).ok());
    ArchiveIssued(here.store(), IssuedDocument(), IssuedHow::Pdf, QString(), QByteArray("%PDF-next"), QStringLiteral(".pdf"));
    QCOMPARE(CountIssuedDocuments(here.store()), qint64(4));
    const QStringList left = QDir(here.path()).entryList({QStringLiteral("*.restore*")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

void TestIssuedArchive::twoPcsArchivingAtOnceKeepOneChain()
{
    if (!TestDataDir::onServer()) QSKIP("two PCs at once are a server's case; a file has a single writer");
    TestDataDir d;
    constexpr int PerPc = 20;
    QString failures[2];
    auto pc = [&](int which) {
        try {
            QTemporaryDir dir;
            Store store(dir.path(), QStringLiteral("pc%1").arg(which), d.serverDatabase());
            store.OpenDatabases();
            for (int n = 0; n < PerPc; ++n) {
                IssuedDocument r;
                r.種類 = IssuedKind::Estimate;
                r.番号 = QStringLiteral("PC%1-%2").arg(which).arg(n);
                r.取引日 = QStringLiteral("2026-06-01");
                ArchiveIssued(store, r, IssuedHow::Pdf, QString(), QByteArray(5000, char('a' + which)), QStringLiteral(".pdf"));
            }
        } catch (const std::exception &e) {
            failures[which] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(pc, 0), b(pc, 1);
    a.join();
    b.join();
    QCOMPARE(failures[0], QString());
    QCOMPARE(failures[1], QString());
    const ChainCheck check = VerifyIssuedChain(d.store());
    QVERIFY2(check.ok(), qPrintable(check.problem));
    QCOMPARE(check.records, qint64(2 * PerPc));
}

void TestIssuedArchive::aRoleWithoutUpdateOrDeleteRunsTheProgram()
{
    if (!TestDataDir::onServer()) QSKIP("roles are the server's");
    TestDataDir d;
    archiveFive(d.store());
    const QString role = QStringLiteral("corvassa_clerk_%1").arg(QCoreApplication::applicationPid());
    QSqlDatabase owner = d.store().EstimateDb();
    // What the README tells an office to grant: everything on the program's tables, and on the
    // archive only reading and adding.
    TestDataDir::exec(owner, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'clerk'").arg(role));
    TestDataDir::exec(owner, QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %1").arg(role));
    TestDataDir::exec(owner, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(role));
    TestDataDir::exec(owner, QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON 発行書類 FROM %1").arg(role));
    auto cleanup = qScopeGuard([&] {
        QSqlQuery q(owner);
        q.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        q.exec(QStringLiteral("DROP ROLE %1").arg(role));
    });
    ServerSetting clerk = *d.serverDatabase();
    clerk.user = role;
    {
        QTemporaryDir dir;
        Store store(dir.path(), QStringLiteral("clerk"), clerk);
        store.setPassword(QStringLiteral("clerk"));
        store.OpenDatabases();
        EstimateState s;
        sample::header(s);
        sample::setLine(s, 1, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(5000));
        SaveNewEstimate(store, s);
        const IssuedDocument r = ArchiveIssued(store, EstimateParticulars(s), IssuedHow::Pdf, QString(), QByteArray("%PDF-clerk"),
                                               QStringLiteral(".pdf"));
        QCOMPARE(r.記録ID, qint64(6));
        QSqlQuery q(store.EstimateDb());
        QVERIFY(!q.exec(QStringLiteral("UPDATE 発行書類 SET 金額 = 0")));
        QVERIFY2(q.lastError().text().contains(QStringLiteral("permission denied")) || q.lastError().text().contains(QStringLiteral("権限")),
                 qPrintable(q.lastError().text()));
    }
    QVERIFY(VerifyIssuedChain(d.store()).ok());
}

QTEST_MAIN(TestIssuedArchive)
#include "test_issued_archive.moc"
