/*
 * Drives the classification editor (frmSub3) inside an MDI area and checks its price-list menu.
 * The export writes a file in the encoding picked in frmPriceExport. The import first opens
 * frmPriceImport, whose tabs list additions, renames, price changes, refused rows and rows to
 * check, and nothing reaches the store before that. Each test builds a fresh Editor, queues file
 * names and answers in the ScriptedMessenger, and registers an OnModal handler before triggering
 * the menu action, because the dialog runs modally inside trigger(). Results are read back from
 * the messenger's recorded messages and by SQL on the price master database.
 */
#include "estimate_test_helpers.h"
#include "master/class_grid.h"
#include "master/frm_price_import.h"
#include "master/frm_sub3.h"
#include "master/price_list.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

// The price list through the classification editor's menu: written in the chosen encoding, and
// read back with the preview of every change before anything is written.
class PriceExchangeWindowTest : public QObject {
    Q_OBJECT

private:
    // One editor window per test, in its own MDI area so menus and the active subwindow behave as
    // in the application. Members are destroyed in reverse order, so the area and the window it
    // owns go before the messenger and data directory the window's session was built from.
    struct Editor {
        TestDataDir d;
        ScriptedMessenger messenger;
        QMdiArea area;
        // QPointer turns null if the MDI area deletes the window, rather than dangling.
        QPointer<frmSub3> window;
        Editor()
        {
            area.resize(900, 700);
            area.show();
            window = new frmSub3(d.session(messenger));
            // Replaces the beep with a no-op so a test run makes no sound.
            window->setBeeper([] {});
            QMdiSubWindow *sub = area.addSubWindow(window);
            sub->show();
            area.setActiveSubWindow(sub);
        }
        // Actions and grids are looked up by object name, so an unknown name gives a null pointer;
        // grid(1) looks for "Grid1".
        QAction *item(const char *name) { return window->findChild<QAction *>(QLatin1String(name)); }
        ClassGrid *grid(int n) { return window->findChild<ClassGrid *>(QStringLiteral("Grid%1").arg(n)); }
    };

    // Writes raw bytes so the import sees exactly the encoding under test. A failing QVERIFY marks
    // the test failed and returns from this helper only, so the caller carries on.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void menuEntries()
    {
        Editor e;
        QMenu *view = e.window->findChild<QMenu *>(QStringLiteral("SUB3_1"));
        QVERIFY(view);
        QStringList captions;
        // Separators are recorded as "-" so the expected list shows where the menu is divided.
        for (QAction *a : view->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions, (QStringList{QStringLiteral("単価表の書出し..."), QStringLiteral("単価表の読込み..."),
                                        QStringLiteral("労務単価・材料費等の設定..."), QStringLiteral("単価の一括変更..."),
                                        QStringLiteral("単価の履歴..."), QStringLiteral("-"), QStringLiteral("編集終了")}));
        // Popped up and given a short wait so the menu is painted before the optional snapshot,
        // then hidden again.
        view->popup(e.window->mapToGlobal(QPoint(0, 20)));
        QTest::qWait(50);
        SnapshotIfAsked(view, QStringLiteral("frmSub3_menu"));
        view->hide();
    }

