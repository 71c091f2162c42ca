// The ministry's table of design labour rates read from a file: its layouts (every prefecture in
// blocks of trades, the prefectures across, one prefecture's own table), its formats (.xls,
// .xlsx, CSV in Shift_JIS or UTF-8), the date in its title, trade names as the company writes
// them, and what is not a table refused; taken into the tables at a date.

#include "export/workbook_book.h"
#include "import/design_rate_table.h"
#include "master/price_list_csv.h"
#include "support/money.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QStringList Company{QStringLiteral("配管工"), QStringLiteral("普通作業員"), QStringLiteral("交通誘導警備員Ａ"),
                          QStringLiteral("交通誘導警備員Ｂ")};

// Scans every rate for the first one with this prefecture and trade; when there is none it returns
// -1 yen, so a test can expect yen("-1") for a cell the file leaves empty.
Currency rateOf(const DesignRateTable &t, int prefecture, const QString &trade)
{
    for (const DesignRate &r : t.rates)
        if (r.都道府県 == prefecture && r.職種 == trade) return r.単価;
    return Currency::fromYen(-1);
}

// The QFile is closed when f goes out of scope at return, so the bytes are on disk before the
// caller reads the returned path; a file that cannot be opened stops the whole test run.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
    f.write(bytes);
    return f.fileName();
}
}

class TestDesignRateTable : public QObject {
    Q_OBJECT
private slots:
    // The generated .xls in the ministry's layout (tests/fixtures/master/make_design_rates.py).
    void ministrysWorkbook()
    {
        // DESIGN_RATE_TABLES is a string macro joined to the literal at compile time; the title's
        // 令和8年3月 gives the date 2026-03-01 checked below.
        const DesignRateTable t = ReadDesignRateTable(QStringLiteral(DESIGN_RATE_TABLES "/設計労務単価_令和8年3月.xls"), Company);
        QVERIFY2(t.failure.isEmpty(), qPrintable(t.failure));
        QCOMPARE(t.適用日, QStringLiteral("2026-03-01"));
        QCOMPARE(t.prefectures, 3);
        QCOMPARE(t.trades.size(), 8);
        // Three prefectures of eight trades make 24 cells; a dash cell gives no rate at all rather
        // than a rate of zero, so 23 are kept.
        QCOMPARE(int(t.rates.size()), 3 * 8 - 1);  // 山口's 保温工 is "－"
        // Prefectures are numbered by their JIS code: 北海道 1, 東京都 13, 山口県 35, with 宮城県 4, 大阪府 27
        // and 沖縄県 47 used further down.
        QCOMPARE(rateOf(t, 1, QStringLiteral("特殊作業員")), yen("25100"));
        QCOMPARE(rateOf(t, 13, QStringLiteral("配管工")), yen("27600"));
        QCOMPARE(rateOf(t, 35, QStringLiteral("はつり工")), yen("30500"));
        QCOMPARE(rateOf(t, 35, QStringLiteral("保温工")), yen("-1"));
        // Written as the company writes them: full-width Ａ and Ｂ.
        QCOMPARE(rateOf(t, 13, QStringLiteral("交通誘導警備員Ｂ")), yen("18700"));
        QVERIFY(t.trades.contains(QStringLiteral("交通誘導警備員Ａ")));
        QVERIFY(!t.trades.contains(QStringLiteral("交通誘導警備員A")));
    }

