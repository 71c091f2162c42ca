#include "breakdown_test_support.h"
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "master/frm_sub3.h"
#include "shell/frm_bg.h"
#include "shell/messages.h"
#include "shell/text_rules.h"

#include <QSqlQuery>
#include "support/scripted_messenger.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// Parses decimal text into Currency for test values; the result of tryParse is not checked, so
// only well-formed numbers are passed in.
Currency c(const char *text)
{
    Currency v;
    Currency::tryParse(QString::fromUtf8(text), v);
    return v;
}
// Writes a row straight into 入力TEMP with quantity and price as raw Currency integers and a fixed
// quantity format; the shape of two spaces and remark of three spaces are the blanks later
// expected for a row entered without them.
void putTempRow(Store &store, int mstid, int kind, int row, const QString &name, const char *qty, const char *price,
                const QString &shape = QStringLiteral("  "), const QString &remark = QStringLiteral("   "))
{
    TestDataDir::exec(store.WorkDb(), QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {mstid, kind, row, name, shape, c(qty).raw(), QStringLiteral("ｍ"), c(price).raw(), remark});
}
QString tempRows(Store &store, int mstid, int kind)
{
    // "row:quantity×price" of the stored rows, in row order
    QSqlQuery q(store.WorkDb());
    // Ordered by row number, so the text compared in the tests does not depend on insertion order.
    q.prepare(QStringLiteral("SELECT 行番号, 数量, 単価 FROM 入力TEMP WHERE MSTID = ? AND 工事種別 = ? ORDER BY 行番号"));
    q.addBindValue(mstid);
    q.addBindValue(kind);
    q.exec();
    QStringList out;
    // For example row 1 with quantity 2.5 and price 333 gives "1:2.5x333"; no rows give an empty
    // string.
    while (q.next())
        out << QStringLiteral("%1:%2x%3").arg(q.value(0).toInt())
                   .arg(CurrencyText(Currency::fromRaw(q.value(1).toLongLong())))
                   .arg(CurrencyText(Currency::fromRaw(q.value(2).toLongLong())));
    return out.join(u' ');
}
// Objects removed with deleteLater go away only when their DeferredDelete events are delivered;
// this delivers them at once without running the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}

// The breakdown sheet beside an estimate sheet: what it shows on opening, how ending
// it (menu or close box) stores the rows and sets the line, clearing, failures of the store,
// and rows entered through the item picker.
class TestFrmSub2 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void init();
    void cleanup();

    void opensWithTheStoredRowsOfThisLineOnly();
    void opensEmptyLine();
    void endingStoresRowsAndSetsTheLine_data();
    void endingStoresRowsAndSetsTheLine();
    void storeFailureKeepsTheSheetOpen();
    void clearAll_data();
    void clearAll();
    void entered2_5x333Shows832AlsoAfterReopening();
    void deletedRowIsNotStored();
    void importAsksFirst();
    void totalTooWideIsShownWhole();
    void materialEditorOpensOnceInTheFrame();

private:
    frmSub2 *open(int row = 3);
    QString cell(int row, int column) { return mSheet->grid()->item(row, column)->text(); }
    QString total() { return Find<QLabel>(mSheet, "Lbl_TTL")->text(); }
    QAction *menuItem(const char *name) { return Find<QAction>(mSheet, name); }

    // Rebuilt in each init and dropped in cleanup, so no test sees another's data.
    std::unique_ptr<TestDataDir> mDir;
    ScriptedMessenger mMsg;
    std::unique_ptr<frmSub1> mEstimateSheet;
    // Becomes null when the sheet deletes itself on ending, which the tests check with !mSheet.
    QPointer<frmSub2> mSheet;
};

