/*
 * Tests the work outline dialog frmKouji over an EstimateSession built on a fresh TestDataDir. The
 * tests cover filling from HeaderRecord, OK and cancel through ShowWorkOutline, the size options,
 * the estimate number's input rules, the date picker, reuse of the dialog, print-fit warnings and
 * offering an unknown name as a customer. A ScriptedMessenger stands in for message boxes: its
 * answers are queued before the dialog asks, and the questions it records are checked afterwards.
 * Modal dialogs are driven by OnModal handlers, which are registered before the call that opens
 * them. The tests that edit through the session call beginOutlineEdit, then ShowWorkOutline, then
 * endOutlineEdit with its result, so HeaderRecord changes only after OK.
 */
#include "estimate/frm_kouji.h"
#include "estimate/frm_sub1.h"
#include "estimate_test_helpers.h"
#include "shell/frm_date.h"
#include "shell/text_rules.h"
#include "store/customer_store.h"
#include "store/print_settings.h"
#include "store/transaction.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The work outline dialog over HeaderRecord, shown as the main window shows it.
class TestFrmKouji : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test, so the font family and size checks below see the same
    // substitutions.
    void initTestCase() { InstallFontSubstitutions(); }
    void showsHeaderAndCoverCaptions();
    void okTakesTextsAndRefreshesSheet();
    void cancelAndCloseBoxTakeNothing();
    void sizeOptionsChangeSizeAtOnce();
    void estimateNumberIsEightHalfWidthCharacters_data();
    void estimateNumberIsEightHalfWidthCharacters();
    void datePickerWritesTheHeaderAndLabel();
    void dialogIsMadeOnceAndKept();
    void saysWhatWillNotPrintWell_data();
    void saysWhatWillNotPrintWell();
    void aNameOfNoCustomerIsOfferedAsOne_data();
    void aNameOfNoCustomerIsOfferedAsOne();

    // A dialog left unanswered was closed by the watchdog: it should not have been there.
    void cleanup()
    {
        // std::exchange also empties the list, so the next test's cleanup does not report the same
        // dialogs a second time.
        const QStringList closed = std::exchange(mWatchdog.closed, {});
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u',')));
    }

private:
    // Lives as long as the test object and collects the names of the modal dialogs it had to
    // close.
    ModalWatchdog mWatchdog;
};

namespace {
// Gives several tests the same known header. The date is held both as the YY/MM/DD parts and as
// the 日付 display string, F_Size 10 checks Option1_10, and tax rate 8 is shown as "8％".
void fillHeader(EstimateHeader &h)
{
    h.YY = QStringLiteral("06");
    h.MM = QStringLiteral("04");
    h.DD = QStringLiteral("21");
    h.日付 = QStringLiteral("令和０６年０４月２１日");
    h.設置者名 = QStringLiteral("見本　花子");
    h.件名 = QStringLiteral("給水工事");
    h.現場名称 = QStringLiteral("見本町１");
    h.見積番号 = QStringLiteral("A12");
    h.期限 = QStringLiteral("３０日");
    h.F_Size = 10;
    h.消費税率 = 8;
}
}

