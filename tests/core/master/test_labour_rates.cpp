// The dated tables of the statement of costs: those delivered with the program, which version is
// in force at a date, every table saved as 労務単価・材料費等の設定 shows it, bad tables refused,
// another PC's save since they were shown never overwritten, and what a new fiscal year lacks.

#include "master/labour_rates.h"
#include "store/store_error.h"
#include "support/money.h"
#include "support/test_data_dir.h"

#include <QTest>

using Rates = std::array<qint32, InsuranceCount>;
Q_DECLARE_METATYPE(Rates)

class TestLabourRates : public QObject {
    Q_OBJECT

    static CostTables changed(CostTables t)
    {
        LabourRates next = t.labour.back();
        next.適用日 = QStringLiteral("2027-03-01");
        next.rates.erase(next.rates.begin());
        next.rates.push_back({0, QStringLiteral("  配管工（夜間）  "), yen("31000")});
        t.labour.push_back(next);
        CostRates rates = t.rates.back();
        rates.適用日 = QStringLiteral("2027-04-01");
        rates.insuranceRates[0] = 4925;
        rates.safetyRate = 1500;
        rates.kentaikyoDaily = yen("330");
        t.rates.push_back(rates);
        t.design.push_back({QStringLiteral("2027-03-01"), 35, QStringLiteral("配管工"), yen("24900")});
        t.design.erase(t.design.begin());  // 令和7年3月 山口県's 交通誘導警備員Ａ, the first by its order
        t.policy = {true, 90, 40, 35};
        return t;
    }

private slots:
    // A new master holds the versions the published sources give, and the company's way of
    // working as delivered.
    void deliveredTablesAreThoseOfTheSources()
    {
        TestDataDir d;
        const CostTables t = ReadCostTables(d.store());
        QCOMPARE(int(t.labour.size()), 1);
        QCOMPARE(t.labour[0].適用日, QStringLiteral("2025-03-01"));
        QCOMPARE(t.labour[0].rates[0].職種, QStringLiteral("配管工"));
        QCOMPARE(t.labour[0].rates[0].単価, yen("23800"));
        QCOMPARE(int(t.rates.size()), 3);
        const struct { const char *date; Rates rates; } versions[] = {
            {"2025-04-01", {5000, 795, 9150, 360, 1100, 0}},
            {"2026-03-01", {4950, 810, 9150, 360, 1100, 0}},
            {"2026-04-01", {4950, 810, 9150, 360, 1050, 115}}};
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(t.rates[i].適用日, QString::fromLatin1(versions[i].date));
            QCOMPARE(t.rates[i].insuranceRates, versions[i].rates);
            QCOMPARE(t.rates[i].kentaikyoDaily, yen("320"));
            QCOMPARE(t.rates[i].safetyRate, 0);
        }
        QCOMPARE(t.designDates(), (QStringList{QStringLiteral("2025-03-01"), QStringLiteral("2026-03-01")}));
        QCOMPARE(t.designAt(35, QDate(2025, 6, 1)).単価.value(QStringLiteral("配管工")), yen("23800"));
        QCOMPARE(t.designAt(13, QDate(2026, 6, 1)).単価.value(QStringLiteral("特殊作業員")), yen("30700"));
        QCOMPARE(t.designAt(13, QDate(2026, 6, 1)).単価.size(), 3);
        QCOMPARE(t.policy, (CostPolicy{false, 100, 50, 0}));
    }

    void versionInForceAtADate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("rates");
        QTest::addColumn<Rates>("insurance");
        QTest::addColumn<int>("prefecture");
        QTest::addColumn<QString>("design");
        // Before every version: the first.
        QTest::newRow("2024, before the first") << QDate(2024, 12, 1) << "2025-04-01" << Rates{5000, 795, 9150, 360, 1100, 0} << 35
                                               << "2025-03-01";
        QTest::newRow("June 2025") << QDate(2025, 6, 2) << "2025-04-01" << Rates{5000, 795, 9150, 360, 1100, 0} << 35 << "2025-03-01";
        // March 2026: health and care of the new year, employment of the old, no 支援金 yet.
        QTest::newRow("March 2026") << QDate(2026, 3, 31) << "2026-03-01" << Rates{4950, 810, 9150, 360, 1100, 0} << 13 << "2026-03-01";
        QTest::newRow("April 2026") << QDate(2026, 4, 1) << "2026-04-01" << Rates{4950, 810, 9150, 360, 1050, 115} << 13 << "2026-03-01";
        // 山口県 has no table of 2026: its newest before the date. 東京都 none before 2026: its first.
        QTest::newRow("2027, 山口県") << QDate(2027, 5, 1) << "2026-04-01" << Rates{4950, 810, 9150, 360, 1050, 115} << 35 << "2025-03-01";
        QTest::newRow("2025, 東京都") << QDate(2025, 6, 2) << "2025-04-01" << Rates{5000, 795, 9150, 360, 1100, 0} << 13 << "2026-03-01";
        QTest::newRow("大阪府, no table") << QDate(2026, 6, 1) << "2026-04-01" << Rates{4950, 810, 9150, 360, 1050, 115} << 27 << "";
    }
    void versionInForceAtADate()
    {
        QFETCH(QDate, date);
        QFETCH(int, prefecture);
        TestDataDir d;
        const StatementRates r = ReadStatementRatesAt(d.store(), qint16(prefecture), date);
        QTEST(r.settings.ratesFrom, "rates");
        QTEST(r.settings.insuranceRates, "insurance");
        QCOMPARE(r.settings.careShare, 50);
        QTEST(r.design.適用日, "design");
        QCOMPARE(r.design.都道府県, qint16(prefecture));
        QCOMPARE(r, ReadCostTables(d.store()).statementAt(qint16(prefecture), date));
    }

    void everyTableIsSavedAsShown()
    {
        TestDataDir d;
        const CostTables read = ReadCostTables(d.store());
        const CostTables wanted = changed(read);
        SaveCostTables(d.store(), read, wanted);
        const CostTables now = ReadCostTables(d.store());
        QCOMPARE(now.rates, wanted.rates);
        QCOMPARE(now.design, wanted.design);
        QCOMPARE(now.policy, wanted.policy);
        QCOMPARE(now.labour.size(), wanted.labour.size());
        const LabourRates &newest = now.labour.back();
        QCOMPARE(newest.適用日, QStringLiteral("2027-03-01"));
        for (size_t i = 0; i < newest.rates.size(); ++i) {
            QCOMPARE(newest.rates[i].ID, qint16(i + 1));  // numbered anew in their order
            QCOMPARE(newest.rates[i].職種, wanted.labour.back().rates[i].職種.trimmed());
        }
        QCOMPARE(ReadLabourRates(d.store()).back().職種, QStringLiteral("配管工（夜間）"));
        QCOMPARE(ReadLabourRatesAt(d.store(), QDate(2026, 12, 1)).front().職種, QStringLiteral("配管工"));
        QCOMPARE(ReadCostPolicy(d.store()), wanted.policy);
        // Saving again what is there writes nothing and changes nothing.
        SaveCostTables(d.store(), now, now);
        QCOMPARE(ReadCostTables(d.store()), now);
    }

    void badTablesAreRefusedAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("a trade without a name") << "no name" << "職種の名前がない行";
        QTest::newRow("a trade twice") << "twice" << "二つあります";
        QTest::newRow("a rate below zero") << "negative" << "マイナス";
        QTest::newRow("two versions of one date") << "same date" << "適用日 2025-04-01 の表が二つあります";
        QTest::newRow("a version without a date") << "no date" << "適用日のない表";
        QTest::newRow("a design rate twice") << "design twice" << "職種「配管工」が二つあります";
    }
    void badTablesAreRefusedAndNothingIsWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        TestDataDir d;
        const CostTables read = ReadCostTables(d.store());
        CostTables wanted = changed(read);
        std::vector<LabourRate> &rates = wanted.labour.back().rates;
        if (fault == QStringLiteral("no name")) rates.push_back({0, QStringLiteral("　"), yen("20000")});
        if (fault == QStringLiteral("twice")) rates.push_back({0, QStringLiteral(" 普通作業員"), yen("20000")});
        if (fault == QStringLiteral("negative")) rates.push_back({0, QStringLiteral("溶接工"), yen("-1")});
        if (fault == QStringLiteral("same date")) wanted.rates.push_back(wanted.rates.front());
        if (fault == QStringLiteral("no date")) wanted.rates.back().適用日 = QStringLiteral("2026-02-30");
        if (fault == QStringLiteral("design twice")) wanted.design.push_back(wanted.design.back());
        try {
            SaveCostTables(d.store(), read, wanted);
            QFAIL("saved");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(said), qPrintable(e.detail()));
        }
        QCOMPARE(ReadCostTables(d.store()), read);
    }

    // Another PC saved after this one showed the tables: a change of any table refuses the save,
    // which writes nothing, and says so; shown again, the save goes through.
    void anotherPcsSaveSinceShownIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("a labour rate") << "labour";
        QTest::newRow("an insurance rate") << "rates";
        QTest::newRow("a design rate") << "design";
        QTest::newRow("the way of working") << "policy";
    }
    void anotherPcsSaveSinceShownIsNotOverwritten()
    {
        QFETCH(QString, table);
        TestDataDir d;
        const CostTables shown = ReadCostTables(d.store());
        CostTables other = shown;
        if (table == QStringLiteral("labour")) other.labour[0].rates[0].単価 = other.labour[0].rates[0].単価 + yen("100");
        if (table == QStringLiteral("rates")) other.rates[0].safetyRate = 500;
        if (table == QStringLiteral("design")) other.design[0].単価 = yen("99999");
        if (table == QStringLiteral("policy")) other.policy.standardShare = 80;
        SaveCostTables(d.store(), shown, other);
        const CostTables theirs = ReadCostTables(d.store());
        QCOMPARE(theirs, other);

        try {
            SaveCostTables(d.store(), shown, changed(shown));
            QFAIL("overwrote another PC's save");
        } catch (const RowChangedElsewhere &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("ほかのパソコンで変更されています")), qPrintable(e.detail()));
        }
        QCOMPARE(ReadCostTables(d.store()), theirs);

        SaveCostTables(d.store(), theirs, changed(theirs));
        QCOMPARE(ReadCostTables(d.store()).policy, changed(theirs).policy);
    }

    // A fiscal year begun without its tables: its rates, and its design rates of the company's
    // prefecture (of any, when it has none), are named as missing until they are there.
    void missingTablesOfAFiscalYear()
    {
        TestDataDir d;
        CostTables t = ReadCostTables(d.store());
        QVERIFY(MissingYearTables(t, 13, QDate(2026, 12, 14)).isEmpty());
        QVERIFY(MissingYearTables(t, 0, QDate(2026, 12, 14)).isEmpty());
        // 山口県 was given no table of 2026.
        QCOMPARE(MissingYearTables(t, 35, QDate(2026, 12, 14)),
                 QStringList{QStringLiteral("令和８年度の設計労務単価（山口県）がありません。国土交通省の表を読み込んでください。")});
        // April 2027: neither table of the new year.
        const QStringList missing = MissingYearTables(t, 13, QDate(2027, 4, 5));
        QCOMPARE(missing.size(), 2);
        QVERIFY2(missing[0].startsWith(QStringLiteral("令和９年度の保険料率などの表（料率）がありません")), qPrintable(missing[0]));
        QVERIFY(missing[1].startsWith(QStringLiteral("令和９年度の設計労務単価（東京都）がありません")));
        // In March 2027 the fiscal year is still 2026's.
        QVERIFY(MissingYearTables(t, 13, QDate(2027, 3, 31)).isEmpty());
        CostRates next = t.rates.back();
        next.適用日 = QStringLiteral("2027-04-01");
        t.rates.push_back(next);
        t.design.push_back({QStringLiteral("2027-03-01"), 13, QStringLiteral("配管工"), yen("26000")});
        QVERIFY(MissingYearTables(t, 13, QDate(2027, 4, 5)).isEmpty());
        QCOMPARE(FiscalYear(QDate(2027, 3, 31)), 2026);
        QCOMPARE(FiscalYear(QDate(2027, 4, 1)), 2027);
    }
};

QTEST_MAIN(TestLabourRates)
#include "test_labour_rates.moc"