void TestFrmSub2::init()
{
    mDir = std::make_unique<TestDataDir>();
    // mMsg lives across tests, so its records and scripted answers are cleared for each one.
    mMsg.clear();
    mMsg.answers.clear();
    Store &store = mDir->store();
    PutSmallMaster(store);
    EstimateState &s = mDir->state;
    // Matches the MSTID of the rows inserted for this estimate below.
    s.CurMSTID = 7;
    s.HeaderRecord.見積番号 = QStringLiteral("A-123");
    EstimateLine line;
    line.行番号 = 3;
    line.種別 = 1;
    line.名称 = QStringLiteral("給水工事");
    line.数量 = QStringLiteral("1");
    line.数量書式 = QStringLiteral("式");
    // 4432.5 is 2.5 × 333 + 3 × 1200, unlike the breakdown total 4432, so a line amount untouched
    // by the breakdown can be recognised.
    line.金額 = c("4432.5");
    s.LineTable[3] = line;
    s.CurLine = line;
    s.SavedSheetRow = 3;
    putTempRow(store, 7, 3, 1, QStringLiteral("硬質塩ビ管"), "2.5", "333", QStringLiteral("VP 13"), QStringLiteral("１階"));
    putTempRow(store, 7, 3, 4, QStringLiteral("量水器"), "3", "1200");
    putTempRow(store, 7, 2, 1, QStringLiteral("別の工事"), "1", "500");
    putTempRow(store, 8, 3, 2, QStringLiteral("別の見積"), "1", "700");
    // Built on the same session, so it shows line changes that end of editing makes.
    mEstimateSheet = std::make_unique<frmSub1>(mDir->session(mMsg));
}

void TestFrmSub2::cleanup()
{
    // Deleting through a null QPointer does nothing, for tests where the sheet already ended.
    delete mSheet;
    flushDeletes();
    // Torn down before the data dir, whose session it was built on.
    mEstimateSheet.reset();
    mDir.reset();
}

frmSub2 *TestFrmSub2::open(int row)
{
    mDir->session(mMsg).beginBreakdown(row);  // as the main window does for a double click
    // Has no parent; when editing ends it deletes itself, which clears mSheet.
    mSheet = new frmSub2(mDir->session(mMsg));
    mSheet->show();
    return mSheet;
}