void TestFrmKouji::showsHeaderAndCoverCaptions()
{
    TestDataDir d;
    fillHeader(d.state.HeaderRecord);
    // The captions of Label_M_3, Label_M_4 and Label_M_5 come from CoverTexts entries 3, 4 and 5.
    d.settings.CoverTexts[3].Text1 = QStringLiteral("件名は：");
    d.settings.CoverTexts[4].Text1 = QStringLiteral("場所は：");
    d.settings.CoverTexts[5].Text1 = QStringLiteral("期限は：");
    ScriptedMessenger m;
    frmKouji dlg(d.session(m));
    dlg.fill();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("工事概要"));
    QCOMPARE(Child<QLabel>(&dlg, "LblYYMMDD")->text(), QStringLiteral("令和０６年０４月２１日"));
    QCOMPARE(Child<QLineEdit>(&dlg, "Text1")->text(), QStringLiteral("見本　花子"));
    QCOMPARE(Child<QLineEdit>(&dlg, "Text2")->text(), QStringLiteral("給水工事"));
    QCOMPARE(Child<QLineEdit>(&dlg, "Text3")->text(), QStringLiteral("見本町１"));
    QCOMPARE(Child<QLineEdit>(&dlg, "Text4")->text(), QStringLiteral("A12"));
    QCOMPARE(Child<QLineEdit>(&dlg, "Text5")->text(), QStringLiteral("３０日"));
    QCOMPARE(Child<QLabel>(&dlg, "LblTaxRate")->text(), QStringLiteral("8％"));
    dlg.show();
    SnapshotIfAsked(&dlg, QStringLiteral("frmKouji"));
    QCOMPARE(Child<QLabel>(&dlg, "Label_M_3")->text(), QStringLiteral("件名は："));
    QCOMPARE(Child<QLabel>(&dlg, "Label_M_4")->text(), QStringLiteral("場所は："));
    QCOMPARE(Child<QLabel>(&dlg, "Label_M_5")->text(), QStringLiteral("期限は："));
    // The accessible name is the caption without its trailing colon: "件名は：" gives "件名は".
    QCOMPARE(Child<QLineEdit>(&dlg, "Text2")->accessibleName(), QStringLiteral("件名は"));
    QVERIFY(Child<QRadioButton>(&dlg, "Option1_10")->isChecked());
    QVERIFY(!Child<QRadioButton>(&dlg, "Option1_11")->isChecked());
    // The subject, site and validity boxes take the header's F_Size of 10 and the ＭＳ 明朝 family;
    // the customer and number boxes are not part of this check.
    for (const char *n : {"Text2", "Text3", "Text5"}) {
        QCOMPARE(Child<QLineEdit>(&dlg, n)->font().pointSize(), 10);
        QCOMPARE(Child<QLineEdit>(&dlg, n)->font().family(), QStringLiteral("ＭＳ 明朝"));
    }
    // The customer, number and validity boxes must each carry a non-empty accessible name.
    for (const char *n : {"Text1", "Text4", "Text5"}) QVERIFY(!Child<QLineEdit>(&dlg, n)->accessibleName().isEmpty());

    // Tab order: number, date button, customer, honorific, prefecture, subject, site, validity,
    // sizes, OK, cancel. The customer's name box hands its focus to the combo box it is typed in,
    // and Tab passes over a widget that hands its focus to another, as Qt does.
    const QStringList expected{"Text4", "CmdDAY", "Cmb_Torihikisaki", "Cmb_Keisho", "Cmb_Ken", "Text2", "Text3", "Text5", "Option1_10",
                               "Option1_11", "Option1_12", "Command1", "Command2"};
    QStringList order;
    // The walk starts at the number box, which is the first entry expected.
    QWidget *w = Child<QWidget>(&dlg, "Text4");
    // After each recorded name, the loop moves one step along the focus chain before skipping
    // again.
    for (int i = 0; i < expected.size(); ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) w = w->nextInFocusChain();
        // Reached only once the widget has Tab focus and no focus proxy, so the customer's Text1
        // is never recorded; its combo box stands in its place.
        order << w->objectName();
    }
    QCOMPARE(order, expected);
}

