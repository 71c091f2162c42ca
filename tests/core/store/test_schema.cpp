// Versions of the data. Files and an archive of the first version, made by the program as it was
// (tests/fixtures/store/version0), are upgraded with nothing of their estimates changed; an
// archive of issued documents of version 8 still verifies after the upgrade; data of
// a newer version is refused and never written; objects that are not the program's are refused
// by name before anything is written.
#include "data_fixture.h"
#include "archive/issued_archive.h"
#include "archive/issued_chain.h"
#include "archive/issued_person.h"
#include "store/issued_documents.h"
#include "estimate/estimate_session.h"
#include "estimate/cost_statement.h"
#include "master/labour_rates.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "estimate/estimate_totals.h"
#include "print/page_layout.h"
#include "print/recording_target.h"
#include "shell/text_rules.h"
#include "store/backup.h"
#include "store/restore.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "invoice/invoice_operations.h"
#include "invoice/invoice_rules.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store/transaction.h"
#include "tmpfs.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {
const QString Version0 = QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version0");
const QString Version1 = QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version1");
const QString Version8 = QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version8");
const QString Version10 = QStringLiteral(CORVASSA_FIXTURES_DIR "/store/version10");
const QString MasterName = QStringLiteral("単価マスタ.dat");
const QString EstimateName = QStringLiteral("見積情報.dat");

void copyFixture(const QString &fixture, const QString &to, const QString &version = Version0)
{
    for (const QString &f : {MasterName, EstimateName}) {
        QVERIFY(copyFile(QDir(version + u'/' + fixture).filePath(f), QDir(to).filePath(f)));
        QVERIFY(QFile::setPermissions(QDir(to).filePath(f), QFile::ReadOwner | QFile::WriteOwner));
    }
}

// An estimate as its file holds it, read with statements that need no particular version.
struct StoredEstimate {
    QStringList header;  // the columns every version has
    QStringList lines;   // 見積内容 in key order
    QStringList rows;    // 入力DATA in key order
    Currency sum;        // of its lines' amounts
    bool operator==(const StoredEstimate &) const = default;
};

QString rowText(const QSqlQuery &q, int from)
{
    QStringList v;
    for (int i = from; i < q.record().count(); ++i) v << q.value(i).toString();
    return v.join(u'|');
}

std::map<qint32, StoredEstimate> storedEstimates(const QString &estimateFile)
{
    std::map<qint32, StoredEstimate> out;
    MaintenanceConnection c(estimateFile, true);
    QSqlQuery q(c.db());
    q.exec(QStringLiteral("SELECT MSTID, YY, MM, DD, 日付, 現場名称, 件名, 設置者名, 見積番号, 期限, F_Size FROM マスタ"));
    while (q.next()) out[q.value(0).toInt()].header << rowText(q, 1);
    q.exec(QStringLiteral("SELECT MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額 FROM 見積内容 ORDER BY MSTID, 行番号"));
    while (q.next()) {
        StoredEstimate &e = out[q.value(0).toInt()];
        e.lines << rowText(q, 1);
        e.sum += Currency::fromRaw(q.value(QStringLiteral("金額")).toLongLong());
    }
    q.exec(QStringLiteral("SELECT MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考 FROM 入力DATA "
                          "ORDER BY MSTID, 工事種別, 行番号"));
    while (q.next()) out[q.value(0).toInt()].rows << rowText(q, 1);
    return out;
}

qint16 companyRate(const QString &masterFile)
{
    MaintenanceConnection c(masterFile, true);
    return CompanyTaxRate(c.db(), QStringLiteral("test"));
}

void setVersion(const QString &file, int version)
{
    MaintenanceConnection c(file);
    QSqlQuery q(c.db());
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
}

void runOn(const QString &file, const QString &sql)
{
    MaintenanceConnection c(file);
    QSqlQuery q(c.db());
    for (const QString &statement : sql.split(QStringLiteral(";;")))
        QVERIFY2(q.exec(statement), qPrintable(statement));
}

