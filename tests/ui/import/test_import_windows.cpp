/*
 * Tests the property-list window (frmBukken), the import progress window (frmWait) and the import
 * command that chains them. Helpers write a CP932 property list, copy prepared workbooks into the
 * test data directory under property numbers, fill the price master with three codes, and drive
 * grids with real mouse clicks. Modal windows opened inside exec() are handled by whenModal, which
 * polls from the event loop until the wanted window is the active modal widget and then runs a
 * scripted handler. Handlers nest: the list's handler schedules the wait window's handler before
 * clicking OK, because OK only returns once that window closes. Results are checked on the
 * breakdown table, the messenger's records and finally the stored estimate rows.
 */
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "import/frm_bukken.h"
#include "import/frm_wait.h"
#include "import/section_import.h"
#include "import/bukken_csv.h"
#include "import/xls_workbook.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/property_list.h"
#include "shell/text_rules.h"
#include "store/estimate_records.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Path of a prepared workbook: "second" becomes IMPORT_WORKBOOKS/second.xls.
QString generated(const QString &name) { return QStringLiteral(IMPORT_WORKBOOKS "/") + name + QStringLiteral(".xls"); }

void writeBukkenCsv(TestDataDir &d, const QString &text)
{
    QFile f(d.store().paths().dir + QStringLiteral("登録情報.csv"));
    // qFatal ends the whole run, not just the current test, since nothing below can work without
    // the list.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the property list");
    // The text is encoded to CP932 before writing, so the Japanese names reach the reader as that
    // encoding's bytes.
    QStringEncoder enc("CP932");
    f.write(enc.encode(text));
}

void copyWorkbook(TestDataDir &d, const QString &fixture, int number)
{
    // Workbooks are named by property number: number 12 becomes "12.xls" in the store directory,
    // the name the error texts in importCommand report.
    const QString target = d.store().paths().dir + QString::number(number) + QStringLiteral(".xls");
    // QFile::copy does not overwrite an existing file, so a caller replacing a workbook must
    // remove it first.
    if (!QFile::copy(generated(fixture), target)) qFatal("cannot copy %s", qPrintable(fixture));
}

// A master of the codes the workbooks below use, named after their codes.
void fillMaster(TestDataDir &d)
{
    // Emptied first so the master holds exactly the three codes below.
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小"));
    // Each row's names come from its codes, e.g. (9, 3, 7) gives 名称 小9-3-7 and 種別 品9-3-7; 単価 is
    // stored ×10000, the same ten-thousandths scale in which quantity 1 is stored as 10000 at the
    // end.
    auto item = [&](int dc, int cc, int sc, qint64 yen) {
        TestDataDir::exec(d.store().PriceMasterDb(),
                          QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {dc, cc, sc, QStringLiteral("小%1-%2-%3").arg(dc).arg(cc).arg(sc), QStringLiteral("ｍ"),
                           yen * 10000, QStringLiteral("品%1-%2-%3").arg(dc).arg(cc).arg(sc), QStringLiteral("φ100")});
    };
    item(9, 3, 7, 1500);
    item(5, 2, 1, 25000);
    // 333 makes a fractional amount: 2.5 × 333 = 832.5, which the expectations below show as 832.
    item(9, 4, 1, 333);
}

void doubleClick(QTableWidget *grid, int row, int col)
{
    QWidget *vp = grid->viewport();
    const QPoint at = grid->visualItemRect(grid->item(row, col)).center();
    // Events go to the viewport, which receives a table's mouse input; a plain click comes first,
    // as the first half of a real double-click.
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
}

