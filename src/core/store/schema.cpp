#include "schema.h"

#include "compaction.h"
#include "composition_schema.h"
#include "cost_rates_schema.h"
#include "customer_schema.h"
#include "engine.h"
#include "invoice_schema.h"
#include "issued_schema.h"
#include "line_amount_schema.h"
#include "server_guards.h"
#include "store_error.h"
#include "transaction.h"
#include "shell/honorific.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {
// ---- the first version: what the delivered SQL makes ----

ColumnShape key(const char *name, int position)
{
    return {QString::fromUtf8(name), ColumnKind::Integer, true, QString(), position};
}
ColumnShape integer(const char *name, const char *defaultValue = "0")
{
    return {QString::fromUtf8(name), ColumnKind::Integer, true, QString::fromUtf8(defaultValue)};
}
ColumnShape real(const char *name) { return {QString::fromUtf8(name), ColumnKind::Real, true, QStringLiteral("0")}; }
ColumnShape text(const char *name) { return {QString::fromUtf8(name), ColumnKind::Text}; }

QList<ColumnShape> pageItemColumns()
{
    return {key("LINE_NO", 1), text("種別"), text("Text1"), text("FontName"), real("FontSize"), integer("FontBold"),
            integer("FontItalic"), integer("FontUnderline"), real("X1"), real("Y1"), real("X2"), real("Y2")};
}

QList<ColumnShape> inputLineColumns()
{
    return {key("MSTID", 1), key("工事種別", 2), key("行番号", 3), text("名称"), text("形状寸法"), integer("数量"),
            text("数量書式"), integer("単価"), text("備考")};
}

SchemaObjects firstVersion()
{
    using K = DataFileKind;
    ColumnShape overwriteCount = integer("版");
    // Files of the first program that had a version column lack it.
    overwriteCount.missingInOlderFiles = true;
    SchemaObjects o;
    o.tables = {
        {QStringLiteral("分類大"), K::Master, {key("DCODE", 1), text("名称")}},
        {QStringLiteral("分類中"), K::Master, {key("DCODE", 1), key("CCODE", 2), text("名称")}},
        {QStringLiteral("分類小"), K::Master,
         {key("DCODE", 1), key("CCODE", 2), key("SCODE", 3), text("名称"), text("数量書式"), integer("単価"), text("種別"),
          text("形状寸法")}},
        {QStringLiteral("緒言"), K::Master,
         {key("ID", 1), text("文字"), integer("数値"), text("フォント"), integer("サイズ"), integer("太文字"),
          integer("斜体"), real("X1"), real("Y1")}},
        {QStringLiteral("印刷表紙"), K::Master, pageItemColumns()},
        {QStringLiteral("印刷内訳書"), K::Master, pageItemColumns()},
        {QStringLiteral("マスタ"), K::Estimate,
         {key("MSTID", 1), text("YY"), text("MM"), text("DD"), text("日付"), text("現場名称"), text("件名"),
          text("設置者名"), text("見積番号"), text("期限"), integer("F_Size", "11"), overwriteCount}},
        {QStringLiteral("見積内容"), K::Estimate,
         {key("MSTID", 1), key("行番号", 2), integer("種別"), text("名称"), text("数量"), text("数量書式"),
          integer("金額")}},
        {QStringLiteral("入力DATA"), K::Estimate, inputLineColumns()},
        {QStringLiteral("入力TEMP"), K::Estimate, inputLineColumns()},
        {QStringLiteral("集計"), K::Estimate,
         {{QStringLiteral("DCODE"), ColumnKind::Integer, true}, {QStringLiteral("CCODE"), ColumnKind::Integer, true},
          {QStringLiteral("SCODE"), ColumnKind::Integer, true}, real("数量")}},
    };
    return o;
}

// ---- the steps ----

using StepFunction = void (*)(Transaction &, const UpgradeContext &);

struct UpgradeStep {
    const char *what;       // what it gives the user, for the notice after an upgrade
    StepFunction master;    // changes the master's tables; null when the step leaves them alone
    StepFunction estimate;  // changes the estimates' tables
    void (*objects)(SchemaObjects &);  // the previous version's objects, changed as the step does
};

