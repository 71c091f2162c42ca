/*
 * Drives a frmKojiName dialog over one estimate line and checks CurLine, LineTable, DataChanged
 * and the 入力TEMP rows after ok, delete, cancel or close. Each test builds its own Editing, which
 * owns the data directory, the scripted messenger and the dialog, so nothing carries over between
 * tests. The kind options decide which fields are shown. Leaving kind 1 and deleting a line both
 * ask a question, and on yes the 入力TEMP rows of that line are removed. cleanup fails a test when
 * the watchdog had to close a modal dialog during it.
 */
#include "estimate/frm_kojiname.h"
#include "estimate_test_helpers.h"
#include "store/input_lines.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"
#include "support/money.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

// The item settings dialog on CurLine, with the breakdown rows it deletes in 入力TEMP.
class TestFrmKojiName : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void emptyRowStartsAsOneLotOfWork();
    void fieldsFollowTheKind_data();
    void fieldsFollowTheKind();
    void leavingWorkKindAsksFirst_data();
    void leavingWorkKindAsksFirst();
    void renamingWorkKindKeepsAmountAndBreakdown();
    void expenseToCommentDropsItsFields();
    void amountIsReadAsNumber_data();
    void amountIsReadAsNumber();
    void cancelRestoresTheLineExactly();
    void deleteAsksAndMarksTheEstimateChanged();
    void controlsHaveTheirLimitsAndOrder();

    // A dialog left unanswered was closed by the watchdog: it should not have been there.
    void cleanup()
    {
        // The closed list is emptied as it is read, so one test's closures are not reported again
        // by the next.
        const QStringList closed = std::exchange(mWatchdog.closed, {});
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(u',')));
    }

private:
    ModalWatchdog mWatchdog;
};

namespace {
// The dialog as the estimate sheet opens it for a row.
struct Editing {
    TestDataDir d;
    ScriptedMessenger m;
    std::unique_ptr<frmKojiName> dlg;

    // The line goes both into LineTable and into CurLine. CurLine.行番号 is then forced to row, so
    // even an empty EstimateLine{} is edited as row 9 in emptyRowStartsAsOneLotOfWork.
    explicit Editing(const EstimateLine &line, qint16 row = 4)
    {
        d.state.CurMSTID = 3;
        d.state.LineTable[size_t(row)] = line;
        d.state.CurLine = line;
        d.state.CurLine.行番号 = row;
        dlg = std::make_unique<frmKojiName>(d.session(m));
        dlg->show();
    }
    template <typename T> T *get(const char *name) { return Child<T>(dlg.get(), name); }
    QString field(int i) { return get<QLineEdit>(qPrintable(QStringLiteral("IN_te_%1").arg(i)))->text(); }
    void setField(int i, const QString &t) { get<QLineEdit>(qPrintable(QStringLiteral("IN_te_%1").arg(i)))->setText(t); }
    void kind(int k)
    {
        // On the indicator: a stretched option button is clickable only over its indicator and text.
        auto *option = get<QRadioButton>(qPrintable(QStringLiteral("OptKoji_%1").arg(k)));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }
    // click() runs the button's handler without relying on where the button is drawn.
    void press(const char *button) { get<QPushButton>(button)->click(); }