// Runs the handler on the next modal window to come up, while the caller sits in exec(). The
// watch ends with scope: a window that never comes up must not leave it running into the next
// test, where its handler would reach variables long gone.
template <typename W>
void whenModal(QObject *scope, std::function<void(W *)> handler)
{
    // With scope as the context, Qt drops the pending call once scope is destroyed, which is what
    // ends the watch.
    QTimer::singleShot(0, scope, [scope, handler] {
        // qobject_cast gives null while no modal window, or a modal window of another type, is on
        // top.
        W *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w) {
            // The window may not be up yet: look again shortly.
            whenModal<W>(scope, handler);
            return;
        }
        // Runs inside the modal window's own event loop, while the code that opened it is still
        // blocked in exec().
        handler(w);
    });
}

QStringList lines(const BreakdownRows &rows)
{
    QStringList out;
    // Rows 1 to 39 only; index 0 is never listed.
    for (int k = 1; k <= 39; ++k) {
        const InputLine &l = rows[size_t(k)];
        // 行番号 0 marks an empty row, which is left out; a filled row reads like "品5-2-1 3 75000".
        if (l.行番号 != 0) out << l.名称 + u' ' + CurrencyText(l.数量) + u' ' + CurrencyText(l.金額);
    }
    return out;
}

// Records the text Label1 of frmWait shows each time it is painted.
class PaintWatcher : public QObject {
public:
    QStringList painted;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const QString t = static_cast<QLabel *>(o)->text();
            // Consecutive repeats of the same text are kept once, so the list shows each change of
            // text rather than each repaint.
            if (painted.isEmpty() || painted.last() != t) painted << t;
        }
        // Returning false lets the label paint as usual.
        return false;
    }
};

// A reader that asks the window to close while a workbook is being read, as an impatient
// user would, and otherwise reads as ours does.
class ClosingWorkbook : public XlsWorkbook {
public:
    explicit ClosingWorkbook(QWidget *window) : mWindow(window) {}
    bool open(const QString &path) override
    {
        // Both a close request and an Esc key arrive before every read; the test using this
        // expects the import to finish anyway.
        mWindow->close();
        QTest::keyClick(mWindow, Qt::Key_Escape);
        // The read itself is left to XlsWorkbook.
        return XlsWorkbook::open(path);
    }

private:
    QWidget *mWindow;
};

} // namespace

