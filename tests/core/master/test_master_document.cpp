// The master as a document: 登録 (new and changed) and 削除 of an item each one step, undone and
// done again to the very row stored before, and an undo refused, with nothing overwritten, when
// the item was changed outside the document in between.
#include "master/classification_store.h"
#include "master/master_document.h"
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
};

QTEST_GUILESS_MAIN(MasterDocumentTest)
#include "test_master_document.moc"
