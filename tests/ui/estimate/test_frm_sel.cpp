/*
 * Tests frmSel, the list of saved estimates. The tests cover its column layout, newest-first order
 * and first selection, choosing by button or double-click, cancelling, the empty list, deletion
 * behind a confirmation question (scripted and through a real QMessageBox), search, period filter,
 * sorting, and a failed read. Estimates are saved with SaveNewEstimate into a TestDataDir store,
 * sometimes adjusted by raw SQL before the dialog is built. The dialog reads the list while it is
 * constructed: rows, and a read error, can be checked without showing it. Outcomes are read back
 * through result, chosenId, copyChosen and repriceChosen.
 */
#include "estimate/frm_sel.h"
#include "estimate_test_helpers.h"
#include "store/estimate_records.h"
#include "shell/design_units.h"
#include "shell/message_box_messenger.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

// The saved-estimate list: newest first, choosing, cancelling and deleting.
class TestFrmSel : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test, so the column widths and font metrics below are measured with
    // the same fonts.
    void initTestCase() { InstallFontSubstitutions(); }
    void listsNewestFirstAndSelectsIt();
    void choosingSetsTheEstimate_data();
    void choosingSetsTheEstimate();
    void cancelNeverChooses();
    void emptyListOffersNothing();
    void deleteAsksWithDateAndSite();
    void enterOnTheDeleteQuestionKeepsTheEstimate();
    void searchPeriodAndSortWorkOnTheListAsSeen();
    void namesSortAsAJapaneseReaderExpects();
    void aFailedReadIsToldOnceTheProgressWindowIsGone();

    // A dialog left unanswered was closed by the watchdog: it should not have been there.
    void cleanup()
    {
        // std::exchange empties the list, so each closed dialog is reported by one cleanup only.
        const QStringList closed = std::exchange(mWatchdog.closed, {});
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u',')));
    }

private:
    // Lives as long as the test object and collects the names of modal dialogs it had to close.
    ModalWatchdog mWatchdog;
};

namespace {
// Three saved estimates, 1 to 3, and one header row without texts as 5.
void saveSome(TestDataDir &d)
{
    // Saved in order, so the estimates get MSTIDs 1, 2 and 3.
    for (int i = 1; i <= 3; ++i) {
        // The header is reset on each pass, so no field carries over from the previous estimate.
        d.state.HeaderRecord = EstimateHeader();
        d.state.HeaderRecord.見積番号 = QStringLiteral("N%1").arg(i);
        // QChar(0xFF10 + i) is the full-width digit i, so the months run ０１ to ０３.
        d.state.HeaderRecord.日付 = QStringLiteral("令和０６年０%1月０１日").arg(QChar(0xFF10 + i));
        d.state.HeaderRecord.現場名称 = QStringLiteral("現場%1").arg(i);
        d.state.LineTable[1] = {1, 3, QStringLiteral("行"), {}, {}, {}};
        SaveNewEstimate(d.store(), d.state);
    }
    // Adds a header row with MSTID 5, no texts and no lines. As the highest id, it lists first
    // with empty cells.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("INSERT INTO マスタ (MSTID, F_Size) VALUES (5, 11)"));
}

// What the list shows in row `row` (from 0) and column `column`.
QString cellText(const QTreeView *list, int row, int column) { return list->model()->index(row, column).data().toString(); }
// The heading text of a column.
QString heading(const QTreeView *list, int column) { return list->model()->headerData(column, Qt::Horizontal).toString(); }
// Moves the current index to column 0 of the given row of the list as it is shown.
void makeCurrent(QTreeView *list, int row) { list->setCurrentIndex(list->model()->index(row, 0)); }

// Counts the rows of one table that belong to estimate id. The table name is put into the SQL
// text, while the id is bound as a parameter.
int rows(TestDataDir &d, const char *table, int id)
{
    return TestDataDir::scalar(d.store().EstimateDb(),
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MSTID = ?").arg(QString::fromUtf8(table)), {id})
        .toInt();
}
}

void TestFrmSel::listsNewestFirstAndSelectsIt()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    frmSel dlg(d.session(m));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("作成済み見積書選択"));
    QTreeView *list = dlg.list();
    QCOMPARE(list->objectName(), QStringLiteral("ListView1"));
    QCOMPARE(heading(list, 0), QStringLiteral("No."));
    QCOMPARE(heading(list, 1), QStringLiteral("請求書番号"));
    QCOMPARE(heading(list, 2), QStringLiteral("施工日"));
    QCOMPARE(heading(list, 3), QStringLiteral("場所"));
    // Column 0 must be wide enough for a six-digit number, while columns 1 and 2 have fixed
    // widths.
    QVERIFY(list->columnWidth(0) > list->fontMetrics().horizontalAdvance(QStringLiteral("999999")));
    QCOMPARE(list->columnWidth(1), 73);
    QCOMPARE(list->columnWidth(2), 167);
    QCOMPARE(list->model()->rowCount(), 4);
    // Newest first: the bare row 5, then 3, 2, 1.
    QCOMPARE(dlg.shownTexts(0), (QStringList{"5", "3", "2", "1"}));
    for (int c = 1; c <= 3; ++c) QCOMPARE(cellText(list, 0, c), QString());
    QCOMPARE(cellText(list, 1, 1), QStringLiteral("N3"));
    QCOMPARE(cellText(list, 1, 2), QStringLiteral("令和０６年０３月０１日"));
    QCOMPARE(cellText(list, 1, 3), QStringLiteral("現場3"));
    // The first row, the newest, starts out both current and selected.
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(list->selectionModel()->isRowSelected(0, {}));
}