    // Breakdown rows of work kind `line` in the working table, and in the session's copy of it.
    void addBreakdown(qint16 line, int rows)
    {
        // Inserts rows numbered 1..rows under MSTID CurMSTID (3) and the given 工事種別.
        for (int i = 1; i <= rows; ++i)
            TestDataDir::exec(d.store().WorkDb(), QStringLiteral("INSERT INTO 入力TEMP (MSTID, 工事種別, 行番号, 名称, 形状寸法, 数量, 数量書式, 単価, 備考) VALUES (?, ?, ?, '品', '  ', 10000, '個', 10000, '   ')"),
                              {d.state.CurMSTID, line, i});
        // Re-read after the inserts so the session's copy matches the table the dialog will check.
        d.state.StoredBreakdowns = ReadStoredBreakdowns(d.store(), d.state.CurMSTID);
    }
    int breakdownRows(qint16 line)
    {
        // Counts across every MSTID. Only MSTID 3 is ever inserted here.
        return TestDataDir::scalar(d.store().WorkDb(), QStringLiteral("SELECT COUNT(*) FROM 入力TEMP WHERE 工事種別 = ?"),
                                   {line}).toInt();
    }
};

const EstimateLine WorkLine{4, 1, QStringLiteral("給水設備工事"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromRaw(123456789)};
// The raw amount 15000000 shows as 1500 in IN_te_4, as fieldsFollowTheKind checks.
const EstimateLine ExpenseLine{4, 2, QStringLiteral("諸経費"), QStringLiteral("2"), QStringLiteral("回"), Currency::fromRaw(15000000)};
}

void TestFrmKojiName::emptyRowStartsAsOneLotOfWork()
{
    Editing e(EstimateLine{}, 9);
    QCOMPARE(e.dlg->windowTitle(), QStringLiteral("項目設定"));
    // An empty row opens as kind 1 with quantity 1 and unit 式. Ok stores it with a zero amount and
    // asks nothing.
    QVERIFY(e.get<QRadioButton>("OptKoji_1")->isChecked());
    QCOMPARE(e.field(1), QString());
    QCOMPARE(e.field(2), QStringLiteral("1"));
    QCOMPARE(e.field(3), QStringLiteral("式"));
    QVERIFY(!e.get<QLineEdit>("IN_te_4")->isVisible());
    QVERIFY(!e.get<QPushButton>("Com_DEL")->isVisible());
    e.setField(1, QStringLiteral("新しい工事"));
    e.press("Com_Ok");
    QCOMPARE(e.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(e.d.state.CurLine, (EstimateLine{9, 1, QStringLiteral("新しい工事"), QStringLiteral("1"), QStringLiteral("式"), Currency()}));
    QCOMPARE(e.d.state.DataChanged, 1);
    QVERIFY(e.m.questions.isEmpty());
}

void TestFrmKojiName::fieldsFollowTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("quantityAndUnit");
    QTest::addColumn<bool>("amount");
    QTest::newRow("work kind") << 1 << true << false;
    // Only the expense kind shows the amount box and Label_Yen. The comment kind shows just the
    // name.
    QTest::newRow("expense") << 2 << true << true;
    QTest::newRow("comment") << 3 << false << false;
}

void TestFrmKojiName::fieldsFollowTheKind()
{
    QFETCH(int, kind);
    QFETCH(bool, quantityAndUnit);
    QFETCH(bool, amount);
    Editing e(ExpenseLine);
    e.kind(kind);
    QCOMPARE(e.dlg->line().種別, kind);
    QVERIFY(e.get<QLineEdit>("IN_te_1")->isVisible());
    QCOMPARE(e.get<QLineEdit>("IN_te_2")->isVisible(), quantityAndUnit);
    QCOMPARE(e.get<QLineEdit>("IN_te_3")->isVisible(), quantityAndUnit);
    QCOMPARE(e.get<QLineEdit>("IN_te_4")->isVisible(), amount);
    QCOMPARE(e.get<QLabel>("Label_Yen")->isVisible(), amount);
    // Hiding keeps the texts.
    QCOMPARE(e.field(2), QStringLiteral("2"));
    QCOMPARE(e.field(4), QStringLiteral("1500"));
}

void TestFrmKojiName::leavingWorkKindAsksFirst_data()
{
    QTest::addColumn<int>("newKind");
    QTest::addColumn<int>("answer");
    QTest::newRow("to comment, no") << 3 << int(Messenger::No);
    QTest::newRow("to comment, yes") << 3 << int(Messenger::Yes);
    QTest::newRow("to expense, no") << 2 << int(Messenger::No);
    QTest::newRow("to expense, yes") << 2 << int(Messenger::Yes);
}

void TestFrmKojiName::leavingWorkKindAsksFirst()
{
    QFETCH(int, newKind);
    QFETCH(int, answer);
    Editing e(WorkLine);
    e.addBreakdown(4, 3);
    e.addBreakdown(5, 2);
    e.kind(newKind);
    // The amount is typed after the switch, so only a yes to the question keeps it. A comment line
    // stores zero.
    e.setField(4, QStringLiteral("700"));
    e.m.answers << answer;
    e.press("Com_Ok");
    QCOMPARE(e.m.questions, QStringList{QuestionText(5)});
    QVERIFY(e.dlg->isHidden());
    if (answer == Messenger::No) {
        QCOMPARE(e.d.state.CurLine, WorkLine);
        QCOMPARE(e.breakdownRows(4), 3);
        QCOMPARE(e.d.state.DataChanged, 0);
    } else {
        QCOMPARE(e.breakdownRows(4), 0);
        QCOMPARE(e.d.state.CurLine.種別, newKind);
        QCOMPARE(e.d.state.CurLine.金額, newKind == 3 ? Currency() : yen("700"));
        QCOMPARE(e.d.state.DataChanged, 1);
    }
    QCOMPARE(e.breakdownRows(5), 2);
}

void TestFrmKojiName::renamingWorkKindKeepsAmountAndBreakdown()
{
    Editing e(WorkLine);
    e.addBreakdown(4, 2);
    // A work-kind line hides its amount, yet ok keeps the raw 123456789. Renaming asks nothing and
    // keeps the breakdown.
    QVERIFY(!e.get<QLineEdit>("IN_te_4")->isVisible());
    e.setField(1, QStringLiteral("給水工事（改）"));
    e.press("Com_Ok");
    QVERIFY(e.m.questions.isEmpty());
    EstimateLine expected = WorkLine;
    expected.名称 = QStringLiteral("給水工事（改）");
    QCOMPARE(e.d.state.CurLine, expected);
    QCOMPARE(e.breakdownRows(4), 2);
}

void TestFrmKojiName::expenseToCommentDropsItsFields()
{
    Editing e(ExpenseLine);
    e.kind(3);
    e.press("Com_Ok");
    QVERIFY(e.m.questions.isEmpty());
    // Expense to comment asks nothing, and ok clears both text fields after the name and the
    // amount.
    QCOMPARE(e.d.state.CurLine, (EstimateLine{4, 3, QStringLiteral("諸経費"), QString(), QString(), Currency()}));
}

void TestFrmKojiName::amountIsReadAsNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Currency>("amount");
    QTest::newRow("whole") << "1500" << yen("1500");
    QTest::newRow("empty") << "" << yen("0");
    QTest::newRow("fraction") << "1234.5" << yen("1234.5");
    // Reading stops at the first character that is not part of a number, so "800円" gives 800. An
    // empty box gives 0.
    QTest::newRow("letters after") << "800円" << yen("800");
    // 13 digits, the box's maxLength, still converts without any information message.
    QTest::newRow("largest that fits the box") << "9999999999999" << yen("9999999999999");
    QTest::newRow("full-width digits and point") << "１２３４．５" << yen("1234.5");
}

