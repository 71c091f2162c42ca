/*
 * Qt Test cases that build the estimate sheet (frmSub1) from a TestDataDir session and check its
 * grid layout, its header, cover and company labels, its totals, and what a double click on each
 * cell does. Each test creates its own TestDataDir and ScriptedMessenger and sets state or
 * settings before constructing the sheet, because the checks expect what the sheet shows from its
 * first paint. Tests that need the frame use SheetInArea, where starting a new estimate in frmBG
 * places the sheet as an MDI sub-window and lets double clicks open breakdowns beside it. The
 * watchdog member records the names of dialogs it had to close, and cleanup fails the test when
 * that list is not empty.
 */
#include "estimate/frm_sub1.h"
#include "estimate/frm_sub2.h"
#include "shell/frm_bg.h"
#include "estimate_test_helpers.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"
#include "support/money.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

// The estimate sheet: what it shows, its totals, and what a double click on a cell does.
class TestFrmSub1 : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test slot; the font family and metric checks below run after it.
    void initTestCase() { InstallFontSubstitutions(); }
    void gridHasTheFixedLayout();
    void newEstimateShowsEmptyLinesAndZeroTotals();
    void showsHeaderCoverAndCompanyTexts();
    void longTextsAreCutNotOverlapped();
    void coverTextsAreShownWhole_data();
    void coverTextsAreShownWhole();
    void linesAndTotalsAreShown();
    void nameCellOpensItemSettingsAndUpdatesTheLine();
    void cellsWithoutActionDoNothing_data();
    void cellsWithoutActionDoNothing();
    void breakdownCellOpensBreakdownOfWorkKindLine();
    void openBreakdownKeepsItsLineAgainstOtherDoubleClicks();
    void anotherBreakdownRightAfterEndingOneIsNew();

    // A dialog left unanswered was closed by the watchdog: it should not have been there.
    void cleanup()
    {
        // std::exchange takes the names and empties the list in one step, so a dialog left over
        // from one test is reported only for that test.
        const QStringList closed = std::exchange(mWatchdog.closed, {});
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u',')));
    }

private:
    // Shared by all tests; cleanup reads and resets its closed list after each one.
    ModalWatchdog mWatchdog;
};

namespace {
// Rows 1 to 4 and 20 of the line table: kinds 1, 2, 3 and 2, where only the kind 1 row shows the
// breakdown mark and opens a breakdown. Row 3 has no quantity, unit or amount, row 4 an amount of
// zero, and row 20 a fractional amount, so the sum is 12000 + 345 + 0 + 1234.5 = 13579.5.
void someLines(EstimateState &s)
{
    s.LineTable[1] = {1, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("12000")};
    s.LineTable[2] = {2, 2, QStringLiteral("諸経費"), QStringLiteral("1"), QStringLiteral("式"), yen("345")};
    s.LineTable[3] = {3, 3, QStringLiteral("※ 別途"), {}, {}, {}};
    s.LineTable[4] = {4, 2, QStringLiteral("値引き無し"), {}, {}, yen("0")};
    s.LineTable[20] = {20, 2, QStringLiteral("端数"), {}, {}, yen("1234.5")};
}

// Precondition: an item exists at (r, c); the result is that cell's text as shown.
QString cell(frmSub1 &sheet, int r, int c) { return sheet.grid()->item(r, c)->text(); }
// Finds the QLabel child by objectName and returns its text.
QString text(QWidget *w, const char *name) { return Child<QLabel>(w, name)->text(); }

// The sheet as the main window holds it: a sub-window of its MDI area, placed when the estimate
// (with the lines the test put in) opens.
struct SheetInArea {
    // Declared before area so that it is constructed first; area is bound to its MDI area in the
    // initializer list.
    frmBG main;
    QMdiArea &area;
    // Set in the constructor body once the estimate is open; stays null if a QVERIFY there fails,
    // since QVERIFY records the failure and returns from the constructor.
    frmSub1 *sheet = nullptr;
    QMdiSubWindow *sub = nullptr;
    // The session is built from the messenger, so any questions or messages the frame or sheet
    // raise go to the ScriptedMessenger.
    SheetInArea(TestDataDir &d, Messenger &m) : main(d.session(m)), area(*main.mdiArea())
    {
        main.show();
        // Waits until the window is on screen, so later double clicks and active sub-window checks
        // run against a shown frame.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Starting a new estimate with the test's header record is what places the sheet in the
        // area, filled with the lines already put in d.state.
        QVERIFY(d.session(m).startNew(d.state.HeaderRecord));
        sheet = main.estimateSheet();
        QVERIFY(sheet);
        // The sheet's parent widget is its MDI sub-window; qobject_cast gives null if the parent
        // is anything else.
        sub = qobject_cast<QMdiSubWindow *>(sheet->parentWidget());
    }
};
}