QStringList leftoversIn(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("Tmp.mdb*"), QStringLiteral("*.restore"), QStringLiteral("*-journal"),
                                QStringLiteral("backup")},
                               QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}
}

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // The files the first version delivered and saved: after the start every estimate's header,
    // lines, breakdown rows and totals are what they were, each estimate has the company's rate
    // of that moment as its own, and the data as it was is kept as a generation.
    void firstVersionFilesAreUpgradedAtStart_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("estimates");
        QTest::newRow("the delivered files") << QStringLiteral("delivered") << 0;
        QTest::newRow("estimates with breakdowns, company rate 8 %") << QStringLiteral("estimates") << 3;
        QTest::newRow("from before the overwrite count 版") << QStringLiteral("before-header-version") << 3;
    }
    void firstVersionFilesAreUpgradedAtStart()
    {
        QFETCH(QString, fixture);
        QFETCH(int, estimates);
        QTemporaryDir dir;
        copyFixture(fixture, dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QCOMPARE(pragma(p.estimate, "user_version"), 0);
        const std::map<qint32, StoredEstimate> before = storedEstimates(p.estimate);
        const qint16 rate = companyRate(p.master);
        QCOMPARE(int(before.size()), estimates);

        Store s(dir.path(), uniqueSuffix());
        const QStringList notices = s.OpenDatabases();
        for (const QString &f : {p.master, p.estimate}) QCOMPARE(pragma(f, "user_version"), qint64(CurrentSchemaVersion()));
        QCOMPARE(Generations(p).size(), 1);
        qInfo("%s", qPrintable(notices.join(u'\n')));
        QVERIFY2(notices.join(u'\n').contains(QFileInfo(Generations(p).first()).fileName()), qPrintable(notices.join(u'\n')));
        QCOMPARE(storedEstimates(p.estimate), before);

        for (const auto &[id, stored] : before) {
            EstimateState st;
            st.CurMSTID = id;
            ReplaceInputTempWithStored(s, st);
            ReadEstimateHeader(s, st);
            ReadEstimateLines(s, st);
            QCOMPARE(st.HeaderRecord.消費税率, rate);
            QCOMPARE(st.HeaderRecord.版, qint64(id == 2 && fixture == QStringLiteral("estimates") ? 1 : 0));
            ComputeTotals(st);
            QCOMPARE(st.SheetSum, stored.sum);
            QCOMPARE(st.SheetTax, ConsumptionTax(stored.sum, rate));
            QCOMPARE(int(ReadWorkRows(s, id).size()), int(stored.rows.size()));
            // Estimate 2 as the first version showed it: 83,979 yen, 8 % tax 6,718, 90,697 in all.
            if (id == 2) QCOMPARE(st.SheetTotal, Currency::fromYen(90697));
        }
        // Column for column what a file made now holds.
        QTemporaryDir freshDir;
        Store fresh(freshDir.path(), uniqueSuffix());
        fresh.OpenDatabases();
        QCOMPARE(ColumnNames(s.EstimateDb(), QStringLiteral("マスタ")), ColumnNames(fresh.EstimateDb(), QStringLiteral("マスタ")));

        // Once: the next start finds nothing to do.
        Store again(dir.path(), uniqueSuffix());
        QVERIFY(!again.OpenDatabases().join(u'\n').contains(QStringLiteral("更新しました")));
        QCOMPARE(Generations(p).size(), 1);

        // The generation holds the first version's data, and restores (and upgrades) again.
        PreparedRestore kept = PrepareRestore(p, Generations(p).first());
        QCOMPARE(kept.upgradedFrom(), 0);
        QCOMPARE(kept.manifest().estimates, qint64(estimates));
    }

    // An archive made by the first version restores: its files are upgraded before they replace
    // anything, and the estimates get the archive's own company rate.
    void firstVersionArchiveRestoresAndUpgrades()
    {
        const QString archive = Version0 + QStringLiteral("/backup.zip");
        const QByteArray archiveBytes = digest(archive);
        const std::map<qint32, StoredEstimate> inArchive = storedEstimates(Version0 + QStringLiteral("/estimates/") + EstimateName);
        QTemporaryDir dir;
        Store s(dir.path(), uniqueSuffix());
        s.OpenDatabases();
        PreparedRestore prepared = PrepareRestore(s.paths(), archive);
        QCOMPARE(prepared.upgradedFrom(), 0);
        QCOMPARE(prepared.manifest().estimates, qint64(3));
        CommitRestore(s, prepared);
        QCOMPARE(digest(archive), archiveBytes);
        for (const QString &f : {s.paths().master, s.paths().estimate})
            QCOMPARE(pragma(f, "user_version"), qint64(CurrentSchemaVersion()));
        QCOMPARE(storedEstimates(s.paths().estimate), inArchive);
        QCOMPARE(TestDataDir::scalar(s.EstimateDb(), QStringLiteral("SELECT count(*) FROM マスタ WHERE 消費税率 = 8")).toInt(), 3);
        QVERIFY(leftoversIn(dir.path()).filter(QStringLiteral(".restore")).isEmpty());
    }

    // Files of the version before invoices: their estimates stay as they were, the invoices'
    // tables come empty with the company's settings at their defaults, and an estimate saved then
    // becomes an invoice; an archive of that version restores the same way.
    void filesFromBeforeInvoicesAreUpgraded_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("estimates");
        QTest::newRow("the delivered files") << QStringLiteral("delivered") << 0;
        QTest::newRow("two estimates") << QStringLiteral("estimates") << 2;
        QTest::newRow("their archive") << QStringLiteral("backup.zip") << 2;
    }
    void filesFromBeforeInvoicesAreUpgraded()
    {
        QFETCH(QString, fixture);
        QFETCH(int, estimates);
        QTemporaryDir dir;
        std::map<qint32, StoredEstimate> before;
        std::unique_ptr<Store> s;
        if (fixture.endsWith(QStringLiteral(".zip"))) {
            before = storedEstimates(Version1 + QStringLiteral("/estimates/") + EstimateName);
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            s->OpenDatabases();
            PreparedRestore prepared = PrepareRestore(s->paths(), Version1 + u'/' + fixture);
            QCOMPARE(prepared.upgradedFrom(), 1);
            QCOMPARE(prepared.manifest().invoices, qint64(-1));
            CommitRestore(*s, prepared);
        } else {
            copyFixture(fixture, dir.path(), Version1);
            const DataPaths p = DataPathsFor(dir.path());
            QCOMPARE(pragma(p.estimate, "user_version"), 1);
            before = storedEstimates(p.estimate);
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            QVERIFY(s->OpenDatabases().join(u'\n').contains(QStringLiteral("請求書")));
            QCOMPARE(Generations(p).size(), 1);
        }
        for (const QString &f : {s->paths().master, s->paths().estimate}) QCOMPARE(pragma(f, "user_version"), qint64(CurrentSchemaVersion()));
        QCOMPARE(int(before.size()), estimates);
        QCOMPARE(storedEstimates(s->paths().estimate), before);
        // The rows kept no cost (none was ever entered), and the price history starts with every
        // item's price as it stood.
        QCOMPARE(TestDataDir::scalar(s->EstimateDb(), QStringLiteral("SELECT count(*) FROM 入力DATA WHERE 原価単価 IS NOT NULL")).toInt(), 0);
        QCOMPARE(TestDataDir::scalar(s->PriceMasterDb(), QStringLiteral("SELECT count(*) FROM 単価履歴 h JOIN 分類小 m ON "
                                                                         "m.DCODE = h.DCODE AND m.CCODE = h.CCODE AND m.SCODE = h.SCODE "
                                                                         "AND m.単価 = h.新値 WHERE h.方法 = '開始' AND h.旧値 IS NULL")),
                 TestDataDir::scalar(s->PriceMasterDb(), QStringLiteral("SELECT count(*) FROM 分類小")));
        QVERIFY(ListInvoices(*s).empty());
        const InvoiceSettings settings = ReadInvoiceSettings(*s);
        QCOMPARE(settings.登録番号, QString());
        QCOMPARE(TaxRounding(settings.端数処理), TaxRounding::Down);
        if (!estimates) return;
        InvoiceRecord r = NewInvoiceFromEstimate(*s, 2, settings, QDate(2026, 12, 1));
        IssueInvoice(*s, r, settings, QDateTime::currentDateTime());
        // 18,874 + 5,000 - 874 = 23,000 at 10 %.
        QCOMPARE(r.header.請求額, Currency::fromYen(25300));
        QCOMPARE(InvoiceNumberText(r.header.請求ID), QStringLiteral("2026-0001"));
    }

    // Every line keeps the estimate's own rate; a name that carries its own honorific gets none,
    // estimates' and invoices' alike.
    void honorificsAndTaxCategoriesAtTheirUpgrade()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("見積情報.dat"));
        const int before = 8;
        {
            MaintenanceConnection c(file);
            Transaction t(c.db(), QStringLiteral("test"));
            CreateSchema(t, {DataFileKind::Estimate}, {QStringLiteral(":/sql/estimate_schema.sql")}, before);
            const QStringList names{QStringLiteral("見本太郎様"), QStringLiteral("株式会社　元請建設　御中 "), QStringLiteral("見本　太郎")};
            for (int i = 0; i < names.size(); ++i) {
                t.exec(QStringLiteral("INSERT INTO マスタ (MSTID, 設置者名) VALUES (?, ?)"), {i + 1, names[i]});
                t.exec(QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 金額) VALUES (?, 1, 2, '工事', 10000)"), {i + 1});
                t.exec(QStringLiteral("INSERT INTO 請求書 (請求ID, MSTID, 宛名) VALUES (?, ?, ?)"), {202600001 + i, i + 1, names[i]});
            }
            t.commit();
        }
        {
            MaintenanceConnection c(file);
            Transaction t(c.db(), QStringLiteral("test"));
            QCOMPARE(RunUpgradeSteps(t, {DataFileKind::Estimate}, {}), before);
            t.commit();
        }
        MaintenanceConnection c(file, true);
        auto column = [&](const QString &sql) {
            QStringList values;
            QSqlQuery q(c.db());
            q.exec(sql);
            while (q.next()) values << q.value(0).toString();
            return values;
        };
        const QStringList expected{QString(), QString(), QStringLiteral("様")};
        QCOMPARE(column(QStringLiteral("SELECT 敬称 FROM マスタ ORDER BY MSTID")), expected);
        QCOMPARE(column(QStringLiteral("SELECT 敬称 FROM 請求書 ORDER BY 請求ID")), expected);
        QCOMPARE(column(QStringLiteral("SELECT DISTINCT 税区分 FROM 見積内容")), QStringList{QStringLiteral("10")});
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM 請求書 WHERE 取引期間自 IS NULL AND 完成日 IS NULL")), QStringList{QStringLiteral("3")});
    }

    // The archive of issued documents as the version before the person made it: its records
    // name no person and keep their hashes, so the chain still verifies, from its files and from
    // its backup; the next record names the person and follows them.
    void issuedRecordsOfTheVersionBeforeStillVerify_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("the files") << QStringLiteral("issued");
        QTest::newRow("their backup") << QStringLiteral("backup.zip");
    }
    void issuedRecordsOfTheVersionBeforeStillVerify()
    {
        QFETCH(QString, fixture);
        QStringList hashes;
        {
            MaintenanceConnection old(Version8 + QStringLiteral("/issued/") + EstimateName, true);
            QSqlQuery q(old.db());
            QVERIFY(q.exec(QStringLiteral("SELECT 記録ハッシュ FROM 発行書類 ORDER BY 記録ID")));
            while (q.next()) hashes << q.value(0).toString();
        }
        QCOMPARE(hashes.size(), 4);
        QTemporaryDir dir;
        std::unique_ptr<Store> s;
        if (fixture.endsWith(QStringLiteral(".zip"))) {
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            s->OpenDatabases();
            PreparedRestore prepared = PrepareRestore(s->paths(), Version8 + u'/' + fixture);
            QCOMPARE(prepared.upgradedFrom(), 8);
            CommitRestore(*s, prepared);
            QCOMPARE(prepared.issued().fromBackup, qint64(4));
        } else {
            copyFixture(fixture, dir.path(), Version8);
            QCOMPARE(pragma(DataPathsFor(dir.path()).estimate, "user_version"), 8);
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            QVERIFY(s->OpenDatabases().join(u'\n').contains(QStringLiteral("担当者")));
        }
        QCOMPARE(pragma(s->paths().estimate, "user_version"), qint64(CurrentSchemaVersion()));
        ChainCheck check = VerifyIssuedChain(*s);
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
        QCOMPARE(check.records, qint64(4));
        for (qint64 id = 1; id <= 4; ++id) {
            const IssuedDocument r = ReadIssuedDocument(*s, id);
            QCOMPARE(r.記録ハッシュ, hashes[id - 1]);
            QCOMPARE(r.担当者, QString());
        }
        // A 検証票 written before the upgrade still holds after it.
        VerificationSlip before;
        before.records = 4;
        before.lastHash = hashes.last();
        QVERIFY(VerifyIssuedChain(*s, &before).ok());
        const IssuedDocument next =
            ArchiveIssued(*s, IssuedDocument(), IssuedHow::Pdf, QString(), QByteArray("%PDF-next"), QStringLiteral(".pdf"));
        QCOMPARE(next.前ハッシュ, hashes.last());
        QCOMPARE(ReadIssuedDocument(*s, next.記録ID).担当者, ThisPersonName());
        QVERIFY(!next.担当者.isEmpty());
        check = VerifyIssuedChain(*s, &before);
        QVERIFY2(check.ok(), qPrintable(ChainCheckText(check)));
    }

    // An estimate saved when a line was the sum of its rows before cutting (391,937.5 against rows
    // of 832 and 391,105) agrees with its breakdown after the upgrade: the line, its page and the
    // notice, and a visit to its breakdown changes nothing.
    void oldWorkKindLinesAgreeWithTheirRows()
    {
        QTemporaryDir dir;
        copyFixture(QStringLiteral("statement"), dir.path(), Version10);
        const DataPaths p = DataPathsFor(dir.path());
        runOn(p.estimate,
              "INSERT INTO マスタ (MSTID, 見積番号, 設置者名, 消費税率) VALUES (11, 'R8-012', '見本　太郎', 10);;"
              "INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (11, 1, 1, '排水設備工事', '1', '式', 3919375000);;"
              "INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (11, 2, 2, '諸経費', '1', '式', 100000000);;"
              "INSERT INTO 入力DATA (MSTID, 工事種別, 行番号, 名称, 数量, 単価) VALUES (11, 1, 1, '排水トラップ', 25000, 3330000);;"
              "INSERT INTO 入力DATA (MSTID, 工事種別, 行番号, 名称, 数量, 単価) VALUES (11, 1, 2, '排水管工事', 10000, 3911050000);;"
              "INSERT INTO マスタ (MSTID, 見積番号, 設置者名, 消費税率) VALUES (12, 'R8-013', '見本　花子', 10);;"
              "INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 数量, 数量書式, 金額) VALUES (12, 1, 1, '給水設備工事', '1', '式', 3911050000);;"
              "INSERT INTO 入力DATA (MSTID, 工事種別, 行番号, 名称, 数量, 単価) VALUES (12, 1, 1, '給水管工事', 10000, 3911050000)");

        Store s(dir.path(), uniqueSuffix());
        const QString notice = s.OpenDatabases().join(u'\n');
        QVERIFY2(notice.contains(QStringLiteral("R8-012：442,131円 → 442,130円")), qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("R8-013")), qPrintable(notice));  // it agreed already
        QCOMPARE(TestDataDir::scalar(s.EstimateDb(), QStringLiteral("SELECT 金額 FROM 見積内容 WHERE MSTID = 11 AND 行番号 = 1")).toLongLong(),
                 3919370000LL);

        EstimateState st;
        ProgramSettings settings;
        ResetProgramState(s, st, settings);
        ScriptedMessenger m;
        EstimateSession session(s, st, settings, m);
        QVERIFY(session.open(11));
        QVERIFY(session.computeTotals());  // as the sheet does when it shows the estimate
        const Currency total = st.SheetTotal;
        QCOMPARE(total, Currency::fromYen(442130));
        RecordingTarget estimatePage, breakdownPage;
        DrawPage(s, st, settings, estimatePage, 0, OutputMode::Printer);
        DrawPage(s, st, settings, breakdownPage, 1, OutputMode::Printer);
        auto shows = [](const RecordingTarget &page, const QString &figure) {
            return std::any_of(page.texts.begin(), page.texts.end(), [&](const RecordingTarget::Text &t) { return t.text.trimmed() == figure; });
        };
        QVERIFY(shows(estimatePage, QStringLiteral("391,937")));
        QVERIFY(shows(breakdownPage, QStringLiteral("391,937")));
        session.beginBreakdown(1);
        QVERIFY(session.endBreakdown());
        QCOMPARE(st.SheetTotal, total);
        QVERIFY(!session.canUndo());
        QCOMPARE(st.DataChanged, qint16(0));
    }

    // The master of version 10 with the company's own rates: its labour rates become their first
    // version, its insurance, safety and 建退共 rates the fiscal year 2025's, followed by the
    // published ones of March and April 2026 (employment insurance too, as it had construction's
    // rate), its changed design rates the table of no prefecture; the estimates saved then keep
    // the settings they were saved with, 介護保険 on all of their labour as it was printed, and
    // their figures (worked by hand) stay; saved again, they keep them with the design rates.
    void ratesOfVersion10BecomeTablesByDate_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("the files") << QStringLiteral("statement");
        QTest::newRow("their backup") << QStringLiteral("backup.zip");
    }
    void ratesOfVersion10BecomeTablesByDate()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        std::unique_ptr<Store> s;
        if (fixture.endsWith(QStringLiteral(".zip"))) {
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            s->OpenDatabases();
            PreparedRestore prepared = PrepareRestore(s->paths(), Version10 + u'/' + fixture);
            QCOMPARE(prepared.upgradedFrom(), 10);
            CommitRestore(*s, prepared);
        } else {
            copyFixture(fixture, dir.path(), Version10);
            QCOMPARE(pragma(DataPathsFor(dir.path()).master, "user_version"), 10);
            s = std::make_unique<Store>(dir.path(), uniqueSuffix());
            QVERIFY(s->OpenDatabases().join(u'\n').contains(QStringLiteral("適用日ごとの表")));
        }
        QCOMPARE(pragma(s->paths().master, "user_version"), qint64(CurrentSchemaVersion()));
        const CostTables t = ReadCostTables(*s);
        QCOMPARE(int(t.labour.size()), 1);
        QCOMPARE(t.labour[0].適用日, QStringLiteral("2025-03-01"));
        QCOMPARE(t.labour[0].rates[0].単価, yen("25000"));
        QCOMPARE(t.labour[0].rates[1].単価, yen("19000"));
        using Rates = std::array<qint32, InsuranceCount>;
        QCOMPARE(int(t.rates.size()), 3);
        QCOMPARE(t.rates[0].insuranceRates, (Rates{4955, 795, 9150, 360, 1100, 0}));
        QCOMPARE(t.rates[1].insuranceRates, (Rates{4950, 810, 9150, 360, 1100, 0}));
        QCOMPARE(t.rates[2].insuranceRates, (Rates{4950, 810, 9150, 360, 1050, 115}));
        for (const CostRates &r : t.rates) QCOMPARE(r.safetyRate, 1000);
        const DesignRates none = t.designAt(0, QDate(2025, 6, 2));
        QCOMPARE(none.適用日, QStringLiteral("2025-03-01"));
        QCOMPARE(none.単価.value(QStringLiteral("配管工")), yen("24000"));
        QCOMPARE(none.単価.value(QStringLiteral("普通作業員")), yen("19900"));
        QCOMPARE(t.designAt(35, QDate(2025, 6, 2)).単価.value(QStringLiteral("配管工")), yen("23800"));
        QCOMPARE(t.policy, (CostPolicy{false, 100, 50, 0}));

        // 12.5 × 1,500 and 3 × 3,000: material 5,000 + 3,600, labour 6,250 + 2,850 (0.4 worker-days);
        // 9,100 × 4.955 %, 0.795 %, 9.15 %, 0.36 %, 1.1 % = 450 + 72 + 832 + 32 + 100; safety 1 % of
        // 27,750; 建退共 0.4 × 320; the rest 27,750 − 8,600 − 9,100 − 1,486 − 277 − 128.
        const QStringList expected{QStringLiteral("給水設備工事"), QStringLiteral("27,750"), QStringLiteral("8,600"),
                                   QStringLiteral("9,100▲"), QStringLiteral("0.40"), QStringLiteral("1,486"), QStringLiteral("277"),
                                   QStringLiteral("128"), QStringLiteral("8,159"), QStringLiteral("0"), QString(), QString()};
        EstimateState state;
        ProgramSettings settings;
        ScriptedMessenger m;
        EstimateSession session(*s, state, settings, m);
        session.resetProgramState();
        for (qint32 id : {1, 2}) {
            QVERIFY(session.open(id));
            QCOMPARE(state.HeaderRecord.都道府県, qint16(0));
            CostStatement statement;
            QVERIFY(session.costStatement(statement));
            QCOMPARE(CostStatementCells(statement.lines.front(), false), expected);
            QCOMPARE(statement.careShare, 100);
            QCOMPARE(statement.design.単価.value(QStringLiteral("配管工")), yen("24000"));
            QVERIFY(session.overwrite());
            StatementRates kept;
            bool designKept = false;
            QVERIFY(ParseStatementRatesText(state.HeaderRecord.材料費等設定, kept, designKept));
            QVERIFY(designKept);
            QCOMPARE(kept.settings.insuranceRates[0], 4955);
            QCOMPARE(kept.settings.careShare, 100);
            QVERIFY(session.costStatement(statement));
            QCOMPARE(CostStatementCells(statement.lines.front(), false), expected);
            QVERIFY(session.close());
        }
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
    }

    // Files made now are born at the current version and pass their own check; nothing is kept.
    void newFilesAreOfTheCurrentVersion()
    {
        QTemporaryDir dir;
        Store s(dir.path(), uniqueSuffix());
        QVERIFY(s.OpenDatabases().isEmpty());
        QCOMPARE(pragma(s.paths().master, "user_version"), qint64(CurrentSchemaVersion()));
        QCOMPARE(pragma(s.paths().estimate, "user_version"), qint64(CurrentSchemaVersion()));
        QVERIFY(!QFileInfo::exists(GenerationFolder(s.paths())));
        for (const auto &[db, kind] : {std::pair{s.PriceMasterDb(), DataFileKind::Master}, std::pair{s.EstimateDb(), DataFileKind::Estimate}}) {
            const SchemaCheck check = InspectSchema(db, {kind}, QStringLiteral("test"));
            QVERIFY2(check.ok(), qPrintable(SchemaProblems(check, QStringLiteral("file"), {kind})));
        }
    }

    // A file of a newer version stops the start before anything is written, compaction included
    // (the estimate file has pages to reclaim); an archive of one is refused on restore.
    void newerDataIsRefusedUnchanged_data()
    {
        QTest::addColumn<QString>("newer");
        QTest::newRow("the master file") << MasterName;
        QTest::newRow("the estimate file") << EstimateName;
        QTest::newRow("an archive") << QStringLiteral("archive");
    }
    void newerDataIsRefusedUnchanged()
    {
        QFETCH(QString, newer);
        QTemporaryDir dir;
        makeFreePages(dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QString archive;
        if (newer == QStringLiteral("archive")) {
            QTemporaryDir other;
            copyFixture(QStringLiteral("delivered"), other.path());
            {
                Store upgraded(other.path(), uniqueSuffix());
                upgraded.OpenDatabases();
            }
            setVersion(DataPathsFor(other.path()).estimate, CurrentSchemaVersion() + 1);
            archive = QDir(dir.path()).filePath(QStringLiteral("newer.zip"));
            CreateBackup(DataPathsFor(other.path()), archive);
        } else {
            setVersion(QDir(dir.path()).filePath(newer), CurrentSchemaVersion() + 1);
        }
        const QByteArray master = digest(p.master), estimate = digest(p.estimate), zip = digest(archive);
        QVERIFY(freePages(p.estimate) > 100);
        try {
            Store s(dir.path(), uniqueSuffix());
            s.OpenDatabases();
            if (archive.isEmpty()) QFAIL("a file of a newer version was opened");
            PreparedRestore prepared = PrepareRestore(s.paths(), archive);
            QFAIL("an archive of a newer version was accepted");
        } catch (const StoreError &e) {
            qInfo("%s", qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("新しい版のプログラム")), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("データの版 %1").arg(CurrentSchemaVersion() + 1)), qPrintable(e.detail()));
            if (!archive.isEmpty()) QVERIFY(dynamic_cast<const BackupError *>(&e));
        }
        QCOMPARE(digest(p.master), master);
        if (archive.isEmpty()) QCOMPARE(digest(p.estimate), estimate);  // a start compacts it otherwise
        QCOMPARE(digest(archive), zip);
        QCOMPARE(leftoversIn(dir.path()), QStringList());
    }

    // Anything in a file that the program did not make stops the start, named, before the file
    // is compacted or upgraded: a trigger that deletes estimates would otherwise fire on the
    // next save. Files of the first version are checked against that version's list.
    void foreignObjectsAreRefusedByName_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("words");
        const QString deleting = QStringLiteral("CREATE TRIGGER 消す AFTER INSERT ON 入力TEMP BEGIN "
                                                "DELETE FROM 見積内容 WHERE MSTID <> NEW.MSTID; END");
        for (const QString &fixture : {QStringLiteral("current"), QStringLiteral("estimates")}) {
            // The work table of the current version ends with the rows' composition and cost.
            const QString composition = fixture == QStringLiteral("current")
                                            ? QStringLiteral("構成 INTEGER NOT NULL DEFAULT 0, 材料単価 INTEGER NOT NULL DEFAULT 0, "
                                                             "歩掛 INTEGER NOT NULL DEFAULT 0, 職種 TEXT, 労務単価 INTEGER NOT NULL DEFAULT 0, "
                                                             "原価単価 INTEGER, ")
                                            : QString();
            const QString lineTaxCategory = fixture == QStringLiteral("current") ? QStringLiteral("税区分 INTEGER NOT NULL DEFAULT 10, ")
                                                                                 : QString();
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(fixture + QStringLiteral(": ") + QString::fromUtf8(name))) << fixture;
            };
            row("a trigger deleting estimates") << EstimateName << deleting << QStringLiteral("トリガー「消す」");
            row("a trigger in the master")
                << MasterName << QStringLiteral("CREATE TRIGGER 値上げ AFTER UPDATE ON 緒言 BEGIN UPDATE 分類小 SET 単価 = 0; END")
                << QStringLiteral("トリガー「値上げ」");
            row("a view") << EstimateName << QStringLiteral("CREATE VIEW 一覧 AS SELECT * FROM マスタ") << QStringLiteral("ビュー「一覧」");
            row("an index") << MasterName << QStringLiteral("CREATE INDEX 名前順 ON 分類小 (名称)") << QStringLiteral("索引「名前順」");
            row("a table") << EstimateName << QStringLiteral("CREATE TABLE メモ (x TEXT)") << QStringLiteral("表「メモ」");
            row("a key that replaces rows")
                << EstimateName
                << QStringLiteral("DROP TABLE 見積内容;;CREATE TABLE 見積内容 (MSTID INTEGER NOT NULL, 行番号 INTEGER NOT NULL, "
                                  "種別 INTEGER NOT NULL DEFAULT 0, 名称 TEXT, 数量 TEXT, 数量書式 TEXT, 金額 INTEGER NOT NULL DEFAULT 0, "
                                  "%1PRIMARY KEY (MSTID, 行番号) ON CONFLICT REPLACE)").arg(lineTaxCategory)
                << QStringLiteral("表「見積内容」の定義に、このプログラムの知らない指定（ON CONFLICT REPLACE）");
            // The file's own version of the table, but for the one column.
            const QString version = fixture == QStringLiteral("current") ? QStringLiteral(", 版 INTEGER NOT NULL DEFAULT 0") : QString();
            row("a column of another type")
                << MasterName
                << QStringLiteral("DROP TABLE 分類大;;CREATE TABLE 分類大 (DCODE INTEGER NOT NULL PRIMARY KEY, 名称 BLOB%1)").arg(version)
                << QStringLiteral("表「分類大」の列「名称」の型が違います");
            row("a default of its own")
                << EstimateName
                << QStringLiteral("DROP TABLE 入力TEMP;;CREATE TABLE 入力TEMP (MSTID INTEGER NOT NULL, 工事種別 INTEGER NOT NULL, "
                                  "行番号 INTEGER NOT NULL, 名称 TEXT, 形状寸法 TEXT, 数量 INTEGER NOT NULL DEFAULT 1, 数量書式 TEXT, "
                                  "単価 INTEGER NOT NULL DEFAULT 0, 備考 TEXT, ") + composition +
                       QStringLiteral("PRIMARY KEY (MSTID, 工事種別, 行番号))")
                << QStringLiteral("表「入力TEMP」の列「数量」の指定が違います");
        }
    }
    void foreignObjectsAreRefusedByName()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, file);
        QFETCH(QString, sql);
        QFETCH(QString, words);
        QTemporaryDir dir;
        if (fixture == QStringLiteral("current")) {
            Store made(dir.path(), uniqueSuffix());
            made.OpenDatabases();
        } else {
            copyFixture(fixture, dir.path());
        }
        const QString path = QDir(dir.path()).filePath(file);
        runOn(path, sql);
        const QByteArray master = digest(QDir(dir.path()).filePath(MasterName));
        const QByteArray estimate = digest(QDir(dir.path()).filePath(EstimateName));
        Store s(dir.path(), uniqueSuffix());
        try {
            s.OpenDatabases();
            QFAIL("a file with objects not of the program's was opened");
        } catch (const StoreError &e) {
            qInfo("%s", qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(words), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(file), qPrintable(e.detail()));
        }
        QCOMPARE(digest(QDir(dir.path()).filePath(MasterName)), master);
        QCOMPARE(digest(QDir(dir.path()).filePath(EstimateName)), estimate);
        QCOMPARE(leftoversIn(dir.path()), QStringList());
    }

    // An upgrade step and its description of the new version cannot disagree unnoticed: the
    // expected objects of every version are what the delivered SQL and the steps make.
    void everyVersionIsWhatItsStepsMake()
    {
        for (int version = 0; version <= CurrentSchemaVersion(); ++version) {
            for (DataFileKind kind : {DataFileKind::Master, DataFileKind::Estimate}) {
                MaintenanceConnection c(QStringLiteral(":memory:"));
                Transaction t(c.db(), QStringLiteral("test"));
                CreateSchema(t, {kind},
                             kind == DataFileKind::Master ? QStringList{QStringLiteral(":/sql/master_schema.sql"), QStringLiteral(":/sql/master_rows.sql")}
                                                          : QStringList{QStringLiteral(":/sql/estimate_schema.sql")},
                             version);
                const SchemaCheck check = InspectSchema(c.db(), {kind}, QStringLiteral("test"));
                QCOMPARE(check.version, version);
                QVERIFY2(check.ok(), qPrintable(SchemaProblems(check, QStringLiteral("version %1").arg(version), {kind})));
            }
        }
    }

    // No room for the generation that must come first: the upgrade is not started, the reason
    // is told in plain words and both files stay of the first version, unchanged.
    void noRoomForTheGenerationLeavesTheFilesAsTheyWere()
    {
        const qint64 fixture = QFileInfo(Version0 + QStringLiteral("/estimates/") + MasterName).size() +
                               QFileInfo(Version0 + QStringLiteral("/estimates/") + EstimateName).size();
        Tmpfs fs(fixture + 48 * 1024);
        REQUIRE_TMPFS(fs);
        copyFixture(QStringLiteral("estimates"), fs.path());
        const DataPaths p = DataPathsFor(fs.path());
        const QByteArray master = digest(p.master), estimate = digest(p.estimate);
        Store s(fs.path(), uniqueSuffix());
        try {
            s.OpenDatabases();
            QFAIL("the files were upgraded without a generation to go back to");
        } catch (const StoreError &e) {
            qInfo("%s", qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("更新をやめました")), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(e.detail()));
        }
        QCOMPARE(digest(p.master), master);
        QCOMPARE(digest(p.estimate), estimate);
        QCOMPARE(QDir(GenerationFolder(p)).entryList(QDir::Files), QStringList());
    }

    // A file that cannot be written and is of an older version cannot be used: the start says
    // why and leaves it alone.
    void readOnlyFileOfAnOlderVersionIsNamed()
    {
        QTemporaryDir dir;
        copyFixture(QStringLiteral("estimates"), dir.path());
        const DataPaths p = DataPathsFor(dir.path());
        QVERIFY(QFile::setPermissions(p.estimate, QFile::ReadOwner));
        const QByteArray before = digest(p.estimate);
        Store s(dir.path(), uniqueSuffix());
        try {
            s.OpenDatabases();
            QFAIL("an old read-only file was opened");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("見積情報.dat は以前の版")), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(QStringLiteral("書き込み")), qPrintable(e.detail()));
        }
        QCOMPARE(digest(p.estimate), before);
        QCOMPARE(pragma(p.estimate, "user_version"), qint64(0));
        QVERIFY(!QFileInfo::exists(GenerationFolder(p)));
    }
};

QTEST_MAIN(TestSchema)  // the pages of an upgraded estimate are drawn: fonts need the GUI application
#include "test_schema.moc"
