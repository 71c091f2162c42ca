#include "estimate/cost_statement.h"
#include "estimate/estimate_session.h"
#include "master/labour_rates.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/messages.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "shell/text_rules.h"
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
    void openingRefusesAStoredRowBeyondTheRange();
    void aMasterChangeAfterSavingLeavesTheStatement();
    void anEstimateTakesTheRatesOfItsDate();
    void costSettingsText_data();
    void costSettingsText();

    // Undo and redo.
    void everyKindOfEditIsOneStep_data();
    void everyKindOfEditIsOneStep();
    void savingMarksTheStateDataChangedFollows();
    void openingClosingAndNewEmptyTheSteps();
    void anOpenBreakdownUndoesItsOwnRowsFirst();
    void aStepTheWorkTableRefusesStaysWhereItWas();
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

// What an undo step may change: the header, lines and totals, the open breakdown, the stored
// rows the session keeps, and the work table itself.
struct Snapshot {
    EstimateHeader header;
    std::array<EstimateLine, 24> lines;
    Currency sum, tax, total;
    BreakdownRows open;
    Currency openTotal;
    std::array<BreakdownRows, 24> stored, table;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(TestDataDir &d, const EstimateSession &session)
{
    const EstimateState &s = d.state;
    const bool open = session.hasOpenBreakdown();
    return {s.HeaderRecord, s.LineTable, s.SheetSum, s.SheetTax, s.SheetTotal,
            open ? s.BreakdownTable : BreakdownRows{}, open ? s.BreakdownTotal : Currency(),
            s.StoredBreakdowns, ReadStoredBreakdowns(d.store(), s.CurMSTID)};
}

InputLine pipe(const char *quantity)
{
    InputLine l = item(QStringLiteral("硬質塩ビ管"), quantity, "333");
    l.形状寸法 = QStringLiteral("VP13");
    return l;
}

// Breakdown row `row` with another quantity, as the picker's manual panel makes it.
InputLine withQuantity(const EstimateState &s, int row, const char *quantity)
{
    InputLine l = s.BreakdownTable[size_t(row)];
    l.数量 = yen(quantity);
    l.金額 = (l.数量 * l.単価).truncated();
    return l;
}

// A saved estimate: line 1 a work kind with two stored rows, line 2 an expense, tax 10 %. No
// row's amount has a fraction, so opening the breakdown again leaves the line's amount as it is.
EstimateSession &savedEstimate(TestDataDir &d, ScriptedMessenger &m)
{
    EstimateSession &s = d.session(m);
    d.settings.TaxRate = 10;
    s.prepareNew();
    s.startNew(d.state.HeaderRecord);
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    typeLine(s, 2, 2, QStringLiteral("諸経費"), "1000");
    s.beginBreakdown(1);
    s.setBreakdownRow(1, pipe("2"));
    s.setBreakdownRow(2, item(QStringLiteral("量水器"), "1", "12000"));
    s.endBreakdown();
    s.save();
    return s;
}
}

void TestEstimateSession::wholeLifeWithoutWindows()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    EstimateState &st = d.state;
    d.settings.TaxRate = 10;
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
    QCOMPARE(st.BreakdownTable[1].金額, yen("832"));  // read back as entered, truncated to the yen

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
    d.settings.TaxRate = 10;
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

void TestEstimateSession::openingRefusesAStoredRowBeyondTheRange()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    const qint32 id = d.state.CurMSTID;
    QVERIFY(s.close());
    // Quantity × unit price of a stored row beyond the currency range: no page may show it.
    TestDataDir::exec(d.store().EstimateDb(), QStringLiteral("UPDATE 入力DATA SET 数量 = ?, 単価 = ? WHERE 行番号 = 1"),
                      {Currency::fromYen(900000000).raw(), Currency::fromYen(900000000).raw()});
    QVERIFY(!s.open(id));
    QVERIFY(!s.isOpen());
    QCOMPARE(m.informations.size(), 1);
    QVERIFY2(m.informations[0].startsWith(QStringLiteral("Corvassa|内訳の読み込みに失敗しました。")), qPrintable(m.informations[0]));
    QVERIFY(m.informations[0].contains(QString::fromUtf8(CurrencyOverflowText)));
}

