/*
 * Upgrades the two database files for item compositions and describes the shape they must have
 * afterwards. AddCompositionToMaster and AddCompositionToEstimates each run inside one
 * Transaction: they add the composition columns to the item tables, create the new tables and, in
 * the master, fill the labour rates and settings with starter rows. CompositionObjects records the
 * same columns and tables in SchemaObjects, so each definition written here must be mirrored
 * there, in the same order.
 */
#include "composition_schema.h"

#include "engine.h"
#include "transaction.h"

#include <QVariant>

namespace {
void addColumn(Transaction &t, const QString &table, const QString &definition)
{
    // The table and definition are pasted into the statement text, so only the fixed names and
    // definitions of this file are passed in.
    t.execPlain(StatementFor(t.engine(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition)));
}

// A row's composition: 構成 says it has one, 歩掛 is in thousandths of a worker-day per unit,
// 材料単価 in the currency's ten-thousandths. A breakdown row also keeps the trade's rate it
// was priced with.
void addComposition(Transaction &t, const QString &table, bool withRate)
{
    addColumn(t, table, QStringLiteral("構成 INTEGER NOT NULL DEFAULT 0"));
    addColumn(t, table, QStringLiteral("材料単価 INTEGER NOT NULL DEFAULT 0"));
    addColumn(t, table, QStringLiteral("歩掛 INTEGER NOT NULL DEFAULT 0"));
    addColumn(t, table, QStringLiteral("職種 TEXT"));
    if (withRate) addColumn(t, table, QStringLiteral("労務単価 INTEGER NOT NULL DEFAULT 0"));
}

// A primary-key column; `position` is its place within the key, so 工種経費 keys on MSTID first and
// 行番号 second.
ColumnShape key(const char *name, int position)
{
    return {QString::fromUtf8(name), ColumnKind::Integer, true, QString(), position};
}
ColumnShape integer(const char *name) { return {QString::fromUtf8(name), ColumnKind::Integer, true, QStringLiteral("0")}; }
ColumnShape text(const char *name) { return {QString::fromUtf8(name), ColumnKind::Text}; }

// Same columns in the same order as addComposition; only breakdown rows (withRate) carry 労務単価.
QList<ColumnShape> compositionColumns(bool withRate)
{
    QList<ColumnShape> c{integer("構成"), integer("材料単価"), integer("歩掛"), text("職種")};
    if (withRate) c << integer("労務単価");
    return c;
}

// The statement's settings: insurance rates in thousandths of a percent, the rest as named.
struct StarterSetting {
    int id;
    const char16_t *名称;
    qint64 数値;
};
// Rates are stored as whole numbers: 5000 thousandths of a percent is 5.000%, 795 is 0.795%.
const StarterSetting StarterSettings[] = {
    {1, u"健康保険（事業主負担率・1/1000％）", 5000},
    {2, u"介護保険（事業主負担率・1/1000％）", 795},
    {3, u"厚生年金（事業主負担率・1/1000％）", 9150},
    {4, u"子ども・子育て拠出金（率・1/1000％）", 360},
    {5, u"雇用保険（事業主負担率・1/1000％）", 1100},
    {6, u"法定福利費を別に計上する（0 単価に含む・1 別に計上）", 0},
    {7, u"安全衛生経費率（1/1000％）", 0},
    {8, u"建退共掛金日額（円）", 320},
    {9, u"労務費の基準（設計労務単価に対する％）", 100},
};
}

QList<StarterLabourRate> StarterLabourRates()
{
    return {{u"配管工", 23800}, {u"普通作業員", 19900}, {u"特殊作業員", 30700}, {u"軽作業員", 16300},
            {u"はつり工", 29700}, {u"保温工", 23700},  {u"交通誘導警備員Ａ", 18000}, {u"交通誘導警備員Ｂ", 15100}};
}

void AddCompositionToMaster(Transaction &t, const UpgradeContext &)
{
    addComposition(t, QStringLiteral("分類小"), false);
    t.execPlain(StatementFor(t.engine(), QStringLiteral("CREATE TABLE 労務単価 (ID INTEGER NOT NULL PRIMARY KEY, 職種 TEXT, "
                                                        "単価 INTEGER NOT NULL DEFAULT 0, 設計単価 INTEGER NOT NULL DEFAULT 0)")));
    t.execPlain(StatementFor(t.engine(), QStringLiteral("CREATE TABLE 材料費等設定 (ID INTEGER NOT NULL PRIMARY KEY, 名称 TEXT, "
                                                        "数値 INTEGER NOT NULL DEFAULT 0)")));
    // IDs run from 1 in the list's order: 配管工 gets 1, 交通誘導警備員Ｂ gets 8.
    int id = 0;
    for (const StarterLabourRate &r : StarterLabourRates()) {
        // The stored amount is in the currency's ten-thousandths: 23800 becomes 238000000. The
        // current and the design rate start out equal.
        const qint64 raw = r.yen * 10000;
        t.exec(QStringLiteral("INSERT INTO 労務単価 (ID, 職種, 単価, 設計単価) VALUES (?, ?, ?, ?)"),
               {++id, QString::fromUtf16(r.職種), raw, raw});
    }
    for (const StarterSetting &s : StarterSettings)
        t.exec(QStringLiteral("INSERT INTO 材料費等設定 (ID, 名称, 数値) VALUES (?, ?, ?)"),
               {s.id, QString::fromUtf16(s.名称), s.数値});
}

// Both estimate item tables get the same columns, each with the rate it was priced with; 工種経費
// holds one row per estimate (MSTID) and 行番号.
void AddCompositionToEstimates(Transaction &t, const UpgradeContext &)
{
    addComposition(t, QStringLiteral("入力DATA"), true);
    addComposition(t, QStringLiteral("入力TEMP"), true);
    t.execPlain(StatementFor(t.engine(),
                             QStringLiteral("CREATE TABLE 工種経費 (MSTID INTEGER NOT NULL, 行番号 INTEGER NOT NULL, "
                                            "作業日数 INTEGER NOT NULL DEFAULT 0, 準備日数 INTEGER NOT NULL DEFAULT 0, "
                                            "安全衛生方式 INTEGER NOT NULL DEFAULT 0, 安全衛生値 INTEGER NOT NULL DEFAULT 0, "
                                            "建退共方式 INTEGER NOT NULL DEFAULT 0, 建退共値 INTEGER NOT NULL DEFAULT 0, "
                                            "PRIMARY KEY (MSTID, 行番号))")));
}

// table() extends the shape already described for an existing table; the new tables are added with
// the file they belong to, master or estimates.
void CompositionObjects(SchemaObjects &o)
{
    using K = DataFileKind;
    o.table(QStringLiteral("分類小")).columns << compositionColumns(false);
    o.table(QStringLiteral("入力DATA")).columns << compositionColumns(true);
    o.table(QStringLiteral("入力TEMP")).columns << compositionColumns(true);
    o.tables << TableShape{QStringLiteral("労務単価"), K::Master, {key("ID", 1), text("職種"), integer("単価"), integer("設計単価")}};
    o.tables << TableShape{QStringLiteral("材料費等設定"), K::Master, {key("ID", 1), text("名称"), integer("数値")}};
    o.tables << TableShape{QStringLiteral("工種経費"), K::Estimate,
                          {key("MSTID", 1), key("行番号", 2), integer("作業日数"), integer("準備日数"), integer("安全衛生方式"),
                           integer("安全衛生値"), integer("建退共方式"), integer("建退共値")}};
}