void addColumn(Transaction &t, const QString &table, const QString &definition)
{
    t.execPlain(StatementFor(t.engine(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition)));
}

// Version 1: each estimate keeps the tax rate it was made with. Estimates saved until now get
// the company's rate as it stands at the upgrade, which is the rate they were shown with.
void keepTaxRatePerEstimate(Transaction &t, const UpgradeContext &context)
{
    // Files from before the overwrite count get it first, where later files have it.
    if (!ColumnNames(t.db(), QStringLiteral("マスタ")).contains(QStringLiteral("版"), Qt::CaseInsensitive))
        addColumn(t, QStringLiteral("マスタ"), QStringLiteral("版 INTEGER NOT NULL DEFAULT 0"));
    addColumn(t, QStringLiteral("マスタ"), QStringLiteral("消費税率 INTEGER NOT NULL DEFAULT 10"));
    QSqlQuery any = t.exec(QStringLiteral("SELECT 1 FROM マスタ LIMIT 1"));
    const bool estimates = any.next();
    any.finish();
    if (!estimates) return;
    if (!context.companyTaxRate)
        throw StoreError(t.operation(), QStringLiteral("見積の消費税率を決める単価マスタがありません。"));
    t.exec(QStringLiteral("UPDATE マスタ SET 消費税率 = ?"), {context.companyTaxRate()});
}

void taxRateColumn(SchemaObjects &o)
{
    TableShape &header = o.table(QStringLiteral("マスタ"));
    for (ColumnShape &c : header.columns) c.missingInOlderFiles = false;
    header.columns << integer("消費税率", "10");
}

// Version 4: an estimate's number is never given twice. The high-water mark of the numbers given
// (採番) outlives a deleted estimate, and each estimate carries an identity of its own (識別), so
// that an overwrite finds out when the number it holds has come to stand for another estimate
// (a copy of the data restored from before that number was given).
void numbersNeverGivenTwice(Transaction &t, const UpgradeContext &)
{
    t.execPlain(StatementFor(t.engine(), QStringLiteral("CREATE TABLE 採番 (名前 TEXT NOT NULL PRIMARY KEY, 最終 INTEGER NOT NULL DEFAULT 0)")));
    t.execPlain(QStringLiteral("INSERT INTO 採番 (名前, 最終) SELECT 'MSTID', COALESCE(MAX(MSTID), 0) FROM マスタ"));
    addColumn(t, QStringLiteral("マスタ"), QStringLiteral("識別 TEXT NOT NULL DEFAULT ''"));
    t.execPlain(t.engine() == Engine::SQLite
                    ? QStringLiteral("UPDATE マスタ SET 識別 = lower(hex(randomblob(16)))")
                    : QStringLiteral("UPDATE マスタ SET 識別 = md5(random()::text || clock_timestamp()::text || MSTID::text)"));
}

void numberObjects(SchemaObjects &o)
{
    o.tables << TableShape{QStringLiteral("採番"), DataFileKind::Estimate,
                          {{QStringLiteral("名前"), ColumnKind::Text, true, QString(), 1}, integer("最終")}};
    o.table(QStringLiteral("マスタ")).columns << ColumnShape{QStringLiteral("識別"), ColumnKind::Text, true, QStringLiteral("''")};
}

// Version 5: every class of the master, company particular and page text counts its changes
// (版), so that 登録 on one PC never writes over what another PC saved after it was read.
const char *const VersionedMasterTables[] = {"分類大", "分類中", "分類小", "緒言", "印刷表紙", "印刷内訳書"};

void masterRowVersions(Transaction &t, const UpgradeContext &)
{
    for (const char *table : VersionedMasterTables)
        addColumn(t, QString::fromUtf8(table), QStringLiteral("版 INTEGER NOT NULL DEFAULT 0"));
}

void masterVersionColumns(SchemaObjects &o)
{
    for (const char *table : VersionedMasterTables) o.table(QString::fromUtf8(table)).columns << integer("版");
}

ColumnShape nullableInteger(const char *name) { return {QString::fromUtf8(name), ColumnKind::Integer}; }
ColumnShape required(const char *name) { return {QString::fromUtf8(name), ColumnKind::Integer, true}; }

