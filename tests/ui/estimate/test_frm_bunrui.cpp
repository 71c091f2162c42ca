/*
 * Drives a frmBunrui picker for one breakdown row, with no sheet behind it. The picker is built
 * from a fresh TestDataDir session, and a ScriptedMessenger captures every error, information and
 * question. init seeds a small price master, logs price writes into price_log, puts mFilled in
 * slot 2 and leaves slot 5 empty. Tests move through the levels with walk or DoubleClickEntry and
 * finish with click on a named panel's button. They then read BreakdownTable, CurInputLine,
 * DataChanged and priceWrites to see what was stored. cleanup releases the picker before the data
 * directory whose session it was built on.
 */
#include "breakdown_test_support.h"
#include "shell/numeric_text.h"
#include "estimate/frm_bunrui.h"
#include "shell/messages.h"
#include "shell/text_rules.h"
#include "support/scripted_messenger.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

Q_DECLARE_METATYPE(Currency)

namespace {
// Parses a literal amount for expected values. The success flag of tryParse is discarded, so only
// text known to parse belongs here.
Currency c(const char *text)
{
    Currency v;
    Currency::tryParse(QString::fromUtf8(text), v);
    return v;
}
// Column 0 of each top-level entry in list order, so a level's contents can be compared as one
// list.
QStringList names(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    return out;
}
// Builds an expected rowCodes vector. The tests show a leading 0 ahead of one code per entry:
// three entries give {0, 1, 3, 4}.
std::vector<qint16> codes(std::initializer_list<qint16> l) { return std::vector<qint16>(l); }
}

// The item picker on its own (no sheet behind it): walking the master, the detail, manual and
// delete paths, the checks of each panel, and what reaches the master.
class TestFrmBunrui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void init();
    void cleanup();

    void walkDownShowsEachLevel();
    void gapsSelectTheCodeShown_data();
    void gapsSelectTheCodeShown();
    void emptyLevelOffersNothing();
    void moreThanFiftyEntriesAllSelectable();
    void detailOk_data();
    void detailOk();
    void detailRefusals_data();
    void detailRefusals();
    void detailAmountBeyondRangeIsRefusedBeforeTheMaster();
    void failedPriceUpdateKeepsThePanelOpen();
    void itemGoneFromTheMasterIsReported();
    void manualFieldsShowTheRow();
    void manualOk();
    void manualFullWidthNumbers();
    void manualRefusals_data();
    void manualRefusals();
    void manualAmountBeyondRangeIsRefused();
    void deleteRow_data();
    void deleteRow();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

private:
    frmBunrui *open();
    void walk(int large, int middle, int small);
    void click(const char *panel, const char *name);
    QLineEdit *box(const char *name) { return Find<QLineEdit>(mPicker.get(), name); }
    QString text(const char *name) { return Find<QLabel>(mPicker.get(), name)->text(); }
    bool shown(const char *panel) { return Find<QWidget>(mPicker.get(), panel)->isVisible(); }
    // Counts price_log rows, which LogPriceWrites in init arranges to record. Each test gets a new
    // data directory, so the count starts at zero.
    int priceWrites() { return TestDataDir::scalar(mDir->store().PriceMasterDb(), QStringLiteral("SELECT COUNT(*) FROM price_log")).toInt(); }

    std::unique_ptr<TestDataDir> mDir;
    ScriptedMessenger mMsg;
    std::unique_ptr<frmBunrui> mPicker;
    int mRow = 5;  // the breakdown row the picker works on
    InputLine mFilled;  // the row already in slot 2
};

void TestFrmBunrui::init()
{
    // A new TestDataDir per test keeps master edits and price_log rows from reaching the next
    // test.
    mDir = std::make_unique<TestDataDir>();
    // The messenger is a member that outlives each test, so its recorded messages and answers are
    // emptied here.
    mMsg.clear();
    PutSmallMaster(mDir->store());
    LogPriceWrites(mDir->store());
    EstimateState &s = mDir->state;
    mFilled.行番号 = 2;
    mFilled.名称 = QStringLiteral("既存の行");
    mFilled.数量 = c("4");
    mFilled.数量書式 = QStringLiteral("本");
    mFilled.単価 = c("100");
    mFilled.金額 = c("400");
    s.BreakdownTable[2] = mFilled;
    // Reset because some tests point the picker at rows 2 or 7 before opening it.
    mRow = 5;
    // CurInputLine starts as a copy of the still-empty slot 5.
    s.CurInputLine = s.BreakdownTable[5];
}

