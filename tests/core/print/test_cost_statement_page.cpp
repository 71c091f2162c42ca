// The printed statement of costs: its columns where the form has them, nothing overprinted, and its
// totals those of the estimate.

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
}

class TestCostStatementPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void columnsTotalsAndNoOverprint()
    {
        TestDataDir d;
        const CostExample e;
        d.state.LineTable = e.lines;
        d.state.StoredBreakdowns = e.rows;
        d.state.WorkKindCosts = e.entries;
        d.state.HeaderRecord.件名 = QStringLiteral("給排水設備工事");
        d.state.HeaderRecord.消費税率 = 10;
        ComputeTotals(d.state);
        SaveLabourRates(d.store(), e.rates);
        SaveCostSettings(d.store(), e.settings);

        const QString pdf = d.path() + QStringLiteral("/statement.pdf");
        WriteEstimatePdf(d.store(), d.state, pdf, {}, PrintScope::CostStatement);
        const int last = int(PrintedPages(d.state, PrintScope::CostStatement).size());
        QCOMPARE(last, 5);  // estimate, three breakdowns, the statement
        const QList<Word> ws = words(pdf, last);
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

        // The total row: the estimate's sum (before tax) under 金額, each total under its column.
        const Word *total = find(ws, QStringLiteral("合計"));
        QVERIFY(total);
        const QString sum = FormatAmount(d.state.SheetTotal - d.state.SheetTax, AmountPattern::Zero);
        QCOMPARE(sum, QStringLiteral("55,000"));
        const struct { const char *figure; const char *head; } totals[] = {
            {"55,000", "金額"}, {"13,350", "材料費"}, {"13,350", "労務費"}, {"2,186", "法定"}, {"770", "安全衛生"},
            {"178", "建退共"}, {"12,166", "その他"}, {"13,000", "区分なし"}};
        int column = 0;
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
            ++column;
        }
        QCOMPARE(column, 8);

        // The labour below the standard is marked; the insurance block lists each insurance.
        QVERIFY(std::any_of(ws.begin(), ws.end(), [](const Word &w) { return w.text.endsWith(QStringLiteral("▲")); }));
        for (int i = 0; i < InsuranceCount; ++i) QVERIFY(find(ws, InsuranceName(Insurance(i))));

        // Nothing overprints anything else.
        for (int i = 0; i < ws.size(); ++i)
            for (int j = i + 1; j < ws.size(); ++j)
                QVERIFY2(!ws[i].box.adjusted(0.15, 0.15, -0.15, -0.15).intersects(ws[j].box),
                         qPrintable(ws[i].text + QStringLiteral(" / ") + ws[j].text));
        for (const Word &w : ws) QVERIFY2(w.box.right() < 200.5, qPrintable(w.text));
    }
};

QTEST_MAIN(TestCostStatementPage)
#include "test_cost_statement_page.moc"
