#include "estimate/estimate_session.h"
#include "shell/app_state.h"
#include "shell/messages.h"
#include "store/estimate_records.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QSignalSpy>
#include <QTest>

// The open estimate without any window: its whole life, what each step emits, and the refusals
// that keep work from being lost or shown wrong.
class TestEstimateSession : public QObject {
    Q_OBJECT
private slots:
    void wholeLifeWithoutWindows();
    void closingAsksAndNoKeepsTheEstimate();
    void cancelledOutlinePutsTheHeaderBack();
    void breakdownWhoseLineWouldBreakTheTotalsIsRefused();
    void breakdownThatCannotBeStoredStaysOpen();
    void linesWithoutARowAreKeptAndNamedAtOpening();
};

namespace {
InputLine item(const QString &name, const char *quantity, const char *price)
{
    InputLine l;
    l.名称 = name;
    l.数量 = yen(quantity);
    l.数量書式 = QStringLiteral("ｍ");
    l.単価 = yen(price);
    l.金額 = (l.数量 * l.単価).truncated();
    return l;
}

int count(TestDataDir &d, const QString &sql, const QVariantList &values = {})
{
    return TestDataDir::scalar(d.estimatesFor(sql), sql, values).toInt();
}
}

void TestEstimateSession::wholeLifeWithoutWindows()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    AppState &st = d.state;
    st.TaxRate = 10;
    QSignalSpy opened(&s, &EstimateSession::opened), closed(&s, &EstimateSession::closed),
        saved(&s, &EstimateSession::saved), line(&s, &EstimateSession::lineChanged),
        totals(&s, &EstimateSession::totalsChanged), row(&s, &EstimateSession::breakdownRowChanged),
        ended(&s, &EstimateSession::breakdownEnded), begun(&s, &EstimateSession::breakdownOpened);

    // 新規作成 with an outline, two lines, and a breakdown of two rows on the first.
    s.prepareNew();
    QCOMPARE(st.HeaderRecord.F_Size, 11);
    QVERIFY(!st.HeaderRecord.日付.isEmpty());
    st.HeaderRecord.設置者名 = QStringLiteral("見本様");
    QVERIFY(s.startNew(s.state().HeaderRecord));
    QCOMPARE(opened.count(), 1);
    QVERIFY(s.isOpen());
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    typeLine(s, 2, 2, QStringLiteral("諸経費"), "1000");
    QCOMPARE(line.count(), 2);
    QCOMPARE(line.at(1).at(0).toInt(), 2);
    QCOMPARE(totals.count(), 2);
    QCOMPARE(st.SheetSum, yen("1000"));

    s.beginBreakdown(1);
    QCOMPARE(begun.count(), 1);
    QVERIFY(s.hasOpenBreakdown());
    QCOMPARE(s.breakdownRow(), 1);
    s.setBreakdownRow(1, item(QStringLiteral("硬質塩ビ管"), "2.5", "333"));
    s.setBreakdownRow(4, item(QStringLiteral("量水器"), "1", "12000"));
    QCOMPARE(row.count(), 2);
    QCOMPARE(st.BreakdownTotal, yen("12832"));
    line.clear();
    totals.clear();
    QVERIFY(s.endBreakdown());
    QCOMPARE(ended.count(), 1);
    QVERIFY(!s.hasOpenBreakdown());
    QCOMPARE(line.count(), 1);
    QCOMPARE(totals.count(), 1);
    QCOMPARE(st.LineTable[1].金額, yen("12832"));
    QCOMPARE(st.SheetSum, yen("13832"));
    QCOMPARE(st.SheetTax, yen("1383"));
    QCOMPARE(st.DataChanged, 1);

    // 保存, 閉じる without a question, 開く: the same lines and breakdown come back.
    QVERIFY(s.save());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(st.DataChanged, 0);
    const qint32 id = st.CurMSTID;
    QVERIFY(id > 0);
    QVERIFY(s.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(m.questions.isEmpty());
    QVERIFY(!s.isOpen());
    QVERIFY(s.open(id));
    QCOMPARE(opened.count(), 2);
    QCOMPARE(st.IsOpenedEstimate, 1);
    QCOMPARE(st.HeaderRecord.設置者名, QStringLiteral("見本様"));
    QCOMPARE(st.LineTable[1].金額, yen("12832"));
    QCOMPARE(st.LineTable[2].名称, QStringLiteral("諸経費"));
    s.beginBreakdown(1);
    QCOMPARE(st.BreakdownTable[4].名称, QStringLiteral("量水器"));
    QCOMPARE(st.BreakdownTable[1].金額, yen("832.5"));  // read back with its full product

    // A row goes, 上書保存 keeps the MSTID and stores the ended breakdown with it.
    s.setBreakdownRow(1, InputLine());
    QVERIFY(s.overwrite());
    QCOMPARE(saved.count(), 2);
    QCOMPARE(st.CurMSTID, id);
    QVERIFY(s.hasOpenBreakdown());  // storing for a save leaves the breakdown open
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA WHERE MSTID = ?"), {id}), 1);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 1);
    QVERIFY(s.close());
    QCOMPARE(ended.count(), 2);

    // 削除 from the list of saved estimates.
    QVERIFY(s.deleteStored(id));
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力DATA")), 0);
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容")), 0);
    QVERIFY(m.informations.isEmpty());
}