namespace {
InputLine composed(const QString &name, const char *quantity, const char *price, const char *material, qint32 bukake,
                   const QString &trade, const char *rate)
{
    InputLine l = item(name, quantity, price);
    l.構成 = true;
    l.材料単価 = yen(material);
    l.歩掛 = bukake;
    l.職種 = trade;
    l.労務単価 = yen(rate);
    return l;
}

QStringList statementTexts(EstimateSession &s)
{
    CostStatement statement;
    if (!s.costStatement(statement)) return {QStringLiteral("not computed")};
    QStringList out;
    for (const WorkKindCost &line : statement.lines) out << CostStatementCells(line, statement.welfareOnTop);
    out << CostStatementCells(statement.total, statement.welfareOnTop);
    return out;
}
}

// The rows keep what they were priced with and the estimate keeps its statement's settings: new
// compositions, labour rates and insurance rates change nothing of a saved estimate's statement,
// reopened or not. A new estimate takes the company's settings of the day; an open one follows a
// change of them as one step.
void TestEstimateSession::aMasterChangeAfterSavingLeavesTheStatement()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    d.settings.TaxRate = 10;
    s.prepareNew();
    QVERIFY(s.startNew(d.state.HeaderRecord));
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    s.setBreakdownRow(1, composed(QStringLiteral("ＨＩＶＰ管 φ20"), "10", "1500", "400", 20, QStringLiteral("配管工"), "25000"));
    s.setBreakdownRow(2, composed(QStringLiteral("ＶＵ管 φ100"), "3", "3000", "1200", 50, QStringLiteral("普通作業員"), "19000"));
    s.setBreakdownRow(3, item(QStringLiteral("量水器"), "1", "12000"));
    QVERIFY(s.endBreakdown());
    QVERIFY(s.save());
    const qint32 id = d.state.CurMSTID;
    const QStringList before = statementTexts(s);
    QVERIFY2(before.contains(QStringLiteral("7,600")), qPrintable(before.join(u'|')));  // 10 × 400 + 3 × 1,200

    // Every item of the master gets another composition; every trade another rate; every version
    // of the insurance rates another health rate and safety rate.
    TestDataDir::exec(d.store().PriceMasterDb(),
                      QStringLiteral("UPDATE 分類小 SET 材料単価 = 材料単価 + 990000, 歩掛 = 歩掛 + 7, 職種 = '特殊作業員'"));
    const CostTables read = ReadCostTables(d.store());
    CostTables raised = read;
    for (LabourRates &v : raised.labour)
        for (LabourRate &r : v.rates) r.単価 = r.単価 + yen("5000");
    for (CostRates &r : raised.rates) {
        r.insuranceRates[0] = 5500;  // health insurance, 5.5 %
        r.safetyRate = 2000;
    }
    SaveCostTables(d.store(), read, raised);

    QCOMPARE(statementTexts(s), before);
    QVERIFY(s.close());
    QVERIFY(s.open(id));
    QCOMPARE(statementTexts(s), before);
    QVERIFY(s.overwrite());
    QVERIFY(s.close());
    QVERIFY(s.open(id));
    QCOMPARE(statementTexts(s), before);

    // The settings dialog saved with the estimate open: it follows, and undo takes it back.
    s.costTablesEdited();
    const QStringList followed = statementTexts(s);
    QVERIFY(followed != before);
    QCOMPARE(d.state.DataChanged, 1);
    s.undo();
    QCOMPARE(statementTexts(s), before);
    s.redo();
    QCOMPARE(statementTexts(s), followed);
    QVERIFY(s.overwrite());
    QVERIFY(s.close());
    QVERIFY(s.open(id));
    QCOMPARE(statementTexts(s), followed);
    QVERIFY(s.close());

    // A new estimate after the change is made with the rates of the day.
    s.prepareNew();
    QVERIFY(s.startNew(d.state.HeaderRecord));
    QVERIFY(d.state.HeaderRecord.材料費等設定.isEmpty());
    QVERIFY(s.save());
    StatementRates kept;
    bool designKept = false;
    QVERIFY(ParseStatementRatesText(d.state.HeaderRecord.材料費等設定, kept, designKept));
    QVERIFY(designKept);
    QCOMPARE(kept.settings.insuranceRates[0], 5500);
    QCOMPARE(kept.settings.safetyRate, 2000);
    QVERIFY(m.errors.isEmpty());
}

