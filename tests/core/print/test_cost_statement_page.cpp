// The printed statement of costs: its columns where the form has them, nothing overprinted, its
// totals those of the estimate, the issuer and 税抜 on it, the days per work kind only, each rate
// as stored, and the detail of the composed rows over as many pages as they fill.

#include "../estimate/cost_example.h"
#include "pdf_words.h"
#include "estimate/cost_statement.h"
#include "estimate/estimate_totals.h"
#include "master/labour_rates.h"
#include "print/cost_statement_page.h"
#include "print/pdf_export.h"
#include "shell/text_rules.h"
#include "support/test_data_dir.h"

#include <QTest>

namespace {
const Word *find(const QList<Word> &ws, const QString &text, double minY = 0)
{
    for (const Word &w : ws)
        if (w.text == text && w.box.top() >= minY) return &w;
    return nullptr;
}

// Words on the same printed line as `w`.
QStringList lineOf(const QList<Word> &ws, const Word &w)
{
    QStringList out;
    for (const Word &c : ws)
        if (qAbs(c.box.center().y() - w.box.center().y()) < 1.2) out << c.text;
    return out;
}

QStringList overlapping(const QList<Word> &ws)
{
    QStringList faults;
    for (int i = 0; i < ws.size(); ++i) {
        if (ws[i].box.right() > 200.5) faults << QStringLiteral("beyond the page: ") + ws[i].text;
        for (int j = i + 1; j < ws.size(); ++j)
            if (ws[i].box.adjusted(0.15, 0.15, -0.15, -0.15).intersects(ws[j].box)) faults << ws[i].text + QStringLiteral(" / ") + ws[j].text;
    }
    return faults;
}

template <class Example> QString writePdf(TestDataDir &d, const Example &e)
{
    d.state.LineTable = e.lines;
    d.state.StoredBreakdowns = e.rows;
    d.state.WorkKindCosts = e.entries;
    d.state.HeaderRecord.件名 = QStringLiteral("給排水設備工事");
    d.state.HeaderRecord.見積番号 = QStringLiteral("J0042");
    d.state.HeaderRecord.消費税率 = 10;
    ComputeTotals(d.state);
    SaveExampleTables(d.store(), e);
    d.state.HeaderRecord.都道府県 = e.design.都道府県;
    const QString pdf = d.path() + QStringLiteral("/statement.pdf");
    WriteEstimatePdf(d.store(), d.state, d.settings, pdf, {}, PrintScope::CostStatement);
    if (const QString keep = qEnvironmentVariable("CORVASSA_SNAPSHOT_DIR"); !keep.isEmpty()) {
        const QString name = keep + QStringLiteral("/statement-%1.pdf").arg(QTest::currentTestFunction());
        QFile::remove(name);
        QFile::copy(pdf, name);
    }
    return pdf;
}
}

class TestCostStatementPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void columnsTotalsAndNoOverprint()
    {
        TestDataDir d;
        const CostExample e;
        const QString pdf = writePdf(d, e);
        const std::vector<qint16> pages = PrintedPages(d.state, PrintScope::CostStatement);
        QCOMPARE(int(pages.size()), 6);  // estimate, three breakdowns, the statement and its detail
        QCOMPARE(pages[4], CostStatementPage);
        QCOMPARE(pages[5], qint16(CostStatementPage + 1));
        const QList<Word> ws = words(pdf, 5);
        QVERIFY(find(ws, QStringLiteral("材料費等内訳書")));

        // The columns in the form's order, left to right.
        const QStringList heads{QStringLiteral("工種"), QStringLiteral("金額"), QStringLiteral("材料費"), QStringLiteral("労務費"),
                                QStringLiteral("人工"), QStringLiteral("法定"), QStringLiteral("安全衛生"), QStringLiteral("建退共"),
                                QStringLiteral("その他"), QStringLiteral("区分なし"), QStringLiteral("作業"), QStringLiteral("準備")};
        double x = 0;
        const Word *first = find(ws, heads[0]);
        QVERIFY(first);
        for (const QString &h : heads) {
            const Word *w = find(ws, h);
            QVERIFY2(w, qPrintable(h));
            QVERIFY2(w->box.left() > x, qPrintable(h));
            QVERIFY2(qAbs(w->box.top() - first->box.top()) < 2.5, qPrintable(h));
            x = w->box.left();
        }
        // The amounts say they are before tax, and the page names who issued it.
        const Word *beforeTax = find(ws, QStringLiteral("（税抜）"));
        QVERIFY(beforeTax);
        QVERIFY(qAbs(beforeTax->box.left() - find(ws, QStringLiteral("金額"))->box.left()) < 3);
        QVERIFY(find(ws, QStringLiteral("（見本）株式会社　見本設備工業")) || find(ws, QStringLiteral("（見本）株式会社")));

        // The total row: the estimate's sum (before tax) under 金額, each total under its column.
        const Word *total = find(ws, QStringLiteral("合計"));
        QVERIFY(total);
        const QString sum = FormatAmount(d.state.SheetTotal - d.state.SheetTax, AmountPattern::Zero);
        QCOMPARE(sum, QStringLiteral("55,000"));
        const struct { const char *figure; const char *head; } totals[] = {
            {"55,000", "金額"}, {"13,350", "材料費"}, {"13,350", "労務費"}, {"2,186", "法定"}, {"770", "安全衛生"},
            {"178", "建退共"}, {"12,166", "その他"}, {"13,000", "区分なし"}};
        for (const auto &t : totals) {
            const QString figure = QString::fromUtf8(t.figure);
            const Word *head = find(ws, QString::fromUtf8(t.head));
            const Word *next = find(ws, heads.value(heads.indexOf(QString::fromUtf8(t.head)) + 1));
            const Word *w = nullptr;
            for (const Word &c : ws)
                if ((c.text == figure || c.text == figure + QStringLiteral("▲")) && qAbs(c.box.top() - total->box.top()) < 1.5 && c.box.left() >= head->box.left() - 1
                    && (!next || c.box.right() <= next->box.left()))
                    w = &c;
            QVERIFY2(w, qPrintable(QStringLiteral("%1 under %2").arg(figure, QString::fromUtf8(t.head))));
        }
        // Days per work kind (排水工事 3 and 1, 撤去工事 1), never summed in the total.
        const Word *work = find(ws, QStringLiteral("作業")), *prep = find(ws, QStringLiteral("準備"));
        auto inColumn = [&](const Word &c, const Word *head, double right) { return c.box.left() >= head->box.left() - 1 && c.box.right() <= right; };
        QStringList workDays, prepDays;
        for (const Word &c : ws) {
            if (c.box.top() < work->box.bottom() + 3 || c.box.top() > total->box.bottom() + 1) continue;
            if (inColumn(c, work, prep->box.left())) workDays << c.text;
            if (inColumn(c, prep, 196)) prepDays << c.text;
        }
        QCOMPARE(workDays, (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
        QCOMPARE(prepDays, QStringList{QStringLiteral("1")});

        // The labour below the standard is marked; the insurance block lists each insurance.
        QVERIFY(std::any_of(ws.begin(), ws.end(), [](const Word &w) { return w.text.endsWith(QStringLiteral("▲")); }));
        for (int i = 0; i < InsuranceCount; ++i) QVERIFY(find(ws, InsuranceName(Insurance(i))));
        const QStringList faults = overlapping(ws);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every composed row on the detail page: its material, and its labour with the 歩掛, worker-days,
    // trade and rate it is made of; each work kind's sums equal to the statement's.
    void detailGivesEachComposedRow()
    {
        TestDataDir d;
        const CostExample e;
        const QList<Word> ws = words(writePdf(d, e), 6);
        QVERIFY(find(ws, QStringLiteral("材料費等内訳書（明細）")));
        const struct { const char *name, *material, *trade, *bukake, *days, *rate, *labour; } rows[] = {
            {"ＨＩＶＰ管", "4,000", "配管工", "0.02", "0.20", "25,000", "5,000"},
            {"甲形止水栓", "5,000", "配管工", "0.08", "0.16", "25,000", "4,000"},
            {"ＶＵ管", "3,600", "普通作業員", "0.05", "0.15", "19,000", "2,850▲"}};
        for (const auto &r : rows) {
            const Word *w = find(ws, QString::fromUtf8(r.name));
            QVERIFY2(w, r.name);
            const QStringList line = lineOf(ws, *w);
            for (const char *cell : {r.material, r.trade, r.bukake, r.days, r.rate, r.labour})
                QVERIFY2(line.contains(QString::fromUtf8(cell)), qPrintable(QString::fromUtf8(r.name) + u':' + line.join(u' ') + u'/' + QString::fromUtf8(cell)));
        }
        QStringList sums;
        for (const Word &w : ws)
            if (w.text == QStringLiteral("計")) sums << lineOf(ws, w).join(u' ');
        QCOMPARE(sums.size(), 2);
        QVERIFY2(sums[0].contains(QStringLiteral("9,000")) && sums[0].contains(QStringLiteral("0.36")), qPrintable(sums[0]));
        QVERIFY2(sums[1].contains(QStringLiteral("4,350")) && sums[1].contains(QStringLiteral("0.21")), qPrintable(sums[1]));
        QVERIFY(std::any_of(ws.begin(), ws.end(), [](const Word &w) { return w.text.contains(QStringLiteral("区分なし")); }));
        // 撤去工事 has no composed row: it is not in the detail.
        QVERIFY(!find(ws, QStringLiteral("撤去工事")));
        const QStringList faults = overlapping(ws);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A labour-only item at 0.2 × 23,800, twice 0.33: the rate prints as stored, 23,800, on the
    // statement's trade line and in the detail, never a rate worked back from the sum.
    void storedRatePrintsAsStored()
    {
        TestDataDir d;
        FractionalExample e;
        e.rows[2] = {};
        e.rows[2][1] = CostExample::composed("撤去手間", "0.33", "4760", "0", 200, "配管工", "23800");
        e.rows[2][2] = e.rows[2][1];
        e.lines[2].金額 = yen("3140");
        const QString pdf = writePdf(d, e);
        const QString statement = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("4"), QStringLiteral("-l"),
                                                                        QStringLiteral("5"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(statement.contains(QStringLiteral("配管工 0.132人工×23,800円")), qPrintable(statement));
        QVERIFY(!statement.contains(QStringLiteral("23,79")));
        const QList<Word> detail = words(pdf, 5);
        const Word *row = find(detail, QStringLiteral("撤去手間"));
        QVERIFY(row);
        const QStringList line = lineOf(detail, *row);
        for (const char *cell : {"0.33", "0.2", "0.066", "23,800", "1,570"})
            QVERIFY2(line.contains(QString::fromUtf8(cell)), qPrintable(line.join(u' ')));
    }

    // Three work kinds of 39 composed rows each fill three pages of detail; every row is on one of
    // them once, a work kind's heading never ends a page, and the preview's count agrees.
    void detailFlowsOverPages()
    {
        TestDataDir d;
        CostExample e;
        for (int n = 1; n <= 3; ++n) {
            e.rows[size_t(n)] = {};
            for (int i = 1; i <= 39; ++i) {
                const QByteArray name = QStringLiteral("品%1-%2").arg(n).arg(i).toUtf8();
                e.rows[size_t(n)][size_t(i)] = CostExample::composed(name.constData(), "1", "5000", "1000", 100, "配管工", "25000");
            }
            e.line(n, 1, n == 1 ? "給水工事" : n == 2 ? "排水工事" : "撤去工事", yen("195000"));
        }
        const QString pdf = writePdf(d, e);
        QCOMPARE(CostStatementPageCount(d.state), 4);
        const int firstDetail = 1 + 3 + 2;
        QStringList seen;
        for (int page = firstDetail; page < firstDetail + 3; ++page) {
            const QList<Word> ws = words(pdf, page);
            QVERIFY(find(ws, QStringLiteral("明細")) || std::any_of(ws.begin(), ws.end(), [](const Word &w) { return w.text.startsWith(QStringLiteral("明細")); }));
            double lowest = 0;
            const Word *lastHeading = nullptr;
            for (const Word &w : ws) {
                if (w.text.startsWith(QStringLiteral("品"))) seen << w.text;
                if (w.text == QStringLiteral("項目") && (!lastHeading || w.box.top() > lastHeading->box.top())) lastHeading = &w;
                if (w.text.startsWith(QStringLiteral("品")) || w.text == QStringLiteral("計")) lowest = std::max(lowest, w.box.top());
            }
            if (lastHeading) QVERIFY2(lastHeading->box.top() < lowest, qPrintable(QStringLiteral("page %1").arg(page)));
            const QStringList faults = overlapping(ws);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
        seen.removeDuplicates();
        QCOMPARE(seen.size(), 3 * 39 + 1);  // every row, and the 品名 of the column heads
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(firstDetail + 2))), qPrintable(info));
    }
};

QTEST_MAIN(TestCostStatementPage)
#include "test_cost_statement_page.moc"
