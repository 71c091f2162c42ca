// The company's labour rates and the statement's settings as 労務単価・材料費等の設定 saves them:
// both tables at once, bad rates refused, and another PC's save since they were shown never
// overwritten.

#include "master/labour_rates.h"
#include "store/store_error.h"
#include "support/money.h"
#include "support/test_data_dir.h"

#include <QTest>

class TestLabourRates : public QObject {
    Q_OBJECT

    static CostTables changed(CostTables t)
    {
        t.rates.erase(t.rates.begin());
        t.rates.push_back({0, QStringLiteral("  配管工（夜間）  "), yen("31000"), yen("29750")});
        t.settings.insuranceRates[0] = 4955;
        t.settings.welfareOnTop = true;
        t.settings.safetyRate = 1500;
        t.settings.kentaikyoDaily = yen("330");
        t.settings.standardShare = 90;
        return t;
    }

private slots:
    void bothTablesAreSavedAsShown()
    {
        TestDataDir d;
        const CostTables read = ReadCostTables(d.store());
        QVERIFY(read.rates.size() >= 3);
        QCOMPARE(read.settings, CostSettings());  // the delivered defaults
        const CostTables wanted = changed(read);
        SaveCostTables(d.store(), read, wanted);
        const CostTables now = ReadCostTables(d.store());
        QCOMPARE(now.settings, wanted.settings);
        QCOMPARE(now.rates.size(), wanted.rates.size());
        for (size_t i = 0; i < now.rates.size(); ++i) {
            QCOMPARE(now.rates[i].ID, qint16(i + 1));  // numbered anew in their order
            QCOMPARE(now.rates[i].職種, wanted.rates[i].職種.trimmed());
            QCOMPARE(now.rates[i].単価, wanted.rates[i].単価);
            QCOMPARE(now.rates[i].設計単価, wanted.rates[i].設計単価);
        }
    }

    void badRatesAreRefusedAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("said");
        QTest::newRow("no name") << QStringLiteral("　") << QStringLiteral("20000") << QStringLiteral("職種の名前がない行");
        QTest::newRow("twice") << QStringLiteral(" 普通作業員") << QStringLiteral("20000") << QStringLiteral("二つあります");
        QTest::newRow("negative") << QStringLiteral("溶接工") << QStringLiteral("-1") << QStringLiteral("マイナス");
    }
    void badRatesAreRefusedAndNothingIsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QString, said);
        TestDataDir d;
        const CostTables read = ReadCostTables(d.store());
        CostTables wanted = changed(read);
        wanted.rates.push_back({0, name, yen(rate.toUtf8().constData()), yen("20000")});
        try {
            SaveCostTables(d.store(), read, wanted);
            QFAIL("saved");
        } catch (const StoreError &e) {
            QVERIFY2(e.detail().contains(said), qPrintable(e.detail()));
        }
        QCOMPARE(ReadCostTables(d.store()), read);
    }

    // Another PC saved after this one showed the tables: a change of either table refuses the
    // save, which writes nothing, and says so; shown again, the save goes through.
    void anotherPcsSaveSinceShownIsNotOverwritten_data()
    {
        QTest::addColumn<bool>("ratesChanged");
        QTest::newRow("a rate") << true;
        QTest::newRow("a setting") << false;
    }
    void anotherPcsSaveSinceShownIsNotOverwritten()
    {
        QFETCH(bool, ratesChanged);
        TestDataDir d;
        const CostTables shown = ReadCostTables(d.store());
        CostTables other = shown;
        if (ratesChanged) other.rates[0].単価 = other.rates[0].単価 + yen("100");
        else other.settings.standardShare = 80;
        SaveCostTables(d.store(), shown, other);
        const CostTables theirs = ReadCostTables(d.store());

        try {
            SaveCostTables(d.store(), shown, changed(shown));
            QFAIL("overwrote another PC's save");
        } catch (const RowChangedElsewhere &e) {
            QVERIFY2(e.detail().contains(QStringLiteral("ほかのパソコンで変更されています")), qPrintable(e.detail()));
        }
        QCOMPARE(ReadCostTables(d.store()), theirs);

        SaveCostTables(d.store(), theirs, changed(theirs));
        QCOMPARE(ReadCostTables(d.store()).settings, changed(theirs).settings);
    }
};

QTEST_MAIN(TestLabourRates)
#include "test_labour_rates.moc"