void TestFrmBunrui::cleanup()
{
    mPicker.reset();
    mDir.reset();
}

frmBunrui *TestFrmBunrui::open()
{
    // The picker takes the row at construction, so tests change mRow or the master before calling
    // open. A second open replaces the first picker.
    mPicker = std::make_unique<frmBunrui>(mDir->session(mMsg), mRow);
    mPicker->show();
    return mPicker.get();
}

// Arguments are 1-based list positions, not master codes. DoubleClickEntry position n selects
// rowCodes()[n], whose slot 0 is the placeholder 0.
void TestFrmBunrui::walk(int large, int middle, int small)
{
    DoubleClickEntry(mPicker->list(), large);
    DoubleClickEntry(mPicker->list(), middle);
    DoubleClickEntry(mPicker->list(), small);
}

void TestFrmBunrui::click(const char *panel, const char *name)
{
    // The panel is looked up first because Com_Can exists on both frm大分類 and frm手入力. Only the
    // button inside the named panel is clicked.
    QWidget *p = Find<QWidget>(mPicker.get(), panel);
    QTest::mouseClick(Find<QPushButton>(p, name), Qt::LeftButton);
}

void TestFrmBunrui::walkDownShowsEachLevel()
{
    EstimateState &s = mDir->state;
    s.WorkKindNo = 1;
    open();
    QTreeWidget *list = mPicker->list();
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("大分類 項目選択"));
    QVERIFY(shown("frm大分類"));
    QVERIFY(!shown("frm細分類"));
    QVERIFY(!shown("frm手入力"));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("名称"));
    QCOMPARE(list->header()->sectionSize(0), 300);
    QCOMPARE(mPicker->chosenLarge(), 0);
    QCOMPARE(mPicker->chosenMiddle(), 0);
    QCOMPARE(mPicker->chosenSmall(), 0);
    // Three entries but four codes. 空 carries code 4 although it is the third entry, so codes are
    // not list positions.
    QCOMPARE(names(list), (QStringList{QStringLiteral("給水工事"), QStringLiteral("排水工事"), QStringLiteral("空")}));
    QCOMPARE(mPicker->rowCodes(), codes({0, 1, 3, 4}));

    // Position 1 maps to rowCodes()[1] = 1, and the list is refilled with that large class's
    // middle classes.
    DoubleClickEntry(list, 1);
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("中分類 項目選択"));
    QCOMPARE(mPicker->chosenLarge(), 1);
    QCOMPARE(names(list), (QStringList{QStringLiteral("管材"), QStringLiteral("継手")}));
    QCOMPARE(mPicker->rowCodes(), codes({0, 1, 3}));

    // Position 2 maps to rowCodes() {0, 1, 3}[2], so the middle code chosen is 3, not 2.
    DoubleClickEntry(list, 2);
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("小分類 項目選択"));
    QCOMPARE(mPicker->chosenMiddle(), 3);
    QCOMPARE(names(list), (QStringList{QStringLiteral("エルボ13"), QStringLiteral("チーズ13")}));
    QCOMPARE(mPicker->rowCodes(), codes({0, 4, 8}));

    // Enter on the current entry walks on as a double click does.
    list->setFocus();
    // topLevelItem is 0-based, so item 1 is the second entry, チーズ13. Its code is rowCodes()[2] =
    // 8.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("数量・金額・備考　入力"));
    QCOMPARE(mPicker->chosenSmall(), 8);
    QVERIFY(!shown("frm大分類"));
    QVERIFY(shown("frm細分類"));
    QCOMPARE(Find<QGroupBox>(mPicker.get(), "frm細分類")->title(), QStringLiteral("詳細データ入力"));
    QCOMPARE(text("LblShosai"), QStringLiteral("チーズ"));
    QCOMPARE(text("LblRyakushou"), QString());
    QCOMPARE(text("LblTani"), QStringLiteral("個"));
    QCOMPARE(box("Suu_0")->text(), QString());
    // The price box is prefilled from the master price, while quantity and remark start empty.
    QCOMPARE(box("Suu_1")->text(), QStringLiteral("150"));
    QCOMPARE(box("Suu_2")->text(), QString());
    QCOMPARE(box("Suu_0")->maxLength(), 8);
    QCOMPARE(box("Suu_2")->maxLength(), 14);
    // row() already holds the picked item and its master price. 工事種別 comes from WorkKindNo set at
    // the start of this test.
    const InputLine &l = mPicker->row();
    QCOMPARE(l.行番号, 5);
    QCOMPARE(l.工事種別, QStringLiteral("1"));
    QCOMPARE(l.名称, QStringLiteral("チーズ"));
    QCOMPARE(l.数量, Currency());
    QCOMPARE(l.単価, c("150"));
    QCOMPARE(l.金額, Currency());
    QVERIFY(mPicker->isVisible());  // nothing is stored before ok
    QCOMPARE(s.BreakdownTable[5], InputLine());
}

