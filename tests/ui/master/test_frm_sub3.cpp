/*
 * Drives the classification editor through its real window and checks both what its three lists
 * show and what the large, middle and small class tables hold afterwards. Each case builds an
 * Editor fixture: a test data directory whose three class tables are emptied, a scripted messenger
 * that records errors, questions and information and hands out queued answers, and an MDI area.
 * The case seeds rows, opens the editor (in the area, in a window of its own, or through the real
 * main window) and acts with presses, clicks, typed keys and button clicks. Answers must be queued
 * before the click that asks; conflict, failure, activation and main-window cases follow the same
 * path.
 */
#include "estimate/estimate_session.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/class_grid.h"
#include "master/classification_store.h"
#include "master/frm_sub3.h"
#include "shell/frm_bg.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {
// The exact colour highlighted() compares cell backgrounds with; any other shade makes every row
// count as not highlighted.
const QColor Cyan(0, 255, 255);

// Types a text key by key, as a keyboard (or the input method, one character at a time) would.
void typeKeys(QWidget *w, const QString &text)
{
    // Each character is its own key event, with Key_unknown and the character as its text, so the
    // box's per-key filtering runs once per character; setText would pass all of it at once. In
    // byteLimits, typing "abcde" into the unit box keeps "abcd" because the fifth key is refused.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A click as the window system hands it over: to the top-level window at a point of the screen,
// reaching whatever shows there. False, and no click, when that is not `target`.
bool clickThrough(QWidget *top, QWidget *target, QPoint at)
{
    // The point is worked out in screen coordinates so that it can be checked against the
    // top-level window that really receives it.
    const QPoint global = target->mapToGlobal(at);
    // childAt finds the topmost widget at that point; if another sub-window covers the target, the
    // function returns false and nothing is clicked, so a covered target can't pass unnoticed.
    if (top->childAt(top->mapFromGlobal(global)) != target) return false;
    QWindow *screen = top->windowHandle();
    // The click is given to the QWindow rather than to the widget, so it takes the same route as a
    // real click, including any activation of the sub-window under it.
    QTest::mouseClick(screen, Qt::LeftButton, {}, screen->mapFromGlobal(global));
    return true;
}

// The editor as the main window shows it: a sub-window of an MDI area, over real files whose
// master starts empty, so each case builds the classes it needs.
struct Editor {
    // Constructed first, so the fixture's constructor body can already use the store and its
    // price-master database.
    TestDataDir d;
    ScriptedMessenger messenger;
    // Removes the small classes first, then the middle, then the large, so every case starts from
    // an empty master and seeds only the classes it needs.
    Editor()
    {
        for (const char *table : {"分類小", "分類中", "分類大"})
            TestDataDir::exec(db(), QStringLiteral("DELETE FROM ") + QString::fromUtf8(table));
    }
    // Sized and shown only by open or by cases that set it up themselves; the editor's sub-window
    // is added to it there.
    QMdiArea area;
    // A QPointer, so it turns null once the editor is deleted; the end-editing cases wait for
    // that, and no pointer is left to a deleted window.
    QPointer<frmSub3> window;
    // Null until open or a case adds the editor as a sub-window; the activation cases use it to
    // bring the editor forward again.
    QMdiSubWindow *sub = nullptr;
    // Raised by the beeper lambda that open installs; cases that build the editor another way have
    // no beeper counting into it.
    int beeps = 0;

    // The one database handle used for seeding, counting and reading back; every check against the
    // tables goes through it.
    QSqlDatabase db() { return d.store().PriceMasterDb(); }

    void open()
    {
        // The fixed size gives the lists room for a known number of rows, so the scrolling cases
        // do have to scroll.
        area.resize(900, 700);
        area.show();
        window = new frmSub3(d.session(messenger));
        // Installed before the window is shown, so a beep on the first interaction is already
        // counted.
        window->setBeeper([this] { ++beeps; });
        sub = area.addSubWindow(window);
        sub->show();
        // Activated here, before the case's first press: activating the editor returns its lists
        // to the top, and doing it later would reset what the case had selected.
        area.setActiveSubWindow(sub);
    }

    // The real main window instead of the bare area: shown, active and with a new estimate open,
    // as the user has it; the editor is opened through it.
    bool startInMainWindow(frmBG &main)
    {
        main.show();
        main.activateWindow();
        // False when the main window never becomes active or a new estimate can't be started;
        // callers wrap it in QVERIFY so the case stops at once.
        return QTest::qWaitForWindowActive(&main) && d.session(messenger).startNew(d.state.HeaderRecord);
    }

    // Grids are found by object name: Grid1 holds the large classes, Grid2 the middle and Grid3
    // the small ones.
    ClassGrid *grid(int n) { return window->findChild<ClassGrid *>(QStringLiteral("Grid%1").arg(n)); }
    // The code of the level's selected entry (0 for a blank row).
    qint16 current(int g) { return grid(g)->codeAt(grid(g)->selectedRow()); }
    QGroupBox *frame(const char *name) { return window->findChild<QGroupBox *>(QString::fromLatin1(name)); }
    QLineEdit *edit(const QString &name) { return window->findChild<QLineEdit *>(name); }
    // IN_Sho_0 to IN_Sho_4 are filled by fillSmall in the order name, item kind, shape, unit,
    // price.
    QLineEdit *sho(int i) { return edit(QStringLiteral("IN_Sho_%1").arg(i)); }
    QPushButton *button(const char *frameName, const char *name)
    {
        // Buttons are found within their frame, because the frames use their own button names and
        // this keeps a search from matching a button in another frame.
        return frame(frameName)->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    QPoint rowPoint(int g, int row)
    {
        // Scrolls the row into view first, so the centre of its rectangle lies inside the
        // viewport; without this a press on row 57 of a 61-row list would land outside the list
        // and select nothing.
        ClassGrid *gr = grid(g);
        gr->scrollToItem(gr->item(row, 0));
        return gr->visualItemRect(gr->item(row, 0)).center();
    }
    void press(int g, int row, Qt::KeyboardModifiers mods = {})
    {
        // Press and release are sent separately, each with the same modifiers, so a Ctrl press
        // reaches the grid as one held gesture.
        QTest::mousePress(grid(g)->viewport(), Qt::LeftButton, mods, rowPoint(g, row));
        QTest::mouseRelease(grid(g)->viewport(), Qt::LeftButton, mods, rowPoint(g, row));
    }
    // A plain click with no modifiers; in the small list this alone opens the small frame on that
    // row.
    void click(int g, int row) { QTest::mouseClick(grid(g)->viewport(), Qt::LeftButton, {}, rowPoint(g, row)); }

    // Names shown, up to the first blank row.
    QStringList names(int g)
    {
        QStringList out;
        // Stops at the first blank row, so trailing blank rows are not counted and an empty list
        // gives an empty result.
        for (int r = 0; r < grid(g)->rowCount() && !grid(g)->item(r, 0)->text().isEmpty(); ++r)
            out << grid(g)->item(r, 0)->text();
        return out;
    }
    // Rows painted light cyan; exactly one is expected.
    QList<int> highlighted(int g)
    {
        QList<int> rows;
        // Every row is checked and every match returned, so a test comparing with a one-element
        // list also proves that no second row is painted.
        for (int r = 0; r < grid(g)->rowCount(); ++r)
            if (grid(g)->item(r, 0)->background().color() == Cyan) rows << r;
        return rows;
    }
    QString openFrame()
    {
        QString open;
        // The names of every visible frame are joined, so two open frames give a joined string and
        // fail any comparison with a single frame name; no open frame gives an empty string.
        for (const char *f : {"Frame_Dai", "Frame_Chu", "Frame_Sho"})
            if (frame(f)->isVisible()) open += QString::fromLatin1(f);
        return open;
    }
    void type(QLineEdit *e, const QString &text)
    {
        // Cleared first, so the byte limit counts only the newly typed text and not what the frame
        // had loaded.
        e->clear();
        typeKeys(e, text);
    }
    // Filled in the box order from name to price; an empty QString types nothing, so that box
    // stays empty.
    void fillSmall(const QString &name, const QString &kind, const QString &shape, const QString &unit, const QString &price)
    {
        type(sho(0), name);
        type(sho(1), kind);
        type(sho(2), shape);
        type(sho(3), unit);
        type(sho(4), price);
    }
    // Returns the first column of the first row as an int; it reads prices as well, such as 700000
    // for 70 yen.
    int count(const QString &sql) { return TestDataDir::scalar(db(), sql).toInt(); }

    // Every row of the three tables with all its values, to compare whole contents.
    QStringList contents()
    {
        QStringList rows;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT DCODE, 名称 FROM 分類大 ORDER BY DCODE"));
        while (q.next()) rows << QStringLiteral("L%1 %2").arg(q.value(0).toInt()).arg(q.value(1).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, 名称 FROM 分類中 ORDER BY DCODE, CCODE"));
        while (q.next())
            rows << QStringLiteral("M%1/%2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString());
        q.exec(QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法 FROM 分類小"
                              " ORDER BY DCODE, CCODE, SCODE"));
        while (q.next()) {
            QStringList values;
            // Columns 3 to 7: 名称, 数量書式, 単価, 種別 and 形状寸法, in the order the SELECT names them.
            for (int i = 3; i < 8; ++i) values << q.value(i).toString();
            rows << QStringLiteral("S%1/%2/%3 ").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt())
                        + values.join(u'|');
        }
        return rows;
    }

    // Two priced items under one class and one under another: what the item picker and the
    // editor both walk.
    void seedPipesAndStopValves()
    {
        // These two large classes become contents() rows 0 and 1 (L1, L2); the middle classes
        // follow at rows 2 and 3, and the small ones at rows 4 to 6.
        TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (1, '給水管材'), (2, '水栓類')"));
        TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 1, 'ポリエチレン管'), (2, 1, '止水栓')"));
        // Prices are in ten-thousandths of a yen: 4200000 is 420 yen a metre, 5800000 is 580 and
        // 21000000 is 2100 yen each.
        TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES"
                                               " (1, 1, 1, 'ポリエチレン管 φ13', 'm', 4200000, 'ポリエチレン管', 'φ13'),"
                                               " (1, 1, 2, 'ポリエチレン管 φ20', 'm', 5800000, 'ポリエチレン管', 'φ20'),"
                                               " (2, 1, 1, '甲形止水栓 φ13', '個', 21000000, '甲形止水栓', 'φ13')"));
    }

    // Large classes 1..large, middle classes 1..middle under large 1 and 2, small classes
    // 1..small under 1/1 and 1/2.
    void seed(int large, int middle, int small)
    {
        // With seed(3, 3, 3): three large classes, middles 1 to 3 under large 1 and 2 (six), and
        // smalls 1 to 3 under each of 1/1, 1/2, 2/1 and 2/2 (twelve).
        for (int l = 1; l <= large; ++l) {
            TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (?, ?)"), {l, QStringLiteral("大%1").arg(l)});
            // Large classes from 3 on get no middle classes, so long large lists can be seeded
            // without also creating their children.
            if (l > 2) continue;
            for (int m = 1; m <= middle; ++m) {
                TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (?, ?, ?)"),
                                  {l, m, QStringLiteral("中%1-%2").arg(l).arg(m)});
                // Only middles 1 and 2 get small classes; middle 3 is left without any.
                if (m > 2) continue;
                // The price of small s is s yen (s × 10000 ten-thousandths), so the price box
                // shows "1", "2" and so on; its kind is 種s.
                for (int s = 1; s <= small; ++s)
                    TestDataDir::exec(db(), QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, 'm', ?, ?, '')"),
                                      {l, m, s, QStringLiteral("小%1-%2-%3").arg(l).arg(m).arg(s), qint64(s) * 10000,
                                       QStringLiteral("種%1").arg(s)});
            }
        }
    }
};
}