void TestFrmKojiName::amountIsReadAsNumber()
{
    QFETCH(QString, typed);
    QFETCH(Currency, amount);
    Editing e(ExpenseLine);
    e.setField(4, typed);
    e.press("Com_Ok");
    QCOMPARE(e.d.state.CurLine.金額, amount);
    QVERIFY(e.m.informations.isEmpty());
}

void TestFrmKojiName::cancelRestoresTheLineExactly()
{
    // The empty line is included, so cancel must also restore a line that never had a kind.
    for (const EstimateLine &line : {WorkLine, ExpenseLine, EstimateLine{}}) {
        Editing e(line);
        e.kind(3);
        e.kind(2);
        e.setField(1, QStringLiteral("変えた"));
        e.setField(4, QStringLiteral("1"));
        e.press("Com_Can");
        // Nothing reached the estimate: its line, the line worked on, no step, nothing changed.
        QCOMPARE(e.d.state.LineTable[4], line);
        QCOMPARE(e.d.state.CurLine.種別, line.種別);
        QCOMPARE(e.d.state.CurLine.名称, line.名称);
        QCOMPARE(e.d.session(e.m).undoStack().count(), 0);
        QCOMPARE(e.d.state.DataChanged, 0);
    }
    // The close box is a cancel too.
    Editing e(ExpenseLine);
    // Switching to kind 1 before closing must leave CurLine and LineTable as the expense line.
    e.kind(1);
    e.dlg->close();
    QCOMPARE(e.d.state.CurLine, ExpenseLine);
    QCOMPARE(e.d.state.LineTable[4], ExpenseLine);
}

