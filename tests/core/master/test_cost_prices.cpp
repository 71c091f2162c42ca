// Cost prices of the master: the bulk change (its arithmetic, all or nothing), the history every
// kind of change leaves, and price lists with and without the cost column.
#include "master/bulk_price_change.h"
#include "master/classification_store.h"
#include "master/price_history.h"
#include "master/price_items.h"
#include "master/price_list.h"
#include "shell/text_rules.h"
#include "store/store_error.h"
#include "support/test_data_dir.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {
QSqlDatabase db(TestDataDir &d) { return d.store().PriceMasterDb(); }

// Large class 1 with middle classes 1 and 2; five items under 1/1, two under 1/2.
void fillMaster(TestDataDir &d)
{
    d.clearMaster();
    TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類大 (DCODE, 名称) VALUES (1, '給水')"));
    TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 分類中 (DCODE, CCODE, 名称) VALUES (1, 1, '管'), (1, 2, '継手')"));
    const struct { int c, s; const char *name; int price; int cost; } items[] = {
        {1, 1, "管A", 1000, 700}, {1, 2, "管B", 1234, 900}, {1, 3, "管C", 2000, -1},
        {1, 4, "管D", 150, 120},  {1, 5, "管E", 99, 60},    {2, 1, "継手A", 500, 300}, {2, 2, "継手B", 800, -1}};
    for (const auto &i : items)
        TestDataDir::exec(db(d),
                          QStringLiteral("INSERT INTO 分類小 (DCODE, CCODE, SCODE, 名称, 数量書式, 単価, 種別, 形状寸法, 原価単価) "
                                         "VALUES (1, ?, ?, ?, 'm', ?, ?, '', ?)"),
                          {i.c, i.s, QString::fromUtf8(i.name), qlonglong(i.price) * 10000, QString::fromUtf8(i.name),
                           i.cost < 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(i.cost) * 10000)});
}

// Everything the master holds, as text: its items with prices and costs, and its history.
QString masterContent(TestDataDir &d)
{
    QString out = PriceListText(d.store());
    QSqlQuery q(db(d));
    q.exec(QStringLiteral("SELECT 連番, DCODE, CCODE, SCODE, 項目, 旧値, 新値, 方法 FROM 単価履歴 ORDER BY 連番"));
    while (q.next())
        for (int i = 0; i < 8; ++i) out += q.value(i).toString() + u'|';
    return out;
}

// The heading of a list of the first ten columns and the cost (no composition).
QString costHeading()
{
    return CsvLine(PriceListHeadings().mid(0, 10) << QStringLiteral("原価単価"));
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

Currency yen(qint64 v) { return Currency::fromYen(v); }

QStringList historyText(TestDataDir &d, qint16 c, qint16 s)
{
    QStringList out;
    for (const PriceHistoryEntry &e : ReadPriceHistory(d.store(), 1, c, s))
        out << QStringLiteral("%1 %2→%3 %4")
                   .arg(e.項目, e.旧値 ? CurrencyText(*e.旧値) : QStringLiteral("-"), e.新値 ? CurrencyText(*e.新値) : QStringLiteral("-"),
                        e.方法);
    return out;
}
}