// Version 7: a cost price per item and per breakdown row (NULL: not known), and the history of
// every price. The history starts with the prices as they stand at the upgrade.
void costAndPriceHistory(Transaction &t, const UpgradeContext &)
{
    addColumn(t, QStringLiteral("分類小"), QStringLiteral("原価単価 INTEGER"));
    t.execPlain(StatementFor(t.engine(),
                             QStringLiteral("CREATE TABLE 単価履歴 (連番 INTEGER NOT NULL, DCODE INTEGER NOT NULL, "
                                            "CCODE INTEGER NOT NULL, SCODE INTEGER NOT NULL, 名称 TEXT, 日時 TEXT, 項目 TEXT, "
                                            "旧値 INTEGER, 新値 INTEGER, 方法 TEXT, PRIMARY KEY (連番))")));
    t.execPlain(QStringLiteral("CREATE INDEX 単価履歴_品目 ON 単価履歴 (DCODE, CCODE, SCODE)"));
    t.exec(QStringLiteral("INSERT INTO 単価履歴 (連番, DCODE, CCODE, SCODE, 名称, 日時, 項目, 旧値, 新値, 方法) "
                          "SELECT ROW_NUMBER() OVER (ORDER BY DCODE, CCODE, SCODE), DCODE, CCODE, SCODE, 名称, ?, ?, NULL, 単価, ? "
                          "FROM 分類小"),
           {HistoryTimestamp(), QStringLiteral("単価"), QStringLiteral("開始")});
}

void rowCostColumns(Transaction &t, const UpgradeContext &)
{
    addColumn(t, QStringLiteral("入力DATA"), QStringLiteral("原価単価 INTEGER"));
    addColumn(t, QStringLiteral("入力TEMP"), QStringLiteral("原価単価 INTEGER"));
}

void costObjects(SchemaObjects &o)
{
    o.table(QStringLiteral("分類小")).columns << nullableInteger("原価単価");
    o.table(QStringLiteral("入力DATA")).columns << nullableInteger("原価単価");
    o.table(QStringLiteral("入力TEMP")).columns << nullableInteger("原価単価");
    o.tables.append({QStringLiteral("単価履歴"), DataFileKind::Master,
                     {key("連番", 1), required("DCODE"), required("CCODE"), required("SCODE"), text("名称"), text("日時"),
                      text("項目"), nullableInteger("旧値"), nullableInteger("新値"), text("方法")}});
    o.indexes.append({QStringLiteral("単価履歴_品目"), QStringLiteral("単価履歴"),
                      {QStringLiteral("DCODE"), QStringLiteral("CCODE"), QStringLiteral("SCODE")}});
}

// Version 8: each estimate keeps the settings of its statement of costs (insurance rates, welfare
// on top, safety rate, 建退共 daily amount, the labour standard's share) as they were when it was
// saved. Estimates saved until now have none (NULL) and take the company's at their next save:
// their statement never had settings of its own before.
void keepCostSettingsPerEstimate(Transaction &t, const UpgradeContext &)
{
    addColumn(t, QStringLiteral("マスタ"), QStringLiteral("材料費等設定 TEXT"));
}

void costSettingsColumn(SchemaObjects &o) { o.table(QStringLiteral("マスタ")).columns << text("材料費等設定"); }

// Version 9: the recipient's honorific (敬称) of estimates and invoices, the tax category of each
// estimate line, and the dates of the transactions an invoice bills (取引期間 or 完成日). Every line
// until now was at the estimate's own rate and keeps it; a name that carries its own honorific
// ("見本太郎様") gets none, so it is never printed twice.
void clearHonorificOfNamesCarryingOne(Transaction &t, const QString &table, const QString &key, const QString &name)
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(key, name, table));
    QVariantList carrying;
    while (q.next())
        if (EndsWithHonorific(q.value(1).toString())) carrying << q.value(0);
    q.finish();
    for (const QVariant &id : carrying) t.exec(QStringLiteral("UPDATE %1 SET 敬称 = '' WHERE %2 = ?").arg(table, key), {id});
}

