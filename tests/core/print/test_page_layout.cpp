// What the two printed pages draw, checked through a recording surface: texts, their places and
// fonts, right-aligned fields, ruled lines and their widths, and the delivered layout's fit.

#include "print/page_layout.h"
#include "print/recording_target.h"
#include "sample_estimate.h"
#include "store/print_settings.h"
#include "support/test_data_dir.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// Expected field texts are built with the same right-alignment the pages use, so each comparison
// checks the field width n as well as the figure: pad("1", 8) is the estimate line's
// eight-character quantity field.
QString pad(const QString &s, int n) { return RightAlign(s, n); }

// Empties a table in the price master database, so a test can insert its own page items and the
// page then holds only those.
void drop(TestDataDir &d, const QString &table)
{
    TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("DELETE FROM ") + table);
}

// Box of a text's characters in millimetres, leading and trailing blanks left out; measured at
// the paper resolution, as the printer and the PDF lay it out.
QRectF inkBox(const RecordingTarget::Text &t)
{
    // Built once and shared by every call: a one-pixel image whose resolution is set to the
    // paper's, so QFontMetricsF measures in paper pixels and not at the screen's resolution.
    // Dividing dots per inch by 0.0254 m gives dots per metre.
    static QImage device = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(int(PaperResolution / 0.0254));
        i.setDotsPerMeterY(int(PaperResolution / 0.0254));
        return i;
    }();
    // Dots per inch over 25.4 mm per inch gives pixels per millimetre; each advance below is
    // divided by it to turn pixels into millimetres.
    const double pxPerMm = PaperResolution / 25.4;
    QFont f(t.font.name);
    f.setPointSizeF(t.font.size);
    f.setBold(t.font.bold);
    f.setItalic(t.font.italic);
    // Without hinting, advances scale with the point size instead of snapping to whole pixels, so
    // a width measured here grows steadily with text length.
    f.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(f, &device);
    const QString trimmed = t.text.trimmed();
    // The trimmed text first occurs right after the leading blanks, so this is their count; a text
    // of blanks only trims to empty, which gives 0 here and a zero-width box.
    const int lead = int(t.text.indexOf(trimmed));
    // The box starts after the leading blanks' advance, so a right-aligned field's box covers only
    // its digits. With no leading blanks the box starts at t.x.
    const double x = t.x + fm.horizontalAdvance(t.text.left(lead)) / pxPerMm;
    // The width is multiplied by the recorded stretch, so a condensed text gets a narrower box.
    // The height is ascent plus descent measured down from t.y, so t.y is taken as the text's top.
    return QRectF(x, t.y, t.stretch * fm.horizontalAdvance(trimmed) / pxPerMm, (fm.ascent() + fm.descent()) / pxPerMm);
}

// A figure as the pages print them: digits, separators, the yen mark and the sign, padded or not.
bool isFigureOf(const QString &text)
{
    const QString ink = text.trimmed();
    // A field of blanks only counts as a figure, since a zero or empty amount prints as padding
    // alone.
    if (ink.isEmpty()) return true;
    // Backslash is accepted because the large figures print their yen mark as "\\", as in
    // "\\190,322-"; the minus covers the trailing dash.
    for (const QChar c : ink)
        if (!c.isDigit() && !QStringLiteral(",.-\\").contains(c)) return false;
    return true;
}

// Every pair of texts apart, no ruled line through a text, everything on the page.
QStringList layoutFaults(const RecordingTarget &r)
{
    // Collects a readable message for each problem and returns the list, so a failing test can
    // print every problem at once.
    QStringList faults;
    QList<QPair<QRectF, QString>> boxes;
    // Blank texts get no box, so padding drawn over a rule or beside another field is never
    // reported.
    for (const RecordingTarget::Text &t : r.texts)
        if (!t.text.trimmed().isEmpty()) boxes.append({inkBox(t), t.text.trimmed()});
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF &a = boxes[i].first;
        // The printable area is taken as 5 to 200 mm across and 5 to 285 mm down; a box crossing
        // any of these edges is reported.
        if (a.left() < 5 || a.right() > 200 || a.top() < 5 || a.bottom() > 285)
            faults << QStringLiteral("off the page: ") + boxes[i].second;
        // Starting j after i tests each pair once, so each overlap is reported once and a box is
        // never tested against itself.
        for (int j = i + 1; j < boxes.size(); ++j)
            if (a.adjusted(0.1, 0.1, -0.1, -0.1).intersects(boxes[j].first))
                faults << QStringLiteral("overlap: %1 / %2").arg(boxes[i].second, boxes[j].second);
    }
    for (const RecordingTarget::Line &l : r.lines) {
        // normalized() makes a rule drawn right to left or bottom to top give the same rectangle.
        // The 0.05 mm widening matters because a horizontal rule has zero height, and
        // QRectF::intersects is false for an empty rectangle.
        const QRectF span = QRectF(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2)).normalized().adjusted(-0.05, -0.05, 0.05, 0.05);
        for (const auto &b : boxes)
            if (span.intersects(b.first.adjusted(0.2, 0.2, -0.2, -0.2)))
                faults << QStringLiteral("line %1,%2-%3,%4 through: %5").arg(l.x1).arg(l.y1).arg(l.x2).arg(l.y2).arg(b.second);
    }
    return faults;
}

} // namespace