void TestFrmKojiName::deleteAsksAndMarksTheEstimateChanged()
{
    for (const EstimateLine &line : {WorkLine, ExpenseLine}) {
        Editing e(line);
        e.addBreakdown(4, 2);
        e.addBreakdown(6, 1);
        QVERIFY(e.get<QPushButton>("Com_DEL")->isVisible());

        // No keeps the dialog open with CurLine and the rows untouched. The following yes hides it
        // and empties the line but keeps 行番号 4.
        e.m.answers << Messenger::No;
        e.press("Com_DEL");
        QCOMPARE(e.m.questions, QStringList{QuestionText(6)});
        QVERIFY(e.dlg->isVisible());
        QCOMPARE(e.d.state.CurLine, line);
        QCOMPARE(e.breakdownRows(4), 2);
        QCOMPARE(e.d.state.DataChanged, 0);

        e.m.answers << Messenger::Yes;
        e.press("Com_DEL");
        QVERIFY(e.dlg->isHidden());
        EstimateLine empty;
        empty.行番号 = 4;
        QCOMPARE(e.d.state.CurLine, empty);
        QCOMPARE(e.breakdownRows(4), 0);  // the delete is issued whatever the kind
        QCOMPARE(e.breakdownRows(6), 1);
        QCOMPARE(e.d.state.DataChanged, 1);
    }
}

void TestFrmKojiName::controlsHaveTheirLimitsAndOrder()
{
    Editing e(ExpenseLine);
    QCOMPARE(e.get<QLineEdit>("IN_te_1")->maxLength(), 14);
    // maxLength limits are 14, 1, 2 and 13. Only the name box allows the input method.
    QCOMPARE(e.get<QLineEdit>("IN_te_2")->maxLength(), 1);
    QCOMPARE(e.get<QLineEdit>("IN_te_3")->maxLength(), 2);
    QCOMPARE(e.get<QLineEdit>("IN_te_4")->maxLength(), 13);
    QVERIFY(!e.get<QLineEdit>("IN_te_2")->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(!e.get<QLineEdit>("IN_te_4")->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(e.get<QLineEdit>("IN_te_1")->testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(e.get<QLineEdit>("IN_te_1")->font().pointSize(), 12);
    for (int i = 2; i <= 4; ++i)
        QVERIFY(e.get<QLineEdit>(qPrintable(QStringLiteral("IN_te_%1").arg(i)))->alignment() & Qt::AlignRight);
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!e.get<QLineEdit>(qPrintable(QStringLiteral("IN_te_%1").arg(i)))->accessibleName().isEmpty());
    // Twenty characters are typed and the name box keeps 14.
    TypeText(e.get<QLineEdit>("IN_te_1"), QString(20, QChar(u'あ')));
    QCOMPARE(e.field(1).size(), 14);

    // Buttons left to right: 登録, 削除, ｷｬﾝｾﾙ; tab order ends 登録, ｷｬﾝｾﾙ, 削除.
    QVERIFY(e.get<QPushButton>("Com_Ok")->x() < e.get<QPushButton>("Com_DEL")->x());
    QVERIFY(e.get<QPushButton>("Com_DEL")->x() < e.get<QPushButton>("Com_Can")->x());
    const QStringList expected{"OptKoji_1", "OptKoji_2", "OptKoji_3", "IN_te_1", "IN_te_2", "IN_te_3", "IN_te_4",
                               "Cmb_Zei", "Com_Ok", "Com_Can", "Com_DEL"};
    QStringList order;
    QWidget *w = e.get<QWidget>("OptKoji_1");
    // Widgets without tab focus are skipped, so the walk records the next eleven tab stops
    // starting at OptKoji_1.
    for (int i = 0; i < expected.size(); ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, expected);
}

QTEST_MAIN(TestFrmKojiName)
#include "test_frm_kojiname.moc"