namespace {
// A new estimate of 東京都 dated `date` with one work kind of 10,000 yen of labour (1 × 0.5
// worker-days × 20,000) and 5,000 yen of material, saved.
qint32 saveDatedEstimate(TestDataDir &d, EstimateSession &s, const QDate &date)
{
    s.prepareNew();
    EstimateHeader h = d.state.HeaderRecord;
    const EraDate era = MakeEraDate(date);
    h.YY = era.YY;
    h.MM = era.MM;
    h.DD = era.DD;
    h.日付 = era.display;
    h.都道府県 = 13;
    if (!s.startNew(h)) return 0;
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    s.setBreakdownRow(1, composed(QStringLiteral("配管手間"), "1", "20000", "5000", 500, QStringLiteral("配管工"), "20000"));
    if (!s.endBreakdown() || !s.save()) return 0;
    return d.state.CurMSTID;
}

// The work kind's insurances, as the statement worked them.
std::array<Currency, InsuranceCount> insurances(EstimateSession &s)
{
    CostStatement statement;
    if (!s.costStatement(statement)) return {};
    return statement.lines.front().保険;
}
}

// An estimate dated before April 2026 takes the rates of March 2026 (health and care of the new
// year, no 子ども・子育て支援金, employment at 11/1000); one dated after, April's (支援金 0.115 %,
// employment 10.5/1000). Each keeps them after a change of the tables, reopened; its date changed
// in the outline takes that date's rates, as one step.
void TestEstimateSession::anEstimateTakesTheRatesOfItsDate()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    using Yen = std::array<Currency, InsuranceCount>;
    // 10,000 × 4.95 %, × 50 % × 0.81 %, × 9.15 %, × 0.36 %, × 1.1 % or 1.05 %, × 0 or 0.115 %.
    const Yen march{yen("495"), yen("40"), yen("915"), yen("36"), yen("110"), yen("0")};
    const Yen april{yen("495"), yen("40"), yen("915"), yen("36"), yen("105"), yen("11")};
    const qint32 before = saveDatedEstimate(d, s, QDate(2026, 3, 20));
    QVERIFY(before);
    QCOMPARE(insurances(s), march);
    QVERIFY(s.close());
    const qint32 after = saveDatedEstimate(d, s, QDate(2026, 4, 10));
    QVERIFY(after);
    QCOMPARE(insurances(s), april);
    CostStatement statement;
    QVERIFY(s.costStatement(statement));
    QCOMPARE(statement.design.適用日, QStringLiteral("2026-03-01"));
    QCOMPARE(statement.design.都道府県, qint16(13));
    QCOMPARE(statement.ratesFrom, QStringLiteral("2026-04-01"));
    QVERIFY(s.close());

    // The tables change: every insurance rate of April's version, and 東京都's design rates.
    const CostTables read = ReadCostTables(d.store());
    CostTables changed = read;
    changed.rates.back().insuranceRates = {5500, 900, 9150, 360, 1200, 200};
    for (DesignRate &r : changed.design) r.単価 = r.単価 + yen("1000");
    changed.policy.careShare = 80;
    SaveCostTables(d.store(), read, changed);
    for (const auto &[id, expected] : {std::pair{before, march}, std::pair{after, april}}) {
        QVERIFY(s.open(id));
        QCOMPARE(insurances(s), expected);
        QVERIFY(s.costStatement(statement));
        QCOMPARE(statement.design.単価.value(QStringLiteral("特殊作業員")), yen("30700"));
        QVERIFY(s.close());
    }

    // Dated anew in the outline, the estimate takes the rates of its new date, and undo puts the
    // kept ones back.
    QVERIFY(s.open(before));
    s.beginOutlineEdit();
    EstimateHeader moved = d.state.HeaderRecord;
    const EraDate may = MakeEraDate(QDate(2026, 5, 1));
    moved.YY = may.YY;
    moved.MM = may.MM;
    moved.DD = may.DD;
    moved.日付 = may.display;
    s.endOutlineEdit(moved);
    // 10,000 × 5.5 %, × 80 % × 0.9 %, × 9.15 %, × 0.36 %, × 1.2 %, × 0.2 %.
    const Yen mayRates{yen("550"), yen("72"), yen("915"), yen("36"), yen("120"), yen("20")};
    QCOMPARE(insurances(s), mayRates);
    s.undo();
    QCOMPARE(insurances(s), march);
    QVERIFY(m.errors.isEmpty());
}

