/*
 * Tests the three-level class master (tables 分類大, 分類中 and 分類小, keyed by DCODE, CCODE and SCODE)
 * and the small-class entry checks, with each case on a fresh EmptyMasterDir. Helpers seed rows
 * with raw SQL through the same connection the store uses, drive the store's save and delete
 * calls, and compare the whole of all three tables before and after through contents(). The add
 * helper copies a returned code into the directory's current codes only after the call returns.
 * That lets the failure cases check that a throw leaves those codes at zero. The check functions
 * run without a database, and ScriptedMessenger captures the message text they emit.
 */
#include "master/class_checks.h"
#include "master/classification_store.h"
#include "store/store_error.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QSqlQuery>
#include <QTest>
#include <functional>

// A data directory whose master starts empty: the cases build their own classes and codes
// instead of working around the delivered starter master.
class EmptyMasterDir : public TestDataDir {
public:
    // Clearing in the constructor means every case that declares one starts with no rows before
    // its first insert, and the three current codes start at zero.
    EmptyMasterDir() { clearMaster(); }
    // Only add() and the rollback case write these; the code-limit and rollback cases read them
    // back and expect 0 after a refused save.
    qint16 CurDCODE = 0, CurCCODE = 0, CurSCODE = 0;  // the current codes, as the editor keeps them
};

// Codes, cascades and the small-class check of the unit-price master, on the real delivered file.
class ClassificationStoreTest : public QObject {
    Q_OBJECT

private:
    // Raw inserts and queries go through the store's own price-master connection, so they see
    // exactly what the store writes.
    static QSqlDatabase db(TestDataDir &d) { return d.store().PriceMasterDb(); }

