// 労務単価・材料費等の設定 as a person uses it: the tables in force today shown, a rate typed into
// the version shown saved into that version only, a new version made from the one shown, the
// ministry's table read in and saved with OK, a box the program cannot read keeping the dialog
// open, another PC's save since the dialog was shown not overwritten, and a fiscal year begun
// without its tables said once a run.

#include "estimate/estimate_session.h"
#include "master/frm_roumu.h"
#include "master/labour_rates.h"
#include "master/master_document.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

class TestFrmRoumu : public QObject {
    Q_OBJECT

    template <class T> static T *child(frmRoumu &w, const char *name) { return w.findChild<T *>(QString::fromLatin1(name)); }
    static QLineEdit *box(frmRoumu &w, const char *name) { return child<QLineEdit>(w, name); }
    static void ok(frmRoumu &w) { child<QPushButton>(w, "cmdOK")->click(); }
    static void choose(QComboBox *box, const QVariant &data)
    {
        box->setCurrentIndex(box->findData(data));
        emit box->activated(box->currentIndex());
    }
    static const QDate Today;

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void showsTheTablesInForceAndSavesWhatWasTyped()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        frmRoumu w(d.session(m), master, nullptr, Today);
        w.show();
        const CostTables read = ReadCostTables(d.store());
        auto *grid = child<QTableWidget>(w, "GRD_Roumu");
        QCOMPARE(grid->rowCount(), int(read.labour.back().rates.size()));
        QCOMPARE(grid->item(0, 0)->text(), read.labour.back().rates[0].職種);
        // Today's version of the insurance rates: April 2026's, with 子ども・子育て支援金.
        QCOMPARE(child<QComboBox>(w, "CMB_RyoritsuDate")->currentData().toString(), QStringLiteral("2026-04-01"));
        QCOMPARE(box(w, "TXT_Hoken_0")->text(), QStringLiteral("4.95"));
        QCOMPARE(box(w, "TXT_Hoken_5")->text(), QStringLiteral("0.115"));
        QCOMPARE(box(w, "TXT_Kentai")->text(), QStringLiteral("320"));
        QCOMPARE(box(w, "TXT_Kaigo")->text(), QStringLiteral("50"));
        const QString status = child<QLabel>(w, "LBL_Joukyou")->text();
        QVERIFY2(status.contains(QStringLiteral("保険料率など 令和８年４月１日から")), qPrintable(status));
        for (int tab = 0; tab < 4; ++tab) {
            child<QTabWidget>(w, "TAB_Settei")->setCurrentIndex(tab);
            SnapshotIfAsked(&w, QStringLiteral("frmRoumu-%1").arg(tab));
        }

        box(w, "TXT_Kijun")->setText(QStringLiteral("abc"));
        QSignalSpy accepted(&w, &QDialog::accepted);
        ok(w);
        QCOMPARE(m.errors.size(), 1);
        QVERIFY(m.errors[0].contains(QStringLiteral("労務費の基準")));
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(ReadCostTables(d.store()), read);