void TestEstimateSession::costSettingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("designKept");
    StatementRates odd;
    odd.settings.insuranceRates = {4955, 800, 9150, 360, 1450, 115};
    odd.settings.careShare = 45;
    odd.settings.welfareOnTop = true;
    odd.settings.safetyRate = 1234;
    odd.settings.kentaikyoDaily = yen("330.5");
    odd.settings.standardShare = 90;
    odd.settings.ratesFrom = QStringLiteral("2026-04-01");
    odd.design.適用日 = QStringLiteral("2026-03-01");
    odd.design.都道府県 = 13;
    odd.design.単価.insert(QStringLiteral("特殊作業員"), yen("30700"));
    odd.design.単価.insert(QStringLiteral("交通誘導警備員Ｂ"), yen("18700"));
    QTest::newRow("as written") << StatementRatesText(odd) << true << true;
    QTest::newRow("the first form") << QStringLiteral("1;5000;795;9150;360;1100;0;0;3200000;100") << true << false;
    QTest::newRow("a figure short") << QStringLiteral("1;5000;795;9150;360;1100;0;0;3200000") << false << false;
    QTest::newRow("negative") << QStringLiteral("1;-5000;795;9150;360;1100;0;0;3200000;100") << false << false;
    QTest::newRow("not a number") << QStringLiteral("1;5000;795;9150;360;1100;x;0;3200000;100") << false << false;
    QTest::newRow("rate beyond 100 %") << QStringLiteral("1;100001;795;9150;360;1100;0;0;3200000;100") << false << false;
    QTest::newRow("on top neither 0 nor 1") << QStringLiteral("1;5000;795;9150;360;1100;2;0;3200000;100") << false << false;
    QString five = StatementRatesText(odd);
    five.replace(QStringLiteral("[4955,800,9150,360,1450,115]"), QStringLiteral("[4955,800,9150,360,1450]"));
    QTest::newRow("an insurance short") << five << false << false;
    QString care = StatementRatesText(odd);
    care.replace(QStringLiteral("\"介護割合\":45"), QStringLiteral("\"介護割合\":101"));
    QTest::newRow("a care share beyond 100 %") << care << false << false;
    QTest::newRow("another version") << StatementRatesText(odd).replace(QStringLiteral("\"版\":2"), QStringLiteral("\"版\":3")) << false << false;
}

// The stored text back to the rates it was written from; the first form with 介護保険 on all the
// labour and no 子ども・子育て支援金, as it was printed; anything else is refused, and the tables
// then stand in for it.
void TestEstimateSession::costSettingsText()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(bool, designKept);
    StatementRates r;
    r.settings.insuranceRates[0] = 1;
    const StatementRates untouched = r;
    bool kept = false;
    QCOMPARE(ParseStatementRatesText(text, r, kept), read);
    if (!read) {
        QCOMPARE(r, untouched);
        return;
    }
    QCOMPARE(kept, designKept);
    if (designKept) {
        QCOMPARE(StatementRatesText(r), text);
        QCOMPARE(r.settings.careShare, 45);
        QCOMPARE(r.design.単価.value(QStringLiteral("交通誘導警備員Ｂ")), yen("18700"));
    } else {
        const std::array<qint32, InsuranceCount> first{5000, 795, 9150, 360, 1100, 0};
        QCOMPARE(r.settings.insuranceRates, first);
        QCOMPARE(r.settings.careShare, 100);
        QCOMPARE(r.settings.kentaikyoDaily, yen("320"));
    }
}

void TestEstimateSession::everyKindOfEditIsOneStep_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("step");
    QTest::newRow("header") << "header" << "工事概要";
    QTest::newRow("a line's amount") << "line" << "項目 2 の金額";
    QTest::newRow("a new line") << "new line" << "項目 5 の登録";
    QTest::newRow("a work kind made a comment, its rows going") << "drop" << "項目 1 の登録";
    QTest::newRow("a line deleted") << "delete" << "項目 1 の削除";
    QTest::newRow("a breakdown row's quantity") << "row" << "行 1 の数量";
    QTest::newRow("a breakdown row emptied") << "row emptied" << "行 2 の削除";
    QTest::newRow("a breakdown row filled") << "row filled" << "行 7 の入力";
    QTest::newRow("a breakdown cleared") << "clear" << "入力データの全消去";
    QTest::newRow("a breakdown imported") << "import" << "縦断面図からの取込";
    QTest::newRow("a breakdown stored") << "store" << "項目 1 の内訳";
    QTest::newRow("re-pricing") << "reprice" << "単価の見直し";
}

