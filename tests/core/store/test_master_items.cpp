#include "shell/currency.h"
#include "shell/text_rules.h"
#include "support/test_data_dir.h"

#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <map>
#include <utility>

// The starter master a new data directory gets: every entry must be editable in the
// classification editor, reachable in the item lists, and usable by the drawing import.
class MasterItemsTest : public QObject {
    Q_OBJECT

private:
    struct Minor {
        int d, c, s;
        QString 名称, 数量書式, 種別, 形状寸法;
        qint64 単価;
    };

    TestDataDir mDir;
    QList<std::pair<int, QString>> mMajors;
    QList<std::tuple<int, int, QString>> mMiddles;
    QList<Minor> mMinors;

    static QString where(const Minor &m) { return QStringLiteral("%1/%2/%3 %4").arg(m.d).arg(m.c).arg(m.s).arg(m.名称); }

    // A text the editor would mangle: Shift_JIS cannot hold it, so it would not survive a round trip.
    static bool representable(const QString &text)
    {
        QStringEncoder enc("CP932");
        QStringDecoder dec("CP932");
        const QByteArray bytes = enc.encode(text);
        return !enc.hasError() && QString(dec.decode(bytes)) == text;
    }

private slots:
    void initTestCase()
    {
        QSqlQuery q(mDir.store().PriceMasterDb());
        QVERIFY(q.exec(QStringLiteral("SELECT DCODE, 名称 FROM 分類大 ORDER BY DCODE")));
        while (q.next()) mMajors << std::pair{q.value(0).toInt(), q.value(1).toString()};
        QVERIFY(q.exec(QStringLiteral("SELECT DCODE, CCODE, 名称 FROM 分類中 ORDER BY DCODE, CCODE")));
        while (q.next()) mMiddles << std::tuple{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
        QVERIFY(q.exec(QStringLiteral("SELECT DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法 FROM 分類小"
                                      " ORDER BY DCODE, CCODE, SCODE")));
        while (q.next())
            mMinors << Minor{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
                             q.value(4).toString(), q.value(6).toString(), q.value(7).toString(), q.value(5).toLongLong()};
        QVERIFY(!mMajors.isEmpty());
        QVERIFY(!mMinors.isEmpty());
    }

    // The editor's boxes take 24 bytes for the class names and both item names, 15 for the shape
    // and 4 for the unit; an entry beyond them could not be saved again unchanged.
    void textsFitTheEditorBoxes()
    {
        QStringList bad;
        auto check = [&](const QString &at, const QString &text, int limit, bool required) {
            if ((required && text.trimmed().isEmpty()) || ShiftJisLength(text) > limit || !representable(text))
                bad << QStringLiteral("%1: \"%2\" (%3 bytes, at most %4)").arg(at, text).arg(ShiftJisLength(text)).arg(limit);
        };
        for (const auto &[d, name] : mMajors) check(QStringLiteral("大 %1").arg(d), name, 24, true);
        for (const auto &[d, c, name] : mMiddles) check(QStringLiteral("中 %1/%2").arg(d).arg(c), name, 24, true);
        for (const Minor &m : mMinors) {
            check(where(m) + QStringLiteral(" 名称"), m.名称, 24, true);
            check(where(m) + QStringLiteral(" 種別"), m.種別, 24, true);
            check(where(m) + QStringLiteral(" 形状寸法"), m.形状寸法, 15, false);
            check(where(m) + QStringLiteral(" 数量書式"), m.数量書式, 4, true);
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }

    // Prices are positive whole yen that the price box (8 characters) can show and take back.
    void pricesArePositiveAndFitThePriceBox()
    {
        QStringList bad;
        for (const Minor &m : mMinors) {
            const Currency price = Currency::fromRaw(m.単価);
            if (m.単価 <= 0 || price.truncated() != price || CurrencyText(price).size() > 8)
                bad << where(m) + QStringLiteral(": ") + CurrencyText(price);
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }

    // New codes are the largest + 1, so a gap or an orphan in the delivered rows would show up as
    // an entry that no list reaches; a level holds at most the 50 rows a list shows.
    void codesRunFromOneUnderEveryParent()
    {
        for (int i = 0; i < mMajors.size(); ++i)
            QVERIFY2(mMajors[i].first == i + 1, qPrintable(mMajors[i].second + QStringLiteral(": codes skip or repeat")));

        std::map<int, int> middlesOf;
        for (const auto &[d, c, name] : mMiddles) {
            QVERIFY2(d >= 1 && d <= mMajors.size(), qPrintable(QStringLiteral("中 %1/%2 has no large class").arg(d).arg(c)));
            QVERIFY2(c == ++middlesOf[d], qPrintable(QStringLiteral("中 %1/%2 %3: codes skip or repeat").arg(d).arg(c).arg(name)));
        }
        std::map<std::pair<int, int>, int> minorsOf;
        for (const Minor &m : mMinors) {
            QVERIFY2(m.c >= 1 && m.c <= middlesOf[m.d], qPrintable(where(m) + QStringLiteral(" has no middle class")));
            QVERIFY2(m.s == ++minorsOf[std::pair(m.d, m.c)], qPrintable(where(m) + QStringLiteral(": codes skip or repeat")));
        }
        for (const auto &[d, name] : mMajors) {
            QVERIFY2(middlesOf[d] >= 1 && middlesOf[d] <= 50, qPrintable(name));
            for (int c = 1; c <= middlesOf[d]; ++c) {
                const int n = minorsOf[std::pair(d, c)];
                QVERIFY2(n >= 1 && n <= 50, qPrintable(QStringLiteral("中 %1/%2: %3 small classes").arg(d).arg(c).arg(n)));
            }
        }
        QVERIFY(mMajors.size() <= 50);
    }

    // The drawing import books every measured pipe length under large class 9 with the pipe kind
    // and diameter as middle and small codes, and counts it in metres.
    void largeClassNineHoldsPipeLengths()
    {
        QVERIFY(mMajors.size() >= 9);
        int lengths = 0;
        for (const Minor &m : mMinors) {
            if (m.d != 9) continue;
            ++lengths;
            QVERIFY2(m.数量書式 == QStringLiteral("m"), qPrintable(where(m)));
            QVERIFY2(m.形状寸法.startsWith(QStringLiteral("φ")), qPrintable(where(m)));
        }
        QVERIFY(lengths >= 10);
    }
};

QTEST_MAIN(MasterItemsTest)
#include "test_master_items.moc"