void TestFrmSel::choosingSetsTheEstimate_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("選択") << false;
    QTest::newRow("double click") << true;
}

void TestFrmSel::choosingSetsTheEstimate()
{
    QFETCH(bool, doubleClick);
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    // Set to -1 so that no estimate is current beforehand.
    d.state.CurMSTID = -1;
    frmSel dlg(d.session(m));
    dlg.show();
    // Waits until the window is exposed, so that visualRect gives the position where the click
    // really lands.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeView *list = dlg.list();
    // Row 2 of 5, 3, 2, 1 is estimate 2.
    const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else Child<QPushButton>(&dlg, "Com_Sel")->click();
    QCOMPARE(dlg.chosenId(), 2);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.isHidden());
}

void TestFrmSel::cancelNeverChooses()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    // Runs once through the cancel button and once through the close box; a fresh dialog is built
    // on each pass.
    for (const char *how : {"Com_Sel_Can", "closeBox"}) {
        frmSel dlg(d.session(m));
        dlg.show();
        // A row is made current first, so the test shows that cancelling does not choose it.
        makeCurrent(dlg.list(), 3);
        if (QLatin1String(how) == QLatin1String("closeBox")) dlg.close();
        else Child<QPushButton>(&dlg, how)->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(dlg.isHidden());
    }
}