// Each edit of the estimate is one step: undone, everything it changed (the work table too) is
// as before and the estimate is unchanged since its save; redone, it is as after the edit.
void TestEstimateSession::everyKindOfEditIsOneStep()
{
    QFETCH(QString, edit);
    QFETCH(QString, step);
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    const bool inBreakdown = edit.startsWith(QStringLiteral("row")) || edit == QStringLiteral("clear")
                             || edit == QStringLiteral("import");
    if (inBreakdown) s.beginBreakdown(1);
    const QUndoStack &steps = inBreakdown ? s.breakdownUndoStack() : s.undoStack();
    const int saved = s.undoStack().count();  // the steps that led to the save
    const int base = steps.count();
    QCOMPARE(d.state.DataChanged, 0);
    const Snapshot before = snapshot(d, s);
    QCOMPARE(before.stored, before.table);

    if (edit == QStringLiteral("header")) {
        s.beginOutlineEdit();
        EstimateHeader h = d.state.HeaderRecord;
        h.件名 = QStringLiteral("新しい件名");
        h.F_Size = 12;
        s.endOutlineEdit(h);
    } else if (edit == QStringLiteral("line")) {
        EstimateLine l = d.state.LineTable[2];
        l.金額 = yen("2500");
        QVERIFY(s.registerLine(2, l, false));
    } else if (edit == QStringLiteral("new line")) {
        typeLine(s, 5, 2, QStringLiteral("運搬費"), "800");
    } else if (edit == QStringLiteral("drop")) {
        EstimateLine l = d.state.LineTable[1];
        l.種別 = 3;
        l.数量.clear();
        l.数量書式.clear();
        l.金額 = Currency();
        QVERIFY(s.registerLine(1, l, true));
    } else if (edit == QStringLiteral("delete")) {
        EstimateLine l;
        l.行番号 = 1;
        QVERIFY(s.registerLine(1, l, true));
    } else if (edit == QStringLiteral("row")) {
        QVERIFY(s.setBreakdownRow(1, withQuantity(d.state, 1, "4")));
    } else if (edit == QStringLiteral("row emptied")) {
        QVERIFY(s.setBreakdownRow(2, InputLine()));
    } else if (edit == QStringLiteral("row filled")) {
        QVERIFY(s.setBreakdownRow(7, item(QStringLiteral("止水栓"), "2", "1500")));
    } else if (edit == QStringLiteral("clear")) {
        QVERIFY(s.clearBreakdown());
    } else if (edit == QStringLiteral("import")) {
        BreakdownRows rows{};
        rows[1] = item(QStringLiteral("塩ビ管ＶＵ"), "12", "2100");
        rows[1].行番号 = 1;
        QVERIFY(s.importBreakdown(rows));
    } else if (edit == QStringLiteral("store")) {
        s.beginBreakdown(1);
        QVERIFY(s.setBreakdownRow(1, withQuantity(d.state, 1, "4")));
        QVERIFY(s.endBreakdown());
    } else if (edit == QStringLiteral("reprice")) {
        d.clearMaster();
        TestDataDir::exec(d.store().PriceMasterDb(),
                          QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法) VALUES (90, 1, 1, '硬質塩ビ管VP13', 'ｍ', ?, '硬質塩ビ管', 'VP13')"),
                          {yen("400").raw()});
        RepricePlan plan;
        QVERIFY(s.planRepricing(plan));
        QVERIFY(plan.hasChanges());
        QVERIFY(s.applyRepricing(plan));
    }
    QVERIFY2(m.errors.isEmpty() && m.informations.isEmpty(), qPrintable(m.errors.join(u'\n') + m.informations.join(u'\n')));
    const Snapshot after = snapshot(d, s);
    QVERIFY(!(after == before));
    QCOMPARE(after.stored, after.table);
    QCOMPARE(steps.count(), base + 1);
    QCOMPARE(d.state.DataChanged, 1);
    QVERIFY(s.canUndo());
    QVERIFY(!s.canRedo());
    QCOMPARE(s.undoText(), step);

    QSignalSpy undoState(&s, &EstimateSession::undoStateChanged);
    s.undo();
    QVERIFY(snapshot(d, s) == before);
    QCOMPARE(d.state.DataChanged, 0);
    QCOMPARE(steps.index(), base);
    QCOMPARE(s.redoText(), step);
    QVERIFY(undoState.count() > 0);

    s.redo();
    QVERIFY(snapshot(d, s) == after);
    QCOMPARE(d.state.DataChanged, 1);
    QCOMPARE(s.undoText(), step);
    s.undo();
    QVERIFY(snapshot(d, s) == before);

    // Undone within a breakdown, ending it stores nothing new and leaves the estimate as saved.
    if (s.hasOpenBreakdown()) {
        QVERIFY(s.endBreakdown());
        QCOMPARE(s.undoStack().count(), saved);
        QCOMPARE(d.state.DataChanged, 0);
    }
    QVERIFY(s.close());
    QVERIFY(m.questions.isEmpty());
    QVERIFY(m.errors.isEmpty() && m.informations.isEmpty());
}

