#include "cost_rates_schema.h"

#include "composition_schema.h"
#include "engine.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Until now the company's rates held from the design rates of March 2025 they were started with,
// and the insurance rates were those of the fiscal year 2025.
const QString FirstLabourDate = QStringLiteral("2025-03-01");
const QString FirstRatesDate = QStringLiteral("2025-04-01");

ColumnShape dateKey(int position) { return {QStringLiteral("適用日"), ColumnKind::Text, true, QString(), position}; }
ColumnShape key(const char *name, int position) { return {QString::fromUtf8(name), ColumnKind::Integer, true, QString(), position}; }
ColumnShape integer(const char *name) { return {QString::fromUtf8(name), ColumnKind::Integer, true, QStringLiteral("0")}; }
ColumnShape text(const char *name) { return {QString::fromUtf8(name), ColumnKind::Text}; }

void create(Transaction &t, const QString &sql) { t.execPlain(StatementFor(t.engine(), sql)); }
}

QList<DeliveredDesignRate> DeliveredDesignRates()
{
    // 令和7年3月: 山口県's rates as 下関上下水道工事業協同組合 published them; 令和8年3月: 東京都's
    // three that 建通新聞 gave. Nothing else was found: the rest is read from the ministry's table.
    return {{"2025-03-01", 35, u"配管工", 23800},          {"2025-03-01", 35, u"普通作業員", 19900},
            {"2025-03-01", 35, u"軽作業員", 16300},        {"2025-03-01", 35, u"はつり工", 29700},
            {"2025-03-01", 35, u"保温工", 23700},          {"2025-03-01", 35, u"交通誘導警備員Ａ", 18000},
            {"2025-03-01", 35, u"交通誘導警備員Ｂ", 15100}, {"2026-03-01", 13, u"特殊作業員", 30700},
            {"2026-03-01", 13, u"軽作業員", 18700},        {"2026-03-01", 13, u"交通誘導警備員Ｂ", 18700}};
}

QList<DeliveredRates> DeliveredInsuranceRates()
{
    // Health and care from March 2026 (協会けんぽ 令和8年度: average 9.90 %, care 1.62 %, half each);
    // from April 2026 employment 10.5/1000 for construction and 子ども・子育て支援金 0.23 %, half.
    return {{"2026-03-01", {4950, 810, -1, -1, -1, -1}}, {"2026-04-01", {4950, 810, -1, -1, 1050, 115}}};
}