// The classification editor driven through its real window.
class FrmSub3Test : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first case, so every window and snapshot is built with the same font
    // substitutions.
    void initTestCase() { InstallFontSubstitutions(); }

    // With the master empty, Ctrl plus a press on blank row 0 opens an empty large frame.
    // Registering gives code 1, closes the frame and highlights row 0; the middle level works the
    // same way under it.
    void buildsAMasterFromEmpty()
    {
        Editor e;
        e.open();
        QVERIFY(e.names(1).isEmpty() && e.names(2).isEmpty() && e.names(3).isEmpty());
        QCOMPARE(e.openFrame(), QString());

        // Ctrl on a row of the large list is what opens the large frame; pressModifiers covers the
        // other key combinations.
        e.press(1, 0, Qt::ControlModifier);
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Dai"));
        QVERIFY(e.edit(QStringLiteral("IN_Dai"))->text().isEmpty());
        e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("給水設備"));
        e.button("Frame_Dai", "Cmd_Dai_Toroku")->click();
        QCOMPARE(e.names(1), QStringList{QStringLiteral("給水設備")});
        QCOMPARE(e.current(1), qint16(1));
        QCOMPARE(e.openFrame(), QString());
        QCOMPARE(e.highlighted(1), QList<int>{0});

        e.press(2, 0, Qt::ControlModifier);
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Chu"));
        e.type(e.edit(QStringLiteral("IN_Chu")), QStringLiteral("塩ビ管"));
        e.button("Frame_Chu", "Cmd_Chu_Toroku")->click();
        QCOMPARE(e.names(2), QStringList{QStringLiteral("塩ビ管")});
        QCOMPARE(e.current(2), qint16(1));

        // saving into the first blank row leaves the frame open on the next blank row
        e.click(3, 0);
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        // Full-width text and a full-width unit are stored exactly as typed, as ReadMinorClass
        // shows below.
        e.fillSmall(QStringLiteral("ＶＰ管φ13"), QStringLiteral("ＶＰ管"), QStringLiteral("φ13"), QStringLiteral("ｍ"), QStringLiteral("850"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QVERIFY(e.messenger.errors.isEmpty());
        QCOMPARE(e.names(3), QStringList{QStringLiteral("ＶＰ管φ13")});
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        // The row after the saved entry is the new blank row, so the frame moves to row 1 with
        // code 0 and cleared boxes, ready for the next entry.
        QCOMPARE(e.highlighted(3), QList<int>{1});
        QCOMPARE(e.current(3), qint16(0));
        for (int i = 0; i < 5; ++i) QVERIFY(e.sho(i)->text().isEmpty());

        e.fillSmall(QStringLiteral("エルボ"), QStringLiteral("エルボ"), QString(), QStringLiteral("個"), QStringLiteral("120"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        // The second entry lands in row 1 rather than overwriting row 0, and the highlight moves
        // on to row 2.
        QCOMPARE(e.names(3), (QStringList{QStringLiteral("ＶＰ管φ13"), QStringLiteral("エルボ")}));
        QCOMPARE(e.highlighted(3), QList<int>{2});
        // The first small class of middle 1/1 gets SCODE 1, and the typed "850" reads as
        // Currency::fromYen(850).
        const std::optional<MinorClass> m = ReadMinorClass(e.d.store(), 1, 1, 1);
        QVERIFY(m);
        QCOMPARE(m->種別, QStringLiteral("ＶＰ管"));
        QCOMPARE(m->形状寸法, QStringLiteral("φ13"));
        QCOMPARE(m->数量書式, QStringLiteral("ｍ"));
        QCOMPARE(m->単価, Currency::fromYen(850));
    }

    // For each of the large and middle lists: only Ctrl on its own opens the frame; a plain press,
    // Shift, or Ctrl with Shift or Alt does not.
    void pressModifiers_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
        for (int g : {1, 2}) {
            const QByteArray n = "Grid" + QByteArray::number(g);
            QTest::newRow(n + " plain") << g << 0 << false;
            QTest::newRow(n + " Ctrl") << g << ctrl << true;
            QTest::newRow(n + " Ctrl+Shift") << g << (ctrl | shift) << false;
            QTest::newRow(n + " Ctrl+Alt") << g << (ctrl | alt) << false;
            QTest::newRow(n + " Shift") << g << shift << false;
        }
    }
    // Seeded 3/3/3; the press is on row 1, which holds code 2 in both lists.
    void pressModifiers()
    {
        QFETCH(int, grid);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        Editor e;
        e.seed(3, 3, 3);
        e.open();
        e.press(grid, 1, Qt::KeyboardModifiers(modifiers));
        // the press selects and refreshes the lower lists whatever keys are held
        QCOMPARE(e.highlighted(grid), QList<int>{1});
        // Row 1 of the large list is large 2, so the middle list is refilled with large 2's
        // middles and the small list with those of 2/1; row 1 of the middle list is 1/2, whose
        // first small is 小1-2-1.
        if (grid == 1) {
            QCOMPARE(e.current(1), qint16(2));
            QCOMPARE(e.names(2).first(), QStringLiteral("中2-1"));
            QCOMPARE(e.names(3).first(), QStringLiteral("小2-1-1"));
        } else {
            QCOMPARE(e.current(2), qint16(2));
            QCOMPARE(e.names(3).first(), QStringLiteral("小1-2-1"));
        }
        // Whatever list was pressed, the small list starts again at row 0 with code 1.
        QCOMPARE(e.highlighted(3), QList<int>{0});
        QCOMPARE(e.current(3), qint16(1));
        const QString frame = grid == 1 ? QStringLiteral("Frame_Dai") : QStringLiteral("Frame_Chu");
        QCOMPARE(e.openFrame(), opens ? frame : QString());
        if (opens) {
            const QString box = grid == 1 ? QStringLiteral("IN_Dai") : QStringLiteral("IN_Chu");
            // The frame loads the pressed entry's name: 大2 for large row 1, 中1-2 for middle row 1
            // under large 1.
            QCOMPARE(e.edit(box)->text(), grid == 1 ? QStringLiteral("大2") : QStringLiteral("中1-2"));
        }
        // An entry was pressed, not a blank row, so nothing beeps.
        QCOMPARE(e.beeps, 0);
    }

    void pressClosesAnOpenFrame()
    {
        Editor e;
        e.seed(2, 2, 2);
        e.open();
        e.click(3, 0);
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        // A plain press on another list closes the open small frame without a key held.
        e.press(1, 0);
        QCOMPARE(e.openFrame(), QString());
        e.press(2, 1, Qt::ControlModifier);
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Chu"));
        // Cmd_Can closes the frame without asking anything.
        e.button("Frame_Chu", "Cmd_Can")->click();
        QCOMPARE(e.openFrame(), QString());
    }

    // Seeded 2/2/2, so rows 2 and up of every list are blank.
    void blankParentBeeps()
    {
        Editor e;
        e.seed(2, 2, 2);
        e.open();
        // A blank large row gives code 0 and empties both lower lists.
        e.press(1, 5);  // blank large row
        QCOMPARE(e.current(1), qint16(0));
        QVERIFY(e.names(2).isEmpty() && e.names(3).isEmpty());
        // Ctrl on the middle list with no large class selected beeps once and opens no frame,
        // though the press still moves the highlight to row 0.
        e.press(2, 0, Qt::ControlModifier);
        QCOMPARE(e.beeps, 1);
        QCOMPARE(e.openFrame(), QString());
        QVERIFY(e.highlighted(2) == QList<int>{0});
        // A click on the small list with no parent selected beeps as well, making two.
        e.click(3, 0);
        QCOMPARE(e.beeps, 2);
        QCOMPARE(e.openFrame(), QString());

        // a large class without middle classes: the small list beeps as well
        e.press(1, 0);
        // Large 1 has middles, but row 4 of its middle list is blank, so the middle code is 0 and
        // a click on the small list beeps a third time.
        e.press(2, 4);
        QCOMPARE(e.current(2), qint16(0));
        e.click(3, 0);
        QCOMPARE(e.beeps, 3);
    }

    // Ctrl on large row 1 (large 2) and register with a new name: the row, its code 2 and the
    // count of three large classes stay, so this is an update and no new row.
    void renameKeepsTheRow()
    {
        Editor e;
        e.seed(3, 2, 2);
        e.open();
        e.press(1, 1, Qt::ControlModifier);
        e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("排水設備"));
        e.button("Frame_Dai", "Cmd_Dai_Toroku")->click();
        QCOMPARE(e.names(1), (QStringList{QStringLiteral("大1"), QStringLiteral("排水設備"), QStringLiteral("大3")}));
        QCOMPARE(e.highlighted(1), QList<int>{1});
        QCOMPARE(e.current(1), qint16(2));
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類大")), 3);

        // The same for middle row 1 under large 2, after the large rename left large 2 selected.
        e.press(2, 1, Qt::ControlModifier);
        e.type(e.edit(QStringLiteral("IN_Chu")), QStringLiteral("鋳鉄管"));
        e.button("Frame_Chu", "Cmd_Chu_Toroku")->click();
        QCOMPARE(e.names(2), (QStringList{QStringLiteral("中2-1"), QStringLiteral("鋳鉄管")}));
        QCOMPARE(e.highlighted(2), QList<int>{1});
        QCOMPARE(e.current(2), qint16(2));
    }

    // Each level with both answers; the answer is stored as an int because the data column is int.
    void deleteWithCascade_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("answer");
        QTest::newRow("large, yes") << 1 << int(Messenger::Yes);
        QTest::newRow("large, no") << 1 << int(Messenger::No);
        QTest::newRow("middle, yes") << 2 << int(Messenger::Yes);
        QTest::newRow("middle, no") << 2 << int(Messenger::No);
        QTest::newRow("small, yes") << 3 << int(Messenger::Yes);
        QTest::newRow("small, no") << 3 << int(Messenger::No);
    }
    void deleteWithCascade()
    {
        QFETCH(int, level);
        QFETCH(int, answer);
        Editor e;
        e.seed(3, 3, 3);
        e.open();
        // Queued before the delete click, which asks exactly one question.
        e.messenger.answers = {answer};
        const int before[3] = {e.count(QStringLiteral("SELECT COUNT(*) FROM 分類大")),
                               e.count(QStringLiteral("SELECT COUNT(*) FROM 分類中")),
                               e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小"))};
        const char *frame = level == 1 ? "Frame_Dai" : level == 2 ? "Frame_Chu" : "Frame_Sho";
        const char *del = level == 1 ? "Cmd_Dai_Del" : level == 2 ? "Cmd_Chu_Del" : "Cmd_Sho_Del";
        // The small frame is opened by a plain click on row 1 (entry 1/1/2); the others with Ctrl,
        // on large row 0 (large 1) or middle row 1 (middle 1/2).
        if (level == 3) {
            e.click(3, 1);
        } else {
            e.press(level, level == 1 ? 0 : 1, Qt::ControlModifier);
        }
        e.button(frame, del)->click();
        // Each level asks its own numbered question (11 large, 10 middle, 9 small), and the
        // recorded questions must be exactly that one text.
        const int question = level == 1 ? 11 : level == 2 ? 10 : 9;
        QCOMPARE(e.messenger.questions, QStringList{QuestionText(question)});
        const int after[3] = {e.count(QStringLiteral("SELECT COUNT(*) FROM 分類大")),
                              e.count(QStringLiteral("SELECT COUNT(*) FROM 分類中")),
                              e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小"))};
        // No: the frame stays open and no table changes.
        if (answer == Messenger::No) {
            QCOMPARE(e.openFrame(), QString::fromLatin1(frame));
            for (int i = 0; i < 3; ++i) QCOMPARE(after[i], before[i]);
            return;
        }
        QCOMPARE(e.openFrame(), QString());
        if (level == 1) {
            // large 1 with its 3 middle and 6 small classes; the others move up, row 0 selected
            QCOMPARE(after[0], before[0] - 1);
            QCOMPARE(after[1], before[1] - 3);
            QCOMPARE(after[2], before[2] - 6);
            QCOMPARE(e.names(1), (QStringList{QStringLiteral("大2"), QStringLiteral("大3")}));
            QCOMPARE(e.highlighted(1), QList<int>{0});
            // Row 0 now holds large 2, so the selected code is 2 and the middle list shows large
            // 2's middles.
            QCOMPARE(e.current(1), qint16(2));
            QCOMPARE(e.names(2).first(), QStringLiteral("中2-1"));
        } else if (level == 2) {
            QCOMPARE(after[0], before[0]);
            // Middle 1/2 goes with its three smalls; codes are not renumbered, so 中1-3 keeps its
            // name and code.
            QCOMPARE(after[1], before[1] - 1);
            QCOMPARE(after[2], before[2] - 3);
            QCOMPARE(e.names(2), (QStringList{QStringLiteral("中1-1"), QStringLiteral("中1-3")}));
            QCOMPARE(e.highlighted(2), QList<int>{0});
            // Smalls under large 2's middle 2 share the CCODE 2 but not the DCODE, and are
            // untouched.
            QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 2 AND CCODE = 2")), 3);
        } else {
            QCOMPARE(after[1], before[1]);
            QCOMPARE(after[2], before[2] - 1);
            // The deleted 1/1/2 leaves 1/1/1 and 1/1/3; no code is reused or renumbered.
            QCOMPARE(e.names(3), (QStringList{QStringLiteral("小1-1-1"), QStringLiteral("小1-1-3")}));
            // the same row stays selected and now holds the entry that moved up
            QCOMPARE(e.highlighted(3), QList<int>{1});
            QCOMPARE(e.current(3), qint16(3));
        }
    }

    // An action names the level and what to try. A "sho|..." action is split on '|' into name,
    // kind, shape, unit and price, so "sho|名|種||m|12円" types a price of 12円 with an empty shape.
    // Each row expects exactly one error, by number.
    void refusals_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("error");
        QTest::newRow("empty large name") << "dai-register-empty" << 39;
        QTest::newRow("delete blank large") << "dai-delete-blank" << 40;
        QTest::newRow("empty middle name") << "chu-register-empty" << 37;
        QTest::newRow("delete blank middle") << "chu-delete-blank" << 38;
        QTest::newRow("empty price") << "sho|名|種||m|" << 35;
        QTest::newRow("price not a number") << "sho|名|種||m|12円" << 19;
        QTest::newRow("price with two points") << "sho|名|種||m|1.2.3" << 19;
        QTest::newRow("empty small name") << "sho||種||m|100" << 31;
        QTest::newRow("empty item name") << "sho|名|||m|100" << 32;
        QTest::newRow("empty unit") << "sho|名|種|||100" << 33;
        // An empty name and a non-numeric price together give only the price error: the checks
        // stop at the first one that fails, and the price check runs first.
        QTest::newRow("empty name and letters: first check only") << "sho||||m|abc" << 19;
        QTest::newRow("delete blank small") << "sho-delete-blank" << 36;
    }
    void refusals()
    {
        QFETCH(QString, action);
        QFETCH(int, error);
        Editor e;
        e.seed(2, 2, 2);
        e.open();
        // The sum of all three counts, compared at the end to show that a refusal writes nothing
        // to any table.
        const int rowsBefore = e.count(QStringLiteral("SELECT (SELECT COUNT(*) FROM 分類大) + (SELECT COUNT(*) FROM 分類中) + (SELECT COUNT(*) FROM 分類小)"));
        QString expectedFrame;
        if (action.startsWith(QStringLiteral("dai"))) {
            // Row 7 is blank in a 2/2/2 seed; row 0 is large 1 and is used for the empty-name
            // register.
            e.press(1, action.endsWith(QStringLiteral("blank")) ? 7 : 0, Qt::ControlModifier);
            // The Ctrl press has loaded the entry's name into the box; it is cleared so that
            // register sees an empty name.
            e.edit(QStringLiteral("IN_Dai"))->clear();
            e.button("Frame_Dai", action.contains(QStringLiteral("delete")) ? "Cmd_Dai_Del" : "Cmd_Dai_Toroku")->click();
            expectedFrame = QStringLiteral("Frame_Dai");
        } else if (action.startsWith(QStringLiteral("chu"))) {
            e.press(2, action.endsWith(QStringLiteral("blank")) ? 7 : 0, Qt::ControlModifier);
            e.edit(QStringLiteral("IN_Chu"))->clear();
            e.button("Frame_Chu", action.contains(QStringLiteral("delete")) ? "Cmd_Chu_Del" : "Cmd_Chu_Toroku")->click();
            expectedFrame = QStringLiteral("Frame_Chu");
        } else if (action == QStringLiteral("sho-delete-blank")) {
            // Row 9 of the small list is blank, so the frame opens empty, and a delete there has
            // nothing to delete.
            e.click(3, 9);
            e.button("Frame_Sho", "Cmd_Sho_Del")->click();
            expectedFrame = QStringLiteral("Frame_Sho");
        } else {
            const QStringList f = action.split(u'|');
            e.click(3, 9);
            e.fillSmall(f[1], f[2], f[3], f[4], f[5]);
            e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
            expectedFrame = QStringLiteral("Frame_Sho");
        }
        // Exactly one error, no question, the frame still open and the table counts unchanged.
        QCOMPARE(e.messenger.errors, QStringList{ErrorText(error)});
        QVERIFY(e.messenger.questions.isEmpty());
        QCOMPARE(e.openFrame(), expectedFrame);
        QCOMPARE(e.count(QStringLiteral("SELECT (SELECT COUNT(*) FROM 分類大) + (SELECT COUNT(*) FROM 分類中) + (SELECT COUNT(*) FROM 分類小)")), rowsBefore);
    }

    // What the register stores in ten-thousandths of a yen: "1,500" is read only up to the comma,
    // giving 1 yen = 10000; "-300" gives −3000000; " 42 " has its blanks dropped and gives 420000.
    void priceReading_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("stored"); // ten-thousandths
        QTest::newRow("grouped digits read up to the comma") << "1,500" << qint64(10000);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("decimal") << "12.5" << qint64(125000);
        QTest::newRow("negative") << "-300" << qint64(-3000000);
        QTest::newRow("blanks around") << " 42 " << qint64(420000);
    }
    void priceReading()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, stored);
        Editor e;
        // One large and one middle class without any smalls, so the only 単価 in 分類小 afterwards is
        // the one saved here.
        e.seed(1, 1, 0);
        e.open();
        e.click(3, 0);
        e.fillSmall(QStringLiteral("名"), QStringLiteral("種"), QString(), QStringLiteral("m"), QString());
        // setText passes the whole text at once, bypassing the per-key filtering, so commas, minus
        // signs and blanks reach the register's own price reading.
        e.sho(4)->setText(typed);
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QVERIFY(e.messenger.errors.isEmpty());
        QCOMPARE(TestDataDir::scalar(e.db(), QStringLiteral("SELECT 単価 FROM 分類小")).toLongLong(), stored);
    }

    // The list grows: saving into the blank row 49 moves on to the new blank row 50, and what is
    // typed there is a new entry again.
    void advancePassesRowFortyNine()
    {
        // 49 smalls fill rows 0 to 48, and row 49 is the one blank row of a 50-row list.
        Editor e;
        e.seed(1, 1, 49);
        e.open();
        QCOMPARE(e.grid(3)->rowCount(), 50);
        e.click(3, 49);
        e.fillSmall(QStringLiteral("五十番目"), QStringLiteral("種"), QString(), QStringLiteral("本"), QStringLiteral("70"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        // Saving into the last row adds a row, and the frame moves to the new blank row 50 with
        // code 0.
        QCOMPARE(e.grid(3)->rowCount(), 51);
        QCOMPARE(e.grid(3)->item(49, 0)->text(), QStringLiteral("五十番目"));
        QCOMPARE(e.highlighted(3), QList<int>{50});
        QCOMPARE(e.current(3), qint16(0));
        for (int i = 0; i < 5; ++i) QVERIFY(e.sho(i)->text().isEmpty());
        e.fillSmall(QStringLiteral("五十一番目"), QStringLiteral("種"), QString(), QStringLiteral("本"), QStringLiteral("75"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1")), 51);
        // The two saves became SCODE 50 at 70 yen (700000) and SCODE 51 at 75 yen (750000); the
        // second did not overwrite the first.
        QCOMPARE(e.count(QStringLiteral("SELECT 単価 FROM 分類小 WHERE SCODE = 50")), 700000);
        QCOMPARE(e.count(QStringLiteral("SELECT 単価 FROM 分類小 WHERE SCODE = 51")), 750000);
        QCOMPARE(e.highlighted(3), QList<int>{51});
    }

    // An entry typed into the last blank row, far below a short list, is shown at the list's
    // end; the frame moves on to the blank row after it.
    void savingInTheLastRowBelowAShortList()
    {
        Editor e;
        // Three smalls fill rows 0 to 2, so row 49 is a blank row well below them.
        e.seed(1, 1, 3);
        e.open();
        e.click(3, 49);
        e.fillSmall(QStringLiteral("下の方"), QStringLiteral("種"), QString(), QStringLiteral("本"), QStringLiteral("5"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.names(3).last(), QStringLiteral("下の方"));
        // The entry typed at row 49 shows at row 3, right after the list, and the highlight goes
        // to row 4.
        QCOMPARE(e.highlighted(3), QList<int>{4});
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        QVERIFY(e.sho(0)->text().isEmpty());
        e.fillSmall(QStringLiteral("その次"), QStringLiteral("種"), QString(), QStringLiteral("本"), QStringLiteral("6"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        // The next entry follows it at row 4, and the table has five smalls under 1/1.
        QCOMPARE(e.names(3), (QStringList{QStringLiteral("小1-1-1"), QStringLiteral("小1-1-2"), QStringLiteral("小1-1-3"),
                                          QStringLiteral("下の方"), QStringLiteral("その次")}));
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1")), 5);
    }

    // Entry after entry typed into one middle class, well past the fifty rows the list starts
    // with: each 登録 adds one, none overwrites the one before.
    void sixtySmallClassesEachNew()
    {
        Editor e;
        e.seed(1, 1, 0);
        e.open();
        // Row 0 is blank, as 1/1 has no smalls.
        e.click(3, 0);
        QStringList typed;
        for (int i = 1; i <= 60; ++i) {
            const QString name = QStringLiteral("追加品%1").arg(i);
            typed << name;
            e.fillSmall(name, QStringLiteral("追加品"), QString(), QStringLiteral("個"), QString::number(i * 10));
            e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
            // After the i-th save, row i is the blank row, highlighted with its boxes empty.
            QCOMPARE(e.highlighted(3), QList<int>{i});
            QVERIFY(e.sho(0)->text().isEmpty());
        }
        QVERIFY(e.messenger.errors.isEmpty());
        QCOMPARE(e.names(3), typed);
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小 WHERE DCODE = 1 AND CCODE = 1")), 60);
        // Sixty distinct names show that no save replaced an earlier entry.
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(DISTINCT 名称) FROM 分類小")), 60);
        // Codes around the 50-row boundary: each holds its own name and a price of code × 10 yen.
        for (int code : {49, 50, 51, 60}) {
            const std::optional<MinorClass> m = ReadMinorClass(e.d.store(), 1, 1, qint16(code));
            QVERIFY(m);
            QCOMPARE(m->名称, QStringLiteral("追加品%1").arg(code));
            QCOMPARE(m->単価, Currency::fromYen(code * 10));
        }
        QCOMPARE(e.grid(3)->rowCount(), 61);
        // After the last save, row 60 lies inside the viewport, so the list has scrolled along
        // with the entries.
        QVERIFY(e.grid(3)->viewport()->rect().contains(e.grid(3)->visualItemRect(e.grid(3)->item(60, 0))));
        SnapshotIfAsked(&e.area, QStringLiteral("frmSub3_sixty_small_classes"));
    }

    void updateAdvancesToTheNextEntry()
    {
        Editor e;
        e.seed(1, 1, 3);
        e.open();
        // Row 0 is small 1/1/1: kind 種1 and a price of 10000 ten-thousandths, shown as "1".
        e.click(3, 0);
        QCOMPARE(e.sho(1)->text(), QStringLiteral("種1"));
        QCOMPARE(e.sho(4)->text(), QStringLiteral("1"));
        e.type(e.sho(0), QStringLiteral("改"));
        // Register on an existing entry updates it and moves the frame to the next entry, loading
        // 小1-1-2 with price "2"; the count stays at three.
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.names(3).first(), QStringLiteral("改"));
        QCOMPARE(e.highlighted(3), QList<int>{1});
        QCOMPARE(e.current(3), qint16(2));
        QCOMPARE(e.sho(0)->text(), QStringLiteral("小1-1-2"));
        QCOMPARE(e.sho(4)->text(), QStringLiteral("2"));
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小")), 3);
    }

    // Another PC saved or deleted the entry while its frame was open here: 登録 writes nothing,
    // says so, and on はい shows the entry as it is stored now (or closes when it is gone).
    void entryChangedOrDeletedElsewhere_data()
    {
        // Every level, changed or deleted elsewhere, and answered either way: twelve rows.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("reread");
        for (int level = 1; level <= 3; ++level)
            for (bool deleted : {false, true})
                for (bool reread : {false, true})
                    QTest::addRow("level %d, %s, %s", level, deleted ? "deleted" : "changed", reread ? "read again" : "kept")
                        << level << deleted << reread;
    }
    void entryChangedOrDeletedElsewhere()
    {
        QFETCH(int, level);
        QFETCH(bool, deleted);
        QFETCH(bool, reread);
        Editor e;
        e.seed(2, 2, 2);
        e.open();
        const char *frames[] = {"Frame_Dai", "Frame_Chu", "Frame_Sho"};
        const char *buttons[] = {"Cmd_Dai_Toroku", "Cmd_Chu_Toroku", "Cmd_Sho_Toroku"};
        QLineEdit *box = level == 1 ? e.edit(QStringLiteral("IN_Dai")) : level == 2 ? e.edit(QStringLiteral("IN_Chu")) : e.sho(0);
        // Row 1 is the entry the other side then changes or deletes: large 2, middle 1/2 or small
        // 1/1/2.
        if (level == 3) e.click(3, 1);
        else e.press(level, 1, Qt::ControlModifier);
        QCOMPARE(e.openFrame(), QString::fromLatin1(frames[level - 1]));

        // The other PC's save or delete of the same entry (large 2, middle 1/2, small 1/1/2): on
        // the server another PC's store; on the files, which no second PC opens, the same rows
        // written as its save would write them.
        const QString table = level == 1 ? QStringLiteral("分類大") : level == 2 ? QStringLiteral("分類中") : QStringLiteral("分類小");
        const QString key = level == 1 ? QStringLiteral("DCODE = 2") : level == 2 ? QStringLiteral("DCODE = 1 AND CCODE = 2")
                                                                        : QStringLiteral("DCODE = 1 AND CCODE = 1 AND SCODE = 2");
        if (!TestDataDir::onServer()) {
            TestDataDir::exec(e.db(), deleted ? QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, key)
                                              : QStringLiteral("UPDATE %1 SET 名称 = 'ほかのパソコン', 版 = 版 + 1 WHERE %2").arg(table, key));
        } else {
            std::unique_ptr<Store> other = e.d.anotherPc();
            const QString name = QStringLiteral("ほかのパソコン");
            if (level == 1 && deleted) Dai_Del(*other, 2);
            // at(1) is the second large class, large 2, and its current 版 is passed in as any save
            // passes it.
            if (level == 1 && !deleted) Dai_Toroku(*other, MajorClass{2, name, ReadMajorClasses(*other).at(1).版});
            if (level == 2 && deleted) Chu_Del(*other, 1, 2);
            if (level == 2 && !deleted) Chu_Toroku(*other, MiddleClass{1, 2, name, ReadMiddleClasses(*other, 1).at(1).版});
            if (level == 3 && deleted) Sho_Del(*other, 1, 1, 2);
            if (level == 3 && !deleted) {
                MinorClass m = *ReadMinorClass(*other, 1, 1, 2);
                m.名称 = name;
                Sho_Toroku(*other, m);
            }
        }
        // Contents after the other side's write; the register below must leave exactly this.
        const QStringList stored = e.contents();

        e.type(box, QStringLiteral("この画面の名前"));
        // Queued before register, which asks once whether to read again.
        e.messenger.answers = {reread ? Messenger::Yes : Messenger::No};
        e.button(frames[level - 1], buttons[level - 1])->click();
        QCOMPARE(e.contents(), stored);
        QCOMPARE(e.messenger.questions.size(), 1);
        QVERIFY2(e.messenger.questions[0].contains(deleted ? QStringLiteral("ほかのパソコンで削除されました")
                                                           : QStringLiteral("ほかのパソコンで変更されています")),
                 qPrintable(e.messenger.questions[0]));
        // The conflict is a question; no information message appears besides it.
        QVERIFY(e.messenger.informations.isEmpty());
        if (!reread) {
            // The screen keeps what was typed.
            QCOMPARE(e.openFrame(), QString::fromLatin1(frames[level - 1]));
            QCOMPARE(box->text(), QStringLiteral("この画面の名前"));
            return;
        }
        // Read again after a delete: the frame closes and the typed name is not in the list.
        if (deleted) {
            QVERIFY(e.openFrame().isEmpty());
            QVERIFY(!e.names(level).contains(QStringLiteral("この画面の名前")));
            return;
        }
        // Read again after a change: the frame stays, and both the box and the list show the other
        // side's name.
        QCOMPARE(e.openFrame(), QString::fromLatin1(frames[level - 1]));
        QCOMPARE(box->text(), QStringLiteral("ほかのパソコン"));
        QVERIFY(e.names(level).contains(QStringLiteral("ほかのパソコン")));
        // What was read again can be saved over.
        e.type(box, QStringLiteral("読み直してから"));
        e.button(frames[level - 1], buttons[level - 1])->click();
        // The second register asks nothing new, so the count of questions stays at one and the
        // typed name is stored.
        QCOMPARE(e.messenger.questions.size(), 1);
        QCOMPARE(TestDataDir::scalar(e.db(), QStringLiteral("SELECT 名称 FROM %1 WHERE %2").arg(table, key)).toString(),
                 QStringLiteral("読み直してから"));
    }

    // Refilling a list after a save or a rename keeps it where it was scrolled to: the row being
    // edited stays in view.
    void savingKeepsTheListScrolled()
    {
        Editor e;
        // 40 large classes, and 40 smalls under 1/1, so both the large and the small lists are
        // long enough to scroll.
        e.seed(40, 1, 40);
        e.open();
        // A click on row 35 scrolls the small list down past the top.
        e.click(3, 35);
        const int scrolled = e.grid(3)->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        e.type(e.sho(0), QStringLiteral("改"));
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        // Register moves the frame on to row 36, and the list is not scrolled back up: row 36 is
        // still in view.
        QCOMPARE(e.highlighted(3), QList<int>{36});
        QVERIFY(e.grid(3)->verticalScrollBar()->value() >= scrolled);
        QVERIFY(e.grid(3)->viewport()->rect().contains(e.grid(3)->visualItemRect(e.grid(3)->item(36, 0))));

        // Ctrl on large row 38 (large 39) scrolls the large list; the rename keeps the same row
        // highlighted and the same scroll value.
        e.press(1, 38, Qt::ControlModifier);
        const int large = e.grid(1)->verticalScrollBar()->value();
        QVERIFY(large > 0);
        e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("改名"));
        e.button("Frame_Dai", "Cmd_Dai_Toroku")->click();
        QCOMPARE(e.highlighted(1), QList<int>{38});
        QCOMPARE(e.grid(1)->verticalScrollBar()->value(), large);
    }

    // Limits in bytes as the boxes count them: full-width characters count two, half-width ones
    // one, half-width katakana included. The shape case: ab is 2 bytes and １ to ６ make 14; ７ would
    // reach 16 and is refused, but c makes 15 and fits.
    void byteLimits_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("unit: two full-width") << "IN_Sho_3" << QStringLiteral("ヶ所ヶ") << QStringLiteral("ヶ所");
        QTest::newRow("unit: four half-width") << "IN_Sho_3" << "abcde" << "abcd";
        QTest::newRow("unit: one full, two half") << "IN_Sho_3" << QStringLiteral("本mmm") << QStringLiteral("本mm");
        QTest::newRow("unit: half-width katakana count one") << "IN_Sho_3" << QStringLiteral("ｹｰｽｽｽ") << QStringLiteral("ｹｰｽｽ");
        QTest::newRow("shape: 15 bytes, a half-width still fits") << "IN_Sho_2" << QStringLiteral("ab１２３４５６７c") << QStringLiteral("ab１２３４５６c");
        QTest::newRow("price: 8 bytes") << "IN_Sho_4" << "1234567890" << "12345678";
        // Full-width digits and the full-width point become half-width as they are typed, and the
        // eight-byte limit stops after "1234.567".
        QTest::newRow("price: full-width digits read as half-width") << "IN_Sho_4" << QStringLiteral("１２３４．５６７８９") << "1234.567";
        QTest::newRow("small name: 24 bytes") << "IN_Sho_0" << QStringLiteral("一二三四五六七八九十一二三") << QStringLiteral("一二三四五六七八九十一二");
        QTest::newRow("item name: 24 bytes") << "IN_Sho_1" << QString(30, u'x') << QString(24, u'x');
        QTest::newRow("large name: 24 bytes") << "IN_Dai" << QStringLiteral("あいうえおかきくけこさしす") << QStringLiteral("あいうえおかきくけこさし");
        QTest::newRow("middle name: 24 bytes") << "IN_Chu" << QStringLiteral("abcdefghijklmnopqrstuvwx漢") << QStringLiteral("abcdefghijklmnopqrstuvwx");
    }
    void byteLimits()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // Nothing is seeded, and the boxes are typed into directly without their frame being
        // opened.
        Editor e;
        e.open();
        QLineEdit *edit = e.edit(box);
        typeKeys(edit, typed);
        QCOMPARE(edit->text(), kept);
    }

    void priceBoxIsRightAlignedWithoutInputMethod()
    {
        Editor e;
        e.open();
        // The price box alone is right-aligned and has the input method turned off; the four other
        // small boxes are left as they are.
        QVERIFY(e.sho(4)->alignment() & Qt::AlignRight);
        QVERIFY(!e.sho(4)->testAttribute(Qt::WA_InputMethodEnabled));
        for (int i = 0; i < 4; ++i) QVERIFY(!(e.sho(i)->alignment() & Qt::AlignRight));
    }

    void longListsGrowAndScroll()
    {
        Editor e;
        // 60 large classes give 61 rows: all of them plus one blank row at the end.
        e.seed(60, 1, 0);
        e.open();
        QCOMPARE(e.grid(1)->rowCount(), 61);
        QCOMPARE(e.names(1).size(), 60);
        QCOMPARE(e.names(1).last(), QStringLiteral("大60"));
        // Row 57 needs scrolling to reach; the press still selects code 58.
        e.press(1, 57);
        QCOMPARE(e.current(1), qint16(58));
        QCOMPARE(e.highlighted(1), QList<int>{57});
        // Ctrl on blank row 60 and register: the new class gets code 61 and the list grows to 62
        // rows.
        e.press(1, 60, Qt::ControlModifier);
        e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("六十一"));
        e.button("Frame_Dai", "Cmd_Dai_Toroku")->click();
        QCOMPARE(e.current(1), qint16(61));
        QCOMPARE(e.grid(1)->item(60, 0)->text(), QStringLiteral("六十一"));
        QCOMPARE(e.grid(1)->rowCount(), 62);
    }

    void storeFailureIsReportedAndChangesNothing()
    {
        Editor e;
        e.seed(2, 2, 2);
        // Makes any delete from 分類大 fail with the database message "locked".
        TestDataDir::failOn(e.db(), QStringLiteral("refuse"), QStringLiteral("BEFORE DELETE ON 分類大"), {}, QStringLiteral("locked"));
        e.open();
        e.messenger.answers = {Messenger::Yes};
        e.press(1, 0, Qt::ControlModifier);
        e.button("Frame_Dai", "Cmd_Dai_Del")->click();
        QCOMPARE(e.messenger.informations.size(), 1);
        // The message names the action; the database's message appears only in the details.
        QVERIFY(e.messenger.informations.first().contains(QStringLiteral("大分類の削除")));
        // The engine's own words only under 詳細.
        QVERIFY(!e.messenger.informations.first().contains(QStringLiteral("locked")));
        QVERIFY(e.messenger.details.first().contains(QStringLiteral("locked")));
        // After the failure the frame stays, both large classes remain, and all eight smalls are
        // still there.
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Dai"));
        QCOMPARE(e.names(1), (QStringList{QStringLiteral("大1"), QStringLiteral("大2")}));
        QCOMPARE(e.count(QStringLiteral("SELECT COUNT(*) FROM 分類小")), 8);
    }

    void codeLimitIsReported()
    {
        Editor e;
        // The one large class holds code 32767, the largest a qint16 can hold, so a new class
        // would need a code past it.
        TestDataDir::exec(e.db(), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (32767, '最後')"));
        e.open();
        // Row 1 is the blank row below it.
        e.press(1, 1, Qt::ControlModifier);
        e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("溢れ"));
        e.button("Frame_Dai", "Cmd_Dai_Toroku")->click();
        QCOMPARE(e.messenger.informations.size(), 1);
        QVERIFY(e.messenger.informations.first().contains(QStringLiteral("32767")));
        // The refusal is reported with the limit in the message; no row is added and the frame
        // stays.
        QCOMPARE(e.names(1), QStringList{QStringLiteral("最後")});
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Dai"));
    }

    // While an edit frame is open the item picker of a breakdown sets the program-wide codes and
    // row to its own item, or resets them when it is cancelled. The frame still acts on the
    // entry it shows, and on nothing else.
    void frameActsOnItsOwnEntryAfterThePicker_data()
    {
        // Every level, with the picker used or cancelled, and register or delete: twelve rows.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("picked");   // an item was picked; otherwise the picker was cancelled
        QTest::addColumn<bool>("remove");   // 削除 rather than 登録
        for (int level = 1; level <= 3; ++level) {
            const QByteArray l = level == 1 ? "large" : level == 2 ? "middle" : "small";
            for (bool picked : {true, false})
                for (bool remove : {false, true})
                    QTest::newRow(l + (picked ? ", item picked" : ", picker cancelled") + (remove ? ", 削除" : ", 登録"))
                        << level << picked << remove;
        }
    }
    void frameActsOnItsOwnEntryAfterThePicker()
    {
        QFETCH(int, level);
        QFETCH(bool, picked);
        QFETCH(bool, remove);
        Editor e;
        e.seedPipesAndStopValves();
        e.open();
        // The delete asks once and gets Yes; a register asks nothing.
        e.messenger.answers = {Messenger::Yes};
        // Starts as the current contents and is changed step by step to what the action should
        // leave; replace fails the case if the row to change isn't there.
        QStringList expected = e.contents();
        const auto replace = [&](const QString &from, const QString &to) {
            QVERIFY(expected.contains(from));
            expected.replace(expected.indexOf(from), to);
        };
        const char *frame = level == 1 ? "Frame_Dai" : level == 2 ? "Frame_Chu" : "Frame_Sho";
        // Large 1 and middle 1/1, then row 1, the φ20 pipe priced at 580 yen.
        if (level == 3) {
            e.press(1, 0);
            e.press(2, 0);
            e.click(3, 1);
            QCOMPARE(e.sho(0)->text(), QStringLiteral("ポリエチレン管 φ20"));
            SnapshotIfAsked(&e.area, QStringLiteral("frmSub3_small_frame"));
        } else {
            e.press(level, 0, Qt::ControlModifier);
        }

        // what the picker does to the session's row
        InputLine line;
        // A line as the picker leaves the program-wide state: with the stop valve's values when an
        // item was picked, and with only the row and kind when it was cancelled.
        line.行番号 = 3;
        line.工事種別 = QStringLiteral("1");
        if (picked) {
            line.名称 = QStringLiteral("甲形止水栓");
            line.形状寸法 = QStringLiteral("φ13");
            line.数量書式 = QStringLiteral("個");
            line.単価 = Currency::fromYen(2100);
        }
        // Set after the frame opened, as the picker would set it while the frame is showing.
        e.d.state.CurInputLine = line;

        if (remove) {
            e.button(frame, level == 1 ? "Cmd_Dai_Del" : level == 2 ? "Cmd_Chu_Del" : "Cmd_Sho_Del")->click();
            if (level == 1) {
                // Deleting large 1 removes it with its middle 1/1 and the smalls 1/1/1 and 1/1/2.
                expected.removeIf([](const QString &r) {
                    return r.startsWith(QStringLiteral("L1 ")) || r.startsWith(QStringLiteral("M1/")) || r.startsWith(QStringLiteral("S1/"));
                });
            } else if (level == 2) {
                expected.removeIf([](const QString &r) {
                    // The trailing blank and slash match 1/1 and no other code that merely begins
                    // with 1.
                    return r.startsWith(QStringLiteral("M1/1 ")) || r.startsWith(QStringLiteral("S1/1/"));
                });
            } else {
                expected.removeIf([](const QString &r) { return r.startsWith(QStringLiteral("S1/1/2 ")); });
            }
        } else if (level == 1) {
            e.type(e.edit(QStringLiteral("IN_Dai")), QStringLiteral("給水管"));
            e.button(frame, "Cmd_Dai_Toroku")->click();
            replace(QStringLiteral("L1 給水管材"), QStringLiteral("L1 給水管"));
        } else if (level == 2) {
            e.type(e.edit(QStringLiteral("IN_Chu")), QStringLiteral("ＰＥ管"));
            e.button(frame, "Cmd_Chu_Toroku")->click();
            replace(QStringLiteral("M1/1 ポリエチレン管"), QStringLiteral("M1/1 ＰＥ管"));
        } else {
            // 610 yen is stored as 6100000, replacing 5800000 in the expected row.
            e.type(e.sho(4), QStringLiteral("610"));
            e.button(frame, "Cmd_Sho_Toroku")->click();
            replace(QStringLiteral("S1/1/2 ポリエチレン管 φ20|m|5800000|ポリエチレン管|φ20"),
                    QStringLiteral("S1/1/2 ポリエチレン管 φ20|m|6100000|ポリエチレン管|φ20"));
        }
        QVERIFY(e.messenger.errors.isEmpty());
        // One question for a delete and none for a register; the state set by the picker changes
        // none of this.
        QCOMPARE(e.messenger.questions.size(), remove ? 1 : 0);
        QCOMPARE(e.contents(), expected);
        // the lists go on showing the editor's own classes, not the picker's
        if (!remove) {
            QCOMPARE(e.names(2).first(), level == 2 ? QStringLiteral("ＰＥ管") : QStringLiteral("ポリエチレン管"));
            QCOMPARE(e.names(3).first(), QStringLiteral("ポリエチレン管 φ13"));
        } else if (level == 3) {
            QCOMPARE(e.names(3), QStringList{QStringLiteral("ポリエチレン管 φ13")});
        }
    }

    // The user comes back to the program by clicking into the editor's list. The window system
    // tells of the activation only after the press; the press still selects the row it hit.
    void firstClickActs_data()
    {
        // The editor is either a separate top-level window or a sub-window of the area that is not
        // the active one.
        QTest::addColumn<bool>("ownWindow");  // a window of its own rather than a child of an area
        QTest::addColumn<int>("grid");
        QTest::newRow("area: middle row") << false << 2;
        QTest::newRow("area: small row") << false << 3;
        QTest::newRow("own window: middle row") << true << 2;
        QTest::newRow("own window: small row") << true << 3;
    }
    void firstClickActs()
    {
        QFETCH(bool, ownWindow);
        QFETCH(int, grid);
        Editor e;
        e.seed(3, 3, 3);
        QWidget sheet;  // the window the user worked in before
        std::unique_ptr<frmSub3> own;
        QWidget *top = nullptr;
        if (ownWindow) {
            // The window is owned by the unique_ptr; e.window only points at it for the fixture's
            // helpers.
            own = std::make_unique<frmSub3>(e.d.session(e.messenger));
            e.window = own.get();
            own->show();
            own->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(own.get()));
            top = own.get();
        } else {
            e.area.resize(900, 700);
            e.area.show();
            QVERIFY(QTest::qWaitForWindowActive(&e.area));
            // Another sub-window is added and made active afterwards, so the editor is not the
            // area's active sub-window before the press.
            QMdiSubWindow *sheetChild = e.area.addSubWindow(new QWidget);
            sheetChild->show();
            e.window = new frmSub3(e.d.session(e.messenger));
            e.sub = e.area.addSubWindow(e.window);
            e.sub->show();
            e.area.setActiveSubWindow(e.sub);
            e.area.setActiveSubWindow(sheetChild);
            top = &e.area;
        }
        // A third top-level window, made active so that neither the editor nor the area is active
        // at the press.
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));

        // The press goes to the list before the top window is activated, as in the order the
        // system delivers them.
        if (grid == 2) e.press(2, 1);
        else e.click(3, 2);
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
        // Lets any handling deferred by the activation run before the checks.
        QCoreApplication::processEvents();

        // The pressed row is selected and acted on: middle 1/2 refills the small list, and small
        // row 2 opens its frame on 小1-1-3.
        if (grid == 2) {
            QCOMPARE(e.highlighted(2), QList<int>{1});
            QCOMPARE(e.current(2), qint16(2));
            QCOMPARE(e.names(3).first(), QStringLiteral("小1-2-1"));
            QCOMPARE(e.openFrame(), QString());
        } else {
            QCOMPARE(e.highlighted(3), QList<int>{2});
            QCOMPARE(e.current(3), qint16(3));
            QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
            QCOMPARE(e.sho(0)->text(), QStringLiteral("小1-1-3"));
        }
        // The large list keeps row 0 throughout.
        QCOMPARE(e.highlighted(1), QList<int>{0});

        // coming to the editor again from the other window starts from the top, as always
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // In the area, the first sub-window in creation order (the one added as sheetChild)
        // becomes active, so switching back to the editor is a new activation.
        if (!ownWindow) e.area.setActiveSubWindow(e.area.subWindowList().first());
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
        if (!ownWindow) e.area.setActiveSubWindow(e.sub);
        QCoreApplication::processEvents();
        // Frame closed and every list back at row 0.
        QCOMPARE(e.openFrame(), QString());
        QCOMPARE(e.highlighted(2), QList<int>{0});
        QCOMPARE(e.highlighted(3), QList<int>{0});
    }

    void activationStartsFromTheTop()
    {
        Editor e;
        e.seed(3, 3, 3);
        e.open();
        // Large 3 is selected and the small frame opened, so that a return to the top would show.
        e.press(1, 2);
        e.click(3, 1);
        auto *other = e.area.addSubWindow(new QWidget);
        other->show();
        // Switching to another sub-window and back is a new activation.
        e.area.setActiveSubWindow(other);
        e.area.setActiveSubWindow(e.sub);
        QCOMPARE(e.openFrame(), QString());
        QCOMPARE(e.highlighted(1), QList<int>{0});
        QCOMPARE(e.current(1), qint16(1));
        QCOMPARE(e.current(2), qint16(1));
        QCOMPARE(e.current(3), qint16(1));
        // The large list is scrolled back to the top as well.
        QCOMPARE(e.grid(1)->verticalScrollBar()->value(), 0);
    }

    // A real message box takes the focus from the main window and gives it back when it closes;
    // coming back from it is no new activation: the frame, its typed values and the rows stay.
    void messageBoxKeepsTheFrameOpen()
    {
        // Opens a real dialog over the owner on every error and gives the activation back to the
        // owner, as a message box would.
        struct FocusTakingMessenger : ScriptedMessenger {
            QWidget *owner = nullptr;
            void errorBox(const QString &text) override
            {
                ScriptedMessenger::errorBox(text);
                // A parented QDialog is its own top-level window, so it takes the activation from
                // the area.
                QDialog box(owner);
                box.show();
                box.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&box));
                box.close();
                owner->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(owner));
            }
        };
        Editor e;
        e.seed(3, 3, 3);
        FocusTakingMessenger messenger;
        messenger.owner = &e.area;
        e.area.resize(900, 700);
        e.area.show();
        e.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e.area));
        // Built with the focus-taking messenger, not the fixture's, so errors go through the
        // real-dialog path and are recorded in this messenger.
        e.window = new frmSub3(e.d.session(messenger));
        e.sub = e.area.addSubWindow(e.window);
        e.sub->show();
        e.area.setActiveSubWindow(e.sub);
        QCoreApplication::processEvents();

        e.press(1, 1);
        e.click(3, 2);
        // The price is left empty, so register is refused with error 35 and the dialog appears.
        e.fillSmall(QStringLiteral("塩ビ管"), QStringLiteral("VP管"), QString(), QStringLiteral("m"), QString());
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCoreApplication::processEvents();
        QCOMPARE(messenger.errors, QStringList{ErrorText(35)});
        QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
        QCOMPARE(e.sho(0)->text(), QStringLiteral("塩ビ管"));
        // Large 2 and small row 2 (code 3) are still selected, and the frame and its text are
        // kept.
        QCOMPARE(e.highlighted(1), QList<int>{1});
        QCOMPARE(e.highlighted(3), QList<int>{2});
        QCOMPARE(e.current(1), qint16(2));
        QCOMPARE(e.current(3), qint16(3));
    }

    // The editor inside the real main window, with an estimate open and line 1's breakdown: the
    // user types an entry in the editor's frame, works in the breakdown (its sub-window becomes
    // the active one), and comes back with a press on the editor's 登録. The press acts once,
    // on what the frame shows, and the editor is the active window in front afterwards; no other
    // child window comes forward.
    void registerWhileAnotherWindowIsActive_data()
    {
        // Every level, with a new entry in a blank row or a rename: six rows.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("blank");  // a new entry in a blank row, rather than a rename
        for (int level = 1; level <= 3; ++level)
            for (bool blank : {true, false})
                QTest::newRow(QByteArray(level == 1 ? "large" : level == 2 ? "middle" : "small") + (blank ? ", new" : ", rename"))
                    << level << blank;
    }
    void registerWhileAnotherWindowIsActive()
    {
        QFETCH(int, level);
        QFETCH(bool, blank);
        Editor e;
        e.seedPipesAndStopValves();
        frmBG main(e.d.session(e.messenger));
        QVERIFY(e.startInMainWindow(main));
        e.d.state.LineTable[1] = {1, 1, QStringLiteral("給水工事"), QStringLiteral("1"), QStringLiteral("式"), {}};
        // Opens the editor through the main window's menu; it lives in a sub-window of the main
        // window's area.
        main.MENU_E3();
        e.window = main.materialEditor();
        QVERIFY(e.window);
        auto *editorSub = qobject_cast<QMdiSubWindow *>(e.window->parentWidget());
        QVERIFY(editorSub);

        // The editor is on an entry of the second large class, so that an activation that starts
        // the lists from the top again would show.
        QStringList expected = e.contents();
        const QString name = QStringLiteral("新しい名前");
        const char *frameName = level == 1 ? "Frame_Dai" : level == 2 ? "Frame_Chu" : "Frame_Sho";
        const char *toroku = level == 1 ? "Cmd_Dai_Toroku" : level == 2 ? "Cmd_Chu_Toroku" : "Cmd_Sho_Toroku";
        if (level == 3) {
            e.press(1, 1);
            e.press(2, 0);
            e.click(3, blank ? 1 : 0);
            if (blank) {
                // 2600 yen is stored as 26000000.
                e.fillSmall(name, QStringLiteral("甲形止水栓"), QStringLiteral("φ20"), QStringLiteral("個"), QStringLiteral("2600"));
                expected.append(QStringLiteral("S2/1/2 新しい名前|個|26000000|甲形止水栓|φ20"));
            } else {
                e.type(e.sho(0), name);
                expected.replace(6, QStringLiteral("S2/1/1 新しい名前|個|21000000|甲形止水栓|φ13"));
            }
        } else if (level == 2) {
            e.press(1, 1);
            e.press(2, blank ? 1 : 0, Qt::ControlModifier);
            e.type(e.edit(QStringLiteral("IN_Chu")), name);
            if (blank) expected.insert(4, QStringLiteral("M2/2 新しい名前"));
            else expected.replace(3, QStringLiteral("M2/1 新しい名前"));
        } else {
            e.press(1, blank ? 2 : 1, Qt::ControlModifier);
            e.type(e.edit(QStringLiteral("IN_Dai")), name);
            if (blank) expected.insert(2, QStringLiteral("L3 新しい名前"));
            else expected.replace(1, QStringLiteral("L2 新しい名前"));
        }
        QCOMPARE(e.openFrame(), QString::fromLatin1(frameName));

        // Line 1's breakdown, and a click into its grid: it is the active window now.
        main.openBreakdown(1);
        frmSub2 *breakdown = main.breakdownSheet();
        QVERIFY(breakdown);
        QTableWidget *rows = breakdown->grid();
        QVERIFY(clickThrough(&main, rows->viewport(), rows->visualItemRect(rows->item(2, 2)).center()));
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), breakdown);
        QVERIFY(breakdown->isAncestorOf(QApplication::focusWidget()));

        // The editor's 登録, where it shows beside the breakdown.
        QPushButton *button = e.button(frameName, toroku);
        auto *breakdownSub = qobject_cast<QMdiSubWindow *>(breakdown->parentWidget());
        const QPoint buttonInArea = main.mdiArea()->viewport()->mapFromGlobal(button->mapToGlobal(button->rect().center()));
        // Moves the breakdown's sub-window to the left of the button, so that it doesn't cover the
        // button and clickThrough reaches it.
        breakdownSub->move(buttonInArea.x() - breakdownSub->width() - 20, breakdownSub->y());
        QVERIFY(clickThrough(&main, button, button->rect().center()));
        QTest::qWait(20);  // what is deferred to the event loop (closes, focus moves) happens too

        QVERIFY(e.messenger.errors.isEmpty());
        QCOMPARE(e.contents(), expected);
        QVERIFY(main.mdiArea()->activeSubWindow());
        // The editor is the active sub-window, on top of the stacking order, and holds the focus.
        QCOMPARE(main.mdiArea()->activeSubWindow(), editorSub);
        QCOMPARE(main.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), editorSub);
        QVERIFY(editorSub->isAncestorOf(QApplication::focusWidget()));
        // The lists go on from where the entry was made.
        QCOMPARE(e.highlighted(1), QList<int>{level == 1 && blank ? 2 : 1});
        QVERIFY(e.names(level).contains(name));
        if (level == 3) {
            // the small frame stays open on the row below, ready for the next entry
            QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
            // The frame moves to the row below the entry: row 2 after a new entry in row 1, row 1
            // after a rename of row 0.
            QCOMPARE(e.highlighted(3), QList<int>{blank ? 2 : 1});
        } else {
            QCOMPARE(e.openFrame(), QString());
        }
    }

    // The editor opened without the mouse, by an assistive technology (a screen reader, UI
    // automation) pressing the menu item 材料の編集 of the main window or of a breakdown: the
    // first click into its lists acts like any other.
    void firstClickActsAfterAnAccessibleOpening_data()
    {
        // Opened from the main window's menu or the breakdown's, with the focus in this program or
        // elsewhere, and tested on the small or the middle list: eight rows.
        QTest::addColumn<bool>("fromBreakdown");
        QTest::addColumn<bool>("fromOutside");  // another program (the assistive one) has the focus
        QTest::addColumn<int>("grid");
        for (bool outside : {false, true})
            for (bool breakdown : {false, true})
                for (int grid : {3, 2})
                    QTest::newRow(QByteArray(breakdown ? "breakdown's menu" : "main window's menu")
                                  + (outside ? ", from outside" : "") + (grid == 3 ? ", small list" : ", middle list"))
                        << breakdown << outside << grid;
    }
    void firstClickActsAfterAnAccessibleOpening()
    {
        QFETCH(bool, fromBreakdown);
        QFETCH(bool, fromOutside);
        QFETCH(int, grid);
        Editor e;
        e.seed(3, 3, 3);
        frmBG main(e.d.session(e.messenger));
        QVERIFY(e.startInMainWindow(main));
        // The menu is searched under the main window or under the breakdown sheet, whichever this
        // row opens from.
        QWidget *owner = &main;
        if (fromBreakdown) {
            e.d.state.LineTable[1] = {1, 1, QStringLiteral("給水工事"), QStringLiteral("1"), QStringLiteral("式"), {}};
            main.openBreakdown(1);
            owner = main.breakdownSheet();
        }
        QWidget elsewhere;  // stands for the assistive program's own window
        if (fromOutside) {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }
        // The user walks the menu as the screen reader reads it: the menu is open.
        QMenu *menu = owner->findChild<QMenu *>(QStringLiteral("MENU_E"));
        QVERIFY(menu);
        // The menu bar is found as the first object associated with the menu's own action.
        QMenuBar *bar = qobject_cast<QMenuBar *>(menu->menuAction()->associatedObjects().first());
        QVERIFY(bar);
        // Opens the menu as keyboard navigation would, with no mouse involved.
        bar->setActiveAction(menu->menuAction());
        QTRY_VERIFY(menu->isVisible());
        QAccessibleInterface *menuItem = nullptr;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(list);
        // Looks for the item by its accessible name; if several matched, the last one found would
        // be used.
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == QStringLiteral("材料の編集")) menuItem = list->child(i);
        QVERIFY(menuItem);
        QVERIFY(menuItem->actionInterface());
        QVERIFY(menuItem->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Presses the item through the accessibility interface, as an assistive program would.
        menuItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(main.materialEditor());
        e.window = main.materialEditor();
        QTest::qWait(20);

        // Retried, because the activation of the new sub-window may arrive later through the event
        // loop.
        QTRY_COMPARE(main.mdiArea()->activeSubWindow()->widget(), e.window.data());
        const int row = grid == 2 ? 1 : 2;
        QVERIFY(clickThrough(&main, e.grid(grid)->viewport(), e.rowPoint(grid, row)));
        // When another window had the focus, the activation comes only after the press, as in
        // firstClickActs.
        if (fromOutside) {
            // the window system tells of the activation after the press
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            QCoreApplication::processEvents();
        }
        if (grid == 2) {
            QCOMPARE(e.highlighted(2), QList<int>{1});
            QCOMPARE(e.current(2), qint16(2));
            QCOMPARE(e.names(3).first(), QStringLiteral("小1-2-1"));
        } else {
            QCOMPARE(e.highlighted(3), QList<int>{2});
            QCOMPARE(e.openFrame(), QStringLiteral("Frame_Sho"));
            QCOMPARE(e.sho(0)->text(), QStringLiteral("小1-1-3"));
        }
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), e.window.data());
    }

    // Inside the main window: ending the editor while another child window is there hands the
    // activation to that window, and the program goes on.
    void endEditingInsideTheMainWindow()
    {
        TestDataDir d;
        ScriptedMessenger m;
        frmBG main(d.session(m));
        main.show();
        auto *other = new QWidget;
        other->setObjectName(QStringLiteral("other"));
        main.addChild(other);
        main.MENU_E3();
        // Found by object name in the main window, and watched through a QPointer so its deletion
        // can be awaited.
        QPointer<frmSub3> editor = main.findChild<frmSub3 *>(QStringLiteral("frmSub3"));
        QVERIFY(editor);
        // The other child is made active, and MENU_E3 then brings the same editor forward: after
        // it closes, just one sub-window remains.
        main.mdiArea()->setActiveSubWindow(main.mdiArea()->subWindowList().first());
        main.MENU_E3();
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), editor.data());
        // SUB_2 ends editing.
        editor->findChild<QAction *>(QStringLiteral("SUB_2"))->trigger();
        QTRY_VERIFY(editor.isNull());
        // Only the other child's sub-window remains, and it gets the activation.
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), other);
    }

    void endEditingClosesTheWindow()
    {
        Editor e;
        e.open();
        // Set by the test so that the close deletes the window, which the QPointer then shows.
        e.window->setAttribute(Qt::WA_DeleteOnClose);
        QAction *end = e.window->findChild<QAction *>(QStringLiteral("SUB_2"));
        QVERIFY(end);
        QCOMPARE(end->text(), QStringLiteral("編集終了"));
        end->trigger();
        QTRY_VERIFY(e.window.isNull());
    }

    // The small frame's composition: what the price leaves is shown as it is typed, material and
    // labour beyond the price are asked about before 登録 (No stores nothing), and what is
    // registered is what was typed, the trade's rate not being the item's.
    void compositionIsEditedWithTheItem()
    {
        Editor e;
        e.seedPipesAndStopValves();
        e.open();
        e.press(1, 0);
        e.press(2, 0);
        e.click(3, 1);
        // The φ20 pipe, stored at 5800000 ten-thousandths.
        QCOMPARE(e.sho(0)->text(), QStringLiteral("ポリエチレン管 φ20"));  // 580 yen a metre
        QLineEdit *material = e.edit(QStringLiteral("IN_Zairyo"));
        QLineEdit *bukake = e.edit(QStringLiteral("IN_Bukake"));
        auto *trade = e.window->findChild<QComboBox *>(QStringLiteral("CMB_Shokushu"));
        auto *summary = e.window->findChild<QLabel *>(QStringLiteral("LBL_Kosei"));
        QVERIFY(material && bukake && trade && summary);
        QVERIFY(material->isVisible() && summary->isVisible());
        // With nothing entered the summary starts with 内訳なし.
        QVERIFY(summary->text().startsWith(QStringLiteral("内訳なし")));

        trade->setCurrentIndex(trade->findText(QStringLiteral("配管工")));
        e.type(material, QStringLiteral("200"));
        e.type(bukake, QStringLiteral("0.015"));
        // 0.015 × 23,800 = 357; 580 − 200 − 357 = 23.
        QCOMPARE(summary->text(), QStringLiteral("労務費 357円　その他 23円"));
        SnapshotIfAsked(&e.area, QStringLiteral("frmSub3_composition"));

        // 300 + 357 = 657 is more than 580, so the summary warns of the excess.
        e.type(material, QStringLiteral("300"));
        QVERIFY(summary->text().contains(QStringLiteral("超えています")));
        SnapshotIfAsked(&e.area, QStringLiteral("frmSub3_composition_excess"));
        const QString stored = QStringLiteral("SELECT 構成 FROM 分類小 WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 2");
        // No: nothing is stored, the 構成 column reads 0, and the single question names the excess.
        e.messenger.answers = {Messenger::No};
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.messenger.questions.size(), 1);
        QVERIFY(e.messenger.questions[0].contains(QStringLiteral("合計が単価を超えています")));
        QCOMPARE(e.count(stored), 0);

        // Yes: the composition is stored as typed, even though it is larger than the price.
        e.messenger.answers = {Messenger::Yes};
        e.button("Frame_Sho", "Cmd_Sho_Toroku")->click();
        QCOMPARE(e.messenger.questions.size(), 2);
        const std::optional<MinorClass> item = ReadMinorClass(e.d.store(), 1, 1, 2);
        QVERIFY(item && item->構成);
        QCOMPARE(item->材料単価, Currency::fromYen(300));
        // 0.015 is stored as 15, and the trade is the chosen 配管工.
        QCOMPARE(item->歩掛, 15);
        QCOMPARE(item->職種, QStringLiteral("配管工"));
        // The price stays at 580 yen; registering the composition doesn't change it.
        QCOMPARE(item->単価, Currency::fromYen(580));
        QVERIFY(e.messenger.errors.isEmpty());
    }
};

// Builds the application object and runs every private slot of FrmSub3Test, each data-driven one
// once per data row.
QTEST_MAIN(FrmSub3Test)
#include "test_frm_sub3.moc"