void TestEstimateSession::savingMarksTheStateDataChangedFollows()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    typeLine(s, 3, 2, QStringLiteral("運搬費"), "500");
    QVERIFY(s.overwrite());
    QCOMPARE(d.state.DataChanged, 0);
    typeLine(s, 4, 3, QStringLiteral("※ 別途"), "0");
    QCOMPARE(d.state.DataChanged, 1);
    s.undo();
    QCOMPARE(d.state.DataChanged, 0);  // back at what was saved
    QVERIFY(s.mayQuit());
    QVERIFY(m.questions.isEmpty());
    s.undo();
    QCOMPARE(d.state.DataChanged, 1);  // before the save: unsaved again
    QCOMPARE(d.state.LineTable[3], EstimateLine());
    s.redo();
    QCOMPARE(d.state.DataChanged, 0);
    s.redo();
    QCOMPARE(d.state.DataChanged, 1);
    m.answers = {Messenger::No};
    QVERIFY(!s.close());
    QCOMPARE(m.questions, QStringList{QuestionText(1)});

    // A breakdown stored for a save starts its edits afresh: undoing those comes back to the save.
    s.undo();
    s.beginBreakdown(1);
    QVERIFY(s.setBreakdownRow(3, item(QStringLiteral("止水栓"), "1", "1500")));
    QVERIFY(s.overwrite());
    QCOMPARE(d.state.DataChanged, 0);
    QCOMPARE(s.breakdownUndoStack().count(), 0);
    QCOMPARE(s.undoStack().undoText(), QStringLiteral("項目 1 の内訳"));
    QVERIFY(s.setBreakdownRow(3, InputLine()));
    QCOMPARE(d.state.DataChanged, 1);
    s.undo();
    QCOMPARE(d.state.DataChanged, 0);
    QVERIFY(s.endBreakdown());
    QCOMPARE(d.state.DataChanged, 0);
    QCOMPARE(ReadStoredBreakdowns(d.store(), d.state.CurMSTID)[1][3].名称, QStringLiteral("止水栓"));
}

void TestEstimateSession::openingClosingAndNewEmptyTheSteps()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    const qint32 id = d.state.CurMSTID;
    QVERIFY(s.undoStack().count() > 0);  // the steps before the save stay
    QVERIFY(s.canUndo());
    m.defaultAnswer = Messenger::Yes;
    QVERIFY(s.close());
    QCOMPARE(s.undoStack().count(), 0);
    QVERIFY(!s.canUndo() && !s.canRedo());
    QCOMPARE(s.undoText(), QString());

    QVERIFY(s.open(id));
    QCOMPARE(s.undoStack().count(), 0);
    QCOMPARE(d.state.DataChanged, 0);
    typeLine(s, 5, 2, QStringLiteral("運搬費"), "800");
    s.undo();
    s.redo();
    QVERIFY(s.close());

    s.prepareNew();
    QVERIFY(s.startNew(d.state.HeaderRecord));
    QCOMPARE(s.undoStack().count(), 0);
    QCOMPARE(d.state.DataChanged, 0);

    // A copy is new and never saved: no steps, and unsaved with nothing to undo back to.
    QVERIFY(s.close());
    QVERIFY(s.open(id));
    typeLine(s, 5, 2, QStringLiteral("運搬費"), "800");
    QVERIFY(s.copyAsNew());
    QCOMPARE(s.undoStack().count(), 0);
    QVERIFY(!s.canUndo());
    QCOMPARE(d.state.DataChanged, 1);
    typeLine(s, 6, 3, QStringLiteral("※"), "0");
    s.undo();
    QCOMPARE(d.state.DataChanged, 1);
    QVERIFY(s.save());
    QCOMPARE(d.state.DataChanged, 0);
}