void TestFrmSub1::gridHasTheFixedLayout()
{
    TestDataDir d;
    ScriptedMessenger m;
    // Cover text 8 becomes the heading of the name column, compared as headers[2] below.
    d.settings.CoverTexts[8].Text1 = QStringLiteral("工　事　名　称");
    frmSub1 sheet(d.session(m));
    QTableWidget *g = sheet.grid();
    QCOMPARE(g->objectName(), QStringLiteral("Grid1"));
    // Row 0 holds the headings as items; rows 1 to 23 are the line rows.
    QCOMPARE(g->rowCount(), 24);
    // Six columns, and the cost, margin and rate of a line, shown only with the margins.
    QCOMPARE(g->columnCount(), 9);
    // Columns 6 to 8 hold the line's cost, margin and rate and start hidden.
    for (int c = 6; c < 9; ++c) QVERIFY(g->isColumnHidden(c));
    const QStringList headers{"番号", "内訳", "工　事　名　称", "数量", "単位", "金　額"};
    const int widths[6] = {36, 37, 333, 33, 35, 167};
    const Qt::Alignment aligns[6] = {Qt::AlignHCenter, Qt::AlignHCenter | Qt::AlignBottom,
                                     Qt::AlignLeft | Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom,
                                     Qt::AlignLeft | Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom};
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(g->item(0, c)->text(), headers[c]);
        QCOMPARE(g->horizontalHeaderItem(c)->text(), headers[c]);
        QCOMPARE(g->columnWidth(c), widths[c]);
        QCOMPARE(Qt::Alignment(g->item(0, c)->textAlignment()), Qt::AlignHCenter | Qt::AlignTop);
        // Only requires the expected flags to be set in a line row's alignment, so extra flags do
        // not fail it; the number column is skipped.
        if (c > 0) QCOMPARE(Qt::Alignment(g->item(7, c)->textAlignment()) & aligns[c], aligns[c]);
    }
    // Each line row shows its own number in column 0, from 1 to 23, at a height of 20.
    for (int r = 1; r <= 23; ++r) {
        QCOMPARE(cell(sheet, r, 0), QString::number(r));
        QCOMPARE(g->rowHeight(r), 20);
    }
    QCOMPARE(g->font().family(), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(g->font().pointSize(), 11);
    // Fixed placement of the grid inside the sheet.
    QCOMPARE(g->geometry(), QRect(68, 243, 661, 262));
    // On opening, the cursor rests on the name cell of the first line.
    QCOMPARE(g->currentRow(), 1);
    QCOMPARE(g->currentColumn(), 2);
}

void TestFrmSub1::newEstimateShowsEmptyLinesAndZeroTotals()
{
    TestDataDir d;
    ScriptedMessenger m;
    frmSub1 sheet(d.session(m));
    for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= 5; ++c) QCOMPARE(cell(sheet, r, c), QString());
    // Total with tax and the tax carry the yen suffix; the sum without tax in Lbl_TTL_2 has none.
    QCOMPARE(text(&sheet, "Lbl_TTL_0"), QStringLiteral("0円"));
    QCOMPARE(text(&sheet, "Lbl_TTL_1"), QStringLiteral("0円"));
    QCOMPARE(text(&sheet, "Lbl_TTL_2"), QStringLiteral("0"));
}