// Checks what OK carries into HeaderRecord. Text4 starts as "A12"; End followed by typing "9"
// appends, giving "A129". Text3 emptied is stored as an empty string, and choosing 山口県 in the
// prefecture combo stores 35 in 都道府県.
void TestFrmKouji::okTakesTextsAndRefreshesSheet()
{
    TestDataDir d;
    ScriptedMessenger m;
    fillHeader(d.state.HeaderRecord);
    // Serves as the owner passed to ShowWorkOutline.
    QWidget parent;
    // Built on the same session before the edit, so its labels can only change through the
    // session's signal after endOutlineEdit.
    frmSub1 sheet(d.session(m));
    // The handler must press OK itself; a dialog left open would be closed by the watchdog and
    // fail cleanup.
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("新しい客"));
        Child<QLineEdit>(dlg, "Text2")->setText(QStringLiteral("新しい件名"));
        Child<QLineEdit>(dlg, "Text3")->setText(QString());
        QTest::keyClick(Child<QLineEdit>(dlg, "Text4"), Qt::Key_End);
        QTest::keyClicks(Child<QLineEdit>(dlg, "Text4"), QStringLiteral("9"));
        Child<QLineEdit>(dlg, "Text5")->setText(QStringLiteral("60日"));
        auto *prefecture = Child<QComboBox>(dlg, "Cmb_Ken");
        QCOMPARE(prefecture->currentText(), QStringLiteral("（指定なし）"));
        prefecture->setCurrentIndex(prefecture->findText(QStringLiteral("山口県")));
        SnapshotIfAsked(dlg, QStringLiteral("frmKouji"));
        Child<QPushButton>(dlg, "Command1")->click();
    });
    // As 工事概要 does it: the session takes the outcome and the sheet repaints on its signal.
    EstimateSession &session = d.session(m);
    session.beginOutlineEdit();
    const std::optional<EstimateHeader> accepted = ShowWorkOutline(session, &parent);
    QVERIFY(accepted);
    // Passes the accepted header on; HeaderRecord keeps its old values until this call.
    session.endOutlineEdit(accepted);
    const EstimateHeader &h = d.state.HeaderRecord;
    QCOMPARE(h.設置者名, QStringLiteral("新しい客"));
    QCOMPARE(h.件名, QStringLiteral("新しい件名"));
    QCOMPARE(h.現場名称, QString());
    QCOMPARE(h.見積番号, QStringLiteral("A129"));
    QCOMPARE(h.期限, QStringLiteral("60日"));
    QCOMPARE(h.都道府県, qint16(35));
    QCOMPARE(Child<QLabel>(&sheet, "Lbl_oder_1")->text(), QStringLiteral("新しい客"));
    QCOMPARE(Child<QLabel>(&sheet, "Lbl_oder_2")->text(), QStringLiteral("新しい件名"));
    QCOMPARE(Child<QLabel>(&sheet, "Lbl_oder_4")->text(), QStringLiteral("A129"));
}

// Runs twice with the same parent, once through the cancel button and once through the window's
// close box. Each run types discarded text and must leave HeaderRecord equal to the copy taken
// before.
void TestFrmKouji::cancelAndCloseBoxTakeNothing()
{
    TestDataDir d;
    ScriptedMessenger m;
    fillHeader(d.state.HeaderRecord);
    const EstimateHeader before = d.state.HeaderRecord;
    QWidget parent;
    for (const char *how : {"Command2", "closeBox"}) {
        OnModal(QStringLiteral("frmKouji"), [how](QDialog *dlg) {
            Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("捨てる"));
            Child<QLineEdit>(dlg, "Text4")->setText(QStringLiteral("X"));
            if (QLatin1String(how) == QLatin1String("Command2")) Child<QPushButton>(dlg, "Command2")->click();
            else dlg->close();
        });
        // ShowWorkOutline returns an empty optional when the dialog is not accepted.
        QVERIFY(!ShowWorkOutline(d.session(m), &parent));
        QCOMPARE(d.state.HeaderRecord, before);
    }
}

