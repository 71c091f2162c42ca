// The PDF of a saved estimate: one A4 page per printed page, Japanese fonts embedded, text that
// a reader can search.

#include "estimate/estimate_totals.h"
#include "print/page_layout.h"
#include "print/pdf_export.h"
#include "print/recording_target.h"
#include "pdf_words.h"
#include "sample_estimate.h"
#include "shell/messages.h"
#include "store/estimate_records.h"
#include "store/input_lines.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A saved estimate, reopened as 開く does: header and lines from the store, rows into 入力TEMP.
void openSavedEstimate(TestDataDir &d)
{
    // sample::build fills the store and the state; saving gives the estimate its id in CurMSTID,
    // and that id is the only field carried across the reset that follows.
    sample::build(d.store(), d.state);
    SaveNewEstimate(d.store(), d.state);
    const qint32 id = d.state.CurMSTID;
    // After the reset, nothing from sample::build is left in memory, so every figure the PDF shows
    // has to come back through the store reads below.
    d.state = EstimateState();
    d.state.CurMSTID = id;
    // The temporary table is emptied before the copy, so it holds only the reopened estimate's
    // rows.
    ClearInputTemp(d.store());
    CopyInputDataToTemp(d.store(), d.state);
    d.state.StoredBreakdowns = ReadStoredBreakdowns(d.store(), id);
    ReadEstimateHeader(d.store(), d.state);
    ReadEstimateLines(d.store(), d.state);
    LoadPrintSettings(d.store(), d.settings);
    // Totals are computed last, once every read has filled the state they are computed from.
    sample::computeTotals(d.state);
}

// Builds a string of exactly count UTF-16 units by appending unit until it is long enough and then
// cutting the excess. For example, repeat("ab", 5) grows to "ababab" and returns "ababa". A count
// of zero or less returns an empty string.
QString repeat(const QString &unit, int count)
{
    QString s;
    while (s.size() < count) s += unit;
    return s.left(count);
}

} // namespace