// The property list and import windows, and the import command from question to breakdown.
class TestImportWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void propertyListShowsNumbersAndNames()
    {
        TestDataDir d;
        ScriptedMessenger m;
        // Six lines after the heading: "0012" with leading zeros, two entries for 5, and the
        // numbers 0 and 1001.
        writeBukkenCsv(d, QStringLiteral("番号,物件名\r\n0012,北側排水\r\n5,A\r\n5,B\r\n0,零\r\n1001,末尾\r\n300,南\r\n"));
        QVERIFY(ReadBukkenCsv(d.store().paths().dir, d.properties, m));
        // The current line's name is what Label1 is expected to show.
        d.state.CurLine.名称 = QStringLiteral("屋外排水設備工事");
        frmBukken w(d.session(m), d.properties);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("縦断面図からの取込選択"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("屋外排水設備工事"));
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("番号"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral(" 登録物件名"));
        QCOMPARE(grid->rowCount(), 6);  // one per line read, duplicates and 0 and 1001 included
        QStringList shown;
        for (int r = 0; r < grid->rowCount(); ++r) shown << grid->item(r, 0)->text() + u' ' + grid->item(r, 1)->text();
        // Shown entries come in ascending number with five-digit numbers; of the two 5s only B is
        // shown, and the rows for the other 5, 0 and 1001 stay empty, giving " ".
        QCOMPARE(shown, (QStringList{"00005 B", "00012 北側排水", "00300 南", " ", " ", " "}));
    }

    void doubleClickMarksAndUnmarks()
    {
        TestDataDir d;
        ScriptedMessenger m;
        // 7 appears twice, so the grid holds 00007, 00012 and one empty row.
        writeBukkenCsv(d, QStringLiteral("h\r\n12,北側排水\r\n7,東\r\n7,東\r\n"));
        QVERIFY(ReadBukkenCsv(d.store().paths().dir, d.properties, m));
        frmBukken w(d.session(m), d.properties);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("Grid1"));

        doubleClick(grid, 1, 1);  // 00012, on its name
        // BukkenList is indexed by property number and selected holds 1 when marked, 0 otherwise.
        QCOMPARE(d.properties.BukkenList[12].selected, qint16(1));
        // A mark shows as a green background and is cleared to white on the second double-click.
        QCOMPARE(grid->item(1, 1)->background().color(), QColor(0, 128, 0));
        doubleClick(grid, 0, 0);  // 00007, on its number
        QCOMPARE(d.properties.BukkenList[7].selected, qint16(1));
        doubleClick(grid, 1, 1);
        QCOMPARE(d.properties.BukkenList[12].selected, qint16(0));
        QCOMPARE(grid->item(1, 1)->background().color(), QColor(255, 255, 255));
        doubleClick(grid, 2, 1);  // the blank row left by the duplicate names nobody
        // The empty row is tied to no property: double-clicking it leaves every flag as it was.
        QCOMPARE(d.properties.BukkenList[0].selected, qint16(0));
        QCOMPARE(d.properties.BukkenList[7].selected, qint16(1));
    }

    void ways_to_close_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<QStringList>("errors");
        // Only OK with a mark accepts; OK without one reports ERR29 and keeps the window open, and
        // every other way closes it unaccepted.
        QTest::newRow("OK with a mark") << "Cmd_Ok" << true << true << false << QStringList{};
        QTest::newRow("OK without a mark") << "Cmd_Ok" << false << false << true
                                           << QStringList{"ERR29 取込ファイルが指定されていません"};
        QTest::newRow("cancel") << "Cmd_Can" << true << false << false << QStringList{};
        QTest::newRow("close control") << "close" << true << false << false << QStringList{};
        QTest::newRow("Esc") << "esc" << true << false << false << QStringList{};
    }
    void ways_to_close()
    {
        QFETCH(QString, how);
        QFETCH(bool, mark);
        QFETCH(bool, accepted);
        QFETCH(bool, stillOpen);
        QFETCH(QStringList, errors);
        TestDataDir d;
        ScriptedMessenger m;
        writeBukkenCsv(d, QStringLiteral("h\r\n12,北側排水\r\n"));
        QVERIFY(ReadBukkenCsv(d.store().paths().dir, d.properties, m));
        frmBukken w(d.session(m), d.properties);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (mark) doubleClick(w.findChild<QTableWidget *>(QStringLiteral("Grid1")), 0, 1);
        // "close" and "esc" are special values; any other value is the object name of the button
        // to click.
        if (how == u"close") w.close();
        else if (how == u"esc") QTest::keyClick(&w, Qt::Key_Escape);
        else QTest::mouseClick(w.findChild<QPushButton *>(how), Qt::LeftButton);
        QCOMPARE(w.result() == QDialog::Accepted, accepted);
        QCOMPARE(w.isVisible(), stillOpen);
        QCOMPARE(m.errors, errors);
    }

    // The import window: its texts, 中止, and an import that shows every workbook it reads in
    // its progress text and bar and cannot be closed halfway.
    void importWindowAskedThenStopped()
    {
        TestDataDir d;
        ScriptedMessenger m;
        // A hand-entered row gives the breakdown content that a stopped import must leave
        // untouched.
        d.state.BreakdownTable[1].行番号 = 1;
        d.state.BreakdownTable[1].名称 = QStringLiteral("手入力");
        const auto before = d.state.BreakdownTable;
        frmWait w(d.session(m), d.properties);
        w.show();
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("取込処理を行います。"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("排水工事の登録データは削除されます。よろしいですか？"));
        // The progress bar stays hidden until an import starts.
        QVERIFY(!w.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
        // Cmd_ret is the 中止 button.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Cmd_ret")), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.imported());
        // The whole table is compared, not only row 1.
        QVERIFY(d.state.BreakdownTable == before);
    }

    void importWindowRepaintsAndCannotBeClosedWhileWorking()
    {
        TestDataDir d;
        ScriptedMessenger m;
        fillMaster(d);
        for (int n : {3, 8, 12}) {
            // All three properties use the same workbook, so their quantities add up per code.
            copyWorkbook(d, QStringLiteral("second"), n);
            // Entries are {number, name, selected}; selected 1 marks each for import.
            d.properties.BukkenList[size_t(n)] = {QString::number(n), QStringLiteral("物件%1").arg(n), 1};
        }
        frmWait w(d.session(m), d.properties);
        auto *label1 = w.findChild<QLabel *>(QStringLiteral("Label1"));
        auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        PaintWatcher watcher;
        label1->installEventFilter(&watcher);
        // Every workbook the window opens is a ClosingWorkbook, so each read tries to close the
        // window.
        w.setWorkbookFactory([&]() -> std::unique_ptr<Workbook> {
            return std::make_unique<ClosingWorkbook>(&w);
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The click returns only when the import has run to its end.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Cmd_Toroku")), Qt::LeftButton);

        QVERIFY(w.imported());
        QVERIFY(!w.isVisible());
        // The painted texts: the prompt, one line per property in number order, then the
        // conversion step.
        QCOMPARE(watcher.painted, (QStringList{"取込処理を行います。", "物件3　取込中", "物件8　取込中",
                                               "物件12　取込中", "集計データの変換中"}));
        // The bar moves one step per workbook: 3 of 3.
        QCOMPARE(QStringLiteral("bar %1/%2").arg(bar->value()).arg(bar->maximum()), QStringLiteral("bar 3/3"));
        // One "second" workbook gives 1 of 5-2-1 and 2 of 9-3-7, so three give 3 × 25,000 = 75,000
        // and 6 × 1,500 = 9,000.
        QCOMPARE(lines(d.state.BreakdownTable), (QStringList{"品5-2-1 3 75000", "品9-3-7 6 9000"}));
        // Put in place by the session, as one step.
        QCOMPARE(d.session(m).undoText(), QStringLiteral("縦断面図からの取込"));
    }

    // A store that fails mid-import is reported by name and leaves the breakdown as it was.
    void importWindowReportsAFailingStore()
    {
        TestDataDir d;
        ScriptedMessenger m;
        fillMaster(d);
        copyWorkbook(d, QStringLiteral("second"), 3);
        d.properties.BukkenList[3] = {QStringLiteral("3"), QStringLiteral("物件3"), 1};
        d.state.BreakdownTable[1].行番号 = 1;
        d.state.BreakdownTable[1].名称 = QStringLiteral("手入力");
        const auto before = d.state.BreakdownTable;
        // With 分類小 gone, looking up the master fails during the import.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DROP TABLE 分類小"));
        frmWait w(d.session(m), d.properties);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Cmd_Toroku")), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.imported());
        QVERIFY(d.state.BreakdownTable == before);
        QCOMPARE(m.informations.size(), 1);
        // Only the start of the text is checked: the title and the failure sentence, recorded
        // joined by '|'.
        QVERIFY(m.informations.first().startsWith(QStringLiteral("Corvassa|縦断面図からの取込に失敗しました。")));
    }

    void importCommand_data()
    {
        QTest::addColumn<QString>("csv");
        // The row named declined answers 7 and every other row answers 6.
        QTest::addColumn<QList<int>>("answers");      // MSG04
        QTest::addColumn<QString>("listAction");       // what the user does in frmBukken
        QTest::addColumn<QString>("waitAction");       // and in frmWait
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<int>("dataChanged");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("informations");

        // Three properties, 12, 13 and 14, whose workbooks are copied in importCommand.
        const QString csv = QStringLiteral("番号,物件名\r\n12,北側排水\r\n13,南側排水\r\n14,東側\r\n");
        // The hand-entered row set up in importCommand, as lines() renders it; it survives only
        // when nothing is imported.
        const QStringList old{"手入力 1 100"};
        QTest::newRow("declined") << csv << QList<int>{7} << "" << "" << old << 0 << QStringList{} << QStringList{};
        // A null csv means no property list is written at all.
        QTest::newRow("no property list") << QString() << QList<int>{6} << "" << "" << old << 0
                                          << QStringList{"ERR24 登録情報.csvが存在しないか、形式が違います"} << QStringList{};
        QTest::newRow("heading only") << QStringLiteral("番号,物件名\r\n") << QList<int>{6} << "" << "" << old << 0
                                      << QStringList{"ERR24 登録情報.csvが存在しないか、形式が違います"} << QStringList{};
        QTest::newRow("list cancelled") << csv << QList<int>{6} << "cancel" << "" << old << 0 << QStringList{}
                                        << QStringList{};
        QTest::newRow("list closed") << csv << QList<int>{6} << "close" << "" << old << 0 << QStringList{}
                                     << QStringList{};
        QTest::newRow("import stopped") << csv << QList<int>{6} << "mark 12,13" << "stop" << old << 0 << QStringList{}
                                        << QStringList{};
        QTest::newRow("two properties imported")
            << csv << QList<int>{6} << "mark 12,13" << "import"
            << QStringList{"品5-2-1 2 50000", "品9-3-7 4 6000"} << 1 << QStringList{} << QStringList{};
        QTest::newRow("OK without a mark first")
            << csv << QList<int>{6} << "ok-empty mark 14" << "import" << QStringList{"品9-4-1 2.5 832"} << 1
            << QStringList{"ERR29 取込ファイルが指定されていません"} << QStringList{};
        QTest::newRow("code not in the master is named")
            << csv << QList<int>{6} << "mark 13,14" << "import" << QStringList{"品9-3-7 1 1500", "品9-4-1 2.5 832"}
            << 1 << QStringList{}
            << QStringList{"縦断面図からの取込|次の材料コードは単価マスタに登録されていないため、取り込みませんでした。\n"
                           "(5, 2, 1)、(9, 99, 99)"};
        QTest::newRow("unreadable workbooks are named")
            << csv << QList<int>{6} << "mark 12,13,14" << "import" << QStringList{"品5-2-1 1 25000", "品9-3-7 2 3000"}
            << 1 << QStringList{}
            << QStringList{"縦断面図からの取込|次の物件のブックを読み込めませんでした。\n"
                           "13 南側排水：ファイル「13.xls」がありません\n14 東側：「14.xls」は壊れています"};
    }
    void importCommand()
    {
        QFETCH(QString, csv);
        QFETCH(QList<int>, answers);
        QFETCH(QString, listAction);
        QFETCH(QString, waitAction);
        QFETCH(QStringList, expectedLines);
        QFETCH(int, dataChanged);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, informations);

        TestDataDir d;
        fillMaster(d);
        // Setup that differs per row is chosen by data tag.
        if (QTest::currentDataTag() == QByteArrayLiteral("code not in the master is named"))
            TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小 WHERE DCODE = 5"));
        ScriptedMessenger m;
        m.answers = answers;
        if (!csv.isNull()) writeBukkenCsv(d, csv);
        copyWorkbook(d, QStringLiteral("second"), 12);
        copyWorkbook(d, QStringLiteral("missing_code"), 13);
        copyWorkbook(d, QStringLiteral("price_fraction"), 14);
        if (QTest::currentDataTag() == QByteArrayLiteral("two properties imported")) {
            // Removed first because QFile::copy will not overwrite; 13 then holds the "second"
            // workbook.
            QFile::remove(d.store().paths().dir + QStringLiteral("13.xls"));
            copyWorkbook(d, QStringLiteral("second"), 13);
        }
        if (QTest::currentDataTag() == QByteArrayLiteral("unreadable workbooks are named")) {
            QFile::remove(d.store().paths().dir + QStringLiteral("13.xls"));
            // 13 no longer exists and 14 is cut to 1024 bytes, giving the missing and broken cases
            // the message names.
            QFile::resize(d.store().paths().dir + QStringLiteral("14.xls"), 1024);
        }
        d.state.BreakdownTable[1].行番号 = 1;
        d.state.BreakdownTable[1].名称 = QStringLiteral("手入力");
        d.state.BreakdownTable[1].数量 = Currency::fromYen(1);
        d.state.BreakdownTable[1].金額 = Currency::fromYen(100);

        // Any watch still pending ends when this object goes at the end of the test.
        QObject scope;
        whenModal<frmBukken>(&scope, [&](frmBukken *w) {
            auto *grid = w->findChild<QTableWidget *>(QStringLiteral("Grid1"));
            // "mark" takes the next token, a comma list of numbers, and ++i skips past it.
            QStringList steps = listAction.split(u' ', Qt::SkipEmptyParts);
            for (int i = 0; i < steps.size(); ++i) {
                const QString &s = steps[i];
                if (s == u"cancel") QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Cmd_Can")), Qt::LeftButton);
                else if (s == u"close") w->close();
                else if (s == u"ok-empty") QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Cmd_Ok")), Qt::LeftButton);
                else if (s == u"mark") {
                    for (const QString &n : steps[++i].split(u',')) {
                        for (int r = 0; r < grid->rowCount(); ++r)
                            if (grid->item(r, 0)->text().toInt() == n.toInt()) doubleClick(grid, r, 1);
                    }
                    // Scheduled before OK is clicked, since OK opens frmWait modally and does not
                    // return until it closes.
                    whenModal<frmWait>(&scope, [&](frmWait *wait) {
                        // "stop" clicks 中止; any other value starts the import.
                        const char *button = waitAction == u"stop" ? "Cmd_ret" : "Cmd_Toroku";
                        QTest::mouseClick(wait->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
                    });
                    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Cmd_Ok")), Qt::LeftButton);
                }
            }
        });
        // Blocks through the MSG04 question and every modal window scripted above.
        ImportFromSectionDrawings(d.session(m), nullptr);

        QCOMPARE(lines(d.state.BreakdownTable), expectedLines);
        QCOMPARE(int(d.state.DataChanged), dataChanged);
        QCOMPARE(m.errors, errors);
        QCOMPARE(m.informations, informations);
        // Each row is asked MSG04 exactly once, however it ends.
        QCOMPARE(m.questions.size(), 1);
        if (dataChanged) {
            Currency total;
            // The total must match the sum over every row of the table, index 0 included.
            for (const InputLine &l : d.state.BreakdownTable) total += l.金額;
            QCOMPARE(d.state.BreakdownTotal, total);
        }
        // Every window the command opened must be closed by now.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // From the breakdown sheet's menu through both windows into the sheet's grid and total,
    // then ending the breakdown and saving the estimate.
    void wholePathIntoABreakdownEndedAndSaved()
    {
        TestDataDir d;
        ScriptedMessenger m;
        fillMaster(d);
        EstimateState &s = d.state;
        // Marks the estimate as new, so SaveNewEstimate below creates it.
        s.IsNewEstimate = 1;
        EstimateLine line;
        line.行番号 = 2;
        line.種別 = 1;
        line.名称 = QStringLiteral("屋外排水設備工事");
        line.数量 = QStringLiteral("1");
        line.数量書式 = QStringLiteral("式");
        s.LineTable[2] = line;
        s.CurLine = line;
        s.SavedSheetRow = 2;
        // 13 has no workbook, which is harmless since it is never marked.
        writeBukkenCsv(d, QStringLiteral("番号,物件名\r\n12,北側排水\r\n13,使わない\r\n14,南側排水\r\n"));
        copyWorkbook(d, QStringLiteral("second"), 12);
        copyWorkbook(d, QStringLiteral("price_fraction"), 14);
        frmSub1 estimateSheet(d.session(m));
        d.session(m).beginBreakdown(2);
        // QPointer turns null if the sheet is deleted, so the delete at the end then does nothing.
        QPointer<frmSub2> sheet = new frmSub2(d.session(m));
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));

        // A single Yes, for MSG04.
        m.answers = {Messenger::Yes};
        QObject scope;
        whenModal<frmBukken>(&scope, [&](frmBukken *list) {
            QCOMPARE(list->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("屋外排水設備工事"));
            auto *grid = list->findChild<QTableWidget *>(QStringLiteral("Grid1"));
            doubleClick(grid, 0, 1);
            // Rows 0 and 2 are 00012 and 00014; 00013 sits between them.
            doubleClick(grid, 2, 1);
            whenModal<frmWait>(&scope, [](frmWait *wait) {
                QTest::mouseClick(wait->findChild<QPushButton *>(QStringLiteral("Cmd_Toroku")), Qt::LeftButton);
            });
            QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("Cmd_Ok")), Qt::LeftButton);
        });
        sheet->findChild<QAction *>(QStringLiteral("MENU_E2"))->trigger();

        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG04 縦断面図からの取込を行ないますか？")});
        QTableWidget *grid = sheet->grid();
        // Columns 1 to 7 of one grid row, joined by '|'.
        auto row = [&](int r) {
            QStringList cells;
            for (int c = 1; c <= 7; ++c) cells << grid->item(r, c)->text();
            return cells.join(u'|');
        };
        QCOMPARE(row(1), QStringLiteral("品5-2-1|φ100|1|ｍ|25,000|25,000|"));
        QCOMPARE(row(2), QStringLiteral("品9-3-7|φ100|2|ｍ|1,500|3,000|"));
        // 12 gives 25,000 and 3,000, 14 gives 832, so the total is 25,000 + 3,000 + 832 = 28,832.
        QCOMPARE(row(3), QStringLiteral("品9-4-1|φ100|2.5|ｍ|333|832|"));
        QCOMPARE(row(4), QStringLiteral("||||||"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("Lbl_TTL"))->text(), QStringLiteral("28,832"));
        QCOMPARE(s.BreakdownTotal, Currency::fromYen(28832));
        QCOMPARE(int(s.DataChanged), 1);

        sheet->findChild<QAction *>(QStringLiteral("MENU_V1"))->trigger();
        // Runs any deletions queued by ending the breakdown before the line's amount is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(s.LineTable[2].金額, Currency::fromYen(28832));
        SaveNewEstimate(d.store(), s);
        QVERIFY(s.CurMSTID > 0);
        QStringList stored;
        QSqlQuery rows(d.store().EstimateDb());
        // Reads the stored rows under 工事種別 2 for the estimate just saved.
        rows.prepare(QStringLiteral("SELECT 行番号, 名称, 数量 FROM 入力DATA WHERE MSTID = ? AND 工事種別 = 2 ORDER BY 行番号"));
        rows.addBindValue(s.CurMSTID);
        QVERIFY(rows.exec());
        while (rows.next()) stored << QStringLiteral("%1:%2:%3").arg(rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString());
        // Quantities are stored in ten-thousandths: 1 → 10000, 2 → 20000, 2.5 → 25000.
        QCOMPARE(stored.join(u' '), QStringLiteral("1:品5-2-1:10000 2:品9-3-7:20000 3:品9-4-1:25000"));
        QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(),
                                     QStringLiteral("SELECT 金額 FROM 見積内容 WHERE MSTID = ? AND 行番号 = 2"), {s.CurMSTID})
                     .toLongLong(),
                 Currency::fromYen(28832).raw());
        delete sheet;
    }
};

QTEST_MAIN(TestImportWindows)
#include "test_import_windows.moc"