// The header starts at size 11, so Option1_11 starts checked.
void TestFrmKouji::sizeOptionsChangeSizeAtOnce()
{
    TestDataDir d;
    fillHeader(d.state.HeaderRecord);
    d.state.HeaderRecord.F_Size = 11;
    ScriptedMessenger m;
    frmKouji dlg(d.session(m));
    dlg.fill();
    dlg.show();
    QVERIFY(Child<QRadioButton>(&dlg, "Option1_11")->isChecked());
    QTest::mouseClick(Child<QRadioButton>(&dlg, "Option1_12"), Qt::LeftButton, {}, QPoint(8, 8));
    // The dialog's header takes the size at once; the estimate's takes it with OK.
    QCOMPARE(dlg.header().F_Size, 12);
    // Only the dialog's own copy of the header has changed so far.
    QCOMPARE(d.state.HeaderRecord.F_Size, 11);
    for (const char *n : {"Text2", "Text3", "Text5"}) QCOMPARE(Child<QLineEdit>(&dlg, n)->font().pointSize(), 12);
    // The customer box keeps the size it was filled with; only the subject, site and validity
    // boxes follow the option.
    QCOMPARE(Child<QLineEdit>(&dlg, "Text1")->font().pointSize(), 11);
    // Clicking the option that is already checked leaves the size at 12.
    QTest::mouseClick(Child<QRadioButton>(&dlg, "Option1_12"), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(dlg.header().F_Size, 12);
    QVERIFY(Child<QRadioButton>(&dlg, "Option1_12")->isChecked());
    QTest::mouseClick(Child<QRadioButton>(&dlg, "Option1_10"), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(dlg.header().F_Size, 10);
    QCOMPARE(Child<QLineEdit>(&dlg, "Text3")->font().pointSize(), 10);
}

// Each row traces one rule of the number box. "ABCD12345" has nine characters and loses the ninth.
// In "A１Ｂ2", the full-width １ and Ｂ are kept as half-width. In "ｱ7あ", half-width kana and hiragana
// are both refused, leaving "7". In "AB-12345XYZ", input stops at eight characters, giving
// "AB-12345".
void TestFrmKouji::estimateNumberIsEightHalfWidthCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("ninth refused") << "ABCD12345" << "ABCD1234";
    QTest::newRow("full-width read as half-width") << "A１Ｂ2" << "A1B2";
    QTest::newRow("kana refused") << "ｱ7あ" << "7";
    QTest::newRow("symbols and blanks kept") << "1 -/2" << "1 -/2";
    QTest::newRow("stored style with hyphen") << "AB-12345XYZ" << "AB-12345";
}

void TestFrmKouji::estimateNumberIsEightHalfWidthCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TestDataDir d;
    ScriptedMessenger m;
    frmKouji dlg(d.session(m));
    dlg.fill();
    auto *text4 = Child<QLineEdit>(&dlg, "Text4");
    // Checks the box's limits before typing: at most eight characters and no input method.
    QCOMPARE(text4->maxLength(), 8);
    QVERIFY(!text4->testAttribute(Qt::WA_InputMethodEnabled));
    TypeText(text4, typed);
    QCOMPARE(text4->text(), kept);
}

// The picked date appears on the label at once but reaches HeaderRecord only through OK and
// endOutlineEdit.
void TestFrmKouji::datePickerWritesTheHeaderAndLabel()
{
    TestDataDir d;
    fillHeader(d.state.HeaderRecord);
    QWidget parent;
    OnModal(QStringLiteral("frmKouji"), [](QDialog *dlg) {
        // Registered inside the outline's handler and before CmdDAY is clicked, because the picker
        // opens modally from the outline dialog.
        OnModal(QStringLiteral("frmDate"), [](QDialog *picker) {
            QCalendarWidget *cal = static_cast<frmDate *>(picker)->calendar();
            // The selection is set before the clicked signal, so the calendar's selected date and
            // the emitted date agree.
            cal->setSelectedDate(QDate(2002, 4, 21));
            emit cal->clicked(QDate(2002, 4, 21));
        });
        Child<QPushButton>(dlg, "CmdDAY")->click();
        QCOMPARE(Child<QLabel>(dlg, "LblYYMMDD")->text(), MakeEraDate(QDate(2002, 4, 21)).display);
        Child<QPushButton>(dlg, "Command1")->click();
    });
    // As 工事概要 does it: the picked date reaches the estimate with OK.
    ScriptedMessenger m;
    EstimateSession &session = d.session(m);
    session.beginOutlineEdit();
    const std::optional<EstimateHeader> accepted = ShowWorkOutline(session, &parent);
    QVERIFY(accepted);
    session.endOutlineEdit(accepted);
    const EraDate picked = MakeEraDate(QDate(2002, 4, 21));
    // YY is compared with the era year that MakeEraDate gives, not with the Gregorian year.
    QCOMPARE(d.state.HeaderRecord.YY, picked.YY);
    QCOMPARE(d.state.HeaderRecord.MM, QStringLiteral("04"));
    QCOMPARE(d.state.HeaderRecord.DD, QStringLiteral("21"));
    QCOMPARE(d.state.HeaderRecord.日付, picked.display);
}

