// 労務単価・材料費等の設定 as a person uses it: what the master holds is shown, OK saves what was
// typed, a box the program cannot read keeps the dialog open, and another PC's save since the
// dialog was shown is not overwritten.

#include "estimate/estimate_session.h"
#include "master/frm_roumu.h"
#include "master/labour_rates.h"
#include "shell/text_rules.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

class TestFrmRoumu : public QObject {
    Q_OBJECT

    static QLineEdit *box(frmRoumu &w, const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static void ok(frmRoumu &w) { w.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); }

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void showsTheTablesAndSavesWhatWasTyped()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmRoumu w(d.session(m));
        w.show();
        const CostTables read = ReadCostTables(d.store());
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("GRD_Roumu"));
        QCOMPARE(grid->rowCount(), int(read.rates.size()));
        QCOMPARE(grid->item(0, 0)->text(), read.rates[0].職種);
        QCOMPARE(box(w, "TXT_Hoken_2")->text(), QStringLiteral("9.15"));
        QCOMPARE(box(w, "TXT_Kentai")->text(), QStringLiteral("320"));
        SnapshotIfAsked(&w, QStringLiteral("frmRoumu"));

        box(w, "TXT_Kijun")->setText(QStringLiteral("abc"));
        QSignalSpy accepted(&w, &QDialog::accepted);
        ok(w);
        QCOMPARE(m.errors.size(), 1);
        QVERIFY(m.errors[0].contains(QStringLiteral("労務費の基準")));
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(ReadCostTables(d.store()), read);

        box(w, "TXT_Kijun")->setText(QStringLiteral("90"));
        box(w, "TXT_Hoken_0")->setText(QStringLiteral("4.955"));
        ok(w);
        QCOMPARE(accepted.count(), 1);
        const CostSettings saved = ReadCostSettings(d.store());
        QCOMPARE(saved.standardShare, 90);
        QCOMPARE(saved.insuranceRates[0], 4955);
        QCOMPARE(ReadLabourRates(d.store()), read.rates);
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
        frmRoumu w(d.session(m));
        w.show();
        // Another PC raises a rate while this dialog is open.
        CostTables other = ReadCostTables(d.store());
        const CostTables before = other;
        other.rates[0].単価 = other.rates[0].単価 + yen("500");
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
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("GRD_Roumu"));
        QCOMPARE(grid->item(0, 1)->text(), FormatAmount((reread ? other : before).rates[0].単価, AmountPattern::Zero));
        QCOMPARE(box(w, "TXT_Kijun")->text(), reread ? QString::number(other.settings.standardShare) : QStringLiteral("80"));
        QCOMPARE(grid->rowCount(), int(other.rates.size()));
        if (!reread) return;
        // Read again, the next OK saves on top of the other PC's save.
        box(w, "TXT_Kijun")->setText(QStringLiteral("80"));
        ok(w);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(ReadCostTables(d.store()).settings.standardShare, 80);
        QCOMPARE(ReadCostTables(d.store()).rates[0].単価, other.rates[0].単価);
    }
};

QTEST_MAIN(TestFrmRoumu)
#include "test_frm_roumu.moc"