    void layoutsAndFormats_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("prefecture");
        QTest::addColumn<QString>("trade");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("count");
        // Prefectures run across the columns; the quoted "21,800" carries a thousands separator,
        // and 東京都's dash leaves 2 × 3 − 1 = 5 rates; 令和7年3月 gives 2025-03-01.
        const QString across = QStringLiteral("令和7年3月から適用する公共工事設計労務単価\r\n職種,北海道,青森県,東京都\r\n"
                                              "配管工,\"21,800\",\"20,600\",\"25,900\"\r\n普通作業員,20300,19800,－\r\n");
        // The UTF-8 bytes begin with a byte order mark, which the reader has to get past before it
        // reaches the title.
        QTest::newRow("prefectures across, UTF-8") << "across.csv" << (QByteArray("\xEF\xBB\xBF") + across.toUtf8()) << "2025-03-01"
                                                   << 2 << "配管工" << "20600" << 5;
        QByteArray sjis;
        // The same text in Shift_JIS must give the same date and count; this row checks 東京都's
        // quoted 25900.
        EncodeText(across, TextEncoding::ShiftJis, sjis);
        QTest::newRow("prefectures across, Shift_JIS") << "across.csv" << sjis << "2025-03-01" << 13 << "配管工" << "25900" << 5;
        // One prefecture's layout: the prefecture is named in the title, the date stands on the
        // next line, and trade and amount come in column pairs; four cells less はつり工's dash give
        // 3.
        const QString single = QStringLiteral("公共工事設計労務単価（大阪府）,,,\r\n2026年3月から\r\n職種,金額,職種,金額\r\n"
                                              "特殊作業員,28000,配管工,26100\r\n普通作業員,23300,はつり工,－\r\n");
        QTest::newRow("one prefecture's table") << "osaka.csv" << single.toUtf8() << "2026-03-01" << 27 << "配管工" << "26100" << 3;
        // With no date in the title, 適用日 stays empty; prefectures run down the rows, giving 2
        // rates.
        const QString noDate = QStringLiteral("都道府県,配管工,普通作業員\r\n宮城県,24100,20900\r\n");
        QTest::newRow("no date in the title") << "nodate.csv" << noDate.toUtf8() << "" << 4 << "普通作業員" << "20900" << 2;
    }
    void layoutsAndFormats()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, prefecture);
        QFETCH(QString, trade);
        QFETCH(QString, rate);
        QTemporaryDir dir;
        // Each row writes into its own temporary directory, removed when the slot returns.
        const DesignRateTable t = ReadDesignRateTable(write(dir, file, bytes), Company);
        QVERIFY2(t.failure.isEmpty(), qPrintable(t.failure));
        QTEST(t.適用日, "date");
        QTEST(int(t.rates.size()), "count");
        // The rate column holds only ASCII digits, so the Latin-1 bytes passed to yen() keep its
        // value.
        QCOMPARE(rateOf(t, prefecture, trade), yen(rate.toLatin1().constData()));
    }

    // An .xlsx as Excel saves it (shared strings, numbers, a second sheet) reads the same way.
    void xlsxWorkbook()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rates.xlsx"));
        {
            workbook::Book book(path);
            workbook::Style plain;
            lxw_format *f = book.format(plain);
            // A first sheet with no table in it: the reader has to move on to the second sheet to
            // find the rates.
            lxw_worksheet *notes = book.sheet(QStringLiteral("注意"));
            workbook::text(notes, 0, 0, QStringLiteral("本単価は所定労働時間内8時間当たりの単価である。"), f);
            lxw_worksheet *ws = book.sheet(QStringLiteral("単価"));
            // Full-width digits in the title still read as 2026-03-01.
            workbook::text(ws, 0, 0, QStringLiteral("令和８年３月から適用する公共工事設計労務単価"), f);
            const QStringList heads{QStringLiteral("都道府県"), QStringLiteral("配管工"), QStringLiteral("交通誘導警備員Ａ")};
            for (int c = 0; c < heads.size(); ++c) workbook::text(ws, 2, c, heads[c], f);
            workbook::text(ws, 3, 0, QStringLiteral("山口県"), f);
            workbook::number(ws, 3, 1, yen("24600"), f);
            workbook::number(ws, 3, 2, yen("18700"), f);
            workbook::text(ws, 4, 0, QStringLiteral("沖縄県"), f);
            workbook::number(ws, 4, 1, yen("22000"), f);
            // A text dash among numeric cells gives no rate, so 2 × 2 − 1 = 3.
            workbook::text(ws, 4, 2, QStringLiteral("－"), f);
            book.close();
        }
        const DesignRateTable t = ReadDesignRateTable(path, Company);
        QVERIFY2(t.failure.isEmpty(), qPrintable(t.failure));
        QCOMPARE(t.適用日, QStringLiteral("2026-03-01"));
        QCOMPARE(int(t.rates.size()), 3);
        QCOMPARE(rateOf(t, 35, QStringLiteral("交通誘導警備員Ａ")), yen("18700"));
        QCOMPARE(rateOf(t, 47, QStringLiteral("配管工")), yen("22000"));
    }

    void notATableIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        // Readable text that holds no design rate table at all is refused.
        QTest::newRow("a price list") << "prices.csv" << QStringLiteral("大分類,名称,単価\r\n1,管材,1500\r\n").toUtf8()
                                      << "設計労務単価の表が見つかりませんでした";
        // The extension names the format even when the content is not one, and the failure says
        // which format it expected.
        QTest::newRow("a workbook in name only") << "broken.xls" << QByteArray("not a workbook") << "Excel のブック（.xls）";
        QTest::newRow("an xlsx in name only") << "broken.xlsx" << QByteArray("PK\x03\x04 broken") << "Excel のブック（.xlsx）";
        // QString::contains("") is always true, so this row checks only that a failure is given
        // with no rates.
        QTest::newRow("binary text") << "binary.csv" << QByteArray("\xff\xfe\x00\xd8\x00\xd8", 6) << "";
    }
    void notATableIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const DesignRateTable t = ReadDesignRateTable(write(dir, file, bytes), Company);
        QVERIFY(t.rates.empty());
        QVERIFY(!t.failure.isEmpty());
        QVERIFY2(t.failure.contains(said), qPrintable(t.failure));
    }

    // Taken in at a date, a file's prefectures replace their rates of that date, and nothing else.
    void mergedAtADate()
    {
        // 東京都 is in the file, so both of its 2026-03-01 rows, 左官 included, give way; 宮城県's row and
        // the 2025 row are kept, which is the 2 added to the count below.
        std::vector<DesignRate> design{{QStringLiteral("2025-03-01"), 13, QStringLiteral("配管工"), yen("25000")},
                                       {QStringLiteral("2026-03-01"), 13, QStringLiteral("配管工"), yen("1")},
                                       {QStringLiteral("2026-03-01"), 13, QStringLiteral("左官"), yen("2")},
                                       {QStringLiteral("2026-03-01"), 4, QStringLiteral("配管工"), yen("24000")}};
        const DesignRateTable t = ReadDesignRateTable(QStringLiteral(DESIGN_RATE_TABLES "/設計労務単価_令和8年3月.xls"), Company);
        // The return value is the number of rates taken in from the file, the same 23 as in
        // ministrysWorkbook.
        QCOMPARE(MergeDesignRates(design, t, QStringLiteral("2026-03-01")), 23);
        QCOMPARE(int(design.size()), 2 + 23);
        int tokyo2026 = 0;
        for (const DesignRate &d : design) {
            if (d.都道府県 == 13 && d.適用日 == QStringLiteral("2026-03-01")) ++tokyo2026;
            QVERIFY(d.職種 != QStringLiteral("左官"));
        }
        // Of 東京都's 2026 rows only the file's eight trades remain.
        QCOMPARE(tokyo2026, 8);
        // After the merge the rates are ordered by their date.
        QVERIFY(std::is_sorted(design.begin(), design.end(), [](const DesignRate &a, const DesignRate &b) { return a.適用日 < b.適用日; }));
    }
};

// The .moc include supplies the meta-object for a QObject class declared in a .cpp file;
// QTEST_MAIN runs each private slot, once per data row where a _data slot is given.
QTEST_MAIN(TestDesignRateTable)
#include "test_design_rate_table.moc"