    void writtenInTheChosenEncoding()
    {
        Editor e;
        // Given without an extension; the check below opens this name with ".csv" added, so the
        // export appends it.
        const QString file = e.d.path() + QStringLiteral("/単価表");
        e.messenger.fileNames << file;
        // Registered before the trigger because the dialog runs modally inside trigger(); the
        // handler picks UTF-8 and confirms.
        OnModal(QStringLiteral("frmPriceExport"), [](QDialog *dialog) {
            SnapshotIfAsked(dialog, QStringLiteral("frmPriceExport"));
            Child<QRadioButton>(dialog, "Opt_UTF8")->click();
            Child<QPushButton>(dialog, "Com_Ok")->click();
        });
        e.item("SUB_3")->trigger();
        QFile f(file + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // UTF-8 output is expected to begin with the UTF-8 byte order mark, followed by the header
        // row.
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF大分類コード,大分類名称,"));
        QCOMPARE(e.messenger.informations.size(), 1);
        QVERIFY(e.messenger.informations[0].startsWith(QStringLiteral("単価表の書出し|386 項目を書き出しました。")));

        // Cancelled at the encoding, no file is asked for.
        e.messenger.fileNames << e.d.path() + QStringLiteral("/二つ目.csv");
        OnModal(QStringLiteral("frmPriceExport"), [](QDialog *dialog) { Child<QPushButton>(dialog, "Com_Can")->click(); });
        e.item("SUB_3")->trigger();
        // The queued name is still unused, which shows the messenger's file request never
        // happened.
        QCOMPARE(e.messenger.fileNames.size(), 1);
    }

    void readInAfterThePreview()
    {
        Editor e;
        const QString file = e.d.path() + QStringLiteral("/仕入先.csv");
        // Starts from the current price list as text and edits it. One price goes from 1450 to
        // 1500, with a cost of 1100 in the last column. One unit goes from 個 to ヶ所分, and two new
        // rows with blank codes are added.
        QString text = PriceListText(e.d.store());
        text.replace(QStringLiteral("ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,1450,,,,\r\n"),
                     QStringLiteral("ポリエチレン管 φ20,水道用ポリエチレン管,φ20,m,1500,,,,1100\r\n"));
        // ヶ所分 is three double-byte characters, 6 bytes in Shift JIS, over the 4-byte limit, so the
        // preview refuses this row and the stored unit stays 個.
        text.replace(QStringLiteral("甲形止水栓 φ13,甲形止水栓,φ13,個,3500,,,,\r\n"), QStringLiteral("甲形止水栓 φ13,甲形止水栓,φ13,ヶ所分,3500,,,,\r\n"));
        text += QStringLiteral(",新設備,,新しい中分類,,新品,新品,,式,2500\r\n");
        // A name a spreadsheet's formula left behind: read, and shown to be looked at.
        text += QStringLiteral(",新設備,,新しい中分類,,#NAME?,新品,,式,100\r\n");
        QByteArray bytes;
        // The test stops here if the text cannot be encoded as Shift JIS.
        QVERIFY(EncodeText(text, TextEncoding::ShiftJis, bytes));
        write(file, bytes);

        // Cancelled: nothing changes.
        e.messenger.openNames << file;
        OnModal(QStringLiteral("frmPriceImport"), [](QDialog *dialog) { Child<QPushButton>(dialog, "Com_Can")->click(); });
        e.item("SUB_4")->trigger();
        // Still 9 large classes, so the cancelled preview wrote nothing.
        QCOMPARE(TestDataDir::scalar(e.d.store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM 分類大")).toInt(), 9);

        // Looked at, then applied.
        e.messenger.openNames << file;
        QStringList tabs, refused, prices, warnings;
        bool applyEnabled = false;
        // Captures by reference: the handler fills these lists while the preview is open, and the
        // checks run after trigger() returns. Tabs 2, 3 and 4 hold the price changes, refused rows
        // and rows to check.
        OnModal(QStringLiteral("frmPriceImport"), [&](QDialog *dialog) {
            auto *preview = qobject_cast<frmPriceImport *>(dialog);
            for (int i = 0; i < preview->tabs()->count(); ++i) tabs << preview->tabs()->tabText(i);
            QTreeWidget *r = preview->list(3);
            for (int i = 0; i < r->topLevelItemCount(); ++i) refused << r->topLevelItem(i)->text(0) + u' ' + r->topLevelItem(i)->text(1);
            QTreeWidget *p = preview->list(2);
            for (int i = 0; i < p->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < p->columnCount(); ++c) cells << p->topLevelItem(i)->text(c);
                prices << cells.join(u'|');
            }
            preview->tabs()->setCurrentIndex(2);
            SnapshotIfAsked(dialog, QStringLiteral("frmPriceImport_prices"));
            preview->tabs()->setCurrentIndex(3);
            SnapshotIfAsked(dialog, QStringLiteral("frmPriceImport_refused"));
            preview->tabs()->setCurrentIndex(0);
            SnapshotIfAsked(dialog, QStringLiteral("frmPriceImport_new"));
            QTreeWidget *w = preview->list(4);
            // The loop stops at once if list(4) gives no tree.
            for (int i = 0; w && i < w->topLevelItemCount(); ++i) warnings << w->topLevelItem(i)->text(0) + u' ' + w->topLevelItem(i)->text(1);
            preview->tabs()->setCurrentIndex(4);
            SnapshotIfAsked(dialog, QStringLiteral("frmPriceImport_warnings"));
            auto *apply = Child<QPushButton>(dialog, "Com_Apply");
            // Whether apply was enabled is noted before the click and checked only after trigger()
            // returns.
            applyEnabled = apply->isEnabled();
            apply->click();
        });
        e.item("SUB_4")->trigger();
        // The two appended rows give four additions, the unit row is refused and there are no
        // renames.
        QCOMPARE(tabs, (QStringList{QStringLiteral("追加（4）"), QStringLiteral("名称の変更（0）"), QStringLiteral("単価の変更（1）"),
                                    QStringLiteral("読み込めない行（1）"), QStringLiteral("確かめる行（1）")}));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].endsWith(QStringLiteral("小分類名称「#NAME?」は表計算ソフトの数式か、そのエラーの表示のようです")),
                 qPrintable(warnings[0]));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].endsWith(QStringLiteral("数量書式が4バイトを超えています（6バイト）")), qPrintable(refused[0]));
        // Columns run from the old price 1,450 to the new 1,500 and their difference +50, then the
        // cost 1,100 read from the file.
        QCOMPARE(prices, (QStringList{QStringLiteral("3|1-1-2|ポリエチレン管 φ20|φ20|1,450|1,500|+50|不明|1,100")}));
        QVERIFY(applyEnabled);

        // Prices are stored scaled: 1500 from the file is kept as 15000000, and the cost 1100 as
        // 11000000.
        QCOMPARE(TestDataDir::scalar(e.d.store().PriceMasterDb(),
                                     QStringLiteral("SELECT 単価 FROM 分類小 WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 2"))
                     .toLongLong(),
                 15000000LL);
        QCOMPARE(TestDataDir::scalar(e.d.store().PriceMasterDb(),
                                     QStringLiteral("SELECT 原価単価 FROM 分類小 WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 2"))
                     .toLongLong(),
                 11000000LL);
        QCOMPARE(TestDataDir::scalar(e.d.store().PriceMasterDb(),
                                     QStringLiteral("SELECT 数量書式 FROM 分類小 WHERE DCODE = 2 AND CCODE = 1 AND SCODE = 1"))
                     .toString(),
                 QStringLiteral("個"));
        // The editor's list shows the new large class at once.
        QCOMPARE(e.grid(1)->item(9, 0)->text(), QStringLiteral("新設備"));
        // A single message sums up what was applied.
        QCOMPARE(e.messenger.informations.size(), 1);
        QVERIFY(e.messenger.informations[0].contains(QStringLiteral("追加 4 件、変更 1 件")));
    }

    void aFileThatIsNoPriceListIsRefusedWhole()
    {
        Editor e;
        const QString file = e.d.path() + QStringLiteral("/登録情報.csv");
        // Two lines of two columns with no price-list header row.
        write(file, QByteArray("1,山田邸\r\n2,鈴木邸\r\n"));
        e.messenger.openNames << file;
        // The watchdog records modal dialogs that close while it lives; none recorded means the
        // preview never opened.
        ModalWatchdog watchdog;
        e.item("SUB_4")->trigger();
        QVERIFY(watchdog.closed.isEmpty());  // no preview for a file that is no price list
        QCOMPARE(e.messenger.informations.size(), 1);
        QVERIFY(e.messenger.informations[0].contains(QStringLiteral("単価表の読込みに失敗しました")));
        QVERIFY(e.messenger.informations[0].contains(QStringLiteral("見出しの行に")));
    }
};

QTEST_MAIN(PriceExchangeWindowTest)
#include "test_price_exchange.moc"