void honorificsTaxCategoriesAndTransactionDates(Transaction &t, const UpgradeContext &)
{
    addColumn(t, QStringLiteral("マスタ"), QStringLiteral("敬称 TEXT NOT NULL DEFAULT '様'"));
    addColumn(t, QStringLiteral("見積内容"), QStringLiteral("税区分 INTEGER NOT NULL DEFAULT 10"));
    addColumn(t, QStringLiteral("請求書"), QStringLiteral("敬称 TEXT NOT NULL DEFAULT '様'"));
    for (const char *column : {"取引期間自", "取引期間至", "完成日"})
        addColumn(t, QStringLiteral("請求書"), QString::fromUtf8(column) + QStringLiteral(" TEXT"));
    clearHonorificOfNamesCarryingOne(t, QStringLiteral("マスタ"), QStringLiteral("MSTID"), QStringLiteral("設置者名"));
    clearHonorificOfNamesCarryingOne(t, QStringLiteral("請求書"), QStringLiteral("請求ID"), QStringLiteral("宛名"));
}

void honorificTaxCategoryAndDateColumns(SchemaObjects &o)
{
    const ColumnShape honorific{QStringLiteral("敬称"), ColumnKind::Text, true, QStringLiteral("'様'")};
    o.table(QStringLiteral("マスタ")).columns << honorific;
    o.table(QStringLiteral("見積内容")).columns << integer("税区分", "10");
    o.table(QStringLiteral("請求書")).columns << honorific << text("取引期間自") << text("取引期間至") << text("完成日");
}

// The one ordered list: entry N - 1 makes version N. New steps go at the end (see schema.h).
const UpgradeStep UpgradeSteps[] = {
    {"保存してある見積が、作ったときの消費税率を持つようになりました（会社の消費税率を変えても、保存した見積の金額は変わりません）。",
     nullptr, &keepTaxRatePerEstimate, &taxRateColumn},
    {"見積から請求書（適格請求書）を作れるようになりました（会社名の設定に登録番号・振込先・支払期限・消費税の端数処理が加わりました）。",
     &CreateInvoiceSettingsTable, &CreateInvoiceTables, &AddInvoiceObjects},
    {"印刷・PDF出力・Excel出力・メールで出した見積書と請求書を、出したときのまま「発行書類」に残すようになりました（ファイルメニューの「発行書類」で検索・書出し・検証ができます）。",
     nullptr, &CreateIssuedDocumentsTable, &AddIssuedDocumentObjects},
    {"見積の番号は、削除した見積のものも二度と使われなくなりました。ほかのパソコンで同じ番号の別の見積ができても、上書保存で消すことはありません。",
     nullptr, &numbersNeverGivenTwice, &numberObjects},
    {"材料の分類、会社名の設定と鑑の文字は、ほかのパソコンで変更されていれば、登録のときにそう知らせるようになりました。",
     &masterRowVersions, nullptr, &masterVersionColumns},
    {"単価マスタの小分類が、材料単価・歩掛・職種（単価の内訳）を持てるようになりました。見積の内訳の行は、単価を決めたときの内訳を持ちます。",
     &AddCompositionToMaster, &AddCompositionToEstimates, &CompositionObjects},
    {"材料に原価単価を登録できるようになり、単価の変更が履歴に残るようになりました（履歴は今日の単価から始まります）。",
     &costAndPriceHistory, &rowCostColumns, &costObjects},
    {"保存した見積は、材料費等内訳書の設定（保険料率など）を保存したときのまま持つようになりました（会社の設定を変えても、保存した見積の内訳書は変わりません）。",
     nullptr, &keepCostSettingsPerEstimate, &costSettingsColumn},
    {"見積と請求書の宛名に敬称（様・御中・殿・なし）を選べるようになり、見積の行ごとに消費税の区分（10%・8%※・対象外）を付けられるようになりました。請求書には取引期間または完成日が入ります。",
     nullptr, &honorificsTaxCategoriesAndTransactionDates, &honorificTaxCategoryAndDateColumns},
    {"発行書類の記録に、パソコンの名前のほか担当者（編集→諸設定→担当者名で設定。設定がなければログイン名）が残るようになりました。これまでの記録はそのまま正しく検証できます。",
     nullptr, &AddIssuedPersonColumn, &AddIssuedPersonObjects},
    {"見積の工事種別の金額は、どれも内訳書の行の金額（数量×単価を円未満切り捨て）の合計になりました。",
     nullptr, &WorkKindLinesFromTheirRows, &SameObjects},
    {"労務単価・保険料率などと設計労務単価が、適用日ごとの表になりました。見積はその日付に適用される表を使い、保存すると使った率を持ちます。"
     "令和８年３月・４月からの保険料率（健康保険は協会けんぽの全国平均なので、会社の支部の率に直してください）と、出典の見つかった設計労務単価を入れてあります。"
     "見積ごとに工事の都道府県を選べるようになりました（編集→材料の編集→表示→労務単価・材料費等の設定）。",
     &DateTheCostTables, &AddPrefectureToEstimates, &CostTablesByDateObjects},
    {"サーバーでは、発行書類の記録をサーバーが鍵で封印し、発行した請求書・その明細と入金、見積と請求書の番号、単価の履歴とデータの版を、各パソコンのユーザーが書き換えられないようにしました。",
     nullptr, &SealArchiveAndGuardTaxRecords, &SealAndGuardObjects},
    {"取引先（締日・支払条件・手形の割合など）を登録できるようになりました（編集→取引先の編集）。見積と請求書は宛名の取引先を持ちます。",
     nullptr, &AddCustomers, &CustomerObjects},
};

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// The server's version lives in a table of its own; a file's in its header.
const QString VersionTable = QStringLiteral("データ版");

