// Costs and margins of an estimate, worked out by hand: rows without a cost count as cost
// unknown (never as a margin of the whole amount), a row below its cost is found, and the
// warning before saving and printing is asked once per estimate.
#include "estimate/estimate_session.h"
#include "estimate/margins.h"
#include "export/estimate_workbook.h"
#include "export/internal_workbook.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/input_lines.h"
#include "support/line_typing.h"
#include "support/money.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace {
InputLine row(const QString &name, const char *quantity, const char *price, const char *cost = nullptr)
{
    InputLine l;
    l.名称 = name;
    l.数量 = yen(quantity);
    l.数量書式 = QStringLiteral("ｍ");
    l.単価 = yen(price);
    l.金額 = (l.数量 * l.単価).truncated();
    if (cost) l.原価単価 = yen(cost);
    return l;
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every text part of a workbook (sheets, shared strings, properties), read with libzip.
QString workbookText(const QString &xlsx)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    QString text;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) continue;
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        text += QString::fromUtf8(data);
    }
    zip_discard(za);
    return text;
}

// 2 m at 1,000 (cost 700), 1.5 m at 333 (cost 400: below cost), 3 at 500 with no cost.
BreakdownRows mixedRows()
{
    BreakdownRows rows{};
    rows[1] = row(QStringLiteral("管"), "2", "1000", "700");
    rows[2] = row(QStringLiteral("継手"), "1.5", "333", "400");
    rows[5] = row(QStringLiteral("手間"), "3", "500");
    return rows;
}

// A new estimate whose line 1 is a work kind with `rows` as its breakdown.
void newEstimateWithRows(TestDataDir &d, EstimateSession &s, const BreakdownRows &rows)
{
    d.settings.TaxRate = 10;
    s.prepareNew();
    QVERIFY(s.startNew(d.state.HeaderRecord));
    typeLine(s, 1, 1, QStringLiteral("給水設備工事"), "0");
    s.beginBreakdown(1);
    for (int r = 1; r <= 39; ++r)
        if (!rows[size_t(r)].数量.isZero()) QVERIFY(s.setBreakdownRow(r, rows[size_t(r)]));
    QVERIFY(s.endBreakdown());
}
}

class MarginsTest : public QObject {
    Q_OBJECT
private slots:
    void rowsByHand()
    {
        const BreakdownRows rows = mixedRows();
        const RowMargin first = MarginOfRow(rows[1]);
        QCOMPARE(first.cost, std::optional<Currency>(yen("1400")));
        QCOMPARE(first.margin, std::optional<Currency>(yen("600")));
        QVERIFY(!first.belowCost);
        const RowMargin second = MarginOfRow(rows[2]);
        QCOMPARE(second.cost, std::optional<Currency>(yen("600")));
        QCOMPARE(second.margin, std::optional<Currency>(yen("-100.5")));  // 499.5 − 600
        QVERIFY(second.belowCost);
        const RowMargin unknown = MarginOfRow(rows[5]);
        QVERIFY(unknown.priced);
        QCOMPARE(unknown.cost, std::nullopt);
        QCOMPARE(unknown.margin, std::nullopt);
        QVERIFY(!MarginOfRow(rows[3]).priced);

        // The breakdown: 3,999.5 in all; its known part 2,499.5 against a cost of 2,000.
        const MarginSummary s = SummariseMargins(rows);
        QCOMPARE(s.amount, yen("3999.5"));
        QCOMPARE(s.knownAmount, yen("2499.5"));
        QCOMPARE(s.cost, yen("2000"));
        QCOMPARE(s.margin(), std::optional<Currency>(yen("499.5")));
        QCOMPARE(s.unknownRows, 1);
        QCOMPARE(s.rateTenths(), std::optional<qint64>(200));  // 19.98 %
        QCOMPARE(MarginSummaryText(s), QStringLiteral("原価 2,000　粗利 500　粗利率 20.0%（原価不明 1 行を除く）"));
        QVERIFY(!s.belowCost());
        QCOMPARE(CostText(std::nullopt), QStringLiteral("不明"));
    }

    // Not a single cost known: the cost is unknown, not zero, and there is no margin or rate.
    void noCostKnownIsNoMargin()
    {
        BreakdownRows rows{};
        rows[1] = row(QStringLiteral("手間"), "3", "500");
        const MarginSummary s = SummariseMargins(rows);
        QCOMPARE(s.margin(), std::nullopt);
        QCOMPARE(s.rateTenths(), std::nullopt);
        QCOMPARE(MarginSummaryText(s), QStringLiteral("原価 不明　粗利 ―　粗利率 ―"));
        QVERIFY(!s.belowCost());
        BreakdownRows loss{};
        loss[1] = row(QStringLiteral("管"), "1", "100", "150");
        QCOMPARE(SummariseMargins(loss).rateTenths(), std::optional<qint64>(-500));
        QCOMPARE(MarginRateText(-500), QStringLiteral("-50.0%"));
        QVERIFY(SummariseMargins(loss).belowCost());
    }

