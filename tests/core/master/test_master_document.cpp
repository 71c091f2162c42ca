// The master as a document: every kind of change one step, undone to the very master stored
// before and done again to the one after, and an undo refused, with nothing overwritten, when a
// row it would put back was changed outside the document in between.
#include "master/bulk_price_change.h"
#include "master/classification_store.h"
#include "master/labour_rates.h"
#include "master/master_document.h"
#include "master/price_history.h"
#include "master/price_list.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QTest>

namespace {
// The stored item as it matters to the user: its version left out.
std::optional<MinorClass> stored(Store &s, qint16 d, qint16 c, qint16 code)
{
    std::optional<MinorClass> m = ReadMinorClass(s, d, c, code);
    if (m) m->版 = 0;
    return m;
}

// Everything the classes hold as the price list writes it, and the statement's tables.
struct Master {
    QString list;
    CostTables tables;
    bool operator==(const Master &) const = default;
};
Master master(Store &s) { return {PriceListText(s), ReadCostTables(s)}; }

BulkChange tenPercentUp()
{
    BulkChange change;
    change.percentHundredths = 1000;
    change.target = BulkTarget::Both;
    change.unitYen = 10;
    return change;
}

// A price list with one price changed, one class renamed and an item and a class added.
QByteArray editedList(Store &s)
{
    QString text = PriceListText(s);
    text.replace(QStringLiteral("φ20,m,1450,"), QStringLiteral("φ20,m,1580,"));
    text.replace(QStringLiteral("給水管・継手,2,耐衝撃性塩ビ管ＨＩＶＰ,"), QStringLiteral("給水管・継手,2,ＨＩＶＰ管,"));
    text += QStringLiteral(",給水管・継手,,水道用ポリエチレン管,,ポリエチレン管 φ100,水道用ポリエチレン管,φ100,m,7800\r\n");
    text += QStringLiteral(",新設備,,新しい中分類,,新品,新品の名,,式,0\r\n");
    return text.toUtf8();
}
}

class MasterDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void registeredChangedDeletedUndoneAndDoneAgain()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        const MinorClass first = ReadMinorClasses(d.store(), 1, 1).front();
        const std::optional<MinorClass> original = stored(d.store(), 1, 1, first.SCODE);

        MinorClass added;
        added.DCODE = 1;
        added.CCODE = 1;
        added.名称 = QStringLiteral("排水用ソケット");
        added.数量書式 = QStringLiteral("個");
        added.単価 = yen("480");
        const qint16 code = master.registerMinor(added);
        QCOMPARE(master.undoText(), QStringLiteral("小分類「排水用ソケット」の登録"));
        const std::optional<MinorClass> addedStored = stored(d.store(), 1, 1, code);

        MinorClass cheaper = *ReadMinorClass(d.store(), 1, 1, first.SCODE);
        cheaper.単価 = cheaper.単価 - yen("100");
        master.registerMinor(cheaper);
        QCOMPARE(master.undoText(), QStringLiteral("小分類「%1」の単価").arg(first.名称.trimmed()));

        master.deleteMinor(1, 1, code);
        QCOMPARE(master.undoText(), QStringLiteral("小分類「排水用ソケット」の削除"));
        QVERIFY(!ReadMinorClass(d.store(), 1, 1, code));

        master.undo();  // the deletion
        QCOMPARE(stored(d.store(), 1, 1, code), addedStored);
        master.undo();  // the price
        QCOMPARE(stored(d.store(), 1, 1, first.SCODE), original);
        master.undo();  // the new item
        QVERIFY(!ReadMinorClass(d.store(), 1, 1, code));
        QVERIFY(!master.canUndo());

        master.redo();
        QCOMPARE(stored(d.store(), 1, 1, code), addedStored);
        master.redo();
        QCOMPARE(stored(d.store(), 1, 1, first.SCODE)->単価, cheaper.単価);
        master.redo();
        QVERIFY(!ReadMinorClass(d.store(), 1, 1, code));
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
    }

    void changedElsewhereIsNeverOverwritten()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument master(d.store(), m);
        MinorClass item = ReadMinorClasses(d.store(), 1, 1).front();
        item.単価 = yen("999");
        master.registerMinor(item);

        // Someone else changes the item after it was registered here.
        MinorClass other = *ReadMinorClass(d.store(), 1, 1, item.SCODE);
        other.単価 = yen("1234");
        Sho_Toroku(d.store(), other);

        master.undo();
        QCOMPARE(m.errors.size(), 1);
        QVERIFY2(m.errors.front().contains(QStringLiteral("元に戻せません")), qPrintable(m.errors.front()));
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, item.SCODE)->単価, yen("1234"));
        QVERIFY(master.canUndo());  // still the step to take
        QCOMPARE(master.undoStack().index(), 1);
    }

    // Each kind of change, made, undone to the master as it was and done again to the master as
    // it left it: the classes as their price list reads (names, prices, costs, composition) and
    // the statement's tables.
    void everyChangeUndoneAndDoneAgain_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"new large class", "renamed middle class", "deleted middle class", "deleted large class",
                                 "bulk change", "price list", "cost tables"})
            QTest::newRow(kind) << QString::fromUtf8(kind);
    }
    void everyChangeUndoneAndDoneAgain()
    {
        QFETCH(QString, kind);
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument doc(d.store(), m);
        Store &s = d.store();
        const Master before = master(s);
        const MiddleClass middle = ReadMiddleClasses(s, 1).at(1);
        QString expected;
        if (kind == QLatin1String("new large class")) {
            doc.registerMajor(MajorClass{0, QStringLiteral("空調設備"), 0});
            expected = QStringLiteral("大分類「空調設備」の登録");
        } else if (kind == QLatin1String("renamed middle class")) {
            doc.registerMiddle(MiddleClass{1, middle.CCODE, QStringLiteral("ＨＩＶＰ管"), middle.版});
            expected = QStringLiteral("中分類「ＨＩＶＰ管」の変更");
        } else if (kind == QLatin1String("deleted middle class")) {
            doc.deleteMiddle(1, middle.CCODE);
            expected = QStringLiteral("中分類「%1」の削除").arg(middle.名称.trimmed());
        } else if (kind == QLatin1String("deleted large class")) {
            expected = QStringLiteral("大分類「%1」の削除").arg(ReadMajorClasses(s).front().名称.trimmed());
            doc.deleteMajor(1);
        } else if (kind == QLatin1String("bulk change")) {
            const BulkPlan plan = PlanBulkChange(s, {1, std::nullopt, {}}, tenPercentUp());
            doc.applyBulkChange(plan);
            expected = QStringLiteral("単価の一括変更（%1件）").arg(plan.changedCount());
        } else if (kind == QLatin1String("price list")) {
            doc.applyPriceImport(PlanPriceImport(s, editedList(s)));
            // A price, a rename, two items, a large class and its middle class.
            expected = QStringLiteral("単価表の読込み（6件）");
        } else {
            CostTables raised = before.tables;
            raised.policy.standardShare = 90;
            raised.labour.back().rates.front().単価 = raised.labour.back().rates.front().単価 + yen("1000");
            doc.saveCostTables(before.tables, raised);
            expected = QStringLiteral("労務単価・材料費等の設定");
        }
        const Master after = master(s);
        QVERIFY(after != before);
        QCOMPARE(doc.undoText(), expected);

        doc.undo();
        QCOMPARE(master(s), before);
        doc.redo();
        QCOMPARE(master(s), after);
        doc.undo();
        QCOMPARE(master(s), before);
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.join(u'\n')));
    }

    // A deleted large class comes back with its codes, and the price history says how each
    // price went and came.
    void aDeletionUndoneLeavesItsHistory()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument doc(d.store(), m);
        const MinorClass item = ReadMinorClasses(d.store(), 1, 1).front();
        const std::optional<MinorClass> was = stored(d.store(), 1, 1, item.SCODE);
        doc.deleteMajor(1);
        QVERIFY(!ReadMinorClass(d.store(), 1, 1, item.SCODE));
        doc.undo();
        QCOMPARE(stored(d.store(), 1, 1, item.SCODE), was);
        const std::vector<PriceHistoryEntry> history = ReadPriceHistory(d.store(), 1, 1, item.SCODE);
        QVERIFY(!history.empty());
        QCOMPARE(history.back().方法, PriceChangeHow::Undo);
        QCOMPARE(history.back().新値, std::optional<Currency>(item.単価));
    }

    // Another PC changes one item of a bulk change, or saves the tables, after the step: its undo
    // is refused whole, nothing of the other change is lost, and the step stays the one to take.
    void aBulkChangeOrTablesChangedElsewhereAreNotUndone()
    {
        TestDataDir d;
        ScriptedMessenger m;
        MasterDocument doc(d.store(), m);
        Store &s = d.store();
        doc.applyBulkChange(PlanBulkChange(s, {1, std::nullopt, {}}, tenPercentUp()));
        MinorClass other = ReadMinorClasses(s, 1, 1).back();
        other.単価 = yen("4321");
        Sho_Toroku(s, other);
        const Master now = master(s);
        doc.undo();
        QCOMPARE(m.errors.size(), 1);
        QVERIFY2(m.errors.front().contains(QStringLiteral("元に戻せません")), qPrintable(m.errors.front()));
        QCOMPARE(master(s), now);
        QCOMPARE(doc.undoStack().index(), 1);

        const CostTables read = ReadCostTables(s);
        CostTables mine = read;
        mine.policy.careShare = 40;
        doc.saveCostTables(read, mine);
        CostTables theirs = ReadCostTables(s);
        theirs.policy.careShare = 30;
        SaveCostTables(s, ReadCostTables(s), theirs);
        doc.undo();
        QCOMPARE(m.errors.size(), 2);
        QCOMPARE(ReadCostPolicy(s).careShare, 30);
        QCOMPARE(doc.undoStack().index(), 2);
    }
};

QTEST_GUILESS_MAIN(MasterDocumentTest)
#include "test_master_document.moc"