void writeVersion(Transaction &t, int version)
{
    if (t.engine() == Engine::SQLite) {
        t.execPlain(QStringLiteral("PRAGMA user_version = %1").arg(version));
        return;
    }
    t.execPlain(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (版数 BIGINT NOT NULL)").arg(VersionTable));
    t.exec(QStringLiteral("DELETE FROM ") + VersionTable);
    t.exec(QStringLiteral("INSERT INTO %1 (版数) VALUES (?)").arg(VersionTable), {version});
}

// Splits a script into statements at semicolons outside quotes; comment lines are dropped.
QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!inQuote && line.trimmed().startsWith(QStringLiteral("--"))) continue;
        for (const QChar c : line) {
            if (c == u'\'') inQuote = !inQuote;
            if (c == u';' && !inQuote) {
                if (!cur.trimmed().isEmpty()) out << cur.trimmed();
                cur.clear();
            } else {
                cur += c;
            }
        }
        cur += u'\n';
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}
}

TableShape &SchemaObjects::table(const QString &name)
{
    for (TableShape &t : tables)
        if (t.name == name) return t;
    throw std::logic_error("a schema step names a table the previous version does not have");
}

QString HistoryTimestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int CurrentSchemaVersion() { return int(std::size(UpgradeSteps)); }

int SealedServerVersion()
{
    for (int v = 0; v < CurrentSchemaVersion(); ++v)
        if (UpgradeSteps[v].estimate == &SealArchiveAndGuardTaxRecords) return v + 1;
    throw std::logic_error("the step sealing the server's archive is missing");
}

SchemaObjects ExpectedObjects(int version)
{
    SchemaObjects o = firstVersion();
    for (int v = 0; v < version && v < CurrentSchemaVersion(); ++v) UpgradeSteps[v].objects(o);
    return o;
}

int SchemaVersionOf(QSqlDatabase db, const QString &operation)
{
    if (EngineOf(db) == Engine::SQLite) {
        QSqlQuery q = Select(db, operation, QStringLiteral("PRAGMA user_version"));
        return q.next() ? q.value(0).toInt() : 0;
    }
    QSqlQuery there = Select(db, operation,
                             QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE n.nspname = current_schema() AND c.relname = ?"),
                             {VersionTable});
    if (!there.next() || there.value(0).toInt() == 0) return 0;
    there.finish();
    QSqlQuery q = Select(db, operation, QStringLiteral("SELECT 版数 FROM ") + VersionTable);
    if (!q.next()) throw StoreError(operation, QStringLiteral("データの版を記録した表「%1」が空です。").arg(VersionTable));
    const int version = q.value(0).toInt();
    if (q.next()) throw StoreError(operation, QStringLiteral("データの版を記録した表「%1」に行が複数あります。").arg(VersionTable));
    return version;
}