void TestFrmSub1::showsHeaderCoverAndCompanyTexts()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateHeader &h = d.state.HeaderRecord;
    h.日付 = QStringLiteral("令和０６年０４月２１日");
    h.設置者名 = QStringLiteral("見本　花子　様");
    h.件名 = QStringLiteral("給水工事");
    h.現場名称 = QStringLiteral("見本町１");
    h.見積番号 = QStringLiteral("A12");
    h.期限 = QStringLiteral("３０日");
    // F_Size is applied only to labels 2, 3 and 5, checked below; label 1 keeps 14 points whatever
    // F_Size is.
    h.F_Size = 12;
    d.settings.PrintSettings[2].文字 = QStringLiteral("見本設備");
    d.settings.PrintSettings[2].サイズ = 16;
    d.settings.PrintSettings[2].太文字 = true;
    d.settings.PrintSettings[6].斜体 = true;
    frmSub1 sheet(d.session(m));
    // Label object names as the sheet uses them, indexed in the same order as values.
    const char *oder[6] = {"Lbl_oder_0", "Lbl_oder_1", "Lbl_oder_2", "Lbl_oder_3", "Lbl_oder_4", "Lbl_oder_5"};
    const QStringList values{h.日付, h.設置者名, h.件名, h.現場名称, h.見積番号, h.期限};
    for (int i = 0; i < 6; ++i) QCOMPARE(text(&sheet, oder[i]), values[i]);
    for (int i : {2, 3, 5}) {
        QCOMPARE(Child<QLabel>(&sheet, oder[i])->font().pointSize(), 12);
        QCOMPARE(Child<QLabel>(&sheet, oder[i])->font().family(), QStringLiteral("ＭＳ 明朝"));
    }
    QCOMPARE(Child<QLabel>(&sheet, "Lbl_oder_1")->font().pointSize(), 14);
    // Labels Label_M_1 to Label_M_7 show Text1 of the cover texts with the same index; Label_M_1
    // is set at 24 points.
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(text(&sheet, qPrintable(QStringLiteral("Label_M_%1").arg(i))), d.settings.CoverTexts[i].Text1);
    QCOMPARE(Child<QLabel>(&sheet, "Label_M_1")->font().pointSize(), 24);
    // Each of the eight company labels follows its PrintSettings row: text, point size, bold and
    // italic.
    for (int i = 0; i < 8; ++i) {
        const PrintSettingRow &s = d.settings.PrintSettings[i];
        auto *l = Child<QLabel>(&sheet, qPrintable(QStringLiteral("Lbl_COL_%1").arg(i)));
        QCOMPARE(l->text(), s.文字);
        QCOMPARE(l->font().pointSize(), int(s.サイズ));
        QCOMPARE(l->font().bold(), s.太文字);
        QCOMPARE(l->font().italic(), s.斜体);
    }
    // Element 4 stands to the right of element 3 on the same line; the others stack downwards.
    auto *col3 = Child<QLabel>(&sheet, "Lbl_COL_3");
    auto *col4 = Child<QLabel>(&sheet, "Lbl_COL_4");
    // Label 4 begins at or after the right edge of label 3 and stands within 10 pixels of its
    // height.
    QVERIFY(col4->x() >= col3->x() + col3->width());
    QVERIFY(qAbs(col4->y() - col3->y()) < 10);
    // Starts at -1 so the first label's top, at least 0, always passes; each later label must
    // start lower than the one before.
    int lastTop = -1;
    for (int i : {0, 1, 2, 3, 5, 6, 7}) {
        auto *l = Child<QLabel>(&sheet, qPrintable(QStringLiteral("Lbl_COL_%1").arg(i)));
        QVERIFY(l->y() > lastTop);
        lastTop = l->y();
        // No company label may reach past the sheet's right edge.
        QVERIFY2(l->x() + l->width() <= sheet.width(), qPrintable(l->objectName()));
    }

    // A refresh after the settings changed.
    d.settings.PrintSettings[0].文字 = QStringLiteral("新しい案内");
    d.settings.CoverTexts[6].Text1 = QStringLiteral("合計額：");
    d.state.HeaderRecord.F_Size = 10;
    // These refresh calls re-read settings and header without rebuilding the sheet, so the changed
    // values must appear on the same labels.
    sheet.ShowCompanyTexts();
    sheet.ShowCoverTexts();
    sheet.ShowSheetHeader();
    QCOMPARE(text(&sheet, "Lbl_COL_0"), QStringLiteral("新しい案内"));
    QCOMPARE(text(&sheet, "Label_M_6"), QStringLiteral("合計額："));
    QCOMPARE(Child<QLabel>(&sheet, "Lbl_oder_3")->font().pointSize(), 10);
}