        box(w, "TXT_Kijun")->setText(QStringLiteral("90"));
        box(w, "TXT_Kaigo")->setText(QStringLiteral("35"));
        box(w, "TXT_Hoken_0")->setText(QStringLiteral("4.925"));
        ok(w);
        QCOMPARE(accepted.count(), 1);
        const CostTables saved = ReadCostTables(d.store());
        QCOMPARE(saved.policy.standardShare, 90);
        QCOMPARE(saved.policy.careShare, 35);
        QCOMPARE(saved.rates.back().insuranceRates[0], 4925);
        QCOMPARE(saved.rates[1].insuranceRates[0], 4950);  // March 2026's version as it was
        QCOMPARE(saved.labour, read.labour);
        QCOMPARE(saved.design, read.design);
    }

    // A new version from a date, made from the one shown; the old one stays for older estimates.
    void aNewVersionFromADate()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        frmRoumu w(d.session(m), master, nullptr, Today);
        w.show();
        child<QDateEdit>(w, "DTE_Roumu")->setDate(QDate(2027, 4, 1));
        child<QPushButton>(w, "CMD_RoumuAdd")->click();
        auto *dates = child<QComboBox>(w, "CMB_RoumuDate");
        QCOMPARE(dates->count(), 2);
        QCOMPARE(dates->currentData().toString(), QStringLiteral("2027-04-01"));
        auto *grid = child<QTableWidget>(w, "GRD_Roumu");
        grid->item(0, 1)->setText(QStringLiteral("25,500"));
        // The same date again is refused.
        child<QPushButton>(w, "CMD_RoumuAdd")->click();
        QCOMPARE(m.errors.size(), 1);
        QVERIFY(m.errors[0].contains(QStringLiteral("2027-04-01")));
        // Back to the old version, which shows its own rate.
        choose(dates, QStringLiteral("2025-03-01"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("23,800"));
        ok(w);
        const CostTables saved = ReadCostTables(d.store());
        QCOMPARE(int(saved.labour.size()), 2);
        QCOMPARE(saved.labour[1].rates[0].単価, yen("25500"));
        QCOMPARE(saved.labour[0].rates[0].単価, yen("23800"));
        QCOMPARE(ReadLabourRatesAt(d.store(), QDate(2027, 5, 1))[0].単価, yen("25500"));
        QCOMPARE(ReadLabourRatesAt(d.store(), QDate(2027, 3, 31))[0].単価, yen("23800"));
    }

    // 国土交通省の表を読み込む: the file chosen, the count asked about, the rates of the date and
    // prefecture shown, saved with OK.
    void theMinistrysTableReadIn()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        frmRoumu w(d.session(m), master, nullptr, Today);
        w.show();
        child<QTabWidget>(w, "TAB_Settei")->setCurrentIndex(2);
        choose(child<QComboBox>(w, "CMB_Ken"), 13);
        m.openNames << QStringLiteral(DESIGN_RATE_TABLES "/設計労務単価_令和8年3月.xls");
        m.answers << Messenger::Yes;
        child<QPushButton>(w, "CMD_Import")->click();
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
        QCOMPARE(m.questions.size(), 1);
        QVERIFY2(m.questions[0].contains(QStringLiteral("令和８年３月１日からの設計労務単価として、3都道府県・8職種（23件）")),
                 qPrintable(m.questions[0]));
        auto *grid = child<QTableWidget>(w, "GRD_Sekkei");
        QString plumber;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0)->text() == QStringLiteral("配管工")) plumber = grid->item(row, 1)->text();
        QCOMPARE(plumber, QStringLiteral("27,600"));
        SnapshotIfAsked(&w, QStringLiteral("frmRoumu-imported"));
        ok(w);
        const CostTables saved = ReadCostTables(d.store());
        QCOMPARE(saved.designAt(13, QDate(2026, 5, 1)).単価.size(), 8);
        QCOMPARE(saved.designAt(35, QDate(2026, 5, 1)).単価.value(QStringLiteral("配管工")), yen("24600"));
        QCOMPARE(saved.designAt(35, QDate(2025, 5, 1)).単価.value(QStringLiteral("配管工")), yen("23800"));
    }

    // Another PC saved the tables while the dialog was open: OK writes nothing and says so; はい
    // shows the tables as stored now, いいえ keeps what was typed. Either way the dialog stays.
    void anotherPcsSaveIsNotOverwritten_data()
    {
        QTest::addColumn<bool>("reread");
        QTest::newRow("read again") << true;
        QTest::newRow("kept") << false;
    }
    void anotherPcsSaveIsNotOverwritten()
    {
        QFETCH(bool, reread);
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        frmRoumu w(d.session(m), master, nullptr, Today);
        w.show();
        // Another PC raises a rate while this dialog is open.
        const CostTables before = ReadCostTables(d.store());
        CostTables other = before;
        other.labour[0].rates[0].単価 = other.labour[0].rates[0].単価 + yen("500");
        SaveCostTables(d.store(), before, other);

        box(w, "TXT_Kijun")->setText(QStringLiteral("80"));
        QSignalSpy accepted(&w, &QDialog::accepted);
        m.answers = {reread ? Messenger::Yes : Messenger::No};
        ok(w);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(m.questions.size(), 1);
        QVERIFY2(m.questions[0].contains(QStringLiteral("ほかのパソコンで変更されています")) &&
                     m.questions[0].contains(QStringLiteral("読み直しますか")),
                 qPrintable(m.questions[0]));
        QCOMPARE(ReadCostTables(d.store()), other);
        QVERIFY(w.isVisible());
        QCOMPARE(box(w, "TXT_Kijun")->text(), reread ? QString::number(other.policy.standardShare) : QStringLiteral("80"));
        if (!reread) return;
        // Read again, the next OK saves on top of the other PC's save.
        box(w, "TXT_Kijun")->setText(QStringLiteral("80"));
        ok(w);
        QCOMPARE(accepted.count(), 1);
        const CostTables saved = ReadCostTables(d.store());
        QCOMPARE(saved.policy.standardShare, 80);
        QCOMPARE(saved.labour[0].rates[0].単価, other.labour[0].rates[0].単価);
    }

    // April 2027 without the tables of its fiscal year: said in a message the first time this run
    // opens the dialog, and in its top line every time.
    void aNewFiscalYearWithoutItsTablesIsSaidOnce()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        MasterDocument master(d.store(), m);
        for (int i = 0; i < 2; ++i) {
            frmRoumu w(s, master, nullptr, QDate(2027, 4, 5));
            w.show();
            QCOMPARE(m.informations.size(), 1);
            QVERIFY2(m.informations[0].contains(QStringLiteral("令和９年度の保険料率などの表（料率）がありません")), qPrintable(m.informations[0]));
            const QString status = child<QLabel>(w, "LBL_Joukyou")->text();
            QVERIFY(status.contains(QStringLiteral("令和９年度の設計労務単価")));
            if (i == 0) SnapshotIfAsked(&w, QStringLiteral("frmRoumu-missing"));
        }
    }
};

const QDate TestFrmRoumu::Today(2026, 12, 14);

QTEST_MAIN(TestFrmRoumu)
#include "test_frm_roumu.moc"