qint16 CompanyTaxRate(QSqlDatabase master, const QString &operation)
{
    // The rate is the ninth row in ID order, as the program loads the company settings.
    QSqlQuery q = Select(master, operation, QStringLiteral("SELECT 数値 FROM 緒言 ORDER BY ID LIMIT 1 OFFSET 8"));
    return q.next() ? qint16(q.value(0).toInt()) : qint16(0);
}

void CreateSchema(Transaction &t, const SchemaParts &parts, const QStringList &sqlResources, int version)
{
    const Engine engine = t.engine();
    for (const QString &res : sqlResources) {
        QFile f(res);
        if (!f.open(QIODevice::ReadOnly))
            throw StoreError(t.operation(), QStringLiteral("SQLが見つかりません: ") + res);
        const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
        if (engine == Engine::SQLite) {
            for (const QString &stmt : statements) t.execPlain(StatementFor(engine, stmt));
            continue;
        }
        // The server takes a whole file in one go: one round trip instead of hundreds, which a
        // first start over a slow line feels.
        QStringList all;
        for (const QString &stmt : statements) all << StatementFor(engine, stmt);
        t.execPlain(all);
    }
    if (version == 0) return;
    // A new database of the server holds the company's rows already; a new file has no estimates.
    UpgradeContext context;
    if (parts.contains(DataFileKind::Master))
        context.companyTaxRate = [&t] { return CompanyTaxRate(t.db(), t.operation()); };
    RunUpgradeSteps(t, parts, context, version);
}

int RunUpgradeSteps(Transaction &t, const SchemaParts &parts, const UpgradeContext &context, int version)
{
    const int from = SchemaVersionOf(t.db(), t.operation());
    const int to = version < 0 ? CurrentSchemaVersion() : qMin(version, CurrentSchemaVersion());
    if (from >= to) return from;
    for (int v = from; v < to; ++v) {
        const UpgradeStep &step = UpgradeSteps[v];
        if (step.master && parts.contains(DataFileKind::Master)) step.master(t, context);
        if (step.estimate && parts.contains(DataFileKind::Estimate)) step.estimate(t, context);
    }
    writeVersion(t, to);
    // The owner's rights rule, applied again at every upgrade: tables a step adds are granted to
    // the PCs by the server's default privileges, and the version table only now exists.
    if (t.engine() == Engine::PostgreSQL && to >= SealedServerVersion()) LimitPcRights(t);
    // A step that did other than its description says is the program's fault: nothing of it stays.
    const SchemaCheck after = InspectSchema(t.db(), parts, t.operation());
    if (!after.ok())
        throw StoreError(t.operation(), QStringLiteral("新しい形式にした後の確認で違いが見つかりました。データは元のままです。") +
                                            SchemaProblems(after, QStringLiteral("更新したデータ"), parts));
    return from;
}

UpgradeContext FileUpgradeContext(const QString &masterFile)
{
    UpgradeContext c;
    c.companyTaxRate = [masterFile] {
        MaintenanceConnection master(masterFile, true);
        return CompanyTaxRate(master.db(), fileName(masterFile) + QStringLiteral(" の読み込み"));
    };
    return c;
}

void UpgradeDataFile(const QString &file, DataFileKind kind, const UpgradeContext &context, const UpgradeHook &hook)
{
    auto at = [&](UpgradePoint p) { if (hook) hook(p, file); };
    MaintenanceConnection c(file);
    Transaction t(c.db(), fileName(file) + QStringLiteral(" の更新"));
    at(UpgradePoint::Begun);
    RunUpgradeSteps(t, {kind}, context);
    at(UpgradePoint::StepsRun);
    t.commit();
    at(UpgradePoint::Committed);
}

QString UpgradedNotice(int fromVersion, const QString &keptIn, const QStringList &notes)
{
    QString text = QStringLiteral("データをこのプログラムの形式（データの版 %1 → %2）に更新しました。")
                       .arg(fromVersion)
                       .arg(CurrentSchemaVersion());
    for (int v = qMax(fromVersion, 0); v < CurrentSchemaVersion(); ++v) text += QString::fromUtf8(UpgradeSteps[v].what);
    for (const QString &note : notes) text += u'\n' + note;
    if (!keptIn.isEmpty()) text += QStringLiteral("\n更新前のデータは %1 に残してあります。").arg(keptIn);
    return text;
}