// Opens the outline twice with one parent and checks that the same dialog object is hidden after
// cancel, reused, and refilled from the header.
void TestFrmKouji::dialogIsMadeOnceAndKept()
{
    TestDataDir d;
    ScriptedMessenger m;
    fillHeader(d.state.HeaderRecord);
    QWidget parent;
    // The parent carries the name frmBG; findChildren on it at the end counts the outline dialogs
    // it owns.
    parent.setObjectName(QStringLiteral("frmBG"));
    // A QPointer becomes null if the dialog is deleted, so the later check also proves the first
    // dialog survived being cancelled.
    QPointer<QDialog> first;
    OnModal(QStringLiteral("frmKouji"), [&first](QDialog *dlg) {
        first = dlg;
        Child<QLineEdit>(dlg, "Text1")->setText(QStringLiteral("一回目"));
        Child<QPushButton>(dlg, "Command2")->click();
    });
    QVERIFY(!ShowWorkOutline(d.session(m), &parent));
    QVERIFY(first);
    QVERIFY(first->isHidden());
    // Changed between the two openings, so the second opening can only show "二回目" if the dialog
    // was filled again.
    d.state.HeaderRecord.設置者名 = QStringLiteral("二回目");
    QPointer<QDialog> second;
    QString shown;
    OnModal(QStringLiteral("frmKouji"), [&](QDialog *dlg) {
        second = dlg;
        shown = Child<QLineEdit>(dlg, "Text1")->text();
        Child<QPushButton>(dlg, "Command1")->click();
    });
    QVERIFY(ShowWorkOutline(d.session(m), &parent));
    QCOMPARE(second.data(), first.data());
    QCOMPARE(shown, QStringLiteral("二回目"));  // refilled from the header on every opening
    QCOMPARE(parent.findChildren<frmKouji *>().size(), 1);
}

// The name typed is its customer's when it folds to that customer's name; a name of no customer
// is offered as a new one once the office keeps customers, and the estimate names it when it is
// added.
void TestFrmKouji::aNameOfNoCustomerIsOfferedAsOne_data()
{
    QTest::addColumn<bool>("keepsCustomers");
    QTest::addColumn<QString>("typed");
    // A Messenger answer queued for the question of whether to add the name.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    // The 取引先コード expected in the dialog's header; 0 means no customer.
    QTest::addColumn<int>("code");
    // Differs from the stored name only in its blank and the trailing 御中, so it matches customer 1
    // without a question.
    QTest::newRow("its customer in other widths") << true << QStringLiteral("株式会社元請建設　御中") << int(Messenger::Yes) << 0 << 1;
    QTest::newRow("a new name, added") << true << QStringLiteral("ミホン工務店") << int(Messenger::Yes) << 1 << 2;
    QTest::newRow("a new name, not added") << true << QStringLiteral("ミホン工務店") << int(Messenger::No) << 1 << 0;
    QTest::newRow("no customers kept") << false << QStringLiteral("ミホン工務店") << int(Messenger::Yes) << 0 << 0;
    // A full-width blank alone counts as no name: nothing is asked and the code stays 0.
    QTest::newRow("no name") << true << QStringLiteral("　") << int(Messenger::Yes) << 0 << 0;
}

void TestFrmKouji::aNameOfNoCustomerIsOfferedAsOne()
{
    QFETCH(bool, keepsCustomers);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(int, code);
    TestDataDir d;
    if (keepsCustomers) {
        // The stored customer is written in its own committed transaction, before the dialog reads
        // anything.
        Transaction t(d.store().EstimateDb(), QStringLiteral("test"));
        std::optional<Customer> c = Customer{};
        c->名称 = QStringLiteral("株式会社　元請建設");
        // Written as new, with no earlier record; as the first customer it gets code 1, as the row
        // above expects.
        WriteCustomer(t, std::nullopt, c);
        t.commit();
    }
    ScriptedMessenger m;
    m.answers << answer;
    frmKouji dlg(d.session(m));
    dlg.fill();
    Child<QLineEdit>(&dlg, "Text1")->setText(typed);
    // OK is where the name is looked up and any question is asked.
    QTest::mouseClick(Child<QPushButton>(&dlg, "Command1"), Qt::LeftButton);
    QCOMPARE(m.questions.size(), questions);
    QCOMPARE(dlg.header().取引先コード, code);
    // When customers are kept, there is one customer, or two once the new name has been added;
    // otherwise there are none.
    QCOMPARE(ListCustomers(d.store()).size(), size_t(keepsCustomers ? (code == 2 ? 2 : 1) : 0));
    // The added name is listed after the customer stored at the start.
    if (code == 2) QCOMPARE(ListCustomers(d.store())[1].名称, QStringLiteral("ミホン工務店"));
}