void TestFrmSub2::opensWithTheStoredRowsOfThisLineOnly()
{
    // Cover texts 9 and 10 become the headings of the name and shape columns.
    mDir->settings.CoverTexts[9].Text1 = QStringLiteral("名　　　称");
    mDir->settings.CoverTexts[10].Text1 = QStringLiteral("形状・寸法");
    open();
    QTableWidget *grid = mSheet->grid();
    QCOMPARE(grid->rowCount(), 40);
    // Ten columns, of which the last two, the cost and the margin, show only with the margins.
    QCOMPARE(grid->columnCount(), 10);
    // Columns 8 and 9 hold cost and margin and start hidden.
    QVERIFY(grid->isColumnHidden(8) && grid->isColumnHidden(9));
    const int shown[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const QStringList headings{QStringLiteral("番号"), QStringLiteral("名　　　称"), QStringLiteral("形状・寸法"),
                               QStringLiteral("数量"), QStringLiteral("単位"), QStringLiteral("単価"),
                               QStringLiteral("金額"), QStringLiteral("摘要")};
    const int widths[8] = {35, 173, 113, 87, 47, 87, 101, 115};
    for (int i = 0; i < 8; ++i) {
        const int col = shown[i];
        QVERIFY(!grid->isColumnHidden(col));
        QCOMPARE(grid->horizontalHeaderItem(col)->text(), headings[i]);
        QCOMPARE(grid->item(0, col)->text(), headings[i]);
        QCOMPARE(grid->columnWidth(col), widths[i]);
    }
    // 40 rows: row 0 holds the headings, rows 1 to 39 the breakdown rows.
    QCOMPARE(grid->rowHeight(1), 20);
    QCOMPARE(Find<QLabel>(mSheet, "Lbl_Name")->text(), QStringLiteral("給水工事"));
    QCOMPARE(Find<QLabel>(mSheet, "Lbl_NO")->text(), QStringLiteral("A-123"));

    // The stored 2.5 × 333 = 832.5 shows as 832, and the stored remark is shown.
    const QStringList row1{QStringLiteral("1"), QStringLiteral("硬質塩ビ管"), QStringLiteral("VP 13"), QStringLiteral("2.5"),
                           QStringLiteral("ｍ"), QStringLiteral("333"), QStringLiteral("832"), QStringLiteral("１階")};
    for (int col = 0; col < 8; ++col) QCOMPARE(cell(1, col), row1[col]);
    QCOMPARE(cell(4, 1), QStringLiteral("量水器"));
    QCOMPARE(cell(4, 2), QStringLiteral("  "));  // as stored
    // 3 × 1200 = 3600.
    QCOMPARE(cell(4, 6), QStringLiteral("3,600"));
    QCOMPARE(grid->item(1, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignBottom));
    QCOMPARE(grid->item(1, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignBottom));
    // Rows with nothing stored show only their number.
    for (int row : {2, 3, 5, 39}) {
        QCOMPARE(cell(row, 0), QString::number(row));
        for (int col = 1; col < 8; ++col) QVERIFY2(cell(row, col).isEmpty(), qPrintable(QStringLiteral("%1,%2").arg(row).arg(col)));
    }
    // The row amount is kept as whole yen, 832 and not 832.5.
    QCOMPARE(mDir->state.BreakdownTable[1].金額, c("832"));
    QCOMPARE(mDir->state.BreakdownTotal, c("4432"));
    QCOMPARE(total(), QStringLiteral("4,432"));
    // The cursor starts on the name cell of the first row.
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(grid->currentColumn(), 1);
    QVERIFY(mMsg.informations.isEmpty());
}

void TestFrmSub2::opensEmptyLine()
{
    // A work-kind line of its own with nothing stored under it.
    mDir->state.LineTable[5] = mDir->state.LineTable[3];
    mDir->state.LineTable[5].行番号 = 5;
    open(5);
    for (int row = 1; row <= 39; ++row)
        for (int col = 1; col < 8; ++col) QVERIFY(cell(row, col).isEmpty());
    QCOMPARE(total(), QStringLiteral("0"));
    QCOMPARE(mDir->state.BreakdownTotal, Currency());
}

void TestFrmSub2::endingStoresRowsAndSetsTheLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu") << "menu";
    QTest::newRow("close") << "close";
    QTest::newRow("close box of the frame") << "frame";
}