    // The estimate: a work-kind line counts its rows, an expense counts as cost unknown, a
    // comment not at all; the whole adds the lines up.
    void estimateByHand()
    {
        std::array<EstimateLine, 24> lines{};
        lines[1] = {1, 1, QStringLiteral("給水設備工事"), QString(), QString(), yen("3999")};
        lines[2] = {2, 2, QStringLiteral("諸経費"), QString(), QString(), yen("1000")};
        lines[3] = {3, 3, QStringLiteral("※ 注記"), QString(), QString(), Currency()};
        std::array<BreakdownRows, 24> breakdowns{};
        breakdowns[1] = mixedRows();
        const EstimateMargins e = ComputeEstimateMargins(lines, breakdowns);
        QCOMPARE(e.lines[1].margin(), std::optional<Currency>(yen("499.5")));
        QCOMPARE(e.lines[2].unknownRows, 1);
        QCOMPARE(e.lines[2].margin(), std::nullopt);
        QCOMPARE(e.lines[3].unknownRows + e.lines[3].knownRows, 0);
        QCOMPARE(e.total.unknownRows, 2);
        QCOMPARE(e.total.cost, yen("2000"));
        QCOMPARE(e.total.amount, yen("4999.5"));
        const std::vector<BelowCostRow> below = BelowCostRows(lines, breakdowns);
        QCOMPARE(int(below.size()), 1);
        QCOMPARE(below[0].line, 1);
        QCOMPARE(below[0].row, 2);
        const QString warning = BelowCostWarning(below);
        QVERIFY(warning.startsWith(QStringLiteral("原価を下回る行があります")));
        QVERIFY2(warning.contains(QStringLiteral("項目 1「給水設備工事」 行 2「継手」 単価 333 < 原価 400")), qPrintable(warning));
    }

    // Nothing of the costs in the customer's PDF and workbook (their text searched); all of it
    // in the internal workbook.
    void customerOutputsCarryNoCost();

    // 保存 asks once (いいえ keeps it unsaved), and after はい neither 上書保存 nor the printed
    // output asks again; a new row below cost is asked about, and so is the estimate opened anew.
    // Each row keeps the cost it was priced with.
    void belowCostIsAskedOncePerEstimate()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &s = d.session(m);
        newEstimateWithRows(d, s, mixedRows());

        m.answers = {Messenger::No};
        QVERIFY(!s.save());
        QCOMPARE(m.questions.size(), 1);
        QVERIFY(m.questions[0].startsWith(QStringLiteral("原価を下回る行があります")));
        QCOMPARE(d.state.CurMSTID, -1);
        m.answers = {Messenger::Yes};
        QVERIFY(s.save());
        QCOMPARE(m.questions.size(), 2);
        QVERIFY(s.overwrite());
        QVERIFY(s.confirmBelowCost());  // the printed output
        QCOMPARE(m.questions.size(), 2);

        s.beginBreakdown(1);
        QVERIFY(s.setBreakdownRow(3, row(QStringLiteral("弁"), "1", "50", "80")));
        QVERIFY(s.endBreakdown());
        m.answers = {Messenger::Yes};
        QVERIFY(s.overwrite());
        QCOMPARE(m.questions.size(), 3);
        QVERIFY(m.questions[2].contains(QStringLiteral("「弁」")));

        const qint32 id = d.state.CurMSTID;
        QVERIFY(s.close());
        QVERIFY(s.open(id));
        QCOMPARE(d.state.StoredBreakdowns[1][1].原価単価, std::optional<Currency>(yen("700")));
        QCOMPARE(d.state.StoredBreakdowns[1][5].原価単価, std::nullopt);
        m.answers = {Messenger::Yes};
        QVERIFY(s.overwrite());
        QCOMPARE(m.questions.size(), 4);
    }
};

void MarginsTest::customerOutputsCarryNoCost()
{
    InstallFontSubstitutions();
    TestDataDir d;
    ScriptedMessenger m;
    EstimateSession &s = d.session(m);
    // Figures found nowhere else: a cost price of 4,321, a cost of 8,642 and a margin of 1,358.
    BreakdownRows rows{};
    rows[1] = row(QStringLiteral("管"), "2", "5000", "4321");
    newEstimateWithRows(d, s, rows);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("estimate.pdf"));
    WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
    const QString printed = pdfText(pdf);
    QVERIFY2(printed.contains(QStringLiteral("10,000")), qPrintable(printed));
    const QString xlsx = out.filePath(QStringLiteral("estimate.xlsx"));
    WriteEstimateWorkbook(d.store(), d.state, d.settings, xlsx);
    const QString book = workbookText(xlsx);
    QVERIFY(book.contains(QStringLiteral("管")));
    for (const QString &word : {QStringLiteral("原価"), QStringLiteral("粗利"), QStringLiteral("4,321"), QStringLiteral("4321"),
                                QStringLiteral("8,642"), QStringLiteral("8642"), QStringLiteral("1,358"), QStringLiteral("1358")}) {
        QVERIFY2(!printed.contains(word), qPrintable(word));
        QVERIFY2(!book.contains(word), qPrintable(word));
    }

    // The internal workbook is where they are, and it says what it is.
    const QString internal = out.filePath(QStringLiteral("internal.xlsx"));
    WriteInternalWorkbook(d.state, internal);
    const QString own = workbookText(internal);
    for (const QString &word : {QStringLiteral("社内用"), QStringLiteral("原価単価"), QStringLiteral("粗利率"), QStringLiteral("4321"),
                                QStringLiteral("8642"), QStringLiteral("1358"), QStringLiteral("13.6%")})
        QVERIFY2(own.contains(word), qPrintable(word));
    m.fileNames = {out.filePath(QStringLiteral("named"))};
    QVERIFY(AskAndExportInternalWorkbook(d.state, m));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("named.xlsx"))));
}

QTEST_MAIN(MarginsTest)
#include "test_margins.moc"