void TestFrmSub1::longTextsAreCutNotOverlapped()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateHeader &h = d.state.HeaderRecord;
    h.設置者名 = QStringLiteral("株式会社見本不動産管理　代表取締役　見本　一郎　様　（ご担当：見本様）");
    h.件名 = QStringLiteral("見本邸給排水設備改修工事及び屋外排水設備新設工事一式（第二期）");
    h.現場名称 = QStringLiteral("見本県見本市見本町一丁目二番地の三　見本マンション１０１号室");
    h.期限 = QStringLiteral("お見積り提出後三十日以内とさせていただきます");
    h.F_Size = 12;
    d.settings.PrintSettings[1].文字 = QStringLiteral("（見本）市指定給水装置工事事業者・排水設備指定工事店・下水道");
    d.settings.PrintSettings[2].文字 = QStringLiteral("（見本）株式会社　見本設備工業　見本支店");
    frmSub1 sheet(d.session(m));
    QList<QLabel *> labels;
    // Only labels with text take part; empty labels may overlap anything.
    for (QLabel *l : sheet.findChildren<QLabel *>())
        if (!l->text().isEmpty()) labels << l;
    // Every pair is checked, and each label must also fit within the sheet's width.
    for (QLabel *a : labels) {
        QVERIFY2(a->x() + a->width() <= sheet.width(), qPrintable(a->objectName()));
        for (QLabel *b : labels) {
            if (a == b) continue;
            // Line boxes may touch; their texts must not share any room.
            const QRect ra = a->geometry().adjusted(0, 3, 0, -3), rb = b->geometry().adjusted(0, 3, 0, -3);
            QVERIFY2(!ra.intersects(rb), qPrintable(a->objectName() + u' ' + b->objectName()));
        }
    }
    // A cut text keeps the whole in its tooltip.
    auto *subject = Child<QLabel>(&sheet, "Lbl_oder_2");
    // The subject is too long for its label, so it is cut and ends with an ellipsis, while the
    // tooltip keeps the full text.
    QVERIFY(subject->text() != h.件名);
    QVERIFY(subject->text().endsWith(QChar(u'…')));
    QCOMPARE(subject->toolTip(), h.件名);
}

void TestFrmSub1::coverTextsAreShownWhole_data()
{
    // slot is the Label_M_ number whose cover text is replaced; condensed tells whether the text
    // is expected to need a narrowed font.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("condensed");
    QTest::newRow("amount caption as delivered") << 6 << QStringLiteral("見積金額：") << false;
    // the amounts stand at the right of their boxes: a longer caption takes the blank before them
    QTest::newRow("amount caption a little longer") << 6 << QStringLiteral("御見積金額　：") << false;
    QTest::newRow("tax caption much longer") << 7 << QStringLiteral("内消費税額（１０％）：") << false;
    // Longer than the blank before the amount, so this caption must be condensed.
    QTest::newRow("amount caption longer than the blank") << 6 << QStringLiteral("御見積金額（消費税及び地方消費税を含む）：") << true;
    QTest::newRow("subject caption") << 3 << QStringLiteral("工事件名　：") << true;
    QTest::newRow("site caption") << 4 << QStringLiteral("工事場所：") << false;
    QTest::newRow("greeting") << 2 << QStringLiteral("下記の通り御見積り申し上げます。何卒御用命賜りますようお願い申し上げます。") << true;
    QTest::newRow("title") << 1 << QStringLiteral("御　見　積　書　（控）") << true;
}