void TestFrmBunrui::gapsSelectTheCodeShown_data()
{
    QTest::addColumn<int>("large");
    QTest::addColumn<int>("middle");
    QTest::addColumn<int>("small");
    QTest::addColumn<int>("dcode");
    QTest::addColumn<int>("ccode");
    QTest::addColumn<int>("scode");
    QTest::addColumn<QString>("shape");
    // Each row pairs the positions double-clicked with the codes they must select. "second large"
    // at position 2 lands on code 3 because the master has no large code 2.
    QTest::newRow("second small") << 1 << 1 << 2 << 1 << 1 << 2 << "VP 20";
    QTest::newRow("second middle, code 3") << 1 << 2 << 1 << 1 << 3 << 4 << "13A";
    QTest::newRow("second large, code 3") << 2 << 1 << 1 << 3 << 2 << 1 << "VU 100";
}

void TestFrmBunrui::gapsSelectTheCodeShown()
{
    QFETCH(int, large);
    QFETCH(int, middle);
    QFETCH(int, small);
    QFETCH(int, dcode);
    QFETCH(int, ccode);
    QFETCH(int, scode);
    QFETCH(QString, shape);
    open();
    walk(large, middle, small);
    QCOMPARE(mPicker->chosenLarge(), dcode);
    QCOMPARE(mPicker->chosenMiddle(), ccode);
    QCOMPARE(mPicker->chosenSmall(), scode);
    QCOMPARE(text("LblRyakushou"), shape);
    QCOMPARE(mPicker->row().形状寸法, shape);
    // The expected price text is built from the master's raw value, formatted with the
    // CurrencyText helper.
    QCOMPARE(box("Suu_1")->text(), CurrencyText(Currency::fromRaw(PriceOf(mDir->store(), dcode, ccode, scode))));
}

void TestFrmBunrui::emptyLevelOffersNothing()
{
    open();
    // 空 at position 3 has no middle classes in the small master, so the next level opens empty.
    DoubleClickEntry(mPicker->list(), 3);
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("中分類 項目選択"));
    QCOMPARE(mPicker->list()->topLevelItemCount(), 0);
    // Choosing on an empty list is ignored: the level stays, and chosenMiddle keeps its 0.
    mPicker->ChooseEntry(1);
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("中分類 項目選択"));
    QCOMPARE(mPicker->chosenMiddle(), 0);
    click("frm大分類", "Com_Can");
    QVERIFY(!mPicker->isVisible());
    QCOMPARE(mPicker->result(), int(QDialog::Rejected));
    QVERIFY(mMsg.errors.isEmpty());
}