// Qt Test runs each private slot in turn, and a _data slot supplies the rows for the slot of the
// same name. Each test builds its own TestDataDir, so no test sees another's store or files.
class TestPdfExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // initTestCase runs once before every other slot, so the substitutions are in place before
        // any page is drawn.
        InstallFontSubstitutions();
        // QProcess::execute returns a negative value when the program cannot be started or
        // crashes. Failing here in initTestCase stops the whole run at once, rather than letting
        // each test parse empty tool output.
        for (const QString &tool : {QStringLiteral("pdftotext"), QStringLiteral("pdffonts"), QStringLiteral("pdfinfo")})
            if (QProcess::execute(tool, {QStringLiteral("-v")}) < 0)
                QFAIL(qPrintable(tool + QStringLiteral(" (poppler-utils) is missing; scripts/install-deps installs it")));
    }

    void savedEstimateGivesOnePagePerPrintedPage()
    {
        TestDataDir d;
        openSavedEstimate(d);
        // The file name is not ASCII, so the export and the tools also have to handle a Japanese
        // path.
        const QString pdf = d.path() + QStringLiteral("/見積書.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        keepOutput(pdf, QStringLiteral("estimate.pdf"));

        // pdfinfo prints one "key: value" line per property, so the page count and size can be
        // matched with regular expressions.
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        // The estimate page and the breakdowns of lines 1, 2 and 6.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n"))), qPrintable(info));
        // A4 is 210 × 297 mm, which at 72 points per inch is about 595.3 × 841.9 points. The
        // pattern accepts 841 or 842 with any decimals, because the height may be rounded either
        // way.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
                 qPrintable(info));
        // This is the same name the printer tests expect as the estimate document's title.
        QVERIFY(info.contains(QStringLiteral("見積書 A2405017")));
    }

    void fontsAreEmbedded()
    {
        TestDataDir d;
        openSavedEstimate(d);
        const QString pdf = d.path() + QStringLiteral("/fonts.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        // pdffonts prints a heading line and a line of dashes, then one line per font; the split
        // drops empty lines.
        const QStringList lines = runTool(QStringLiteral("pdffonts"), {pdf}).split(u'\n', Qt::SkipEmptyParts);
        // More than two lines means at least one font row follows the heading.
        QVERIFY2(lines.size() > 2, qPrintable(lines.join(u'\n')));
        bool mincho = false;
        // mid(2) skips the two heading lines.
        for (const QString &l : lines.mid(2)) {
            // name type encoding emb sub uni object ID
            const QStringList f = l.split(u' ', Qt::SkipEmptyParts);
            // The type column can hold several words, such as CID TrueType, so the flags are
            // counted from the end. The object ID takes two tokens, which puts uni at size-3 and
            // emb at size-5. At least seven tokens keeps both indices and the first token in
            // range.
            QVERIFY2(f.size() >= 7, qPrintable(l));
            QCOMPARE(f.at(f.size() - 5), QStringLiteral("yes"));  // emb
            QCOMPARE(f.at(f.size() - 3), QStringLiteral("yes"));  // uni: a ToUnicode map, so text can be copied
            // Embedded subsets carry a six-letter tag and a plus sign before the base name, so the
            // name is matched with contains rather than with equality.
            mincho = mincho || f.at(0).contains(QStringLiteral("IPAMincho"));
        }
        // At least one font must be the Mincho face; every other font only has to pass the two
        // flag checks above.
        QVERIFY2(mincho, qPrintable(lines.join(u'\n')));
    }

    // Each row names a 1-based page and the texts that must all be found on it. Page 1 is the
    // estimate, and pages 2 and 3 are the first two breakdowns.
    void textHoldsHeaderAmountsAndItems_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("estimate") << 1
                                  << QStringList{QStringLiteral("御　見　積　書"), QStringLiteral("見積番号：A2405017"),
                                                 QStringLiteral("令和０６年０５月２０日"), QStringLiteral("山田　太郎"),
                                                 QStringLiteral("山田邸給排水衛生設備工事"), QStringLiteral("給水設備工事"),
                                                 QStringLiteral("53,420"), QStringLiteral("173,020"),
                                                 QStringLiteral("17,302"), QStringLiteral("190,322"),
                                                 QStringLiteral("\\190,322-"), QStringLiteral("見本設備工業")};
        QTest::newRow("water breakdown")
            << 2
            << QStringList{QStringLiteral("給水設備工事 内訳書"), QStringLiteral("架橋ポリエチレン管"),
                           QStringLiteral("φ20"), QStringLiteral("1.5"), QStringLiteral("1,680"), QStringLiteral("2,520"),
                           QStringLiteral("既設撤去共"), QStringLiteral("53,420")};
        QTest::newRow("drain breakdown") << 3
                                         << QStringList{QStringLiteral("排水設備工事 内訳書"), QStringLiteral("小口径桝"),
                                                        QStringLiteral("47,400"), QStringLiteral("84,600")};
    }

    void textHoldsHeaderAmountsAndItems()
    {
        QFETCH(int, page);
        QFETCH(QStringList, expected);
        TestDataDir d;
        openSavedEstimate(d);
        const QString pdf = d.path() + QStringLiteral("/text.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        // Setting both -f and -l to the page limits extraction to that one page, and "-" sends the
        // text to standard output, which is compared here.
        const QString text = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                  QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
        // Layout spacing and full-width blanks come out as runs of spaces; compare without them.
        const auto squeezed = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("[\\s\u3000]+"))); };
        for (const QString &e : expected)
            QVERIFY2(squeezed(text).contains(squeezed(e)), qPrintable(e + QStringLiteral(" not in:\n") + text));
        // Only the water breakdown is checked for the row named 名称だけの行, which has amount 0 and so
        // must not appear.
        if (page == 2) QVERIFY2(!text.contains(QStringLiteral("名称だけの行")), "an item of amount 0 is not printed");
    }

    void longTextsStayInTheirCells_data()
    {
        QTest::addColumn<int>("length");  // of the header texts, which have no limit of their own
        // The point size is written into F_Size, so the same long texts are checked at 12 and at
        // 10.
        QTest::addColumn<int>("fontSize");
        QTest::newRow("realistic, large text") << 21 << 12;
        QTest::newRow("realistic, small text") << 21 << 10;
        QTest::newRow("longest, large text") << 40 << 12;
    }

    // Every box filled to what it accepts (the header texts, which accept anything, long): no
    // text overprints another or crosses a rule of its cell; each one is condensed or cut instead.
    void longTextsStayInTheirCells()
    {
        QFETCH(int, length);
        QFETCH(int, fontSize);
        TestDataDir d;
        sample::header(d.state);
        // The header starts from sample::header; each free-text field is then overwritten with a
        // long text built by repeat.
        EstimateHeader &h = d.state.HeaderRecord;
        h.F_Size = qint16(fontSize);
        h.見積番号 = QStringLiteral("WWWWWWWW");
        h.設置者名 = repeat(QStringLiteral("株式会社山田不動産管理　"), length);
        h.件名 = repeat(QStringLiteral("山田ビル給排水衛生設備改修工事"), length - 1);
        h.現場名称 = repeat(QStringLiteral("見本県見本市見本町三丁目四番五号山田ビル"), length);
        h.期限 = repeat(QStringLiteral("御見積提出後３０日間有効"), length);
        // Two texts of the price master's 緒言 table, the rows with ID 5 and ID 2, are lengthened as
        // well by a direct UPDATE.
        const QSqlDatabase master = d.store().PriceMasterDb();
        TestDataDir::exec(master, QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 5"),
                          {QStringLiteral("〒123-4567　見本県見本市見本町三丁目四番五号山田ビル２階")});
        TestDataDir::exec(master, QStringLiteral("UPDATE 緒言 SET 文字 = ? WHERE ID = 2"),
                          {QStringLiteral("株式会社　見本設備工業所　本店")});
        // The id matches the 5 passed to sample::insertRow below, so the breakdown page reads
        // those rows.
        d.state.CurMSTID = 5;
        // All 23 lines are filled, each with a 14-character name and 99,999,999 yen, so every row
        // of the estimate table is full.
        for (qint16 n = 1; n <= 23; ++n)
            sample::setLine(d.state, n, 1, repeat(QStringLiteral("給排水衛生設備改修工事"), 14), QStringLiteral("1"),
                            QStringLiteral("式"), Currency::fromYen(99999999));
        // Thirty-nine breakdown rows, with every text field long, fill the first breakdown, which
        // is page 2 of the PDF.
        for (qint16 k = 1; k <= 39; ++k)
            sample::insertRow(d.store(), d.state, 5, 1, {k, "硬質塩化ビニル管ＶＵ管継手類及び支持金具一式", "φ100×75ＶＵ継手ＤＶ",
                                                "1234.5", "箇所程度", 99999, "既設撤去共場外搬出処分含む"});
        // The totals are set directly rather than computed, so the total and tax boxes hold
        // nine-digit and eight-digit figures whatever the lines add up to.
        d.state.SheetTotal = Currency::fromYen(999999999);
        d.state.SheetTax = Currency::fromYen(99999999);

        const QString pdf = d.path() + QStringLiteral("/長い文字.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        keepOutput(pdf, QStringLiteral("long-texts-%1-%2.pdf").arg(length).arg(fontSize));
        // PDF pages count from 1 while DrawPage takes a 0-based index, hence page - 1. Drawing the
        // same page into a RecordingTarget gives the positions of its rules, which the extracted
        // words are tested against.
        for (int page : {1, 2}) {
            RecordingTarget drawn;
            DrawPage(d.store(), d.state, d.settings, drawn, qint16(page - 1), OutputMode::Printer);
            const QList<Word> found = words(pdf, page);
            // Requiring more than twenty words stops an empty or failed extraction from passing
            // the overprint check with nothing to check.
            QVERIFY(found.size() > 20);
            const QStringList faults = overprints(found, drawn.lines);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("page %1\n").arg(page) + faults.join(u'\n')));
        }
    }

    // The honorific is printed once, in place of the page's 様, whatever the customer is; a line
    // not at the estimate's rate is marked and the page says what each rate comes to.
    void honorificOnceAndEachRateSaid_data()
    {
        // printed must appear in exactly one word of page 1, and absent in none. An empty value
        // skips that check, as in the rows for 様 and for no honorific.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("honorific");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("absent");
        QTest::newRow("a main contractor") << QStringLiteral("株式会社　元請建設") << QStringLiteral("御中") << QStringLiteral("御中")
                                           << QStringLiteral("様");
        // Here 様 is both in the typed name and the honorific, and it must still occur only once.
        QTest::newRow("a name typed with 様") << QStringLiteral("見本太郎様") << QStringLiteral("様") << QStringLiteral("様") << QString();
        // With no honorific, nothing is added, and the page's own 様 must not appear either.
        QTest::newRow("none") << QStringLiteral("見本工務店") << QString() << QString() << QStringLiteral("様");
    }
    void honorificOnceAndEachRateSaid()
    {
        QFETCH(QString, name);
        QFETCH(QString, honorific);
        QFETCH(QString, printed);
        QFETCH(QString, absent);
        TestDataDir d;
        sample::build(d.store(), d.state);
        d.state.HeaderRecord.設置者名 = name;
        d.state.HeaderRecord.敬称 = honorific;
        sample::setLine(d.state, 5, 2, QStringLiteral("水道加入金"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(17270));
        d.state.LineTable[5].税区分 = qint16(TaxCategory::Exempt);
        d.state.LineTable[3].税区分 = qint16(TaxCategory::Reduced);
        // Totals are recomputed after the tax categories change, so the page prints the split
        // amounts.
        sample::computeTotals(d.state);
        const QString pdf = d.path() + QStringLiteral("/敬称.pdf");
        // With PrintScope::Estimate, the page examined is page 1 of the PDF.
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf, {}, PrintScope::Estimate);
        keepOutput(pdf, QStringLiteral("estimate-%1.pdf").arg(QTest::currentDataTag()));
        const QList<Word> found = words(pdf, 1);
        // count counts words that contain the text. A name typed as 見本太郎様 already counts once for
        // 様, so a second 様 from the honorific would make the count two.
        const auto count = [&](const QString &text) {
            return std::count_if(found.begin(), found.end(), [&](const Word &w) { return w.text.contains(text); });
        };
        if (!printed.isEmpty()) QCOMPARE(count(printed), 1);
        if (!absent.isEmpty()) QCOMPARE(count(absent), 0);

        // 173,020 - 35,000 + 17,270 at 10 % less 35,000 at 8 %: 138,020 (13,802), 35,000 (2,800), 17,270.
        const SheetTotals t = ComputeSheetTotals(d.state.LineTable, 10);
        QCOMPARE(t.total, Currency::fromYen(138020 + 13802 + 35000 + 2800 + 17270));
        // Only page 1 is extracted. -layout keeps each rate's phrase together on its own line, so
        // the whole phrase can be matched.
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                  QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        for (const char *e : {"10%対象 138,020円（消費税 13,802円）", "8%※対象 35,000円（消費税 2,800円）", "対象外 17,270円",
                              "※印は軽減税率（8%）の対象です。", "206,892"})
            QVERIFY2(text.contains(QString::fromUtf8(e)), qPrintable(QString::fromUtf8(e) + QStringLiteral(" not in:\n") + text));
        // Each mark on its line, at the end of the name's column.
        for (const auto &[line, mark] : {std::pair{QStringLiteral("諸経費"), QStringLiteral("※")}, std::pair{QStringLiteral("水道加入金"), QStringLiteral("対象外")}}) {
            // find_if takes the first word that is exactly the line's name, and its top marks that
            // row.
            const auto at = std::find_if(found.begin(), found.end(), [&](const Word &w) { return w.text == line; });
            QVERIFY(at != found.end());
            // A mark counts when it is a whole word whose top is within 1.5 of the name's top, so
            // on the same row, and whose box lies between 100 and 119.5 across.
            QVERIFY2(std::any_of(found.begin(), found.end(), [&](const Word &w) {
                         return w.text == mark && std::abs(w.box.top() - at->box.top()) < 1.5 && w.box.right() < 119.5 && w.box.left() > 100;
                     }),
                     qPrintable(line));
        }
        // Page 0 is drawn for the printer to get its rules, and no word of the PDF page may cross
        // one.
        RecordingTarget drawn;
        DrawPage(d.store(), d.state, d.settings, drawn, 0, OutputMode::Printer);
        const QStringList faults = overprints(found, drawn.lines);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Amounts up to the program's limit stand whole in their columns, condensed as far as their
    // room needs; their captions stay whole beside them.
    void largeAmountsAreCondensedNeverDropped_data()
    {
        QTest::addColumn<qint64>("amount");
        // 99,999,999,999,999 is the largest 14-digit amount; 800,000,000,000,000 has 15 digits.
        QTest::newRow("14 digits") << qint64(99999999999999);
        QTest::newRow("15 digits") << qint64(800000000000000);
    }
    void largeAmountsAreCondensedNeverDropped()
    {
        QFETCH(qint64, amount);
        TestDataDir d;
        sample::header(d.state);
        // One line carries the whole amount, and computeTotals derives SheetTotal and SheetTax
        // from it.
        sample::setLine(d.state, 1, 2, QStringLiteral("給排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), Currency::fromYen(amount));
        sample::computeTotals(d.state);
        const QString pdf = d.path() + QStringLiteral("/大きな金額.pdf");
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf, {}, PrintScope::Estimate);
        keepOutput(pdf, QStringLiteral("large-amounts-%1.pdf").arg(QTest::currentDataTag()));
        const QList<Word> found = words(pdf, 1);
        // True when some word contains the amount, formatted with AmountPattern::Blank, and its
        // box lies strictly inside the band from top to bottom and between left and 190.5.
        auto at = [&](Currency value, double top, double bottom, double left) {
            const QString text = FormatAmount(value, AmountPattern::Blank);
            return std::any_of(found.begin(), found.end(), [&](const Word &w) {
                return w.text.contains(text) && w.box.top() > top && w.box.bottom() < bottom && w.box.left() > left && w.box.right() < 190.5;
            });
        };
        // The line, 小計, 消費税 and 合計 in the amount column, right of its rule.
        QVERIFY2(at(Currency::fromYen(amount), 118.0, 125.0, 152.5), "the line's amount");
        // 小計 is the total minus the tax, so these three rows check SheetTotal, SheetTax and their
        // difference, each in its own band; neighbouring bands overlap by only 0.5.
        QVERIFY2(at(d.state.SheetTotal - d.state.SheetTax, 256.0, 262.5, 152.5), "小計");
        QVERIFY2(at(d.state.SheetTax, 262.0, 268.5, 152.5), "消費税");
        QVERIFY2(at(d.state.SheetTotal, 268.0, 274.5, 152.5), "合計");
        // The captions of the large figures are whole, the figures beside them.
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Each caption must come out intact with its full-width colon, so condensing the figure
        // beside it did not cut into it.
        for (const QString &caption : {QStringLiteral("見積金額："), QStringLiteral("内消費税：")})
            QVERIFY2(text.contains(caption), qPrintable(caption + QStringLiteral(" not in:\n") + text));
        // The total formatted with AmountPattern::Yen must appear whole, not just its digits.
        QVERIFY(text.contains(FormatAmount(d.state.SheetTotal, AmountPattern::Yen)));
        RecordingTarget drawn;
        DrawPage(d.store(), d.state, d.settings, drawn, 0, OutputMode::Printer);
        const QStringList faults = overprints(found, drawn.lines);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void unwritableFileIsReportedAndLeavesNothing()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        ScriptedMessenger m;
        // The folder in this path does not exist, so the PDF cannot be created there.
        const QString pdf = d.path() + QStringLiteral("/no such folder/見積書.pdf");
        // Failure shows in three ways: a false result, exactly one information message, and no
        // file left at the path.
        QVERIFY(!ExportEstimatePdf(d.store(), d.state, d.settings, m, pdf));
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations.first().contains(QStringLiteral("PDF出力に失敗しました")), qPrintable(m.informations.first()));
        QVERIFY(!QFile::exists(pdf));
    }

    void failedReadKeepsTheOldFile()
    {
        TestDataDir d;
        sample::build(d.store(), d.state);
        const QString pdf = d.path() + QStringLiteral("/old.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents");
        }
        // Renaming the 印刷内訳書 table in the price master makes the breakdown wording unreadable,
        // while the estimate data stays intact.
        TestDataDir::exec(d.store().PriceMasterDb(), QStringLiteral("ALTER TABLE 印刷内訳書 RENAME TO gone"));
        ScriptedMessenger m;
        QVERIFY(!ExportEstimatePdf(d.store(), d.state, d.settings, m, pdf));
        QCOMPARE(m.informations.size(), 1);
        QVERIFY2(m.informations.first().contains(QStringLiteral("印刷内訳書の読み込みに失敗しました")),
                 qPrintable(m.informations.first()));
        // The old file must still hold exactly its old bytes, so this failed read left the
        // existing PDF as it was.
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
    }
};

// QTEST_MAIN provides main for this executable and runs the slots in the order they are declared.
// The moc include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestPdfExport)
#include "test_pdf_export.moc"