// A cover text longer than its place is shown whole, condensed across into the room it has, so
// that the sheet says what the page will print; nothing overlaps its neighbour.
void TestFrmSub1::coverTextsAreShownWhole()
{
    QFETCH(int, slot);
    QFETCH(QString, caption);
    QFETCH(bool, condensed);
    TestDataDir d;
    ScriptedMessenger m;
    // Loading the stored print settings and cover texts gives the other labels real values, so
    // overlaps are checked against a realistic layout.
    LoadPrintSettings(d.store(), d.settings);
    LoadCoverTexts(d.store(), d.settings);
    someLines(d.state);
    d.state.HeaderRecord.件名 = QStringLiteral("見本邸給排水設備工事");
    d.settings.CoverTexts[size_t(slot)].Text1 = caption;
    frmSub1 sheet(d.session(m));
    // The sheet must be shown, since the overlap check below takes only visible labels.
    sheet.show();
    auto *label = Child<QLabel>(&sheet, qPrintable(QStringLiteral("Label_M_%1").arg(slot)));
    QCOMPARE(label->text(), caption);
    // Condensed means the font's stretch factor is set below 100 percent; a tooltip is expected
    // exactly when the text was condensed.
    QCOMPARE(label->font().stretch() != QFont::Unstretched && label->font().stretch() < 100, condensed);
    QCOMPARE(label->toolTip().isEmpty(), !condensed);
    // The whole text is within the label.
    QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(caption) <= label->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(QFontMetrics(label->font()).horizontalAdvance(caption)).arg(label->width())));
    QList<QLabel *> labels;
    for (QLabel *l : sheet.findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisible()) labels << l;
    for (QLabel *other : labels) {
        if (other == label) continue;
        QRect mine = label->geometry().adjusted(0, 3, 0, -3);
        QRect theirs = other->geometry().adjusted(0, 3, 0, -3);
        // A right-aligned amount shares its label's box with the blank before the figure.
        if (other->alignment() & Qt::AlignRight) theirs.setLeft(theirs.right() - QFontMetrics(other->font()).horizontalAdvance(other->text()));
        QVERIFY2(!mine.intersects(theirs), qPrintable(other->objectName()));
    }
    // Saves a picture of the sheet per slot only when the run asks for it.
    SnapshotIfAsked(&sheet, QStringLiteral("frmSub1_cover_") + QString::number(slot));
}

void TestFrmSub1::linesAndTotalsAreShown()
{
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    // A 5 percent rate, so the tax is 678.975 before being cut to whole yen.
    d.state.HeaderRecord.消費税率 = 5;
    frmSub1 sheet(d.session(m));
    // The kind 1 line shows the breakdown mark; the kind 2 line in row 2 shows none.
    QCOMPARE(cell(sheet, 1, 1), QStringLiteral("○"));
    QCOMPARE(cell(sheet, 1, 2), QStringLiteral("給水設備工事"));
    QCOMPARE(cell(sheet, 1, 3), QStringLiteral("1"));
    QCOMPARE(cell(sheet, 1, 4), QStringLiteral("式"));
    QCOMPARE(cell(sheet, 1, 5), QStringLiteral("12,000"));
    QCOMPARE(cell(sheet, 2, 1), QString());
    QCOMPARE(cell(sheet, 3, 2), QStringLiteral("※ 別途"));
    QCOMPARE(cell(sheet, 4, 2), QStringLiteral("値引き無し"));
    QCOMPARE(cell(sheet, 4, 5), QString());        // zero shows empty, the line still counts
    QCOMPARE(cell(sheet, 20, 5), QStringLiteral("1,235")); // rounded only for display
    // 12000 + 345 + 1234.5 = 13579.5; tax 5 % = 678.975 → 678; total 14257.5.
    QCOMPARE(d.state.SheetSum, yen("13579.5"));
    QCOMPARE(d.state.SheetTax, yen("678"));
    QCOMPARE(d.state.SheetTotal, yen("14257.5"));
    // The sum 13579.5 shows as 13,580 and the total 14257.5 as 14,258: rounding happens only in
    // the labels.
    QCOMPARE(text(&sheet, "Lbl_TTL_2"), QStringLiteral("13,580"));
    QCOMPARE(text(&sheet, "Lbl_TTL_1"), QStringLiteral("678円"));
    QCOMPARE(text(&sheet, "Lbl_TTL_0"), QStringLiteral("14,258円"));

    // A new tax rate of the estimate (the company's, taken while it is open) shows after ComputeTotals.
    d.state.HeaderRecord.消費税率 = 10;
    sheet.ComputeTotals();
    // With 10 percent, 13579.5 gives 1357.95 of tax, shown cut down to 1,357.
    QCOMPARE(text(&sheet, "Lbl_TTL_1"), QStringLiteral("1,357円"));

    // A line the session registers shows in its row, from the line its signal carries.
    QVERIFY(d.session(m).registerLine(9, {9, 1, QStringLiteral("新しい行"), QStringLiteral("2"), QStringLiteral("台"), yen("98765")}, false));
    QCOMPARE(cell(sheet, 9, 1), QStringLiteral("○"));
    QCOMPARE(cell(sheet, 9, 2), QStringLiteral("新しい行"));
    QCOMPARE(cell(sheet, 9, 5), QStringLiteral("98,765"));
}