void TestFrmSub2::endingStoresRowsAndSetsTheLine()
{
    QFETCH(QString, how);
    EstimateState &s = mDir->state;
    // Used only when the sheet is ended through its frame's close box.
    QMdiArea area;
    open();
    QMdiSubWindow *sub = nullptr;
    if (how == QLatin1String("frame")) {
        // Closing the sub-window then closes the sheet inside it.
        sub = area.addSubWindow(mSheet);
        area.show();
    }
    // Row 4 loses its quantity; row 9 arrives (its own number not yet set), row 1 stays.
    s.BreakdownTable[4].数量 = Currency();
    s.BreakdownTable[4].金額 = Currency();
    InputLine added;
    added.名称 = QStringLiteral("止水栓");
    added.数量 = c("2");
    added.単価 = c("1500");
    added.金額 = c("3000");
    s.BreakdownTable[9] = added;
    // Recomputed after the direct table edits: 832 + 0 + 3000 = 3832.
    mDir->session(mMsg).computeBreakdownTotal();

    if (how == QLatin1String("menu")) menuItem("MENU_V1")->trigger();
    else if (how == QLatin1String("close")) mSheet->close();
    else sub->close();
    // Lets the ended sheet be deleted, so !mSheet below shows that it really closed.
    flushDeletes();

    QVERIFY(!mSheet);
    QVERIFY(mMsg.informations.isEmpty());
    Store &store = mDir->store();
    // Row 4 with no quantity is gone, row 9 is stored under its own number, and the other line and
    // estimate keep their rows.
    QCOMPARE(tempRows(store, 7, 3), QStringLiteral("1:2.5x333 9:2x1500"));
    QCOMPARE(tempRows(store, 7, 2), QStringLiteral("1:1x500"));
    QCOMPARE(tempRows(store, 8, 3), QStringLiteral("2:1x700"));
    // Row 9 was added with empty shape and remark, yet it is stored with two and three spaces.
    QCOMPARE(TestDataDir::scalar(store.WorkDb(), QStringLiteral("SELECT 形状寸法 || '|' || 備考 FROM 入力TEMP WHERE MSTID = 7 AND 工事種別 = 3 AND 行番号 = 9")).toString(),
             QStringLiteral("  |   "));
    // The new total becomes the line's amount in CurLine and in the table, while its name stays.
    QCOMPARE(s.BreakdownTotal, c("3832"));
    QCOMPARE(s.CurLine.金額, c("3832"));
    QCOMPARE(s.LineTable[3].金額, c("3832"));
    QCOMPARE(s.LineTable[3].名称, QStringLiteral("給水工事"));
    // The estimate sheet shows the new amount in its row and in its totals.
    QCOMPARE(mEstimateSheet->grid()->item(3, 5)->text(), QStringLiteral("3,832"));
    QCOMPARE(s.SheetSum, c("3832"));
}

void TestFrmSub2::storeFailureKeepsTheSheetOpen()
{
    Store &store = mDir->store();
    EstimateState &s = mDir->state;
    open();
    // 10 × 333 = 3330.
    s.BreakdownTable[1].数量 = c("10");
    s.BreakdownTable[1].金額 = c("3330");
    mDir->session(mMsg).computeBreakdownTotal();
    // Makes every insert into 入力TEMP fail with a disk full error, so ending cannot store the rows.
    TestDataDir::failOn(store.WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"), {},
                        QStringLiteral("database or disk is full"));
    menuItem("MENU_V1")->trigger();
    flushDeletes();
    // Ending fails, so the sheet stays open and reports the failure once, with the database error
    // in its details.
    QVERIFY(mSheet);
    QVERIFY(mSheet->isVisible());
    QCOMPARE(mMsg.informations.size(), 1);
    QVERIFY(mMsg.informations[0].contains(QStringLiteral("内訳の書き込みに失敗しました")));
    QVERIFY(mMsg.details[0].contains(QStringLiteral("disk is full")));
    QCOMPARE(tempRows(store, 7, 3), QStringLiteral("1:2.5x333 4:3x1200"));  // nothing half-written
    // The line keeps its amount, and the edited row stays in the table to be stored later.
    QCOMPARE(s.LineTable[3].金額, c("4432.5"));
    QCOMPARE(s.BreakdownTable[1].数量, c("10"));

    // The same edits reach the store once it works again.
    TestDataDir::stopFailing(store.WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"));
    mSheet->close();
    flushDeletes();
    QVERIFY(!mSheet);
    // 3330 + 3600 = 6930.
    QCOMPARE(tempRows(store, 7, 3), QStringLiteral("1:10x333 4:3x1200"));
    QCOMPARE(s.LineTable[3].金額, c("6930"));
}

void TestFrmSub2::clearAll_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(Messenger::Yes);
    QTest::newRow("no") << int(Messenger::No);
}