void TestEstimateSession::closingAsksAndNoKeepsTheEstimate()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    QSignalSpy closed(&s, &EstimateSession::closed);
    s.prepareNew();
    QVERIFY(s.startNew(s.state().HeaderRecord));
    typeLine(s, 3, 3, QStringLiteral("※ 別途"), "0");
    m.answers = {Messenger::No, Messenger::No, Messenger::Yes};
    QVERIFY(!s.close());
    QCOMPARE(m.questions, QStringList{QuestionText(1)});
    QVERIFY(s.isOpen());
    QCOMPARE(closed.count(), 0);
    QVERIFY(!s.mayQuit());
    QCOMPARE(m.questions.last(), QuestionText(2));
    QVERIFY(s.close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(d.state.DataChanged, 0);
    QCOMPARE(d.state.IsNewEstimate, 0);
    QVERIFY(s.mayQuit());  // nothing unsaved: no question
    QCOMPARE(m.questions.size(), 3);
}

void TestEstimateSession::cancelledOutlinePutsTheHeaderBack()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    QSignalSpy header(&s, &EstimateSession::headerChanged);
    d.state.HeaderRecord.件名 = QStringLiteral("元の件名");
    d.state.HeaderRecord.F_Size = 12;
    const EstimateHeader before = d.state.HeaderRecord;
    s.beginOutlineEdit();
    d.state.HeaderRecord.件名 = QStringLiteral("捨てる件名");
    d.state.HeaderRecord.F_Size = 10;
    s.endOutlineEdit(std::nullopt);
    QCOMPARE(d.state.HeaderRecord, before);
    QCOMPARE(d.state.DataChanged, 0);
    s.beginOutlineEdit();
    s.endOutlineEdit(d.state.HeaderRecord);  // accepted counts as a change even when nothing was altered
    QCOMPARE(d.state.DataChanged, 1);
    QCOMPARE(header.count(), 2);
}

void TestEstimateSession::breakdownWhoseLineWouldBreakTheTotalsIsRefused()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    d.state.TaxRate = 10;
    s.prepareNew();
    QVERIFY(s.startNew(s.state().HeaderRecord));
    typeLine(s, 1, 2, QStringLiteral("大きな経費"), "700000000000000");
    typeLine(s, 2, 1, QStringLiteral("給水設備工事"), "0");
    const auto lines = d.state.LineTable;
    const Currency sum = d.state.SheetSum;
    QSignalSpy line(&s, &EstimateSession::lineChanged), ended(&s, &EstimateSession::breakdownEnded);

    // The breakdown's own total fits the currency range; the sheet's total with it and its tax does not.
    s.beginBreakdown(2);
    s.setBreakdownRow(1, item(QStringLiteral("高額品"), "1", "99999999999999"));
    s.setBreakdownRow(2, item(QStringLiteral("高額品"), "1", "99999999999999"));
    QVERIFY(s.breakdownTotalValid());
    QVERIFY(!s.endBreakdown());
    QCOMPARE(m.errors, QStringList{ErrorText(AmountRangeError)});
    QVERIFY(m.errors[0].contains(QStringLiteral("金額が扱える範囲を超えています")));
    QVERIFY(s.hasOpenBreakdown());
    QCOMPARE(ended.count(), 0);
    QCOMPARE(line.count(), 0);
    QCOMPARE(d.state.LineTable, lines);
    QCOMPARE(d.state.SheetSum, sum);
    QCOMPARE(d.state.BreakdownTable[2].名称, QStringLiteral("高額品"));
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 入力TEMP")), 0);
    // Saving stores nothing either, and says why.
    QVERIFY(!s.save());
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM マスタ")), 0);

    // With a sane row the breakdown ends and the sheet includes its line.
    s.setBreakdownRow(2, InputLine());
    QVERIFY(s.endBreakdown());
    QCOMPARE(d.state.LineTable[2].金額, yen("99999999999999"));
    QCOMPARE(d.state.SheetSum, yen("799999999999999"));
}

void TestEstimateSession::breakdownThatCannotBeStoredStaysOpen()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    s.prepareNew();
    QVERIFY(s.startNew(s.state().HeaderRecord));
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    s.setBreakdownRow(1, item(QStringLiteral("硬質塩ビ管"), "2", "100"));
    TestDataDir::failOn(d.store().WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"), {},
                        QStringLiteral("database or disk is full"));
    m.defaultAnswer = Messenger::Yes;
    QVERIFY(!s.close());
    QVERIFY(s.isOpen());
    QVERIFY(s.hasOpenBreakdown());
    QCOMPARE(d.state.LineTable[1].金額, Currency());
    QVERIFY(m.questions.isEmpty());  // the rows were not stored, so nothing was asked yet
    QCOMPARE(m.informations.size(), 1);
    QVERIFY(m.informations[0].contains(QStringLiteral("内訳の書き込みに失敗しました")));
    TestDataDir::stopFailing(d.store().WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"));
    QVERIFY(s.close());
    QCOMPARE(m.questions, QStringList{QuestionText(1)});
}

void TestEstimateSession::linesWithoutARowAreKeptAndNamedAtOpening()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    s.prepareNew();
    QVERIFY(s.startNew(s.state().HeaderRecord));
    typeLine(s, 1, 2, QStringLiteral("諸経費"), "1000");
    QVERIFY(s.save());
    const qint32 id = d.state.CurMSTID;
    QVERIFY(s.close());
    TestDataDir::exec(d.store().EstimateDb(),
                      QStringLiteral("INSERT INTO 見積内容 (MSTID, 行番号, 種別, 名称, 金額) VALUES (?, 30, 2, '古い行', 0)"), {id});
    QVERIFY(s.open(id));
    QCOMPARE(m.informations.size(), 1);
    QVERIFY(m.informations[0].contains(QStringLiteral("古い行")));
    typeLine(s, 2, 3, QStringLiteral("※ 追記"), "0");
    QVERIFY(s.overwrite());
    QCOMPARE(count(d, QStringLiteral("SELECT COUNT(*) FROM 見積内容 WHERE MSTID = ?"), {id}), 3);
}

QTEST_MAIN(TestEstimateSession)
#include "test_estimate_session.moc"