void TestFrmSub1::nameCellOpensItemSettingsAndUpdatesTheLine()
{
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    d.state.HeaderRecord.消費税率 = 10;
    // Runs inside the frame, so the dialog opens the same way as for a user.
    SheetInArea s(d, m);
    QString optionShown;
    // Runs when the dialog frmKojiName opens: notes whether option 1 was chosen for the empty row
    // 6, picks option 2, types the name and the amount, then confirms.
    OnModal(QStringLiteral("frmKojiName"), [&](QDialog *dlg) {
        optionShown = Child<QRadioButton>(dlg, "OptKoji_1")->isChecked() ? "1" : "?";
        Child<QRadioButton>(dlg, "OptKoji_2")->click();
        Child<QLineEdit>(dlg, "IN_te_1")->setText(QStringLiteral("運搬費"));
        Child<QLineEdit>(dlg, "IN_te_4")->setText(QStringLiteral("1500"));
        Child<QPushButton>(dlg, "Com_Ok")->click();
    });
    DoubleClickCell(s.sheet->grid(), 6, 2);
    QCOMPARE(optionShown, QStringLiteral("1"));
    // The quantity 1 and unit 式 were not typed, yet the stored line holds them for a kind 2 line.
    const EstimateLine expected{6, 2, QStringLiteral("運搬費"), QStringLiteral("1"), QStringLiteral("式"), yen("1500")};
    QCOMPARE(d.state.LineTable[6], expected);
    QCOMPARE(d.state.CurLine, expected);
    QCOMPARE(d.state.DataChanged, 1);
    QCOMPARE(cell(*s.sheet, 6, 2), QStringLiteral("運搬費"));
    QCOMPARE(cell(*s.sheet, 6, 5), QStringLiteral("1,500"));
    // 13579.5 + 1500 = 15079.5.
    QCOMPARE(d.state.SheetSum, yen("15079.5"));
    // After the dialog the cursor is back on the name cell of the edited row.
    QCOMPARE(s.sheet->grid()->currentColumn(), 2);
    QCOMPARE(s.sheet->grid()->currentRow(), 6);

    // Cancel leaves the line as it was.
    d.state.DataChanged = 0;
    OnModal(QStringLiteral("frmKojiName"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "IN_te_1")->setText(QStringLiteral("捨てる"));
        Child<QRadioButton>(dlg, "OptKoji_3")->click();
        Child<QPushButton>(dlg, "Com_Can")->click();
    });
    DoubleClickCell(s.sheet->grid(), 6, 2);
    QCOMPARE(d.state.LineTable[6], expected);
    QCOMPARE(d.state.DataChanged, 0);
}

void TestFrmSub1::cellsWithoutActionDoNothing_data()
{
    // Cells with no action: the number, quantity, unit and amount of a kind 1 line, and the
    // breakdown column of kind 2, kind 3 and empty rows.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("number") << 1 << 0;
    QTest::newRow("quantity") << 1 << 3;
    QTest::newRow("unit") << 1 << 4;
    QTest::newRow("amount") << 1 << 5;
    QTest::newRow("breakdown mark of an expense") << 2 << 1;
    QTest::newRow("breakdown mark of a comment") << 3 << 1;
    QTest::newRow("breakdown mark of an empty row") << 10 << 1;
}

void TestFrmSub1::cellsWithoutActionDoNothing()
{
    QFETCH(int, row);
    QFETCH(int, column);
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    SheetInArea s(d, m);
    // A copy of the table before the click, compared afterwards.
    const auto lines = d.state.LineTable;
    DoubleClickCell(s.sheet->grid(), row, column);
    // Gives a queued dialog or window time to appear before the checks.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Only the estimate sheet's own sub-window may exist.
    QCOMPARE(s.area.subWindowList().size(), 1);
    QCOMPARE(d.state.LineTable, lines);
    QCOMPARE(d.state.DataChanged, 0);
    QVERIFY(m.questions.isEmpty());
}