void TestFrmSub2::clearAll()
{
    QFETCH(int, answer);
    const bool yes = answer == Messenger::Yes;
    // The one scripted answer to the question that the clear menu asks.
    mMsg.answers = {answer};
    Store &store = mDir->store();
    open();
    menuItem("MENU_E1")->trigger();
    // Exactly one question, with text number 7.
    QCOMPARE(mMsg.questions, QStringList{QuestionText(7)});
    QCOMPARE(tempRows(store, 7, 3), yes ? QString() : QStringLiteral("1:2.5x333 4:3x1200"));
    QCOMPARE(tempRows(store, 7, 2), QStringLiteral("1:1x500"));
    QCOMPARE(cell(1, 1).isEmpty(), yes);
    QCOMPARE(total(), yes ? QStringLiteral("0") : QStringLiteral("4,432"));
    // Only a clear that took place marks the data as changed.
    QCOMPARE(mDir->state.DataChanged, yes ? 1 : 0);
    QCOMPARE(mDir->state.BreakdownTable[1] == InputLine(), yes);
    QCOMPARE(mDir->state.LineTable[3].金額, c("4432.5"));  // the line changes only when editing ends
}

void TestFrmSub2::entered2_5x333Shows832AlsoAfterReopening()
{
    EstimateState &s = mDir->state;
    // Line number 5 both in CurLine and in the table's slot 3, so the breakdown starts empty and
    // its rows go under 5.
    s.CurLine.行番号 = 5;
    s.LineTable[3].行番号 = 5;  // a line whose breakdown is still empty
    open();
    // Runs when the picker opens: three double clicks on its first entry, quantity 2.5, then
    // confirm, which yields the pipe at 333 from the small master.
    OnPicker([](frmBunrui *picker) {
        DoubleClickEntry(picker->list(), 1);
        DoubleClickEntry(picker->list(), 1);
        DoubleClickEntry(picker->list(), 1);
        Find<QLineEdit>(picker, "Suu_0")->setText(QStringLiteral("2.5"));
        QTest::mouseClick(Find<QPushButton>(picker, "Com_Sai_Ok"), Qt::LeftButton);
    });
    // A double click on the quantity cell of the empty row 6 opens the picker.
    DoubleClickCell(mSheet->grid(), 6, 3);
    QCOMPARE(cell(6, 1), QStringLiteral("硬質塩ビ管"));
    QCOMPARE(cell(6, 3), QStringLiteral("2.5"));
    QCOMPARE(cell(6, 5), QStringLiteral("333"));
    QCOMPARE(cell(6, 6), QStringLiteral("832"));
    QCOMPARE(total(), QStringLiteral("832"));
    QCOMPARE(mSheet->grid()->currentRow(), 6);
    // After the picker the cursor moves to the name cell of the filled row.
    QCOMPARE(mSheet->grid()->currentColumn(), 1);
    QCOMPARE(s.DataChanged, 1);

    menuItem("MENU_V1")->trigger();
    flushDeletes();
    QVERIFY(!mSheet);
    QCOMPARE(s.LineTable[3].金額, c("832"));
    QCOMPARE(tempRows(mDir->store(), 7, 5), QStringLiteral("6:2.5x333"));

    // CurLine again points at the ended line, so reopening reads the rows just stored.
    s.CurLine = s.LineTable[3];
    open();
    // 2.5 × 333 read back from the stored raw values shows 832 again.
    QCOMPARE(cell(6, 6), QStringLiteral("832"));
    QCOMPARE(s.BreakdownTotal, c("832"));
    QCOMPARE(total(), QStringLiteral("832"));
}

void TestFrmSub2::deletedRowIsNotStored()
{
    open();
    // The picker's delete button empties the row it was opened for.
    OnPicker([](frmBunrui *picker) { QTest::mouseClick(Find<QPushButton>(picker, "Com_Dai_Del"), Qt::LeftButton); });
    DoubleClickCell(mSheet->grid(), 4, 1);
    QVERIFY(cell(4, 1).isEmpty());
    // Only row 1 remains, 832.
    QCOMPARE(total(), QStringLiteral("832"));
    mSheet->close();
    flushDeletes();
    // The emptied row 4 is not written back; only row 1 is stored, and the line amount becomes
    // 832.
    QCOMPARE(tempRows(mDir->store(), 7, 3), QStringLiteral("1:2.5x333"));
    QCOMPARE(mDir->state.LineTable[3].金額, c("832"));
}

