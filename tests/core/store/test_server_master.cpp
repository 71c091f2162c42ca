// Two PCs editing the same master rows on the office's server: the one that saves second from
// what it read before is told, writes nothing, and gets through once it has read again.
#include "master/classification_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/print_settings.h"
#include "support/server_pc.h"
#include "support/test_data_dir.h"

#include <QTest>

namespace {
MinorClass item(qint16 dcode, qint16 ccode, const QString &name)
{
    MinorClass m;
    m.DCODE = dcode;
    m.CCODE = ccode;
    m.名称 = name;
    m.種別 = QStringLiteral("品");
    m.数量書式 = QStringLiteral("個");
    m.単価 = Currency::fromYen(300);
    return m;
}

// Runs a save expected to be refused; whether it was refused as deleted.
bool refusedAsDeleted(const std::function<void()> &save)
{
    try {
        save();
    } catch (const RowChangedElsewhere &e) {
        return e.deleted();
    }
    qFatal("a save over another PC's change went through");
}
}

class TestServerMaster : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!TestDataDir::onServer()) QSKIP("runs on the test server only");
    }

    // A sets 単価 500 and saves; B, which read the item before, renames it: B is refused and A's
    // price stays. Deleted on A while open on B: B's save is refused as deleted, nothing comes back.
    void smallClassChangedOrDeletedOnAnotherPc_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed") << false;
        QTest::newRow("deleted") << true;
    }
    void smallClassChangedOrDeletedOnAnotherPc()
    {
        QFETCH(bool, deleted);
        TestDataDir a;
        const qint16 d = Dai_Toroku(a.store(), MajorClass{0, QStringLiteral("給水")});
        const qint16 c = Chu_Toroku(a.store(), MiddleClass{d, 0, QStringLiteral("管")});
        const qint16 s = Sho_Toroku(a.store(), item(d, c, QStringLiteral("ＶＰ管")));
        ServerPc b(*a.serverDatabase());
        MinorClass onA = *ReadMinorClass(a.store(), d, c, s);
        MinorClass onB = *ReadMinorClass(b.store, d, c, s);

        if (deleted) {
            Sho_Del(a.store(), d, c, s);
        } else {
            onA.単価 = Currency::fromYen(500);
            Sho_Toroku(a.store(), onA);
        }
        onB.名称 = QStringLiteral("ＶＰ管（改名）");
        QCOMPARE(refusedAsDeleted([&] { Sho_Toroku(b.store, onB); }), deleted);
        const std::optional<MinorClass> stored = ReadMinorClass(a.store(), d, c, s);
        QCOMPARE(stored.has_value(), !deleted);
        if (deleted) return;
        QCOMPARE(stored->単価, Currency::fromYen(500));
        QCOMPARE(stored->名称, QStringLiteral("ＶＰ管"));

        // Read again, B's rename goes through and keeps A's price.
        MinorClass again = *ReadMinorClass(b.store, d, c, s);
        again.名称 = QStringLiteral("ＶＰ管（改名）");
        Sho_Toroku(b.store, again);
        QCOMPARE(ReadMinorClass(a.store(), d, c, s)->名称, QStringLiteral("ＶＰ管（改名）"));
        QCOMPARE(ReadMinorClass(a.store(), d, c, s)->単価, Currency::fromYen(500));
    }

    void largeAndMiddleClassesToo()
    {
        TestDataDir a;
        const qint16 d = Dai_Toroku(a.store(), MajorClass{0, QStringLiteral("排水")});
        const qint16 c = Chu_Toroku(a.store(), MiddleClass{d, 0, QStringLiteral("桝")});
        ServerPc b(*a.serverDatabase());
        const MajorClass largeOnB = ReadMajorClasses(b.store).back();
        const MiddleClass middleOnB = ReadMiddleClasses(b.store, d).back();
        Dai_Toroku(a.store(), MajorClass{d, QStringLiteral("排水設備"), ReadMajorClasses(a.store()).back().版});
        Chu_Del(a.store(), d, c);
        QVERIFY(!refusedAsDeleted([&] { Dai_Toroku(b.store, MajorClass{d, QStringLiteral("排水工事"), largeOnB.版}); }));
        QVERIFY(refusedAsDeleted([&] { Chu_Toroku(b.store, MiddleClass{d, c, QStringLiteral("汚水桝"), middleOnB.版}); }));
        QCOMPARE(ReadMajorClasses(a.store()).back().名称, QStringLiteral("排水設備"));
        QVERIFY(ReadMiddleClasses(a.store(), d).empty());
    }

    // 会社名の設定 and the cover texts, saved on A after B read them: B's save is refused whole
    // (none of its rows written), and goes through once B has read them again.
    void companyParticularsAndCoverTexts()
    {
        TestDataDir a;
        ServerPc b(*a.serverDatabase());
        LoadPrintSettings(b.store, b.settings);
        LoadCoverTexts(b.store, b.settings);

        a.settings.PrintSettings[2].文字 = QStringLiteral("株式会社　Ａ設備");
        a.settings.PrintSettings[8].数値 = 8;
        SavePrintSettings(a.store(), a.settings);
        a.settings.CoverTexts[3].Text1 = QStringLiteral("Ａの件名欄");
        SaveCoverTexts(a.store(), a.settings);

        b.settings.PrintSettings[0].文字 = QStringLiteral("Ｂの一行目");
        b.settings.PrintSettings[2].文字 = QStringLiteral("株式会社　Ｂ設備");
        QVERIFY(!refusedAsDeleted([&] { SavePrintSettings(b.store, b.settings); }));
        b.settings.CoverTexts[1].Text1 = QStringLiteral("Ｂの表題");
        QVERIFY(!refusedAsDeleted([&] { SaveCoverTexts(b.store, b.settings); }));
        ProgramSettings now;
        LoadPrintSettings(a.store(), now);
        LoadCoverTexts(a.store(), now);
        QCOMPARE(now.PrintSettings[2].文字, QStringLiteral("株式会社　Ａ設備"));
        QCOMPARE(now.PrintSettings[0].文字, a.settings.PrintSettings[0].文字);
        QCOMPARE(now.TaxRate, qint16(8));
        QCOMPARE(now.CoverTexts[3].Text1, QStringLiteral("Ａの件名欄"));
        QCOMPARE(now.CoverTexts[1].Text1, a.settings.CoverTexts[1].Text1);

        LoadPrintSettings(b.store, b.settings);
        b.settings.PrintSettings[0].文字 = QStringLiteral("Ｂの一行目");
        SavePrintSettings(b.store, b.settings);
        // Saved twice in a row from one PC: its own save is no change from elsewhere.
        b.settings.PrintSettings[1].文字 = QStringLiteral("Ｂの二行目");
        SavePrintSettings(b.store, b.settings);
        LoadPrintSettings(a.store(), now);
        QCOMPARE(now.PrintSettings[0].文字, QStringLiteral("Ｂの一行目"));
        QCOMPARE(now.PrintSettings[1].文字, QStringLiteral("Ｂの二行目"));
        QCOMPARE(now.PrintSettings[2].文字, QStringLiteral("株式会社　Ａ設備"));
    }
};

QTEST_GUILESS_MAIN(TestServerMaster)
#include "test_server_master.moc"