// Each private slot is run by QtTest as a test, and a _data slot feeds its rows to the slot of the
// same name. Every test builds its own TestDataDir, so no state carries from one test to the next.
class TestPageLayout : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, so every page drawn and every width inkBox measures uses the same
    // font substitutions.
    void initTestCase() { InstallFontSubstitutions(); }

    // Columns hold a text's place in millimetres, the exact text, its point size and weight. The
    // rows of blanks check that an empty field is still drawn as padding and not skipped.
    void estimatePageTexts_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");

        QTest::newRow("estimate number") << 154.6 << 32.2 << QStringLiteral("見積番号：A2405017") << 11.0 << false;
        QTest::newRow("date") << 150.6 << 38.2 << QStringLiteral("令和０６年０５月２０日") << 11.0 << false;
        QTest::newRow("customer") << 15.6 << 53.2 << QStringLiteral("山田　太郎") << 14.0 << true;
        QTest::newRow("subject") << 35.6 << 70.2 << QStringLiteral("山田邸給排水衛生設備工事") << 12.0 << false;
        QTest::newRow("site") << 35.6 << 76.2 << QStringLiteral("見本県見本市見本町３丁目４番５号") << 12.0 << false;
        QTest::newRow("validity") << 35.6 << 82.2 << QStringLiteral("御見積提出後３０日間") << 12.0 << false;
        QTest::newRow("work kind name") << 16.6 << 119.0 << QStringLiteral("給水設備工事") << 11.0 << false;
        QTest::newRow("work kind quantity") << 121.6 << 119.0 << pad(QStringLiteral("1"), 8) << 11.0 << false;
        QTest::newRow("work kind unit") << 143.2 << 119.0 << QStringLiteral("式") << 11.0 << false;
        QTest::newRow("work kind amount") << 148.5 << 119.0 << pad(QStringLiteral("53,420"), 20) << 11.0 << false;
        QTest::newRow("line 2 amount") << 148.5 << 125.0 << pad(QStringLiteral("84,600"), 20) << 11.0 << false;
        QTest::newRow("expense") << 148.5 << 131.0 << pad(QStringLiteral("35,000"), 20) << 11.0 << false;
        QTest::newRow("comment name") << 16.6 << 137.0 << QStringLiteral("※既設配管の撤去を含む") << 11.0 << false;
        QTest::newRow("comment quantity blank") << 121.6 << 137.0 << QString(8, u' ') << 11.0 << false;
        QTest::newRow("comment amount blank") << 148.5 << 137.0 << QString(20, u' ') << 11.0 << false;
        QTest::newRow("work kind of 0 yen") << 148.5 << 149.0 << QString(20, u' ') << 11.0 << false;
        QTest::newRow("zero expense") << 148.5 << 167.0 << QString(20, u' ') << 11.0 << false;
        // 53,420 + 84,600 + 35,000 = 173,020. The tax below it is 10 % of that, 17,302, and the
        // total is 173,020 + 17,302 = 190,322.
        QTest::newRow("sum") << 148.5 << 257.0 << pad(QStringLiteral("173,020"), 20) << 11.0 << false;
        QTest::newRow("tax") << 148.5 << 263.0 << pad(QStringLiteral("17,302"), 20) << 11.0 << false;
        QTest::newRow("total") << 148.5 << 269.0 << pad(QStringLiteral("190,322"), 20) << 11.0 << false;
        // The large figures carry the yen mark before the digits and a dash after them, padded to
        // twenty characters like the other amount fields.
        QTest::newRow("large total") << 25.6 << 90.2 << pad(QStringLiteral("\\190,322-"), 20) << 14.0 << true;
        QTest::newRow("large tax") << 25.6 << 96.2 << pad(QStringLiteral("\\17,302-"), 20) << 14.0 << true;
    }

    void estimatePageTexts()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, text);
        QFETCH(double, size);
        QFETCH(bool, bold);
        TestDataDir d;
        sample::build(d.store(), d.state);
        // The header's size is raised to 12, so the subject, site and validity rows expect
        // 12-point text, while the number and date stay at 11.
        d.state.HeaderRecord.F_Size = 12;
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        // textAt looks up a text drawn at that exact place; when none is found, the log of every
        // drawn text is printed to show what the page put where.
        const RecordingTarget::Text *t = r.textAt(x, y);
        QVERIFY2(t, qPrintable(r.textLog().join(u'\n')));
        QCOMPARE(t->text, text);
        QCOMPARE(t->font.size, size);
        QCOMPARE(t->font.bold, bold);
        QCOMPARE(t->color, QColor(Qt::black));
    }

    void estimatePageSkipsEmptyLines()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        // Lines 5, 7, 8 and 10 to 23 are empty: nothing at their rows in the table's columns.
        for (int n : {5, 7, 8, 10, 15, 23}) {
            // Row n of the line table lies 6 mm below row n − 1: n = 5 gives 119 + 24 = 143 and n
            // = 23 gives 251.
            const double y = 119.0 + 6.0 * (n - 1);
            for (double x : {16.6, 121.6, 143.2, 148.5}) QVERIFY2(!r.textAt(x, y), qPrintable(QString::number(n)));
        }
        // Four fields for each of the six lines, the three totals and the two large figures.
        int fields = 0;
        for (const auto &t : r.texts)
            if (t.x == 16.6 || t.x == 121.6 || t.x == 143.2 || (t.x == 148.5 && t.y < 256)) ++fields;
        // 6 × 4 = 24: the totals fail the y test and the large figures stand at x 25.6, so only
        // the six filled lines' four fields are counted.
        QCOMPARE(fields, 6 * 4);
    }

    void emptyEstimateShowsBlankTotalsAndYenSigns()
    {
        TestDataDir d;
        // Only the header is set up, so the estimate has no lines and every sum is zero.
        sample::header(d.state);
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        // Zero totals print as twenty blanks, while the large figures below still print the yen
        // mark and dash with no digits.
        for (double y : {257.0, 263.0, 269.0}) QCOMPARE(r.textAt(148.5, y)->text, QString(20, u' '));
        QCOMPARE(r.textAt(25.6, 90.2)->text, pad(QStringLiteral("\\-"), 20));
        QCOMPARE(r.textAt(25.6, 96.2)->text, pad(QStringLiteral("\\-"), 20));
        QVERIFY(!r.textAt(16.6, 119.0));
    }

    // Edits company rows in the 緒言 table: row 2 gets its own text, face, size, weight, slant and
    // place, row 7 a face and slant, and row 8 a text and place.
    void companyRowsUseTheirOwnFontAndPlace()
    {
        TestDataDir d;
        sample::header(d.state);
        const QSqlDatabase m = d.store().PriceMasterDb();
        TestDataDir::exec(m, QStringLiteral("UPDATE 緒言 SET 文字 = ?, フォント = ?, サイズ = 13, 太文字 = 1, 斜体 = 1, X1 = 120.5, Y1 = 60.25 WHERE ID = 2"),
                          {QStringLiteral("株式会社　試験設備"), QStringLiteral("ＭＳ ゴシック")});
        TestDataDir::exec(m, QStringLiteral("UPDATE 緒言 SET フォント = ?, 斜体 = 1, 太文字 = 0 WHERE ID = 7"),
                          {QStringLiteral("ＭＳ ゴシック")});
        TestDataDir::exec(m, QStringLiteral("UPDATE 緒言 SET 文字 = ?, X1 = 10, Y1 = 10 WHERE ID = 8"), {QStringLiteral("消費税の行")});
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);

        const RecordingTarget::Text *name = r.textAt(120.5, 60.25);
        QVERIFY(name);
        QCOMPARE(name->text, QStringLiteral("株式会社　試験設備"));
        // Font fields are name, size, then bold, italic, underline and strike-through in that
        // order, matching the FontBold, FontItalic and FontUnderline columns at the page-items
        // test.
        const RecordingTarget::Font bigGothic{QStringLiteral("ＭＳ ゴシック"), 13, true, true, false, false};
        QCOMPARE(name->font, bigGothic);
        // Row 8's text appears nowhere on the page, even though it was given a place inside the
        // page.
        for (const auto &t : r.texts) QVERIFY(t.text != QStringLiteral("消費税の行"));

        // The header changes only size and weight: face and slant stay as company row 7 left them.
        const RecordingTarget::Font headerFont{QStringLiteral("ＭＳ ゴシック"), 11, false, true, false, false};
        // The estimate number is 11 points and not bold, but keeps the face and the italic that
        // row 7 set before it.
        QCOMPARE(r.textAt(154.6, 32.2)->font, headerFont);
        QCOMPARE(r.textAt(15.6, 53.2)->font.name, QStringLiteral("ＭＳ ゴシック"));
        QVERIFY(r.textAt(15.6, 53.2)->font.italic);
        // The lines start from the default style again.
        const RecordingTarget::Font lineFont;
        QCOMPARE(r.textAt(148.5, 257.0)->font, lineFont);
    }

    // Breakdown rows are 6 mm apart starting at 35.6, so row 4 is at 53.6, row 7 at 71.6 and row
    // 39, the last, at 263.6. The total sits at 269.6.
    void breakdownPage_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");

        QTest::newRow("title") << 65.0 << 15.0 << QStringLiteral("給水設備工事 内訳書") << 22.0;
        QTest::newRow("date") << 15.6 << 24.2 << QStringLiteral("令和０６年０５月２０日") << 11.0;
        QTest::newRow("number") << 154.6 << 23.2 << QStringLiteral("見積番号：A2405017") << 11.0;
        QTest::newRow("row 1 name") << 15.6 << 35.6 << QStringLiteral("架橋ポリエチレン管") << 10.0;
        QTest::newRow("row 1 shape") << 60.6 << 35.6 << QStringLiteral("φ13") << 10.0;
        QTest::newRow("row 1 quantity") << 88.6 << 35.6 << pad(QStringLiteral("24"), 11) << 10.0;
        QTest::newRow("row 1 unit") << 110.6 << 35.6 << QStringLiteral("ｍ") << 10.0;
        QTest::newRow("row 1 price") << 116.6 << 35.6 << pad(QStringLiteral("1,250"), 11) << 10.0;
        QTest::newRow("row 1 amount") << 138.1 << 35.6 << pad(QStringLiteral("30,000"), 13) << 10.0;
        // A blank remark of three spaces is still drawn as a text.
        QTest::newRow("row 1 blank remark") << 163.6 << 35.6 << QStringLiteral("   ") << 10.0;
        QTest::newRow("row 2 quantity 1.5") << 88.6 << 41.6 << pad(QStringLiteral("1.5"), 11) << 10.0;
        QTest::newRow("row 2 amount") << 138.1 << 41.6 << pad(QStringLiteral("2,520"), 13) << 10.0;
        QTest::newRow("row 4 after a gap") << 15.6 << 53.6 << QStringLiteral("止水栓") << 10.0;
        QTest::newRow("row 4 remark") << 163.6 << 53.6 << QStringLiteral("既設撤去共") << 10.0;
        QTest::newRow("row 7 quantity 0.5") << 88.6 << 71.6 << pad(QStringLiteral("0.5"), 11) << 10.0;
        QTest::newRow("total") << 138.1 << 269.6 << pad(QStringLiteral("53,420"), 13) << 10.0;
    }

    void breakdownPage()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, text);
        QFETCH(double, size);
        TestDataDir d;
        sample::build(d.store(), d.state);
        RecordingTarget r;
        DrawBreakdownPage(d.store(), d.state, d.settings, r, 1, OutputMode::Printer);
        const RecordingTarget::Text *t = r.textAt(x, y);
        QVERIFY2(t, qPrintable(r.textLog().join(u'\n')));
        QCOMPARE(t->text, text);
        QCOMPARE(t->font.size, size);
        // Every text checked here is drawn in the same 明朝 face, whatever its size.
        QCOMPARE(t->font.name, QStringLiteral("ＭＳ 明朝"));
    }

    void breakdownPageKeepsGapsAndSkipsZeroAmounts()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        RecordingTarget r;
        DrawBreakdownPage(d.store(), d.state, d.settings, r, 1, OutputMode::Printer);
        // Rows 3 and 6 hold nothing; row 5 has a name but no amount.
        for (int k : {3, 5, 6, 8, 39})
            for (double x : {15.6, 60.6, 88.6, 110.6, 116.6, 138.1, 163.6})
                QVERIFY2(!r.textAt(x, 35.6 + 6.0 * (k - 1)), qPrintable(QString::number(k)));
        // A row with a name but no amount is left out entirely, not just its amount.
        for (const auto &t : r.texts) QVERIFY(t.text != QStringLiteral("名称だけの行"));
    }

    void breakdownOfAnotherLineAndAnEmptyOne()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        RecordingTarget drain;
        DrawBreakdownPage(d.store(), d.state, d.settings, drain, 2, OutputMode::Printer);
        QCOMPARE(drain.textAt(15.6, 263.6)->text, QStringLiteral("残土処分"));
        QCOMPARE(drain.textAt(138.1, 269.6)->text, pad(QStringLiteral("84,600"), 13));
        for (const auto &t : drain.texts) QVERIFY(!t.text.contains(QStringLiteral("架橋")));

        RecordingTarget empty;
        DrawBreakdownPage(d.store(), d.state, d.settings, empty, 6, OutputMode::Printer);
        QCOMPARE(empty.textAt(65, 15)->text, QStringLiteral("衛生器具設置工事 内訳書"));
        QCOMPARE(empty.textAt(138.1, 269.6)->text, pad(QStringLiteral("0"), 13));
        QVERIFY(!empty.textAt(15.6, 35.6));
    }

    void breakdownRowsOfOtherEstimatesStayOut()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        sample::insertRow(d.store(), d.state, 77, 1, {3, "よその見積の行", "  ", "1", "式", 999, "   "});
        RecordingTarget r;
        DrawBreakdownPage(d.store(), d.state, d.settings, r, 1, OutputMode::Printer);
        QVERIFY(!r.textAt(15.6, 47.6));
    }

    void drawingLeavesTheEditingStateAlone()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        // A breakdown being edited in memory, unlike what 入力TEMP holds.
        d.state.CurLine = d.state.LineTable[2];
        d.state.BreakdownTable[1].名称 = QStringLiteral("編集中の行");
        d.state.BreakdownTable[1].金額 = Currency::fromYen(5);
        d.state.CurInputLine.名称 = QStringLiteral("入力中");
        d.state.BreakdownTotal = Currency::fromYen(5);
        // A full copy taken before drawing, against which each part of the editing state is
        // compared afterwards.
        const EstimateState before = d.state;

        RecordingTarget r;
        // Both pages are drawn, one after the other, so neither may change the in-memory tables,
        // current lines or running total.
        DrawBreakdownPage(d.store(), d.state, d.settings, r, 1, OutputMode::Printer);
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        QCOMPARE(d.state.BreakdownTable, before.BreakdownTable);
        QCOMPARE(d.state.CurInputLine, before.CurInputLine);
        QCOMPARE(d.state.CurLine, before.CurLine);
        QCOMPARE(d.state.BreakdownTotal, before.BreakdownTotal);
        QCOMPARE(d.state.LineTable, before.LineTable);
    }

    void pagesReadTheTablesAfresh()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        const QSqlDatabase m = d.store().PriceMasterDb();
        // Changed behind the loaded copies: the next page drawn shows the change.
        TestDataDir::exec(m, QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"), {QStringLiteral("株式会社　新社名")});
        TestDataDir::exec(m, QStringLiteral("UPDATE 印刷表紙 SET Text1 = ? WHERE LINE_NO = 1"), {QStringLiteral("御　請　求　書")});
        TestDataDir::exec(m, QStringLiteral("UPDATE 印刷内訳書 SET Text1 = ? WHERE LINE_NO = 1"), {QStringLiteral("品　　　名")});
        sample::insertRow(d.store(), d.state, -1, 1, {3, "後から足した行", "  ", "2", "個", 100, "   "});
        RecordingTarget estimate, breakdown;
        DrawEstimatePage(d.store(), d.state, d.settings, estimate, OutputMode::Printer);
        DrawBreakdownPage(d.store(), d.state, d.settings, breakdown, 1, OutputMode::Printer);
        QVERIFY(estimate.textLog().join(u'\n').contains(QStringLiteral("株式会社　新社名")));
        QVERIFY(estimate.textLog().join(u'\n').contains(QStringLiteral("御　請　求　書")));
        QVERIFY(breakdown.textLog().join(u'\n').contains(QStringLiteral("品　　　名")));
        QCOMPARE(breakdown.textAt(15.6, 47.6)->text, QStringLiteral("後から足した行"));
        QCOMPARE(breakdown.textAt(138.1, 269.6)->text, pad(QStringLiteral("53,620"), 13));
    }

    void pageItems()
    {
        TestDataDir d;
        drop(d, QStringLiteral("印刷表紙"));
        const QSqlDatabase m = d.store().PriceMasterDb();
        // Five cover items: a styled text, a NULL text, a rule, an item with an empty kind, and an
        // empty text.
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (1, 'TEXT', ?, ?, 16, 1, 1, 1, 20.5, 30.5, 0, 0)"),
                          {QStringLiteral("見出し"), QStringLiteral("ＭＳ ゴシック")});
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (2, 'TEXT', NULL, 'ＭＳ 明朝', 9, 0, 0, 0, 1, 1, 0, 0)"));
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (3, 'LINE', NULL, NULL, 1, 0, 0, 0, 10.1, 20.2, 150.3, 20.2)"));
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (4, '', 'no text', NULL, 2, 0, 0, 0, 5, 6, 5, 60)"));
        TestDataDir::exec(m, QStringLiteral("INSERT INTO 印刷表紙 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (5, 'TEXT', '', 'ＭＳ 明朝', 9, 0, 0, 0, 7, 8, 0, 0)"));
        RecordingTarget r;
        // Drawn in preview mode, where a rule's width is its FontSize code as it stands (see
        // lineWidths).
        DrawPageItems(d.store(), d.settings, r, PageTable::Cover, OutputMode::Preview);

        // The two texts are rows 1 and 5, in row order.
        QCOMPARE(r.texts.size(), 2);  // the NULL text draws nothing, the empty one is printed
        const RecordingTarget::Font heading{QStringLiteral("ＭＳ ゴシック"), 16, true, true, true, false};
        QCOMPARE(r.texts[0].text, QStringLiteral("見出し"));
        QCOMPARE(r.texts[0].font, heading);
        QCOMPARE(r.texts[0].x, 20.5);
        QCOMPARE(r.texts[0].y, 30.5);
        QCOMPARE(r.texts[1].text, QString(""));
        // Row 4, whose kind is empty, is drawn as a rule from its X and Y columns, and its text
        // 'no text' is not drawn. FontSize 2 becomes its width.
        QCOMPARE(r.lines.size(), 2);
        // Compared at float precision, so a value read back from the table that differs from the
        // literal only in the last digits still matches.
        QCOMPARE(float(r.lines[0].x1), 10.1f);
        QCOMPARE(float(r.lines[0].y1), 20.2f);
        QCOMPARE(float(r.lines[0].x2), 150.3f);
        QCOMPARE(r.lines[0].style, 0);
        QCOMPARE(r.lines[1].y2, 60.0);
        QCOMPARE(r.lines[1].width, 2);
    }

    void lineWidths_data()
    {
        // The integers are OutputMode values: 1 is Printer and 2 is Preview, as the casts below
        // and the other tests use them.
        QTest::addColumn<int>("outputMode");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<int>("thick");
        QTest::addColumn<int>("width");
        // In preview the width equals the FontSize code. On the printer code 3 takes
        // ThickLineWidth (7 here, or 1 in the thin row) and the other codes all become 2,
        // including 5.
        QTest::newRow("preview 1") << 2 << 1.0 << 7 << 1;
        QTest::newRow("preview 2") << 2 << 2.0 << 7 << 2;
        QTest::newRow("preview 3") << 2 << 3.0 << 7 << 3;
        QTest::newRow("printer 1") << 1 << 1.0 << 7 << 2;
        QTest::newRow("printer 2") << 1 << 2.0 << 7 << 2;
        QTest::newRow("printer 3") << 1 << 3.0 << 7 << 7;
        QTest::newRow("printer 3, thin setting") << 1 << 3.0 << 1 << 1;
        QTest::newRow("printer 5") << 1 << 5.0 << 7 << 2;
    }

    void lineWidths()
    {
        QFETCH(int, outputMode);
        QFETCH(double, fontSize);
        QFETCH(int, thick);
        QFETCH(int, width);
        TestDataDir d;
        drop(d, QStringLiteral("印刷内訳書"));
        TestDataDir::exec(d.store().PriceMasterDb(),
                          QStringLiteral("INSERT INTO 印刷内訳書 (LINE_NO, 種別, Text1, FontName, FontSize, FontBold, FontItalic, FontUnderline, X1, Y1, X2, Y2) VALUES (1, 'LINE', NULL, NULL, ?, 0, 0, 0, 10, 20, 30, 20)"), {fontSize});
        // Only the settings object is changed; DrawPageItems reads the width from it, not from the
        // database.
        d.settings.ThickLineWidth = qint16(thick);
        RecordingTarget r;
        DrawPageItems(d.store(), d.settings, r, PageTable::Breakdown, OutputMode(outputMode));
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].width, width);
    }

    void thickLinesFollowTheCompanySetting()
    {
        // ThickLineWidth comes from 緒言 row 9 as loaded; the delivered frame uses code 3.
        TestDataDir d;
        // Row 9 of 緒言 holds the thick line width.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("UPDATE 緒言 SET 数値 = 9 WHERE ID = 9"));
        // Reloading is needed, since the drawing takes ThickLineWidth from the loaded settings,
        // not from the table.
        LoadPrintSettings(d.store(), d.settings);
        RecordingTarget r;
        DrawPageItems(d.store(), d.settings, r, PageTable::Cover, OutputMode::Printer);
        QSet<int> widths;
        for (const auto &l : r.lines) widths.insert(l.width);
        // On the printer the cover's rules come out at only two widths: 9 for the code-3 frame and
        // 2 for every other code.
        QCOMPARE(widths, QSet<int>({2, 9}));
    }

    void textStyleIsResetBetweenBlocks()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        RecordingTarget r;
        ResetTextStyle(r);
        // The reset's calls are recorded in order: black, the 明朝 face, 11 points, then each style
        // flag turned off.
        QCOMPARE(r.calls, QStringList({QStringLiteral("color #000000"), QStringLiteral("font ＭＳ 明朝"),
                                       QStringLiteral("size 11"), QStringLiteral("bold 0"), QStringLiteral("italic 0"),
                                       QStringLiteral("underline 0"), QStringLiteral("strikethru 0")}));
        RecordingTarget page;
        DrawBreakdownPage(d.store(), d.state, d.settings, page, 1, OutputMode::Printer);
        // The page's first captions come after a reset, whatever the items before them set.
        const RecordingTarget::Font itemFont{QStringLiteral("ＭＳ 明朝"), 10, false, false, false, false};
        // The first breakdown row is 10 points and plain, so no earlier item's style leaks into
        // it.
        QCOMPARE(page.textAt(15.6, 35.6)->font, itemFont);
    }

    // A text longer than its room keeps its place and is condensed across, down to 60 %, and only
    // then cut; texts that fit are drawn as they are.
    void longTextsAreCondensedThenCut_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<double>("minStretch");
        QTest::addColumn<double>("maxStretch");
        QTest::addColumn<bool>("cut");
        // 20 characters need condensing but fit at 60 % or more. 40 characters still do not fit at
        // 60 %, so they are drawn at that floor and cut.
        QTest::newRow("fits") << QStringLiteral("山田邸給排水衛生設備工事") << 1.0 << 1.0 << false;
        QTest::newRow("20 characters: condensed") << QStringLiteral("山田ビル給排水衛生設備改修工事一式第二期") << 0.6 << 0.99 << false;
        QTest::newRow("40 characters: condensed to 60 % and cut")
            << QStringLiteral("山田ビル給排水衛生設備改修工事一式第二期山田ビル給排水衛生設備改修工事一式第二期") << 0.6 << 0.6 << true;
    }
    void longTextsAreCondensedThenCut()
    {
        QFETCH(QString, subject);
        QFETCH(double, minStretch);
        QFETCH(double, maxStretch);
        QFETCH(bool, cut);
        TestDataDir d;
        sample::header(d.state);
        // At 12 points the twelve-character subject fits at natural width, which the "fits" row
        // expects.
        d.state.HeaderRecord.F_Size = 12;
        d.state.HeaderRecord.件名 = subject;
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        const RecordingTarget::Text *t = r.textAt(35.6, 70.2);
        QVERIFY(t);
        // A tolerance of 1e-9 on each bound, so a stretch computed as exactly 0.6 or 1.0 is not
        // rejected by a rounding error.
        QVERIFY2(t->stretch >= minStretch - 1e-9 && t->stretch <= maxStretch + 1e-9, qPrintable(QString::number(t->stretch)));
        QCOMPARE(t->text != subject, cut);
        // A cut keeps the beginning: the drawn text is always a prefix of the subject.
        QVERIFY(subject.startsWith(t->text));
        // It ends within its underline and before the company name.
        QVERIFY2(inkBox(*t).right() <= 106.0 + 0.01, qPrintable(QString::number(inkBox(*t).right())));
        // What follows is drawn at its natural width again.
        QCOMPARE(r.textAt(35.6, 76.2)->stretch, 1.0);
        // A "stretch 1" call is recorded only when something was condensed, to restore natural
        // width for what follows.
        QCOMPARE(r.calls.contains(QStringLiteral("stretch 1")), minStretch < 1);
    }

    // What the work outline is told while the user types: each header text as the page would
    // print it at its size, whole, condensed but still legible (no narrower than 8 points a
    // character), condensed below that, or cut. Full-width texts of a given length make the cases.
    void headerTextsFit_data()
    {
        QTest::addColumn<int>("field");  // 0 customer, 1 subject, 2 site, 3 validity
        QTest::addColumn<int>("size");   // the header's size, for the subject, site and validity
        QTest::addColumn<int>("length"); // full-width characters
        QTest::addColumn<QString>("expected");
        const char *names[4] = {"customer", "subject", "site", "validity"};
        // The customer's name stands at 14 points bold before "様": condensed to the page's
        // floor it is still 8.4 points wide, so it is legible until it is cut.
        QTest::newRow("customer, 12: whole") << 0 << 11 << 12 << "whole";
        QTest::newRow("customer, 24: condensed, legible") << 0 << 11 << 24 << "legible";
        QTest::newRow("customer, 40: cut") << 0 << 11 << 40 << "cut";
        for (int field = 1; field <= 3; ++field) {
            // Each of subject, site and validity gets the same eight cases: at size 10 the limits
            // lie between 18, 22, 30 and 40 characters, and at size 12 between 15, 20, 26 and 30.
            const QByteArray n = names[field];
            QTest::newRow(n + " at 10, 18: whole") << field << 10 << 18 << "whole";
            QTest::newRow(n + " at 10, 22: condensed, legible") << field << 10 << 22 << "legible";
            QTest::newRow(n + " at 10, 30: condensed too far") << field << 10 << 30 << "small";
            QTest::newRow(n + " at 10, 40: cut") << field << 10 << 40 << "cut";
            QTest::newRow(n + " at 12, 15: whole") << field << 12 << 15 << "whole";
            QTest::newRow(n + " at 12, 20: condensed, legible") << field << 12 << 20 << "legible";
            QTest::newRow(n + " at 12, 26: condensed too far") << field << 12 << 26 << "small";
            QTest::newRow(n + " at 12, 30: cut") << field << 12 << 30 << "cut";
        }
    }
    void headerTextsFit()
    {
        QFETCH(int, field);
        QFETCH(int, size);
        QFETCH(int, length);
        QFETCH(QString, expected);
        TestDataDir d;
        sample::header(d.state);
        const QString words = QStringLiteral("見本ビル給排水衛生設備改修工事第二期");
        QString text;
        while (text.size() < length) text += words;
        text.truncate(length);
        EstimateHeader h = d.state.HeaderRecord;
        h.F_Size = qint16(size);
        // The pointers follow the field column's order, so *texts[field] replaces only the field
        // under test.
        QString *texts[4] = {&h.設置者名, &h.件名, &h.現場名称, &h.期限};
        *texts[field] = text;
        // One fit for each of the four fields, in the same order, worked out from the header alone
        // without drawing a page.
        const std::array<HeaderTextFit, 4> fits = FitHeaderTexts(d.store(), d.state, d.settings, h);
        const HeaderTextFit &f = fits[size_t(field)];
        QCOMPARE(f.text, text);
        // The customer's name is always fitted at 14 points; the other three follow the header's
        // size.
        QCOMPARE(f.size, field == 0 ? 14.0 : double(size));
        // Cut takes precedence over stretch, and a stretch of exactly 1 means whole. Otherwise
        // legible() separates condensed but readable from condensed too far.
        const QString got = f.cut() ? QStringLiteral("cut") : f.stretch == 1 ? QStringLiteral("whole")
                          : f.legible() ? QStringLiteral("legible") : QStringLiteral("small");
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 at %2").arg(got).arg(f.stretch)));
        QCOMPARE(f.legible(), expected == QStringLiteral("whole") || expected == QStringLiteral("legible"));
        if (f.cut()) {
            // The shown part and the lost end put back together give the whole text, and a cut
            // always loses at least one character.
            QCOMPARE(f.shown + f.lostEnd(), text);
            QVERIFY(!f.lostEnd().isEmpty());
        }
        // The other texts are the header's own, and they fit.
        for (int i = 0; i < 4; ++i)
            if (i != field) QVERIFY(fits[size_t(i)].legible());

        // The page as printed with that header prints what was foreseen.
        d.state.HeaderRecord = h;
        RecordingTarget r;
        DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        const double places[4][2] = {{15.6, 53.2}, {35.6, 70.2}, {35.6, 76.2}, {35.6, 82.2}};
        const RecordingTarget::Text *t = r.textAt(places[field][0], places[field][1]);
        QVERIFY(t);
        QCOMPARE(t->text, f.shown);
        QCOMPARE(t->stretch, f.stretch);
    }

    // A customer's name too long for its line loses its end on paper, the honorific with it:
    // that end is what the outline names.
    void aCutCustomerNameNamesWhatIsLost()
    {
        TestDataDir d;
        sample::header(d.state);
        EstimateHeader h = d.state.HeaderRecord;
        // A long address-style name ending in an honorific, far beyond what the customer line
        // holds at the stretch floor.
        h.設置者名 = QStringLiteral("見本県見本市見本町三丁目四番五号見本ビル管理組合理事長見本太郎　御中");
        const HeaderTextFit f = FitHeaderTexts(d.store(), d.state, d.settings, h)[0];
        QVERIFY(f.cut());
        // The lost end is the tail of the name, so the honorific is what the outline reports as
        // lost.
        QVERIFY2(f.lostEnd().endsWith(QStringLiteral("御中")), qPrintable(f.lostEnd()));
    }

    // A figure wider than its field is printed whole, its right end where the field ends,
    // condensed into the room before it: cutting it would print another amount without a mark,
    // and nothing beside it (a caption sharing the field's padding) loses a character.
    void figuresWiderThanTheirFieldAreCondensedNeverCut_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("figure");
        // Row 1: 12,345 × 1,000,000 yen; row 2: 123,456,789,012 × 1 yen.
        QTest::newRow("breakdown amount above 9,999,999,999") << 1 << 138.1 << 35.6 << QStringLiteral("12,345,000,000");
        QTest::newRow("breakdown total") << 1 << 138.1 << 269.6 << QStringLiteral("135,801,789,012");
        // The breakdown quantity prints without separators, while the estimate line's quantity
        // below prints them.
        QTest::newRow("breakdown quantity") << 1 << 88.6 << 41.6 << QStringLiteral("123456789012");
        QTest::newRow("estimate line quantity") << 0 << 121.6 << 119.0 << QStringLiteral("123,456,789");
        QTest::newRow("large total beside its caption") << 0 << 25.6 << 90.2 << QStringLiteral("\\123,456,789,012,345-");
    }
    void figuresWiderThanTheirFieldAreCondensedNeverCut()
    {
        QFETCH(int, page);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, figure);
        // Builds the same estimate with huge or with one-yen figures, each in its own data
        // directory. The recording is returned, so the test can compare both pages after the
        // directories are gone.
        auto draw = [&](bool huge) {
            TestDataDir d;
            sample::header(d.state);
            d.state.CurMSTID = 5;
            sample::insertRow(d.store(), d.state, 5, 1, {1, "給水本管", "φ150", huge ? "12345" : "1", "ｍ", huge ? 1000000 : 1, "   "});
            sample::insertRow(d.store(), d.state, 5, 1, {2, "一式", "  ", huge ? "123456789012" : "1", "式", 1, "   "});
            sample::setLine(d.state, 1, 1, QStringLiteral("給水設備工事"), huge ? QStringLiteral("123456789") : QStringLiteral("1"),
                            QStringLiteral("式"), Currency::fromYen(1));
            // The sheet total drives the large total beside its caption on the estimate page.
            d.state.SheetTotal = Currency::fromYen(huge ? 123456789012345 : 1);
            auto r = std::make_unique<RecordingTarget>();
            if (page == 0) DrawEstimatePage(d.store(), d.state, d.settings, *r, OutputMode::Printer);
            else DrawBreakdownPage(d.store(), d.state, d.settings, *r, 1, OutputMode::Printer);
            return r;
        };
        const auto wide = draw(true), plain = draw(false);
        const RecordingTarget::Text *t = nullptr;
        // The figure is found by its row and trimmed text, since condensing can change where it
        // starts. If more than one text matches, the last one wins.
        for (const RecordingTarget::Text &each : wide->texts)
            if (std::abs(each.y - y) < 0.01 && each.text.trimmed() == figure) t = &each;
        QVERIFY2(t, qPrintable(wide->textLog().join(u'\n')));
        // Its right end is where the field ends, as a figure that fits is aligned.
        const RecordingTarget::Text *aligned = plain->textAt(x, y);
        QVERIFY(aligned);
        QVERIFY2(std::abs(inkBox(*t).right() - inkBox(*aligned).right()) < 0.2,
                 qPrintable(QStringLiteral("%1 / %2").arg(inkBox(*t).right()).arg(inkBox(*aligned).right())));
        const QStringList faults = layoutFaults(*wide);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // Every other text of the page is drawn as with a small figure.
        auto others = [&](const RecordingTarget &r) {
            QStringList out;
            for (const RecordingTarget::Text &each : r.texts)
                if (!isFigureOf(each.text)) out << QStringLiteral("%1,%2|%3").arg(each.x).arg(each.y).arg(each.text);
            return out;
        };
        QCOMPARE(others(*wide), others(*plain));
    }

    void deliveredLayoutFitsTogether_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("estimate, small text") << 0 << 10;
        QTest::newRow("estimate, large text") << 0 << 12;
        QTest::newRow("breakdown") << 1 << 11;
    }

    // The delivered captions and rules against a full page of long but ordinary entries: no text
    // runs into another, no rule crosses a text, nothing leaves the page.
    void deliveredLayoutFitsTogether()
    {
        QFETCH(int, page);
        QFETCH(int, fontSize);
        TestDataDir d;
        sample::header(d.state);
        d.state.HeaderRecord.F_Size = qint16(fontSize);
        d.state.HeaderRecord.設置者名 = QStringLiteral("株式会社　山田不動産管理");
        d.state.HeaderRecord.件名 = QStringLiteral("山田ビル給排水衛生設備改修工事");
        // W is among the widest Latin letters, so eight of them fill the estimate number's room
        // about as far as a real number could.
        d.state.HeaderRecord.見積番号 = QStringLiteral("WWWWWWWW");
        d.state.CurMSTID = 5;
        // The breakdown title is as long as it can be without reaching the estimate number beside it.
        const QString name = page == 0 ? QStringLiteral("給排水衛生設備改修工事一式") : QStringLiteral("給水設備改修工事");
        // All 23 estimate lines are filled with eight-digit amounts, and all 39 breakdown rows
        // with long names, shapes, decimal quantities and remarks.
        for (qint16 n = 1; n <= 23; ++n)
            sample::setLine(d.state, n, 1, name, QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(99999999));
        for (qint16 k = 1; k <= 39; ++k)
            sample::insertRow(d.store(), d.state, 5, 1, {k, "硬質塩化ビニル管", "φ100×75", "123.5", "箇所", 99999, "既設撤去共"});
        // The sheet's largest figures, so the large total, the large tax and the totals block are
        // drawn at full width.
        d.state.SheetTotal = Currency::fromYen(999999999);
        d.state.SheetTax = Currency::fromYen(99999999);
        RecordingTarget r;
        if (page == 0) DrawEstimatePage(d.store(), d.state, d.settings, r, OutputMode::Printer);
        else DrawBreakdownPage(d.store(), d.state, d.settings, r, 1, OutputMode::Printer);
        // Texts are measured at their recorded stretch, so a condensed header text is checked at
        // the width it actually takes.
        const QStringList faults = layoutFaults(r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(TestPageLayout)
#include "test_page_layout.moc"