void TestFrmSub1::breakdownCellOpensBreakdownOfWorkKindLine()
{
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    // A leftover row in the breakdown table, which opening a breakdown must clear.
    d.state.BreakdownTable[5].名称 = QStringLiteral("前の内訳の名残");
    SheetInArea s(d, m);
    DoubleClickCell(s.sheet->grid(), 1, 1);
    // The breakdown opens as a second sub-window, becomes the active one and is deleted when
    // closed.
    QCOMPARE(s.area.subWindowList().size(), 2);
    QMdiSubWindow *active = s.area.activeSubWindow();
    QVERIFY(active && active->widget());
    QCOMPARE(active->widget()->objectName(), QStringLiteral("frmSub2"));
    QVERIFY(active->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(static_cast<QWidget *>(s.main.breakdownSheet()), active->widget());
    // The estimate row the breakdown belongs to, with CurLine set to that line.
    QCOMPARE(d.state.SavedSheetRow, 1);
    QCOMPARE(d.state.CurLine, d.state.LineTable[1]);
    QCOMPARE(d.state.BreakdownTable[5], InputLine());

    // Closing the breakdown removes its sub-window; the next double click opens a new one.
    active->widget()->close();
    // QTRY_COMPARE keeps the event loop running until the sub-window has left the list.
    QTRY_COMPARE(s.area.subWindowList().size(), 1);
    // The frame forgets its breakdown once the sub-window is gone.
    QCOMPARE(s.main.breakdownSheet(), nullptr);
}

void TestFrmSub1::openBreakdownKeepsItsLineAgainstOtherDoubleClicks()
{
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    // A second kind 1 line, whose breakdown cell would open a breakdown if none were open.
    d.state.LineTable[7] = {7, 1, QStringLiteral("排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("500")};
    SheetInArea s(d, m);
    DoubleClickCell(s.sheet->grid(), 1, 1);
    QWidget *breakdown = s.main.breakdownSheet();
    QVERIFY(breakdown);
    // An edit made in the open breakdown that must survive the double clicks below.
    d.state.BreakdownTable[3].名称 = QStringLiteral("編集中の行");
    const EstimateLine curLine = d.state.CurLine;
    const auto table = d.state.BreakdownTable;

    // The user goes back to the estimate sheet and double-clicks another line's cells.
    for (const auto &[row, column] : {std::pair{7, 1}, std::pair{5, 2}, std::pair{2, 2}, std::pair{7, 5}}) {
        // Makes the estimate sheet active again, as a user would by clicking it.
        s.area.setActiveSubWindow(s.sub);
        DoubleClickCell(s.sheet->grid(), row, column);
        QTest::qWait(20);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(d.state.CurLine, curLine);
        QCOMPARE(d.state.SavedSheetRow, 1);
        QCOMPARE(d.state.BreakdownTable, table);
        QCOMPARE(s.area.subWindowList().size(), 2);
        // After each click the open breakdown's sub-window is the active one and nothing else has
        // changed.
        QCOMPARE(s.area.activeSubWindow()->widget(), breakdown);
    }
}

// The next breakdown asked for before the ended one's window is gone gets a window of its own:
// the ended one never comes back to run a picker while it is being deleted.
void TestFrmSub1::anotherBreakdownRightAfterEndingOneIsNew()
{
    TestDataDir d;
    ScriptedMessenger m;
    someLines(d.state);
    d.state.LineTable[7] = {7, 1, QStringLiteral("排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen("500")};
    SheetInArea s(d, m);
    DoubleClickCell(s.sheet->grid(), 1, 1);
    // QPointer turns null once the first breakdown is deleted, which the test waits for below.
    QPointer<frmSub2> first = s.main.breakdownSheet();
    QVERIFY(first);
    // Ends editing of the first breakdown; its window is deleted only later, from the event loop.
    first->MENU_V1();
    DoubleClickCell(s.sheet->grid(), 7, 1);  // before the event loop deletes the first
    frmSub2 *second = s.main.breakdownSheet();
    QVERIFY(second);
    QVERIFY(second != first.data());
    QCOMPARE(d.session(m).breakdownRow(), 7);
    QCOMPARE(d.state.CurLine.名称, QStringLiteral("排水設備工事"));
    // Runs the event loop until the first breakdown is deleted; the frame must still point at the
    // second.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(s.main.breakdownSheet(), second);
}

// Generates main, which creates the application and runs the private slots in declaration order.
QTEST_MAIN(TestFrmSub1)
#include "test_frm_sub1.moc"