void TestFrmSub2::totalTooWideIsShownWhole()
{
    open();
    InputLine big;
    big.名称 = QStringLiteral("高額品");
    big.数量 = c("1");
    big.単価 = c("899999992200000");
    big.金額 = big.単価;
    // Sets row 2 through the session, which recomputes and shows the total.
    mDir->session(mMsg).setBreakdownRow(2, big);
    auto *label = Find<QLabel>(mSheet, "Lbl_TTL");
    const QString whole = QStringLiteral("899,999,992,204,432");  // with the stored rows 1 and 4 (832 + 3,600)
    QCOMPARE(label->text(), whole);
    // The whole figure fits the label's content area, and the label does not reach past the grid's
    // right edge.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(whole) <= label->contentsRect().width());
    QVERIFY(label->geometry().right() <= mSheet->grid()->geometry().right());
    SnapshotIfAsked(mSheet, QStringLiteral("frmSub2_wide_total"));
}

void TestFrmSub2::importAsksFirst()
{
    open();
    // No is scripted as the answer to the import question.
    mMsg.answers = {Messenger::No};
    menuItem("MENU_E2")->trigger();
    // The import first asks question 4; after No, the rows are unchanged.
    QCOMPARE(mMsg.questions, QStringList{QuestionText(4)});
    QCOMPARE(cell(1, 1), QStringLiteral("硬質塩ビ管"));
}

void TestFrmSub2::materialEditorOpensOnceInTheFrame()
{
    // Goes through the frame, so the material editor opens in its MDI area.
    frmBG main(mDir->session(mMsg));
    main.show();
    QVERIFY(mDir->session(mMsg).startNew(mDir->state.HeaderRecord));
    main.openBreakdown(3);
    mSheet = main.breakdownSheet();
    QVERIFY(mSheet);
    QMdiArea &area = *main.mdiArea();
    // Opens the material editor frmSub3 as a sub-window and makes it active.
    menuItem("MENU_E3")->trigger();
    // Counts the sub-windows whose widget is the material editor.
    auto editors = [&] {
        int n = 0;
        for (QMdiSubWindow *sub : area.subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmSub3")) ++n;
        return n;
    };
    QCOMPARE(editors(), 1);
    QCOMPARE(area.activeSubWindow()->widget()->objectName(), QStringLiteral("frmSub3"));
    // Activates the first sub-window, then asks again: no second editor opens, and the existing
    // one becomes active.
    area.setActiveSubWindow(area.subWindowList().first());
    menuItem("MENU_E3")->trigger();
    QCOMPARE(editors(), 1);
    QCOMPARE(area.activeSubWindow()->widget()->objectName(), QStringLiteral("frmSub3"));
    QVERIFY(mSheet->isVisible());  // the breakdown stays open beside it

    // The menu captions and their order.
    QStringList captions;
    // Collects each menu's caption followed by its items, with "-" for a separator.
    for (QAction *menu : mSheet->menuBar()->actions()) {
        captions << menu->text();
        for (QAction *item : menu->menu()->actions()) captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    QCOMPARE(captions, (QStringList{QStringLiteral("表示"), QStringLiteral("内訳編集終了"), QStringLiteral("-"),
                                    QStringLiteral("原価と粗利を表示"), QStringLiteral("編集"),
                                    QStringLiteral("入力データの全消去"), QStringLiteral("-"), QStringLiteral("縦断面図からの取込"),
                                    QStringLiteral("-"), QStringLiteral("材料の編集")}));
}

// Generates main, which creates the application and runs the private slots in declaration order.
QTEST_MAIN(TestFrmSub2)
#include "test_frm_sub2.moc"