void TestFrmBunrui::moreThanFiftyEntriesAllSelectable()
{
    // 120 middle classes with even codes under 空, 60 small classes under the 100th of them.
    QSqlDatabase db = mDir->store().PriceMasterDb();
    // Middle codes 2, 4, …, 240. The 100th entry carries code 200, which the small classes below
    // are filed under.
    for (int i = 1; i <= 120; ++i)
        TestDataDir::exec(db, QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (4, ?, ?)"), {2 * i, QStringLiteral("中%1").arg(i)});
    // Small codes are 3·i, with raw price i·10000. Entry 57 therefore has code 171 and raw 570000,
    // shown as 57.
    for (int i = 1; i <= 60; ++i)
        TestDataDir::exec(db, QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (4, 200, ?, ?, '個', ?, ?, '')"),
                          {3 * i, QStringLiteral("小%1").arg(i), qint64(i) * 10000, QStringLiteral("品目%1").arg(i)});
    open();
    DoubleClickEntry(mPicker->list(), 3);
    QCOMPARE(mPicker->list()->topLevelItemCount(), 120);
    // 120 entries plus the placeholder 0 give 121 codes, the last being 2·120 = 240.
    QCOMPARE(mPicker->rowCodes().size(), size_t(121));
    QCOMPARE(mPicker->rowCodes().back(), 240);
    DoubleClickEntry(mPicker->list(), 100);
    QCOMPARE(mPicker->chosenMiddle(), 200);
    QCOMPARE(mPicker->list()->topLevelItemCount(), 60);
    DoubleClickEntry(mPicker->list(), 57);
    QCOMPARE(mPicker->chosenSmall(), 171);
    QCOMPARE(text("LblShosai"), QStringLiteral("品目57"));
    QCOMPARE(box("Suu_1")->text(), QStringLiteral("57"));
}

void TestFrmBunrui::detailOk_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<Currency>("storedQuantity");
    QTest::addColumn<Currency>("storedPrice");
    QTest::addColumn<Currency>("amount");
    QTest::addColumn<int>("writes");
    // Master price of item 1/1/1 is 333. Quantity 2.5 × 333 = 832.5, stored as amount 832. The
    // unchanged price causes no write.
    QTest::newRow("fraction truncated, price kept") << "2.5" << "333" << c("2.5") << c("333") << c("832") << 0;
    // The comma stops the quantity, so "1,000" reads as 1 and the amount is 1 × 333 = 333.
    QTest::newRow("grouping comma ends the number") << "1,000" << "333" << c("1") << c("333") << c("333") << 0;
    // Price 350 differs from the master's 333, so one write is logged: 3 × 350 = 1050.
    QTest::newRow("price corrected") << "3" << "350" << c("3") << c("350") << c("1050") << 1;
    // 0.5 × 333.5 = 166.75 truncates to 166. The price differs from 333, so it is written.
    QTest::newRow("price with places") << "0.5" << "333.5" << c("0.5") << c("333.5") << c("166") << 1;
    // Typed full-width (the input method left on elsewhere): read as the half-width number.
    QTest::newRow("full-width quantity") << "２．５" << "３３３" << c("2.5") << c("333") << c("832") << 0;
    // A full-width comma ends the number just as a half-width one does.
    QTest::newRow("full-width grouping comma") << "１，０００" << "333" << c("1") << c("333") << c("333") << 0;
}

void TestFrmBunrui::detailOk()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(Currency, storedQuantity);
    QFETCH(Currency, storedPrice);
    QFETCH(Currency, amount);
    QFETCH(int, writes);
    Store &store = mDir->store();
    // Sum of every other item's price before ok, so the check at the end proves that only item
    // 1/1/1 was written.
    const qint64 othersBefore = TestDataDir::scalar(store.PriceMasterDb(),
        QStringLiteral("SELECT SUM(単価) FROM 分類小 WHERE NOT (DCODE = 1 AND CCODE = 1 AND SCODE = 1)")).toLongLong();
    open();
    walk(1, 1, 1);
    SnapshotIfAsked(mPicker.get(), QStringLiteral("frmBunrui_detail"));
    // Number boxes have the input method off, unlike the remark box set below with setText.
    QVERIFY(!box("Suu_0")->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(!box("Suu_1")->testAttribute(Qt::WA_InputMethodEnabled));
    TypeText(box("Suu_0"), quantity);
    // Selecting all first makes the typing replace the prefilled master price instead of appending
    // to it.
    box("Suu_1")->selectAll();
    TypeText(box("Suu_1"), price);
    QCOMPARE(box("Suu_0")->text(), ToHalfWidth(quantity));  // shown as it is read
    box("Suu_2")->setText(QStringLiteral("２階"));  // typed through the input method
    click("frm細分類", "Com_Sai_Ok");

    QVERIFY(mMsg.errors.isEmpty());
    QVERIFY(!mPicker->isVisible());
    QCOMPARE(mPicker->result(), int(QDialog::Accepted));
    const EstimateState &s = mDir->state;
    const InputLine &l = s.BreakdownTable[5];
    QCOMPARE(l.行番号, 5);
    QCOMPARE(l.名称, QStringLiteral("硬質塩ビ管"));
    QCOMPARE(l.形状寸法, QStringLiteral("VP 13"));
    QCOMPARE(l.数量書式, QStringLiteral("ｍ"));
    QCOMPARE(l.数量, storedQuantity);
    QCOMPARE(l.単価, storedPrice);
    QCOMPARE(l.金額, amount);
    QCOMPARE(l.備考, QStringLiteral("２階"));
    // CurInputLine is left equal to the stored row, and slot 2 must stay as init put it.
    QCOMPARE(s.CurInputLine, l);
    QCOMPARE(s.BreakdownTable[2], mFilled);
    QCOMPARE(s.DataChanged, 1);

    // The master holds the price typed, for exactly the item picked, written only when it changed.
    QCOMPARE(priceWrites(), writes);
    QCOMPARE(PriceOf(store, 1, 1, 1), storedPrice.raw());
    if (writes)
        QCOMPARE(TestDataDir::scalar(store.PriceMasterDb(), QStringLiteral("SELECT d * 10000 + c * 100 + s FROM price_log")).toInt(), 10101);
    QCOMPARE(TestDataDir::scalar(store.PriceMasterDb(),
        QStringLiteral("SELECT SUM(単価) FROM 分類小 WHERE NOT (DCODE = 1 AND CCODE = 1 AND SCODE = 1)")).toLongLong(), othersBefore);
}