void DateTheCostTables(Transaction &t, const UpgradeContext &)
{
    create(t, QStringLiteral("CREATE TABLE 会社労務単価 (適用日 TEXT NOT NULL, ID INTEGER NOT NULL, 職種 TEXT, "
                             "単価 INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (適用日, ID))"));
    create(t, QStringLiteral("CREATE TABLE 料率 (適用日 TEXT NOT NULL, ID INTEGER NOT NULL, 名称 TEXT, "
                             "数値 INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (適用日, ID))"));
    create(t, QStringLiteral("CREATE TABLE 設計労務単価 (適用日 TEXT NOT NULL, 都道府県 INTEGER NOT NULL, 職種 TEXT NOT NULL, "
                             "単価 INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (適用日, 都道府県, 職種))"));

    // The company's rates become its first version.
    t.exec(QStringLiteral("INSERT INTO 会社労務単価 (適用日, ID, 職種, 単価) SELECT CAST(? AS TEXT), ID, 職種, 単価 FROM 労務単価"), {FirstLabourDate});

    // Its design rates were one prefecture's, which it never named: when the company changed them,
    // they are kept as the table of no prefecture; as delivered, the delivered tables replace them.
    QHash<QString, qint64> starter;
    for (const StarterLabourRate &r : StarterLabourRates()) starter.insert(QString::fromUtf16(r.職種), r.yen * 10000);
    QList<std::pair<QString, qint64>> design;
    bool changed = false;
    {
        QSqlQuery q = t.exec(QStringLiteral("SELECT 職種, 設計単価 FROM 労務単価 ORDER BY ID"));
        while (q.next()) {
            const QString trade = q.value(0).toString().trimmed();
            const qint64 rate = q.value(1).toLongLong();
            if (trade.isEmpty() || rate <= 0) continue;
            design << std::pair{trade, rate};
            changed = changed || !starter.contains(trade) || starter.value(trade) != rate;
        }
    }
    if (changed)
        for (const auto &[trade, rate] : design)
            t.exec(QStringLiteral("INSERT INTO 設計労務単価 (適用日, 都道府県, 職種, 単価) VALUES (?, 0, ?, ?)"), {FirstLabourDate, trade, rate});
    for (const DeliveredDesignRate &d : DeliveredDesignRates())
        t.exec(QStringLiteral("INSERT INTO 設計労務単価 (適用日, 都道府県, 職種, 単価) VALUES (?, ?, ?, ?)"),
               {QString::fromLatin1(d.適用日), d.都道府県, QString::fromUtf16(d.職種), d.yen * 10000});
    t.execPlain(QStringLiteral("DROP TABLE 労務単価"));

    // The rates that change by the year: the company's as they stand become the fiscal year
    // 2025's, and the published ones of 2026 follow (the company's own where none was published;
    // employment insurance only where the company had construction's rate of 2025).
    std::array<qint64, 9> current{};
    {
        QSqlQuery q = t.exec(QStringLiteral("SELECT ID, 数値 FROM 材料費等設定"));
        while (q.next()) {
            const int id = q.value(0).toInt();
            if (id >= 1 && id <= 8) current[size_t(id)] = q.value(1).toLongLong();
        }
    }
    const char16_t *names[] = {u"健康保険", u"介護保険", u"厚生年金", u"子ども・子育て拠出金", u"雇用保険", u"子ども・子育て支援金"};
    auto version = [&](const QString &date, const std::array<qint64, 6> &insurance) {
        for (int i = 0; i < 6; ++i)
            t.exec(QStringLiteral("INSERT INTO 料率 (適用日, ID, 名称, 数値) VALUES (?, ?, ?, ?)"),
                   {date, i + 1, QString::fromUtf16(names[i]), insurance[size_t(i)]});
        t.exec(QStringLiteral("INSERT INTO 料率 (適用日, ID, 名称, 数値) VALUES (?, 7, ?, ?)"), {date, QStringLiteral("安全衛生経費率"), current[7]});
        t.exec(QStringLiteral("INSERT INTO 料率 (適用日, ID, 名称, 数値) VALUES (?, 8, ?, ?)"), {date, QStringLiteral("建退共掛金日額（円）"), current[8]});
    };
    std::array<qint64, 6> rates{current[1], current[2], current[3], current[4], current[5], 0};
    version(FirstRatesDate, rates);
    const qint64 employment2025 = 1100;
    for (const DeliveredRates &d : DeliveredInsuranceRates()) {
        for (int i = 0; i < 6; ++i) {
            if (d.insurance[size_t(i)] < 0) continue;
            if (i == 4 && current[5] != employment2025) continue;
            rates[size_t(i)] = d.insurance[size_t(i)];
        }
        version(QString::fromLatin1(d.適用日), rates);
    }
    t.exec(QStringLiteral("DELETE FROM 材料費等設定 WHERE ID IN (1, 2, 3, 4, 5, 7, 8)"));
    // Of the labour, the share earned by workers aged 40 to 64, who alone pay 介護保険: about half
    // of those in construction (see the README); the company sets its own.
    t.exec(QStringLiteral("INSERT INTO 材料費等設定 (ID, 名称, 数値) VALUES (10, ?, 50)"), {QStringLiteral("介護保険の対象（40〜64歳の労務費の割合・％）")});
    t.exec(QStringLiteral("INSERT INTO 材料費等設定 (ID, 名称, 数値) VALUES (11, ?, 0)"), {QStringLiteral("会社の都道府県（番号・0 指定なし）")});
}

void AddPrefectureToEstimates(Transaction &t, const UpgradeContext &)
{
    t.execPlain(StatementFor(t.engine(), QStringLiteral("ALTER TABLE マスタ ADD COLUMN 都道府県 INTEGER NOT NULL DEFAULT 0")));
}

void CostTablesByDateObjects(SchemaObjects &o)
{
    using K = DataFileKind;
    o.tables.removeIf([](const TableShape &s) { return s.name == QStringLiteral("労務単価"); });
    o.tables << TableShape{QStringLiteral("会社労務単価"), K::Master, {dateKey(1), key("ID", 2), text("職種"), integer("単価")}};
    o.tables << TableShape{QStringLiteral("料率"), K::Master, {dateKey(1), key("ID", 2), text("名称"), integer("数値")}};
    o.tables << TableShape{QStringLiteral("設計労務単価"), K::Master,
                           {dateKey(1), key("都道府県", 2), {QStringLiteral("職種"), ColumnKind::Text, true, QString(), 3}, integer("単価")}};
    o.table(QStringLiteral("マスタ")).columns << integer("都道府県");
}