void TestFrmSel::emptyListOffersNothing()
{
    TestDataDir d;
    ScriptedMessenger m;
    // Set to 7 to show that nothing on the empty list changes the current estimate.
    d.state.CurMSTID = 7;
    frmSel dlg(d.session(m));
    dlg.show();
    QCOMPARE(dlg.list()->model()->rowCount(), 0);
    for (const char *b : {"Com_Sel", "Com_Del"}) Child<QPushButton>(&dlg, b)->click();
    // Double-clicks an empty area, since the list has no rows.
    QTest::mouseDClick(dlg.list()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(dlg.isVisible());
    QVERIFY(m.questions.isEmpty());
    // The dialog was never closed, so its result is still the default Rejected.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(d.state.CurMSTID, 7);
}

void TestFrmSel::deleteAsksWithDateAndSite()
{
    TestDataDir d;
    ScriptedMessenger m;
    saveSome(d);
    {
        frmSel dlg(d.session(m));
        dlg.show();
        // Row 1 of 5, 3, 2, 1 is estimate 3, saved with March's date and 現場3.
        makeCurrent(dlg.list(), 1);
        m.answers << Messenger::No;
        Child<QPushButton>(&dlg, "Com_Del")->click();
        // The question names the estimate by its date and site between brackets.
        QCOMPARE(m.questions, QStringList{QStringLiteral("MSG05 【令和０６年０３月０１日 現場3】を削除します。よろしいですか？")});
        QVERIFY(dlg.isVisible());
        QCOMPARE(rows(d, "マスタ", 3), 1);
        QCOMPARE(dlg.list()->model()->rowCount(), 4);

        m.answers << Messenger::Yes;
        Child<QPushButton>(&dlg, "Com_Del")->click();
        QVERIFY(dlg.isHidden());
        // Deleting closes the dialog without choosing, so the result is Rejected.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    // Deletion removes estimate 3's rows from all three tables, while estimate 2's content is left
    // alone.
    for (const char *table : {"マスタ", "見積内容", "入力DATA"}) QCOMPARE(rows(d, table, 3), 0);
    QCOMPARE(rows(d, "見積内容", 2), 1);
    frmSel again(d.session(m));
    QCOMPARE(again.list()->model()->rowCount(), 3);

    // A header without texts still gets its question.
    m.clear();
    m.answers << Messenger::No;
    makeCurrent(again.list(), 0);
    Child<QPushButton>(&again, "Com_Del")->click();
    // With no date or site, the brackets hold just the blank between the two.
    QCOMPARE(m.questions, QStringList{QStringLiteral("MSG05 【 】を削除します。よろしいですか？")});
}

// The delete question's default button is いいえ: Enter, pressed out of habit, deletes nothing.
void TestFrmSel::enterOnTheDeleteQuestionKeepsTheEstimate()
{
    TestDataDir d;
    saveSome(d);
    // A real messenger is used, so the default button of the actual message box is what gets
    // tested.
    MessageBoxMessenger real;
    frmSel dlg(d.session(real));
    dlg.show();
    makeCurrent(dlg.list(), 1);
    QString defaultButton, text;
    // Queued before the click. It runs inside the message box's own event loop; if no message box
    // is the active modal widget, the text stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        text = box->text();
        if (box->defaultButton()) defaultButton = box->defaultButton()->text();
        // Return activates the box's default button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    Child<QPushButton>(&dlg, "Com_Del")->click();
    QVERIFY2(text.startsWith(QStringLiteral("MSG05 【")), qPrintable(text));
    QVERIFY2(defaultButton.startsWith(QStringLiteral("いいえ")), qPrintable(defaultButton));
    QVERIFY(dlg.isVisible());
    QCOMPARE(rows(d, "マスタ", 3), 1);
}

void TestFrmSel::searchPeriodAndSortWorkOnTheListAsSeen()
{
    TestDataDir d;
    ScriptedMessenger m;
    struct Saved { const char *number, *customer, *subject, *date, *line; };
    // The numbers are listed here by era, but they are saved in this order as MSTIDs 1 to 4. S-1
    // is saved last, so it is the newest.
    const Saved saved[] = {
        {"H-1", "見本ｶﾞｽ工業", "給湯器交換", "平成３０年０４月０１日", "給湯設備工事"},
        {"R-1", "手本電気", "配管更新", "令和０２年０５月１０日", "屋外排水設備工事"},
        {"R-2", "ｶﾞｽﾀｰ商会", "ＡＢ１号棟", "令和０６年０１月２０日", "給水設備工事"},
        {"S-1", "昭和工務店", "改修", "昭和６３年０３月０３日", "ガス管工事"},
    };
    for (const Saved &e : saved) {
        d.state.HeaderRecord = EstimateHeader();
        d.state.HeaderRecord.見積番号 = QString::fromUtf8(e.number);
        d.state.HeaderRecord.設置者名 = QString::fromUtf8(e.customer);
        d.state.HeaderRecord.件名 = QString::fromUtf8(e.subject);
        d.state.HeaderRecord.日付 = QString::fromUtf8(e.date);
        d.state.LineTable.fill(EstimateLine());
        // Each estimate gets a single line worth 1000 yen; its name counts in the search.
        d.state.LineTable[1] = {1, 2, QString::fromUtf8(e.line), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(1000)};
        SaveNewEstimate(d.store(), d.state);
    }
    frmSel dlg(d.session(m));
    dlg.show();
    QTreeView *list = dlg.list();
    auto shownNumbers = [&] { return dlg.shownTexts(1); };
    auto *count = Child<QLabel>(&dlg, "Lbl_Count");
    QCOMPARE(count->text(), QStringLiteral("4 件"));
    QCOMPARE(heading(list, 4), QStringLiteral("お客様名"));
    QCOMPARE(heading(list, 5), QStringLiteral("件名"));
    QCOMPARE(cellText(list, 0, 6), QStringLiteral("1,000"));
    QCOMPARE(list->model()->index(0, 6).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);

    // A half-remembered customer typed in the other kana finds both gas companies; a line name
    // counts too.
    auto *find = Child<QLineEdit>(&dlg, "Txt_Find");
    // "がす" finds the two customers written in half-width katakana ｶﾞｽ, and S-1 through its line
    // ガス管工事. They are shown newest first: S-1, R-2, H-1.
    TypeText(find, QStringLiteral("がす"));
    QCOMPARE(shownNumbers(), (QStringList{QStringLiteral("S-1"), QStringLiteral("R-2"), QStringLiteral("H-1")}));
    QCOMPARE(count->text(), QStringLiteral("4 件中 3 件"));
    // The half-width "ab1" finds R-2's full-width subject ＡＢ１号棟.
    find->setText(QStringLiteral("ab1"));
    QCOMPARE(shownNumbers(), QStringList{QStringLiteral("R-2")});
    // The hiragana こうぎょう does not find the kanji 工業, so nothing is shown.
    find->setText(QStringLiteral("がす　こうぎょう"));
    QCOMPARE(shownNumbers(), QStringList());
    QCOMPARE(count->text(), QStringLiteral("4 件中 0 件"));
    Child<QPushButton>(&dlg, "Com_Del")->click();  // nothing shown: nothing to delete
    QVERIFY(m.questions.isEmpty());
    find->clear();

    // The period starts out spanning every estimate; narrowed, it keeps both bounds.
    QCOMPARE(Child<QDateEdit>(&dlg, "Dat_From")->date(), QDate(1988, 3, 3));
    QCOMPARE(Child<QDateEdit>(&dlg, "Dat_To")->date(), QDate(2024, 1, 20));
    Child<QDateEdit>(&dlg, "Dat_From")->setDate(QDate(2018, 4, 1));
    // R-1's date, 令和０２年 (2020), is kept as the upper bound, and H-1's date, 平成３０年 (2018), as the
    // lower one.
    Child<QDateEdit>(&dlg, "Dat_To")->setDate(QDate(2020, 5, 10));
    Child<QCheckBox>(&dlg, "Chk_Period")->setChecked(true);
    QCOMPARE(shownNumbers(), (QStringList{QStringLiteral("R-1"), QStringLiteral("H-1")}));  // both bounds kept

    // The date heading sorts in time across eras: 昭和, 平成, 令和.
    Child<QCheckBox>(&dlg, "Chk_Period")->setChecked(false);
    // Sorting by actual date puts 昭和 before 平成 before 令和.
    list->sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(shownNumbers(), (QStringList{QStringLiteral("S-1"), QStringLiteral("H-1"), QStringLiteral("R-1"),
                                          QStringLiteral("R-2")}));

    // Deleting and choosing act on the entry selected in the filtered list.
    find->setText(QStringLiteral("手本"));
    // Only R-1 matches "手本", and it becomes the current row.
    QCOMPARE(cellText(list, list->currentIndex().row(), 1), QStringLiteral("R-1"));
    m.answers = {Messenger::Yes};
    Child<QPushButton>(&dlg, "Com_Del")->click();
    QVERIFY(m.questions.last().contains(QStringLiteral("令和０２年０５月１０日")));
    // R-1 was the second estimate saved, so its MSTID is 2.
    QCOMPARE(rows(d, "マスタ", 2), 0);
    QCOMPARE(TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT COUNT(*) FROM マスタ")).toInt(), 3);

    frmSel again(d.session(m));
    again.show();
    // "給湯" leaves only H-1, estimate 1, which matches both by its subject and by its line.
    Child<QLineEdit>(&again, "Txt_Find")->setText(QStringLiteral("給湯"));
    SnapshotIfAsked(&again, QStringLiteral("frmSel_search"));
    Child<QCheckBox>(&again, "Chk_Reprice")->setChecked(true);
    // With the reprice box ticked, the duplicate button accepts and reports the copy and the
    // reprice through their getters.
    Child<QPushButton>(&again, "Com_Dup")->click();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(again.chosenId(), 1);
    QVERIFY(again.copyChosen());
    QVERIFY(again.repriceChosen());
}

// Customers sort in the Japanese order of their folded forms, the No. column shows a six-digit
// number whole, and an estimate without a date stays while the period still spans every date.
void TestFrmSel::namesSortAsAJapaneseReaderExpects()
{
    TestDataDir d;
    ScriptedMessenger m;
    // These names mix full-width and half-width forms, kana and kanji, and digits.
    const char *const customers[] = {"ヤマダ設備", "00001", "あおば商店", "ｱｵﾊﾞ工業", "山田", "ﾔﾏﾀﾞｺｳﾑﾃﾝ", "ＡＢＣ建設", "abc電気"};
    int n = 0;
    for (const char *c : customers) {
        d.state.HeaderRecord = EstimateHeader();
        d.state.HeaderRecord.設置者名 = QString::fromUtf8(c);
        // The first estimate gets number R8-10 and the rest get R8-2 to R8-8, so only a sort by
        // value puts R8-10 last.
        d.state.HeaderRecord.見積番号 = QStringLiteral("R8-%1").arg(++n == 1 ? 10 : n);
        // The last one has no date.
        if (n < 8) d.state.HeaderRecord.日付 = QStringLiteral("令和０６年０%1月０１日").arg(QChar(0xFF10 + n));
        d.state.LineTable.fill(EstimateLine());
        d.state.LineTable[1] = {1, 3, QStringLiteral("行"), {}, {}, {}};
        SaveNewEstimate(d.store(), d.state);
    }
    // Shifts the ids to 123451 to 123458, so the No. column holds six digits.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE マスタ SET MSTID = MSTID + 123450"));
    frmSel dlg(d.session(m));
    dlg.show();
    QTreeView *list = dlg.list();
    auto column = [&](int c) { return dlg.shownTexts(c); };
    list->sortByColumn(4, Qt::AscendingOrder);
    // Full-width and half-width forms of the same letters sort next to each other, as do katakana,
    // half-width katakana and hiragana.
    QCOMPARE(column(4), (QStringList{QStringLiteral("00001"), QStringLiteral("ＡＢＣ建設"), QStringLiteral("abc電気"),
                                     QStringLiteral("ｱｵﾊﾞ工業"), QStringLiteral("あおば商店"), QStringLiteral("ﾔﾏﾀﾞｺｳﾑﾃﾝ"),
                                     QStringLiteral("ヤマダ設備"), QStringLiteral("山田")}));
    // Numbers in 請求書番号 by value: R8-2 … R8-8, then R8-10.
    list->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(column(1).first(), QStringLiteral("R8-2"));
    QCOMPARE(column(1).last(), QStringLiteral("R8-10"));

    // No. shows 123451 whole: its column is wider than the text with the view's margins.
    const QString first = cellText(list, 0, 0);
    QVERIFY(first.size() == 6);
    // Adds the focus frame margin plus one pixel on each side of the text.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    QVERIFY2(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(first) + margin,
             qPrintable(QString::number(list->columnWidth(0))));
    // Columns 0 and 3 share a fixed total width, so any extra room column 0 needs comes out of 場所.
    QCOMPARE(list->columnWidth(0) + list->columnWidth(3), px(500) + px(2900));

    // Ticking 期間 alone keeps the estimate without a date; a narrowed period leaves it out, and
    // the whole span again brings it back.
    auto *period = Child<QCheckBox>(&dlg, "Chk_Period");
    period->setChecked(true);
    // All eight estimates stay, including the one without a date.
    QCOMPARE(column(0).size(), 8);
    auto *from = Child<QDateEdit>(&dlg, "Dat_From");
    const QDate start = from->date();
    // Moving the start one day later drops the January estimate and the one without a date.
    from->setDate(start.addDays(1));
    QCOMPARE(column(0).size(), 6);
    from->setDate(start);
    QCOMPARE(column(0).size(), 8);
    SnapshotIfAsked(&dlg, QStringLiteral("frmSel_sorted"));
}

// The list's progress window (中止) is gone before the error of its read is shown: a message box
// under it would wait for a click it cannot get.
void TestFrmSel::aFailedReadIsToldOnceTheProgressWindowIsGone()
{
    // Records, at the moment the error is reported, any window named frmProgress that still
    // exists.
    struct Watching : ScriptedMessenger {
        QStringList windowsAtError;
        using ScriptedMessenger::information;
        void information(const QString &title, const QString &text, const QString &details) override
        {
            ScriptedMessenger::information(title, text, details);
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == QStringLiteral("frmProgress")) windowsAtError << w->objectName();
        }
    };
    TestDataDir d;
    Watching m;
    saveSome(d);
    // With the table renamed, reading the list's contents fails while the dialog is being
    // constructed.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("ALTER TABLE 見積内容 RENAME TO 見積内容の控え"));
    frmSel dlg(d.session(m));
    QCOMPARE(m.informations.size(), 1);
    QVERIFY2(m.informations.first().contains(QStringLiteral("見積一覧の読み込みに失敗しました")), qPrintable(m.informations.first()));
    QCOMPARE(m.windowsAtError, QStringList());
    // After the failed read, the list shows no estimates.
    QCOMPARE(dlg.shownCount(), 0);
}

QTEST_MAIN(TestFrmSel)
#include "test_frm_sel.moc"