void TestFrmBunrui::detailRefusals_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("error");
    QTest::newRow("quantity 0") << "0" << "333" << 5;
    QTest::newRow("quantity empty") << "" << "333" << 5;
    QTest::newRow("quantity letters") << "abc" << "333" << 5;
    QTest::newRow("quantity 0.0") << "0.0" << "333" << 5;
    QTest::newRow("price 0") << "1" << "0" << 6;
    QTest::newRow("price empty") << "1" << "" << 6;
    QTest::newRow("price letters") << "1" << "x1" << 6;
    // With both boxes wrong, only the quantity error appears: quantity is checked before price.
    QTest::newRow("both wrong, first only") << "0" << "" << 5;
}

void TestFrmBunrui::detailRefusals()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(int, error);
    open();
    walk(1, 1, 1);
    box("Suu_0")->setText(quantity);
    box("Suu_1")->setText(price);
    click("frm細分類", "Com_Sai_Ok");
    QCOMPARE(mMsg.errors, QStringList{ErrorText(error)});
    QVERIFY(mPicker->isVisible());
    QVERIFY(shown("frm細分類"));
    // A refusal leaves the typed texts in place, writes nothing to the row or the master, and
    // leaves DataChanged at 0.
    QCOMPARE(box("Suu_0")->text(), quantity);
    QCOMPARE(box("Suu_1")->text(), price);
    QCOMPARE(mDir->state.BreakdownTable[5], InputLine());
    QCOMPARE(mDir->state.DataChanged, 0);
    QCOMPARE(priceWrites(), 0);
}

void TestFrmBunrui::detailAmountBeyondRangeIsRefusedBeforeTheMaster()
{
    open();
    walk(1, 1, 1);
    box("Suu_0")->setText(QStringLiteral("99999999"));
    // 99999999 × 99999999 ≈ 1.0e16 is refused as out of range. The check runs before the master is
    // touched, so the price stays at raw 3330000 (333).
    box("Suu_1")->setText(QStringLiteral("99999999"));
    click("frm細分類", "Com_Sai_Ok");
    QCOMPARE(mMsg.errors.size(), 1);
    QVERIFY(mMsg.errors[0].contains(QStringLiteral("範囲を超えて")));
    QVERIFY(mPicker->isVisible());
    QCOMPARE(priceWrites(), 0);
    QCOMPARE(PriceOf(mDir->store(), 1, 1, 1), 3330000);
    QCOMPARE(mDir->state.BreakdownTable[5], InputLine());

    // A smaller quantity at the same price is taken, and then the price reaches the master.
    mMsg.clear();
    // The price box still holds 99999999. Quantity 2 gives 199999998, which is accepted, and only
    // then does the new price reach the master.
    box("Suu_0")->setText(QStringLiteral("2"));
    click("frm細分類", "Com_Sai_Ok");
    QVERIFY(mMsg.errors.isEmpty());
    QCOMPARE(mDir->state.BreakdownTable[5].金額, c("199999998"));
    QCOMPARE(PriceOf(mDir->store(), 1, 1, 1), c("99999999").raw());
}