void TestEstimateSession::anOpenBreakdownUndoesItsOwnRowsFirst()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    s.beginOutlineEdit();
    EstimateHeader h = d.state.HeaderRecord;
    h.件名 = QStringLiteral("新しい件名");
    s.endOutlineEdit(h);
    const EstimateLine lineBefore = d.state.LineTable[1];
    const BreakdownRows storedBefore = d.state.StoredBreakdowns[1];
    s.beginBreakdown(1);
    // Only the breakdown's own edits are undone while it is open.
    QVERIFY(!s.canUndo());
    QVERIFY(s.setBreakdownRow(1, pipe("4")));
    QVERIFY(s.setBreakdownRow(2, InputLine()));
    QCOMPARE(s.undoText(), QStringLiteral("行 2 の削除"));
    QSignalSpy row(&s, &EstimateSession::breakdownRowChanged), total(&s, &EstimateSession::breakdownTotalChanged);
    s.undo();
    QCOMPARE(row.count(), 1);
    QCOMPARE(row[0][0].toInt(), 2);
    QCOMPARE(row[0][1].value<InputLine>().名称, QStringLiteral("量水器"));  // the signal carries the row
    QCOMPARE(total.last()[0].value<Currency>(), d.state.BreakdownTotal);
    QCOMPARE(s.undoText(), QStringLiteral("行 1 の数量"));
    s.undo();
    QVERIFY(!s.canUndo());
    QCOMPARE(d.state.HeaderRecord.件名, QStringLiteral("新しい件名"));
    QVERIFY(s.setBreakdownRow(1, pipe("4")));
    // Storing folds the breakdown's edits into one step of the estimate.
    QSignalSpy line(&s, &EstimateSession::lineChanged);
    QVERIFY(s.endBreakdown());
    QCOMPARE(line.count(), 1);
    QCOMPARE(line[0][1].value<EstimateLine>().金額, d.state.LineTable[1].金額);
    QCOMPARE(s.breakdownUndoStack().count(), 0);
    QCOMPARE(s.undoText(), QStringLiteral("項目 1 の内訳"));
    s.undo();
    QCOMPARE(d.state.LineTable[1], lineBefore);
    QCOMPARE(d.state.StoredBreakdowns[1], storedBefore);
    QCOMPARE(ReadStoredBreakdowns(d.store(), d.state.CurMSTID)[1], storedBefore);
    QCOMPARE(s.undoText(), QStringLiteral("工事概要"));
    s.undo();
    QCOMPARE(d.state.HeaderRecord.件名, QString());
    QCOMPARE(d.state.DataChanged, 0);
}

void TestEstimateSession::aStepTheWorkTableRefusesStaysWhereItWas()
{
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = savedEstimate(d, m);
    s.beginBreakdown(1);
    QVERIFY(s.clearBreakdown());
    const Snapshot cleared = snapshot(d, s);
    TestDataDir::failOn(d.store().WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"), {},
                        QStringLiteral("database or disk is full"));
    s.undo();
    QCOMPARE(m.informations.size(), 1);
    QVERIFY(m.informations[0].contains(QStringLiteral("内訳の書き込みに失敗しました")));
    QVERIFY(snapshot(d, s) == cleared);
    QCOMPARE(s.undoText(), QStringLiteral("入力データの全消去"));  // still the step to undo
    QVERIFY(!s.canRedo());
    TestDataDir::stopFailing(d.store().WorkDb(), QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT ON 入力TEMP"));
    s.undo();
    QCOMPARE(d.state.BreakdownTable[2].名称, QStringLiteral("量水器"));
    QCOMPARE(ReadStoredBreakdowns(d.store(), d.state.CurMSTID)[1], d.state.StoredBreakdowns[1]);
    QCOMPARE(d.state.StoredBreakdowns[1][2].名称, QStringLiteral("量水器"));
    QVERIFY(s.canRedo());
}

QTEST_MAIN(TestEstimateSession)
#include "test_estimate_session.moc"