class CostPricesTest : public QObject {
    Q_OBJECT
private slots:
    // Percentages and amounts, each rounding rule, each unit: the price written is exact.
    void bulkValues_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<bool>("byPercent");
        QTest::addColumn<QString>("by");  // percent or yen
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("rule");  // RoundingRule
        QTest::addColumn<qint64>("expected");  // -1: refused
        const int U = int(RoundingRule::Up), D = int(RoundingRule::Down), N = int(RoundingRule::Nearest);
        // 1234 × 1.08 = 1332.72
        QTest::newRow("+8% 1円 四捨五入") << "1234" << true << "8" << true << 1 << N << qint64(1333);
        QTest::newRow("+8% 1円 切り上げ") << "1234" << true << "8" << true << 1 << U << qint64(1333);
        QTest::newRow("+8% 1円 切り捨て") << "1234" << true << "8" << true << 1 << D << qint64(1332);
        QTest::newRow("+8% 10円 四捨五入") << "1234" << true << "8" << true << 10 << N << qint64(1330);
        QTest::newRow("+8% 10円 切り上げ") << "1234" << true << "8" << true << 10 << U << qint64(1340);
        QTest::newRow("+8% 10円 切り捨て") << "1234" << true << "8" << true << 10 << D << qint64(1330);
        QTest::newRow("+8% 100円 四捨五入") << "1234" << true << "8" << true << 100 << N << qint64(1300);
        QTest::newRow("+8% 100円 切り上げ") << "1234" << true << "8" << true << 100 << U << qint64(1400);
        QTest::newRow("+8% 100円 切り捨て") << "1234" << true << "8" << true << 100 << D << qint64(1300);
        // A half goes up when rounding to nearest; an exact result is never moved.
        QTest::newRow("half to 100 四捨五入") << "1250" << true << "0" << true << 100 << N << qint64(1300);
        QTest::newRow("half to 10 切り捨て") << "1255" << true << "0" << true << 10 << D << qint64(1250);
        QTest::newRow("+8.5% exact 切り上げ") << "2000" << true << "8.5" << true << 10 << U << qint64(2170);
        QTest::newRow("+2.25% 1円 切り上げ") << "1000" << true << "2.25" << true << 1 << U << qint64(1023);
        // Down by a percentage, from a price with decimals: 333.5 × 0.9 = 300.15.
        QTest::newRow("-10% 1円 四捨五入") << "333.5" << true << "10" << false << 1 << N << qint64(300);
        QTest::newRow("-10% 1円 切り上げ") << "333.5" << true << "10" << false << 1 << U << qint64(301);
        QTest::newRow("-10% 1円 切り捨て") << "333.5" << true << "10" << false << 1 << D << qint64(300);
        QTest::newRow("-100% is zero") << "500" << true << "100" << false << 1 << N << qint64(0);
        // Amounts.
        QTest::newRow("+55円 100円 四捨五入") << "1000" << false << "55" << true << 100 << N << qint64(1100);
        QTest::newRow("+55円 100円 切り捨て") << "1000" << false << "55" << true << 100 << D << qint64(1000);
        QTest::newRow("-45円 10円 切り上げ") << "1000" << false << "45" << false << 10 << U << qint64(960);
        QTest::newRow("-45円 10円 切り捨て") << "1000" << false << "45" << false << 10 << D << qint64(950);
        // Beyond what a price can be.
        QTest::newRow("below zero") << "1000" << false << "1500" << false << 1 << N << qint64(-1);
        QTest::newRow("beyond eight digits") << "99999999" << true << "1" << true << 1 << N << qint64(-1);
    }
    void bulkValues()
    {
        QFETCH(QString, old);
        QFETCH(bool, byPercent);
        QFETCH(QString, by);
        QFETCH(bool, up);
        QFETCH(int, unit);
        QFETCH(int, rule);
        QFETCH(qint64, expected);
        BulkChange change;
        change.byPercent = byPercent;
        if (byPercent) QVERIFY(ParsePercent(by, change.percentHundredths));
        else QVERIFY(Currency::tryParse(by, change.amount));
        change.up = up;
        change.unitYen = unit;
        change.rule = RoundingRule(rule);
        Currency value;
        QVERIFY(Currency::tryParse(old, value));
        const std::optional<Currency> result = ChangedValue(value, change);
        if (expected < 0) QVERIFY(!result);
        else QCOMPARE(result, std::optional<Currency>(yen(expected)));
    }

    void percentText()
    {
        qint64 v = 0;
        QVERIFY(ParsePercent(QStringLiteral("８．５"), v));
        QCOMPARE(v, qint64(850));
        for (const char *bad : {"", "-3", "1.234", "abc", "1001", "8%"}) QVERIFY2(!ParsePercent(QString::fromUtf8(bad), v), bad);
    }

    // A middle class up by 10 % on both values: every price and known cost moves, an unknown
    // cost stays unknown, and each value changed leaves one history row.
    void bulkChangeAppliesToItsScope()
    {
        TestDataDir d;
        fillMaster(d);
        BulkChange change;
        change.percentHundredths = 1000;
        change.target = BulkTarget::Both;
        change.unitYen = 10;
        const BulkPlan plan = PlanBulkChange(d.store(), {1, 1, {}}, change);
        QCOMPARE(int(plan.rows.size()), 5);
        QCOMPARE(plan.refusedCount(), 0);
        ApplyBulkChange(d.store(), plan);
        const std::vector<MinorClass> items = ReadMinorClasses(d.store(), 1, 1);
        QCOMPARE(items[0].単価, yen(1100));
        QCOMPARE(items[0].原価単価, std::optional<Currency>(yen(770)));
        QCOMPARE(items[1].単価, yen(1360));  // 1357.4
        QCOMPARE(items[2].原価単価, std::nullopt);
        QCOMPARE(items[4].単価, yen(110));  // 108.9
        // The other middle class is untouched.
        QCOMPARE(ReadMinorClasses(d.store(), 1, 2)[0].単価, yen(500));
        QCOMPARE(historyText(d, 1, 1), QStringList({QStringLiteral("単価 1000→1100 単価の一括変更"),
                                                    QStringLiteral("原価単価 700→770 単価の一括変更")}));
        QCOMPARE(historyText(d, 1, 3), QStringList({QStringLiteral("単価 2000→2200 単価の一括変更")}));

        // Chosen items only, cost only.
        BulkChange cost;
        cost.byPercent = false;
        cost.amount = yen(5);
        cost.target = BulkTarget::Cost;
        const BulkPlan chosen = PlanBulkChange(d.store(), {std::nullopt, std::nullopt, {{1, 2, 1}, {1, 1, 4}}}, cost);
        QCOMPARE(int(chosen.rows.size()), 2);
        ApplyBulkChange(d.store(), chosen);
        QCOMPARE(ReadMinorClass(d.store(), 1, 2, 1)->原価単価, std::optional<Currency>(yen(305)));
        QCOMPARE(ReadMinorClass(d.store(), 1, 2, 1)->単価, yen(500));
    }

    // The database refuses the third item: nothing of the change stays, the file is the same
    // byte for byte (on the server: the same rows), and a plan with a refused row is not applied.
    void failureHalfwayLeavesTheMasterAsItWas()
    {
        TestDataDir d;
        fillMaster(d);
        BulkChange change;
        change.percentHundredths = 500;
        change.target = BulkTarget::Both;
        const BulkPlan plan = PlanBulkChange(d.store(), {1, std::nullopt, {}}, change);
        QCOMPARE(plan.changedCount(), 7);
        const QString content = masterContent(d);
        const QByteArray bytes = fileDigest(d.store().paths().master);
        TestDataDir::failOn(db(d), QStringLiteral("refuse_third"), QStringLiteral("BEFORE UPDATE ON 分類小"),
                            QStringLiteral("NEW.SCODE = 3"), QStringLiteral("書き込めません"));
        int written = 0;
        try {
            ApplyBulkChange(d.store(), plan, [&](int n) { written = n; });
            QFAIL("a refused update was taken for written");
        } catch (const StoreError &e) {
            QVERIFY2(e.technical().contains(QStringLiteral("書き込めません")), qPrintable(e.technical()));
        }
        QCOMPARE(written, 2);
        TestDataDir::stopFailing(db(d), QStringLiteral("refuse_third"), QStringLiteral("BEFORE UPDATE ON 分類小"));
        QCOMPARE(masterContent(d), content);
        if (!TestDataDir::onServer()) QCOMPARE(fileDigest(d.store().paths().master), bytes);

        // Changed by someone else after the preview: the whole change stops.
        TestDataDir::exec(db(d), QStringLiteral("UPDATE 分類小 SET 単価 = 12340000 WHERE SCODE = 5 AND CCODE = 1"));
        const QString changedElsewhere = masterContent(d);
        QVERIFY_THROWS_EXCEPTION(StoreError, ApplyBulkChange(d.store(), plan));
        QCOMPARE(masterContent(d), changedElsewhere);

        change.byPercent = false;
        change.up = false;
        change.amount = yen(120);  // 管E at 99 yen would go below zero
        const BulkPlan refused = PlanBulkChange(d.store(), {1, 1, {}}, change);
        QCOMPARE(refused.refusedCount(), 1);
        QVERIFY_THROWS_EXCEPTION(StoreError, ApplyBulkChange(d.store(), refused));
        QCOMPARE(masterContent(d), changedElsewhere);
    }

    // The editor, a price list, a bulk change and the picker's correction each leave their rows,
    // oldest first; a deleted item's history does not pass to a new item with its codes.
    void historyOfEveryKindOfChange()
    {
        TestDataDir d;
        fillMaster(d);
        MinorClass item = *ReadMinorClass(d.store(), 1, 1, 1);
        item.単価 = yen(1050);
        item.原価単価 = std::nullopt;
        Sho_Toroku(d.store(), item);
        item = *ReadMinorClass(d.store(), 1, 1, 1);  // as the editor reads it again, with its new 版
        item.名称 = QStringLiteral("管A改");  // a name alone leaves no row
        Sho_Toroku(d.store(), item);

        const QString list = costHeading() + QStringLiteral("1,給水,1,管,1,管A改,管A,,m,1080,750\r\n");
        ApplyPriceImport(d.store(), PlanPriceImport(d.store(), list.toUtf8()));

        BulkChange change;
        change.percentHundredths = 1000;
        ApplyBulkChange(d.store(), PlanBulkChange(d.store(), {std::nullopt, std::nullopt, {{1, 1, 1}}}, change));
        UpdateMinorClassPrice(d.store(), 1, 1, 1, yen(1200));

        QCOMPARE(historyText(d, 1, 1), QStringList({QStringLiteral("単価 1000→1050 材料の編集"),
                                                    QStringLiteral("原価単価 700→- 材料の編集"),
                                                    QStringLiteral("単価 1050→1080 単価表の読込み"),
                                                    QStringLiteral("原価単価 -→750 単価表の読込み"),
                                                    QStringLiteral("単価 1080→1188 単価の一括変更"),
                                                    QStringLiteral("単価 1188→1200 内訳の単価訂正")}));
        const std::vector<PriceHistoryEntry> entries = ReadPriceHistory(d.store(), 1, 1, 1);
        QVERIFY(!entries.front().日時.isEmpty());
        QCOMPARE(entries.front().名称, QStringLiteral("管A"));

        // Deleted, and a new item takes code 5 of the middle class again.
        Sho_Del(d.store(), 1, 1, 5);
        MinorClass fresh;
        fresh.DCODE = 1;
        fresh.CCODE = 1;
        fresh.名称 = fresh.種別 = QStringLiteral("新しい管");
        fresh.数量書式 = QStringLiteral("m");
        fresh.単価 = yen(300);
        QCOMPARE(Sho_Toroku(d.store(), fresh), qint16(5));
        QCOMPARE(historyText(d, 1, 5), QStringList({QStringLiteral("単価 -→300 材料の編集")}));
        // History is only added to: the deletion stays, beside the new item's first price.
        QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT count(*) FROM 単価履歴 WHERE CCODE = 1 AND SCODE = 5")).toInt(), 2);
        QCOMPARE(TestDataDir::scalar(db(d), QStringLiteral("SELECT 方法 FROM 単価履歴 WHERE CCODE = 1 AND SCODE = 5 ORDER BY 連番")).toString(),
                 QStringLiteral("削除"));
    }

    // When each price last changed, as re-pricing a copy shows it: the history's start, a
    // change of the price (a change of the cost alone does not count), an item added again after
    // its codes were deleted.
    void whenEachPriceLastChanged()
    {
        TestDataDir d;
        fillMaster(d);
        TestDataDir::exec(db(d), QStringLiteral("INSERT INTO 単価履歴 (連番, DCODE, CCODE, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法) "
                                                "SELECT ROW_NUMBER() OVER (ORDER BY DCODE, CCODE, SCODE), DCODE, CCODE, SCODE, 名称, "
                                                "'2025-04-01 09:00:00', '単価', NULL, 単価, '開始' FROM 分類小"));
        UpdateMinorClassPrice(d.store(), 1, 1, 1, yen(1100));
        MinorClass b = *ReadMinorClass(d.store(), 1, 1, 2);
        b.原価単価 = yen(950);
        Sho_Toroku(d.store(), b);
        Sho_Del(d.store(), 1, 1, 5);
        MinorClass again;
        again.DCODE = again.CCODE = 1;
        again.名称 = again.種別 = QStringLiteral("管E");
        again.数量書式 = QStringLiteral("m");
        again.単価 = yen(99);
        QCOMPARE(Sho_Toroku(d.store(), again), qint16(5));

        QHash<QString, PricedItem> byName;
        for (const PricedItem &item : ReadPricedItems(d.store())) byName.insert(item.種別, item);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(byName[QStringLiteral("管A")].priceChangedAt.startsWith(today));
        QVERIFY(!byName[QStringLiteral("管A")].sinceHistoryStart);
        QCOMPARE(byName[QStringLiteral("管B")].priceChangedAt, QStringLiteral("2025-04-01 09:00:00"));
        QVERIFY(byName[QStringLiteral("管B")].sinceHistoryStart);
        QVERIFY(byName[QStringLiteral("管E")].priceChangedAt.startsWith(today));
        QVERIFY(!byName[QStringLiteral("管E")].sinceHistoryStart);
        QCOMPARE(byName[QStringLiteral("継手A")].priceChangedAt, QStringLiteral("2025-04-01 09:00:00"));
        QVERIFY(byName[QStringLiteral("継手A")].sinceHistoryStart);
    }

    // A list with the cost column sets and clears costs; one without it (written before there
    // were costs) changes prices and leaves the costs.
    void priceListsWithAndWithoutCosts()
    {
        TestDataDir d;
        fillMaster(d);
        const QString written = PriceListText(d.store());
        QVERIFY(written.startsWith(CsvLine(PriceListHeadings())));
        QVERIFY(PriceListHeadings().last() == QStringLiteral("原価単価"));
        QVERIFY2(written.contains(QStringLiteral(",管A,管A,,m,1000,,,,700\r\n")), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral(",管C,管C,,m,2000,,,,\r\n")), qPrintable(written));

        const QStringList old = PriceListHeadings().mid(0, 10);
        const QString withoutCost = CsvLine(old) + QStringLiteral("1,給水,1,管,1,管A,管A,,m,1100\r\n");
        PriceImportPlan plan = PlanPriceImport(d.store(), withoutCost.toUtf8());
        QVERIFY(!plan.hasCostColumn);
        QCOMPARE(plan.changedItems.size(), size_t(1));
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->単価, yen(1100));
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->原価単価, std::optional<Currency>(yen(700)));

        const QString withCost = costHeading() + QStringLiteral("1,給水,1,管,1,管A,管A,,m,1100,\r\n"
                                                                               "1,給水,1,管,3,管C,管C,,m,2000,\"1,450\"\r\n"
                                                                               "1,給水,1,管,4,管D,管D,,m,150,高い\r\n");
        plan = PlanPriceImport(d.store(), withCost.toUtf8());
        QVERIFY(plan.hasCostColumn);
        QCOMPARE(plan.changedItems.size(), size_t(2));
        QVERIFY(plan.changedItems[0].costChanged() && !plan.changedItems[0].priceChanged());
        QCOMPARE(plan.refused.size(), size_t(1));
        QVERIFY2(plan.refused[0].reason.contains(QStringLiteral("原価単価")), qPrintable(plan.refused[0].reason));
        ApplyPriceImport(d.store(), plan);
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 1)->原価単価, std::nullopt);
        QCOMPARE(ReadMinorClass(d.store(), 1, 1, 3)->原価単価, std::optional<Currency>(yen(1450)));
    }
};

QTEST_GUILESS_MAIN(CostPricesTest)
#include "test_cost_prices.moc"