void TestFrmBunrui::failedPriceUpdateKeepsThePanelOpen()
{
    Store &store = mDir->store();
    // A temporary trigger aborts every update of 分類小, so the price write on ok fails.
    TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("CREATE TEMP TRIGGER locked BEFORE UPDATE ON 分類小 "
                                                           "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    open();
    walk(1, 1, 1);
    box("Suu_0")->setText(QStringLiteral("2"));
    box("Suu_1")->setText(QStringLiteral("350"));
    click("frm細分類", "Com_Sai_Ok");
    // The failure is reported as an information message, not an error. The panel stays open, the
    // master keeps 333, and row() keeps the master price instead of the typed 350.
    QCOMPARE(mMsg.informations.size(), 1);
    QVERIFY(mMsg.informations[0].contains(QStringLiteral("単価の更新に失敗しました")));
    QVERIFY(mPicker->isVisible());
    QCOMPARE(PriceOf(store, 1, 1, 1), c("333").raw());
    QCOMPARE(mDir->state.BreakdownTable[5], InputLine());
    QCOMPARE(mPicker->row().単価, c("333"));

    // Once the master can be written, the same ok goes through.
    TestDataDir::exec(store.PriceMasterDb(), QStringLiteral("DROP TRIGGER locked"));
    // The boxes still hold 2 and 350, so the same ok now stores 2 × 350 = 700 and writes 350.
    click("frm細分類", "Com_Sai_Ok");
    QVERIFY(!mPicker->isVisible());
    QCOMPARE(PriceOf(store, 1, 1, 1), c("350").raw());
    QCOMPARE(mDir->state.BreakdownTable[5].金額, c("700"));
}

void TestFrmBunrui::itemGoneFromTheMasterIsReported()
{
    open();
    DoubleClickEntry(mPicker->list(), 1);
    DoubleClickEntry(mPicker->list(), 1);
    // The item at small position 2 (code 2) is deleted after the small list was filled, so the
    // double click picks a code the master no longer has.
    TestDataDir::exec(mDir->store().PriceMasterDb(), QStringLiteral("DELETE FROM 分類小 WHERE DCODE = 1 AND CCODE = 1 AND SCODE = 2"));
    DoubleClickEntry(mPicker->list(), 2);
    // ErrorText(4) is shown. The picker stays on the small level with the detail panel hidden, and
    // row() stays empty.
    QCOMPARE(mMsg.errors, QStringList{ErrorText(4)});
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("小分類 項目選択"));
    QVERIFY(shown("frm大分類"));
    QVERIFY(!shown("frm細分類"));
    QCOMPARE(mPicker->row(), InputLine());
}

void TestFrmBunrui::manualFieldsShowTheRow()
{
    EstimateState &s = mDir->state;
    // Row 2 is the slot init filled, so the manual fields show mFilled.
    mRow = 2;
    open();
    click("frm大分類", "Com_IN");
    QCOMPARE(mPicker->windowTitle(), QStringLiteral("全項目編集"));
    QVERIFY(shown("frm手入力"));
    QVERIFY(!shown("frm大分類"));
    QVERIFY(!shown("frm細分類"));
    QCOMPARE(box("IN_te_0")->text(), QStringLiteral("既存の行"));
    QCOMPARE(box("IN_te_2")->text(), QStringLiteral("4"));
    QCOMPARE(box("IN_te_3")->text(), QStringLiteral("本"));
    QCOMPARE(box("IN_te_4")->text(), QStringLiteral("100"));
    QCOMPARE(box("IN_te_0")->accessibleName(), QStringLiteral("名　　称"));
    click("frm手入力", "Com_Can");
    QCOMPARE(s.BreakdownTable[2], mFilled);

    // Row 7 is empty: the name shows blank and the numbers show 0.
    mRow = 7;
    open();
    click("frm大分類", "Com_IN");
    QCOMPARE(box("IN_te_0")->text(), QString());
    QCOMPARE(box("IN_te_2")->text(), QStringLiteral("0"));
    QCOMPARE(box("IN_te_4")->text(), QStringLiteral("0"));
    QCOMPARE(mPicker->row().行番号, 7);
}