    // Every row of the three tables as "D/C/S 名称" texts, to compare whole contents.
    static QStringList contents(TestDataDir &d)
    {
        QStringList rows;
        QSqlQuery q(db(d));
        // Each table is read in code order, so two lists compare equal whatever order the rows
        // were inserted in.
        q.exec(QStringLiteral("SELECT DCODE, 名称 FROM 分類大 ORDER BY DCODE"));
        while (q.next()) rows << QStringLiteral("L%1 %2").arg(q.value(0).toInt()).arg(q.value(1).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, 名称 FROM 分類中 ORDER BY DCODE, CCODE"));
        while (q.next())
            rows << QStringLiteral("M%1/%2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称 FROM 分類小 ORDER BY DCODE, CCODE, SCODE"));
        while (q.next())
            rows << QStringLiteral("S%1/%2/%3 %4")
                        .arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toString());
        // The L, M and S prefixes with slash-separated codes let a case pick a removed subtree by
        // prefix; for example "M1/" matches M1/1 and M1/2 but not M2/1.
        return rows;
    }

    // Two large classes with two middle classes each and two small classes under every middle
    // class; the codes repeat across parents so that a delete on codes alone would show.
    static void fillTwoTrees(TestDataDir &d)
    {
        // The result is 2 large, 4 middle and 8 small rows, 14 in all, and codes 1 and 2 occur
        // under every parent.
        for (int l = 1; l <= 2; ++l) {
            TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {l, QStringLiteral("大%1").arg(l)});
            for (int m = 1; m <= 2; ++m) {
                TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"),
                                  {l, m, QStringLiteral("中%1%2").arg(l).arg(m)});
                for (int s = 1; s <= 2; ++s)
                    TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, 'm', 0, '種', '')"),
                                      {l, m, s, QStringLiteral("小%1%2%3").arg(l).arg(m).arg(s)});
            }
        }
    }

    // Adds one entry at a level (1 large, 2 middle under large 1, 3 small under 1/1) and returns
    // the code it was given.
    static MinorClass small(qint16 dcode, qint16 ccode, qint16 scode, const QString &name)
    {
        // Builds the entry only and writes nothing. 種別 and 数量書式 are filled because the small-class
        // check refuses them empty (errors 32 and 33). SCODE 0 asks Sho_Toroku for a new code, as
        // the allocation cases show.
        MinorClass m;
        m.DCODE = dcode;
        m.CCODE = ccode;
        m.SCODE = scode;
        m.名称 = name;
        m.種別 = QStringLiteral("種");
        m.数量書式 = QStringLiteral("m");
        return m;
    }

    // Adds one entry at a level (1 large, 2 middle under large 1, 3 small under 1/1) and returns
    // the code it was given; the caller's current code of the level takes it, as the editor's
    // does, only when the add succeeded.
    static qint16 add(EmptyMasterDir &d, int level, const QString &name)
    {
        // The assignment runs only if the save returns, so a throw leaves the current code
        // unchanged. Middle entries always go under large 1 and small entries under 1/1, the
        // parents ensureParents creates.
        EmptyMasterDir &s = d;
        if (level == 1) return s.CurDCODE = Dai_Toroku(d.store(), MajorClass{0, name});
        if (level == 2) return s.CurCCODE = Chu_Toroku(d.store(), MiddleClass{1, 0, name});
        return s.CurSCODE = Sho_Toroku(d.store(), small(1, 1, 0, name));
    }

    // Deletes under the same fixed parents that add() uses, so a code means the same entry in
    // both.
    static void remove(TestDataDir &d, int level, qint16 code)
    {
        if (level == 1) Dai_Del(d.store(), code);
        else if (level == 2) Chu_Del(d.store(), 1, code);
        else Sho_Del(d.store(), 1, 1, code);
    }

    // Level 1 needs no parent. Level 2 needs large 1, and level 3 also needs middle 1/1, inserted
    // directly so the store's own adds are not involved.
    static void ensureParents(TestDataDir &d, int level)
    {
        if (level >= 2) TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (1, '親')"));
        if (level >= 3) TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 1, '親')"));
    }

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    // The three rows per level show the rule: a new code is the highest existing code plus one.
    // With 1, 2 and 3 present the next is 4; with 3 deleted the highest is 2, so 3 is given again;
    // with 2 deleted the highest is still 3, so 4 is given and the gap stays.
    void allocation_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("removed");   // code deleted after 1, 2, 3 were added; 0 for none
        QTest::addColumn<int>("expected");  // code of the entry added next
        for (int level = 1; level <= 3; ++level) {
            const QByteArray l = QByteArray::number(level);
            QTest::newRow("level " + l + ": first entry after 1,2,3") << level << 0 << 4;
            QTest::newRow("level " + l + ": highest deleted is given out again") << level << 3 << 3;
            QTest::newRow("level " + l + ": middle deleted stays unused") << level << 2 << 4;
        }
    }
    void allocation()
    {
        QFETCH(int, level);
        QFETCH(int, removed);
        QFETCH(int, expected);
        EmptyMasterDir d;
        ensureParents(d, level);
        QCOMPARE(add(d, level, QStringLiteral("一")), qint16(1));
        QCOMPARE(add(d, level, QStringLiteral("二")), qint16(2));
        QCOMPARE(add(d, level, QStringLiteral("三")), qint16(3));
        if (removed) remove(d, level, qint16(removed));
        QCOMPARE(add(d, level, QStringLiteral("次")), qint16(expected));
        // For the gap case, the table and column of the level are picked so a direct count can
        // confirm code 2 was not filled in.
        if (removed == 2) {
            const QString table = level == 1 ? QStringLiteral("分類大") : level == 2 ? QStringLiteral("分類中") : QStringLiteral("分類小");
            const QString col = level == 1 ? QStringLiteral("DCODE") : level == 2 ? QStringLiteral("CCODE") : QStringLiteral("SCODE");
            QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 2").arg(table, col)).toInt(), 0);
        }
    }

    // The other parents already hold codes 1 and 2. A middle class under the childless large 7
    // still gets 1, so the highest code is taken within its parent, not across the table (which
    // would give 3).
    void firstCodeUnderEveryParentIsOne()
    {
        EmptyMasterDir d;
        fillTwoTrees(d);
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (7, '空')"));
        const qint16 ccode = Chu_Toroku(d.store(), MiddleClass{7, 0, QStringLiteral("新しい中分類")});
        QCOMPARE(ccode, qint16(1));
        // The code just returned becomes the small class's CCODE, so the new small entry lands
        // under 7/1.
        MinorClass m = small(7, ccode, 0, QStringLiteral("新しい中分類"));
        m.数量書式 = QStringLiteral("個");
        QCOMPARE(Sho_Toroku(d.store(), m), qint16(1));
        QVERIFY(contents(d).contains(QStringLiteral("S7/1/1 新しい中分類")));
        QVERIFY(contents(d).contains(QStringLiteral("M7/1 新しい中分類")));
    }

    // A nonzero code saves over that entry instead of adding one, and the same code comes back.
    void savingWithCodeUpdatesThatEntryOnly()
    {
        EmptyMasterDir d;
        fillTwoTrees(d);
        MinorClass entry = small(2, 1, 2, QStringLiteral("改名"));
        entry.種別 = QStringLiteral("新種別");
        entry.形状寸法 = QStringLiteral("φ50");
        entry.数量書式 = QStringLiteral("ヶ所");
        entry.単価 = Currency::fromRaw(-125000);
        QStringList expected = contents(d);
        // Only S2/1/2 changes. S1/1/2, S1/2/2 and S2/2/2 share SCODE 2 and must stay as they were,
        // so an update matched on SCODE alone would show here.
        expected.replace(expected.indexOf(QStringLiteral("S2/1/2 小212")), QStringLiteral("S2/1/2 改名"));
        QCOMPARE(Sho_Toroku(d.store(), entry), qint16(2));
        QCOMPARE(contents(d), expected);
        // Fields that contents() does not show are read back one by one; a negative price must
        // come back unchanged.
        const std::optional<MinorClass> m = ReadMinorClass(d.store(), 2, 1, 2);
        QVERIFY(m);
        QCOMPARE(m->種別, QStringLiteral("新種別"));
        QCOMPARE(m->形状寸法, QStringLiteral("φ50"));
        QCOMPARE(m->数量書式, QStringLiteral("ヶ所"));
        QCOMPARE(m->単価, Currency::fromRaw(-125000));

        // Codes 1 and 2 exist, so these calls rename rather than add, and each returns the code it
        // was given.
        QCOMPARE(Dai_Toroku(d.store(), MajorClass{1, QStringLiteral("大改名")}), qint16(1));
        QCOMPARE(Chu_Toroku(d.store(), MiddleClass{1, 2, QStringLiteral("中改名")}), qint16(2));
        expected.replace(expected.indexOf(QStringLiteral("L1 大1")), QStringLiteral("L1 大改名"));
        expected.replace(expected.indexOf(QStringLiteral("M1/2 中12")), QStringLiteral("M1/2 中改名"));
        QCOMPARE(contents(d), expected);

        // the entry was deleted meanwhile: nothing is written, nothing is added, and the editor
        // is told so
        for (const std::function<void()> &save : std::initializer_list<std::function<void()>>{
                 [&] { Dai_Toroku(d.store(), MajorClass{9, QStringLiteral("消えた")}); },
                 [&] { Chu_Toroku(d.store(), MiddleClass{1, 9, QStringLiteral("消えた")}); },
                 [&] { Sho_Toroku(d.store(), small(1, 1, 9, QStringLiteral("消えた"))); }}) {
            // Each save names code 9, which exists under no parent. Each must throw
            // RowChangedElsewhere with deleted() true and a detail that says the entry was
            // removed; the contents check afterwards shows nothing was inserted.
            try {
                save();
                QFAIL("a deleted entry was saved without a word");
            } catch (const RowChangedElsewhere &e) {
                QVERIFY(e.deleted());
                QVERIFY2(e.detail().contains(QStringLiteral("削除されました")), qPrintable(e.detail()));
            }
        }
        QCOMPARE(contents(d), expected);

        // saved from what was read before the last save: refused as changed elsewhere
        try {
            // Large 1 was already renamed above, so saving code 1 again is refused with deleted()
            // false, which tells a changed row apart from a missing one.
            Dai_Toroku(d.store(), MajorClass{1, QStringLiteral("古い読み込みから")});
            QFAIL("wrote over a change made since it was read");
        } catch (const RowChangedElsewhere &e) {
            QVERIFY(!e.deleted());
        }
        QCOMPARE(contents(d), expected);
    }

    void cascadeDeletesTouchNothingElse_data()
    {
        QTest::addColumn<int>("level");
        // Each prefix ends in a space or slash after the last code, so it cannot also match a
        // longer code.
        QTest::addColumn<QString>("prefixRemoved"); // rows starting with these go, all others stay
        QTest::newRow("large 1") << 1 << QStringLiteral("L1 |M1/|S1/");
        QTest::newRow("middle 2/1") << 2 << QStringLiteral("M2/1 |S2/1/");
        QTest::newRow("small 1/2/1") << 3 << QStringLiteral("S1/2/1 ");
    }
    void cascadeDeletesTouchNothingElse()
    {
        QFETCH(int, level);
        QFETCH(QString, prefixRemoved);
        EmptyMasterDir d;
        fillTwoTrees(d);
        QStringList expected;
        const QStringList prefixes = prefixRemoved.split(u'|');
        // The expected list is the full tree minus the rows under the deleted entry. Comparing it
        // with the whole contents shows that no rows with the same codes under other parents were
        // removed.
        for (const QString &row : contents(d)) {
            bool gone = false;
            for (const QString &p : prefixes) gone = gone || row.startsWith(p);
            if (!gone) expected << row;
        }
        // Each call deletes one entry, and its children go with it: large 1 takes every M1/ and
        // S1/ row, and middle 2/1 takes S2/1/1 and S2/1/2.
        if (level == 1) Dai_Del(d.store(), 1);
        if (level == 2) Chu_Del(d.store(), 2, 1);
        if (level == 3) Sho_Del(d.store(), 1, 2, 1);
        QCOMPARE(contents(d), expected);
    }

    // The texts hold single and double quotes and a statement terminator. They must read back
    // exactly as typed, which holds only if they reach the table as data.
    void textsAreStoredAsTyped()
    {
        EmptyMasterDir d;
        ensureParents(d, 3);
        MinorClass typed = small(1, 1, 0, QStringLiteral("O'Neil's 管"));
        typed.種別 = QStringLiteral("'); DROP TABLE 分類小; --");
        typed.形状寸法 = QStringLiteral("1/2\" 'x'");
        typed.数量書式 = QStringLiteral("'m'");
        typed.単価 = Currency::fromYen(1500);
        const qint16 code = Sho_Toroku(d.store(), typed);
        const std::optional<MinorClass> m = ReadMinorClass(d.store(), 1, 1, code);
        QVERIFY(m);
        QCOMPARE(m->名称, typed.名称);
        QCOMPARE(m->種別, typed.種別);
        QCOMPARE(m->形状寸法, typed.形状寸法);
        QCOMPARE(m->数量書式, typed.数量書式);
        QCOMPARE(m->単価, Currency::fromYen(1500));

        // The newest large class has the highest code and the list is in code order, so back() is
        // the one just added.
        Dai_Toroku(d.store(), MajorClass{0, QStringLiteral("it's")});
        QCOMPARE(ReadMajorClasses(d.store()).back().名称, QStringLiteral("it's"));
    }

    // 形状寸法 and 単価 are left at their defaults. The count matches only if they were stored as '' and
    // 0, since a NULL would not satisfy either comparison.
    void emptyOptionalTextsAreNotNull()
    {
        EmptyMasterDir d;
        ensureParents(d, 3);
        MinorClass entry;
        entry.DCODE = 1;
        entry.CCODE = 1;
        entry.名称 = QStringLiteral("名");
        entry.種別 = QStringLiteral("種");
        entry.数量書式 = QStringLiteral("m");
        Sho_Toroku(d.store(), entry);
        QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE 形状寸法 = '' AND 単価 = 0")).toInt(), 1);
    }

    // Codes are qint16, so 32767 is the last one. An existing 32766 allows one more add, and an
    // existing 32767 must throw CodeLimitError.
    void codesBeyondSixteenBitsAreRefused_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("largest");
        QTest::addColumn<bool>("refused");
        for (int level = 1; level <= 3; ++level) {
            const QByteArray l = QByteArray::number(level);
            QTest::newRow("level " + l + ": 32766 gives 32767") << level << 32766 << false;
            QTest::newRow("level " + l + ": 32767 is the end") << level << 32767 << true;
        }
    }
    void codesBeyondSixteenBitsAreRefused()
    {
        QFETCH(int, level);
        QFETCH(int, largest);
        QFETCH(bool, refused);
        EmptyMasterDir d;
        ensureParents(d, level);
        // The largest code is seeded under the same parent that add() uses at this level, so the
        // next allocation starts from it.
        if (level == 1) TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, 'x')"), {largest});
        if (level == 2) TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, ?, 'x')"), {largest});
        if (level == 3) TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (1, 1, ?, 'x', 'm', 0, 'x', '')"), {largest});
        const QStringList before = contents(d);
        if (!refused) {
            QCOMPARE(add(d, level, QStringLiteral("最後")), qint16(32767));
            return;
        }
        try {
            add(d, level, QStringLiteral("溢れ"));
            QFAIL("a code beyond 32767 was given out");
        } catch (const CodeLimitError &e) {
            QVERIFY(e.detail().contains(QStringLiteral("32767")));
        }
        // A refused add writes nothing, and the current code stays 0 because add()'s assignment
        // never ran.
        QCOMPARE(contents(d), before);
        const qint16 current = level == 1 ? d.CurDCODE : level == 2 ? d.CurCCODE : d.CurSCODE;
        QCOMPARE(current, qint16(0));
    }

    // A statement that fails part-way through a cascade leaves every table as it was.
    void failedStatementRollsBack_data()
    {
        // trigger is the timing-and-table clause passed to failOn, and operation chooses a large
        // delete (1), middle delete (2), small insert (3) or large rename (4).
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("operation");
        QTest::newRow("large delete fails on its last table")
            << QStringLiteral("BEFORE DELETE ON 分類大") << 1;
        QTest::newRow("middle delete fails after the small classes went")
            << QStringLiteral("BEFORE DELETE ON 分類中") << 2;
        QTest::newRow("small insert fails") << QStringLiteral("BEFORE INSERT ON 分類小") << 3;
        QTest::newRow("large rename fails") << QStringLiteral("BEFORE UPDATE ON 分類大") << 4;
    }
    void failedStatementRollsBack()
    {
        QFETCH(QString, trigger);
        QFETCH(int, operation);
        EmptyMasterDir d;
        fillTwoTrees(d);
        // No condition is given, so every statement of that kind fails with the text "refused",
        // which the StoreError's technical() then carries.
        TestDataDir::failOn(db(d), QStringLiteral("refuse"), trigger, {}, QStringLiteral("refused"));
        const QStringList before = contents(d);
        EmptyMasterDir &s = d;
        try {
            // Any part of a cascade that ran before the refused statement must be undone, which
            // the before/after comparison proves.
            if (operation == 1) Dai_Del(d.store(), 1);
            if (operation == 2) Chu_Del(d.store(), 1, 1);
            if (operation == 3) s.CurSCODE = Sho_Toroku(d.store(), small(1, 1, 0, QStringLiteral("新")));
            if (operation == 4) s.CurDCODE = Dai_Toroku(d.store(), MajorClass{1, QStringLiteral("新")});
            QFAIL("the failing statement was not reported");
        } catch (const StoreError &e) {
            QVERIFY(e.technical().contains(QStringLiteral("refused")));
        }
        QCOMPARE(contents(d), before);
        // Both current codes stay 0 because the exception comes before the assignment in the
        // insert and rename cases.
        QCOMPARE(s.CurSCODE, qint16(0));
        QCOMPARE(s.CurDCODE, qint16(0));
        // the connection is usable again afterwards
        TestDataDir::stopFailing(db(d), QStringLiteral("refuse"), trigger);
        Dai_Del(d.store(), 2);
        QVERIFY(!contents(d).contains(QStringLiteral("L2 大2")));
    }

    void listsComeInCodeOrder()
    {
        EmptyMasterDir d;
        // Rows go in out of code order, so the sorted results below come from the reads, not from
        // insertion order.
        for (int code : {5, 1, 3})
            TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {code, QString::number(code)});
        for (int code : {9, 2})
            TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (3, ?, ?)"), {code, QString::number(code)});
        // A middle class under large 1 must not appear when reading the middle classes of large 3.
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 4, 'other')"));
        // A row with NULL texts must read back as empty strings rather than failing.
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (3, 2, 8, NULL, NULL, 0, NULL, NULL)"));
        // The stored 15000000 reads as 1500 yen, the stored form being yen × 10000.
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (3, 2, 4, 'b', 'm', 15000000, 'k', 's')"));
        // This row sits under 3/9 and must not appear among the small classes of 3/2.
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (3, 9, 1, 'x', 'm', 0, 'k', 's')"));

        QStringList large;
        for (const MajorClass &m : ReadMajorClasses(d.store())) large << m.名称;
        QCOMPARE(large, (QStringList{"1", "3", "5"}));
        QStringList middle;
        for (const MiddleClass &m : ReadMiddleClasses(d.store(), 3)) middle << m.名称;
        QCOMPARE(middle, (QStringList{"2", "9"}));
        const std::vector<MinorClass> small = ReadMinorClasses(d.store(), 3, 2);
        QCOMPARE(int(small.size()), 2);
        QCOMPARE(small[0].SCODE, qint16(4));
        QCOMPARE(small[0].単価, Currency::fromYen(1500));
        QCOMPARE(small[1].SCODE, qint16(8));
        QVERIFY(small[1].名称.isEmpty() && small[1].種別.isEmpty() && small[1].形状寸法.isEmpty());
        // SCODE 5 does not exist under 3/2, so the read returns an empty optional.
        QVERIFY(!ReadMinorClass(d.store(), 3, 2, 5));
    }

    // Errors come in field order: 31 for an empty name, 32 for an empty kind, 33 for an empty
    // unit, and 34 for a unit wider than four half-width places. A full-width character counts
    // two, so ヶ所 is 4 and passes, 立方米 is 6 and fails, and abcde is 5 and fails.
    void smallClassCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("error");
        QTest::newRow("ヶ所, two full-width") << "管" << "管" << QStringLiteral("ヶ所") << 0;
        QTest::newRow("mm") << "管" << "管" << "mm" << 0;
        QTest::newRow("one full-width, two half-width") << "管" << "管" << QStringLiteral("本mm") << 0;
        QTest::newRow("four half-width katakana") << "管" << "管" << QStringLiteral("ｹｰｽｽ") << 0;
        QTest::newRow("three full-width") << "管" << "管" << QStringLiteral("立方米") << 34;
        QTest::newRow("five half-width") << "管" << "管" << "abcde" << 34;
        QTest::newRow("empty unit") << "管" << "管" << "" << 33;
        QTest::newRow("empty kind before unit") << "管" << "" << QStringLiteral("立方米") << 32;
        // The first failing field decides the error, so an all-empty entry reports only 31.
        QTest::newRow("empty name stops first") << "" << "" << "" << 31;
    }
    void smallClassCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, unit);
        QFETCH(int, error);
        MinorClass entry;
        entry.名称 = name;
        entry.種別 = kind;
        entry.数量書式 = unit;
        QCOMPARE(SmallClassError(entry), error);
        ScriptedMessenger messenger;
        // sho_check returns true exactly when the error number is 0, and otherwise sends that
        // number's ErrorText as its only message.
        QCOMPARE(sho_check(entry, messenger), error == 0);
        if (error == 0) {
            QVERIFY(messenger.errors.isEmpty());
        } else {
            QCOMPARE(messenger.errors, QStringList{ErrorText(error)});
        }
    }

    // The editor's small class as typed: the price text checked before the fields, and read as
    // the number it begins with.
    void smallClassEntry_data()
    {
        // The price is checked before the name, so "abc" with an empty name gives 19, not 31. A
        // comma ends the number, so "1,500" gives 1 yen, while the trailing 円 in "12円" is refused
        // with 19.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("error");
        QTest::addColumn<qint64>("yen");
        QTest::newRow("plain") << "管" << "1500" << 0 << qint64(1500);
        QTest::newRow("grouped reads its first number") << "管" << "1,500" << 0 << qint64(1);
        QTest::newRow("no price") << "管" << "" << 35 << qint64(0);
        QTest::newRow("letters") << "管" << "12円" << 19 << qint64(0);
        QTest::newRow("price before name") << "" << "abc" << 19 << qint64(0);
        QTest::newRow("then the name") << "" << "100" << 31 << qint64(0);
        QTest::newRow("beyond the range") << "管" << "99999999999999999999" << AmountRangeError << qint64(0);
    }
    void smallClassEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(int, error);
        QFETCH(qint64, yen);
        MinorClass entry;
        entry.名称 = name;
        entry.種別 = QStringLiteral("管");
        entry.数量書式 = QStringLiteral("本");
        QCOMPARE(SmallClassEntryError(price, entry), error);
        // A refused entry keeps its default price.
        QCOMPARE(entry.単価, error == 0 ? Currency::fromYen(yen) : Currency());  // untouched when refused
    }

    void classNamesAndDeletions()
    {
        // Each level has its own empty-name error number, 39 for large and 37 for middle.
        QCOMPARE(ClassNameError(ClassLevel::Large, QString()), 39);
        QCOMPARE(ClassNameError(ClassLevel::Middle, QString()), 37);
        QCOMPARE(ClassNameError(ClassLevel::Large, QStringLiteral("給水")), 0);
        // Code 0 gives a level-specific error (40, 38, 36), and a nonzero code gives 0.
        QCOMPARE(ClassDeleteError(ClassLevel::Large, 0), 40);
        QCOMPARE(ClassDeleteError(ClassLevel::Middle, 0), 38);
        QCOMPARE(ClassDeleteError(ClassLevel::Small, 0), 36);
        QCOMPARE(ClassDeleteError(ClassLevel::Small, 3), 0);
    }
};

QTEST_MAIN(ClassificationStoreTest)
#include "test_classification_store.moc"