QTEST_MAIN(TestFrmKouji)
#include "test_frm_kouji.moc"

void TestFrmKouji::saysWhatWillNotPrintWell_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("length");  // full-width characters typed
    QTest::addColumn<int>("size");    // the option chosen: 10, 11 or 12 points
    QTest::addColumn<QString>("said"); // a part of what the warning says; empty: no warning
    QTest::newRow("subject that fits") << "Text2" << 12 << 12 << QString();
    QTest::newRow("subject condensed, still legible") << "Text2" << 20 << 12 << QString();
    // The 26-character subject at 12 points is condensed to 64% of its width. At 10 points, in the
    // same room, it is condensed to 76%: the smaller characters start narrower, so less squeezing
    // is needed.
    QTest::newRow("subject condensed too far") << "Text2" << 26 << 12 << QStringLiteral("件名：印刷では文字が幅 64％ に詰められ");
    // condensed into the same room, a smaller size gives characters no wider
    QTest::newRow("subject condensed too far at the small size too") << "Text2" << 26 << 10
                                                                     << QStringLiteral("件名：印刷では文字が幅 76％ に詰められ");
    // At 10 points, 24 characters stay legible while 26 do not.
    QTest::newRow("subject of 24 at the small size: legible") << "Text2" << 24 << 10 << QString();
    // For the site, validity and customer boxes, 40 characters are too long and get cut off rather
    // than condensed.
    QTest::newRow("site cut") << "Text3" << 40 << 10 << QStringLiteral("工事場所：長すぎて印刷では欄に収まらず、「");
    QTest::newRow("validity cut") << "Text5" << 40 << 11 << QStringLiteral("有効期限：長すぎて");
    QTest::newRow("customer condensed, legible") << "Text1" << 24 << 11 << QString();
    QTest::newRow("customer cut") << "Text1" << 40 << 11 << QStringLiteral("お客様名：長すぎて");
}

// As the user types, the outline says which text the printed page would condense below
// legibility or cut, asking the page layout itself; a text that fits or stays legible says nothing.
void TestFrmKouji::saysWhatWillNotPrintWell()
{
    QFETCH(QString, box);
    QFETCH(int, length);
    QFETCH(int, size);
    QFETCH(QString, said);
    TestDataDir d;
    fillHeader(d.state.HeaderRecord);
    d.state.HeaderRecord.F_Size = 11;
    // Without these captions the warning would have no box names such as 件名 to report.
    LoadCoverTexts(d.store(), d.settings);  // the captions the warning names the boxes by
    ScriptedMessenger m;
    frmKouji dlg(d.session(m));
    dlg.fill();
    dlg.show();
    auto *fit = Child<QLabel>(&dlg, "LblFit");
    // A filled header that fits shows no warning before anything is typed.
    QVERIFY(fit->isHidden());
    // The option's object name is built from the size, e.g. Option1_10.
    Child<QRadioButton>(&dlg, QStringLiteral("Option1_%1").arg(size).toLatin1().constData())->click();
    // The phrase is 18 full-width characters. A length of 26 is one phrase plus its first 8
    // characters; a length of 40 is two phrases plus 4.
    const QString words = QStringLiteral("見本ビル給排水衛生設備改修工事第二期");
    QString text;
    while (text.size() < length) text += words;
    text.truncate(length);
    auto *edit = Child<QLineEdit>(&dlg, box.toLatin1().constData());
    // The box already holds fillHeader's text, which would otherwise be added to the count.
    edit->clear();
    TypeText(edit, text);
    // Confirms that the box kept every character, so the warning judges the full length and not a
    // truncated one.
    QCOMPARE(edit->text(), text);
    if (said.isEmpty()) {
        QVERIFY2(fit->isHidden(), qPrintable(fit->text()));
    } else {
        QVERIFY(fit->isVisible());
        QVERIFY2(fit->text().contains(said), qPrintable(fit->text()));
        SnapshotIfAsked(&dlg, QStringLiteral("frmKouji_fit_") + box);
    }
    // Taking the text out again takes the warning away.
    edit->clear();
    QVERIFY(fit->isHidden());
}