void TestFrmBunrui::manualOk()
{
    open();
    click("frm大分類", "Com_IN");
    box("IN_te_0")->setText(QStringLiteral("特殊継手"));  // typed through the input method
    box("IN_te_2")->clear();
    // Unlike the detail panel, the manual quantity reads "1,000" as 1000.
    QTest::keyClicks(box("IN_te_2"), QStringLiteral("1,000"));
    box("IN_te_3")->setText(QStringLiteral("個"));
    box("IN_te_4")->clear();
    // 1000 × 12.5 gives the amount 12500. Manual entry never writes the master.
    QTest::keyClicks(box("IN_te_4"), QStringLiteral("12.5"));
    box("IN_te_5")->setText(QStringLiteral("支給品"));
    click("frm手入力", "Com_Te_Ok");

    QVERIFY(mMsg.errors.isEmpty());
    QCOMPARE(mPicker->result(), int(QDialog::Accepted));
    const InputLine &l = mDir->state.BreakdownTable[5];
    QCOMPARE(l.行番号, 5);
    QCOMPARE(l.名称, QStringLiteral("特殊継手"));
    QCOMPARE(l.形状寸法, QString());
    QCOMPARE(l.数量, c("1000"));
    QCOMPARE(l.数量書式, QStringLiteral("個"));
    QCOMPARE(l.単価, c("12.5"));
    QCOMPARE(l.金額, c("12500"));
    QCOMPARE(l.備考, QStringLiteral("支給品"));
    QCOMPARE(mDir->state.DataChanged, 1);
    QCOMPARE(priceWrites(), 0);
}

void TestFrmBunrui::manualFullWidthNumbers()
{
    open();
    click("frm大分類", "Com_IN");
    for (const char *name : {"IN_te_2", "IN_te_3", "IN_te_4"})
        QVERIFY2(!box(name)->testAttribute(Qt::WA_InputMethodEnabled), name);
    box("IN_te_0")->setText(QStringLiteral("特殊継手"));
    box("IN_te_2")->clear();
    // The full-width grouping comma is also read through, giving 1000.
    TypeText(box("IN_te_2"), QStringLiteral("１，０００"));
    box("IN_te_3")->clear();
    TypeText(box("IN_te_3"), QStringLiteral("ｍ"));
    box("IN_te_4")->clear();
    // A full-width minus is accepted. The negative price gives 1000 × −12.5 = −12500.
    TypeText(box("IN_te_4"), QStringLiteral("－１２．５"));
    click("frm手入力", "Com_Te_Ok");
    QVERIFY(mMsg.errors.isEmpty());
    const InputLine &l = mDir->state.BreakdownTable[5];
    QCOMPARE(l.数量, c("1000"));
    QCOMPARE(l.数量書式, QStringLiteral("ｍ"));  // a unit keeps what was typed
    QCOMPARE(l.単価, c("-12.5"));
    QCOMPARE(l.金額, c("-12500"));
}

void TestFrmBunrui::manualRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("error");
    // The error numbers show the check order: name, then quantity, then unit, then price. Only the
    // first failing field is reported.
    QTest::newRow("all empty, name first") << "" << "" << "" << "" << 26;
    QTest::newRow("quantity 0") << "継手" << "0" << "個" << "1" << 5;
    QTest::newRow("quantity letters before empty unit") << "継手" << "x" << "" << "" << 5;
    QTest::newRow("unit empty") << "継手" << "1" << "" << "1" << 27;
    QTest::newRow("unit before price") << "継手" << "1" << "" << "0" << 27;
    QTest::newRow("price 0") << "継手" << "1" << "個" << "0" << 6;
    QTest::newRow("price empty") << "継手" << "1" << "個" << "" << 6;
}

void TestFrmBunrui::manualRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, price);
    QFETCH(int, error);
    open();
    click("frm大分類", "Com_IN");
    box("IN_te_0")->setText(name);
    box("IN_te_2")->setText(quantity);
    box("IN_te_3")->setText(unit);
    box("IN_te_4")->setText(price);
    click("frm手入力", "Com_Te_Ok");
    QCOMPARE(mMsg.errors, QStringList{ErrorText(error)});
    QVERIFY(mPicker->isVisible());
    QCOMPARE(box("IN_te_0")->text(), name);
    QCOMPARE(mDir->state.BreakdownTable[5], InputLine());
    QCOMPARE(mDir->state.DataChanged, 0);
}

void TestFrmBunrui::manualAmountBeyondRangeIsRefused()
{
    open();
    click("frm大分類", "Com_IN");
    box("IN_te_0")->setText(QStringLiteral("大物"));
    // 99999999 × 9999999 does not fit and is refused on its own.
    box("IN_te_2")->setText(QStringLiteral("99999999"));
    box("IN_te_3")->setText(QStringLiteral("式"));
    box("IN_te_4")->setText(QStringLiteral("9999999"));
    click("frm手入力", "Com_Te_Ok");
    QCOMPARE(mMsg.errors.size(), 1);
    QVERIFY(mMsg.errors[0].contains(QStringLiteral("範囲を超えて")));
    QVERIFY(mPicker->isVisible());
    QCOMPARE(mDir->state.BreakdownTable[5], InputLine());

    // Whole amounts that fit alone can still take the breakdown total beyond the range.
    mMsg.clear();
    // Slot 2's amount is set to the largest raw value less 10. The new amount 1 × 11 fits by
    // itself but pushes the breakdown total past qint64.
    mDir->state.BreakdownTable[2].金額 = Currency::fromRaw(std::numeric_limits<qint64>::max() - c("10").raw());
    box("IN_te_2")->setText(QStringLiteral("1"));
    box("IN_te_4")->setText(QStringLiteral("11"));
    click("frm手入力", "Com_Te_Ok");
    QCOMPARE(mMsg.errors.size(), 1);
    QVERIFY(mPicker->isVisible());
}

void TestFrmBunrui::deleteRow_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("filled row") << 2;
    QTest::newRow("empty row still marks a change") << 5;
}

void TestFrmBunrui::deleteRow()
{
    QFETCH(int, row);
    mRow = row;
    open();
    // The row is cleared at once with no question, and the dialog is accepted.
    click("frm大分類", "Com_Dai_Del");
    QCOMPARE(mPicker->result(), int(QDialog::Accepted));
    QVERIFY(mMsg.questions.isEmpty());
    QCOMPARE(mDir->state.BreakdownTable[row], InputLine());
    QCOMPARE(mDir->state.DataChanged, 1);
    if (row != 2) QCOMPARE(mDir->state.BreakdownTable[2], mFilled);
}

void TestFrmBunrui::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("panel");
    QTest::newRow("after two levels") << "frm大分類";
    QTest::newRow("detail with a new price typed") << "frm細分類";
    QTest::newRow("manual with fields typed") << "frm手入力";
}

void TestFrmBunrui::cancelChangesNothing()
{
    QFETCH(QString, panel);
    EstimateState &s = mDir->state;
    mRow = 2;
    // A copy of every row, compared whole after the cancel.
    const auto before = s.BreakdownTable;
    open();
    if (panel == QLatin1String("frm手入力")) {
        click("frm大分類", "Com_IN");
        box("IN_te_0")->setText(QStringLiteral("変更"));
    } else {
        DoubleClickEntry(mPicker->list(), 1);
        DoubleClickEntry(mPicker->list(), 1);
        if (panel == QLatin1String("frm細分類")) {
            DoubleClickEntry(mPicker->list(), 1);
            box("Suu_0")->setText(QStringLiteral("5"));
            box("Suu_1")->setText(QStringLiteral("999"));
        }
    }
    // Cancel is pressed on the panel the case ended on: the large level, the detail panel or the
    // manual panel.
    click(panel.toUtf8().constData(), "Com_Can");
    QCOMPARE(mPicker->result(), int(QDialog::Rejected));
    QVERIFY(!mPicker->isVisible());
    QVERIFY(s.BreakdownTable == before);
    QCOMPARE(s.DataChanged, 0);
    QCOMPARE(priceWrites(), 0);
}

QTEST_MAIN(TestFrmBunrui)
#include "test_frm_bunrui.moc"
