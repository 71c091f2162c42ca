#include "invoice_schema.h"

#include "engine.h"
#include "transaction.h"
#include "shell/invoice_rows.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
ColumnShape key(const char *name, int position)
{
    return {QString::fromUtf8(name), ColumnKind::Integer, true, QString(), position};
}
ColumnShape integer(const char *name, const char *defaultValue = "0")
{
    return {QString::fromUtf8(name), ColumnKind::Integer, true, QString::fromUtf8(defaultValue)};
}
ColumnShape text(const char *name) { return {QString::fromUtf8(name), ColumnKind::Text}; }

void create(Transaction &t, const char *statement)
{
    t.execPlain(StatementFor(t.engine(), QString::fromUtf8(statement)));
}
}

void CreateInvoiceSettingsTable(Transaction &t, const UpgradeContext &)
{
    create(t, "CREATE TABLE 請求設定 ("
              "ID INTEGER NOT NULL PRIMARY KEY, 登録番号 TEXT, 銀行名 TEXT, 支店名 TEXT, 口座種別 TEXT, 口座番号 TEXT, "
              "口座名義 TEXT, 支払月 INTEGER NOT NULL DEFAULT 1, 支払日 INTEGER NOT NULL DEFAULT 31, "
              "端数処理 INTEGER NOT NULL DEFAULT 0, 版 INTEGER NOT NULL DEFAULT 0)");
    // One row the settings dialog edits: the due date at the end of the next month and the tax
    // truncated, as the estimates have always done it.
    t.exec(QStringLiteral("INSERT INTO 請求設定 (ID, 口座種別) VALUES (1, ?)"), {QStringLiteral("普通")});
}

void CreateInvoiceTables(Transaction &t, const UpgradeContext &)
{
    create(t, "CREATE TABLE 請求書 ("
              "請求ID INTEGER NOT NULL PRIMARY KEY, MSTID INTEGER NOT NULL DEFAULT 0, 状態 INTEGER NOT NULL DEFAULT 0, "
              "請求日 TEXT, 支払期限 TEXT, 宛名 TEXT, 件名 TEXT, 現場名称 TEXT, 備考 TEXT, "
              "訂正元ID INTEGER NOT NULL DEFAULT 0, 取消理由 TEXT, 取消日 TEXT, 発行日 TEXT, "
              "端数処理 INTEGER NOT NULL DEFAULT 0, 登録番号 TEXT, 振込先 TEXT, "
              "税抜10 INTEGER NOT NULL DEFAULT 0, 消費税10 INTEGER NOT NULL DEFAULT 0, "
              "税抜8 INTEGER NOT NULL DEFAULT 0, 消費税8 INTEGER NOT NULL DEFAULT 0, "
              "対象外 INTEGER NOT NULL DEFAULT 0, 請求額 INTEGER NOT NULL DEFAULT 0, 版 INTEGER NOT NULL DEFAULT 0)");
    create(t, "CREATE TABLE 請求明細 ("
              "請求ID INTEGER NOT NULL, 行番号 INTEGER NOT NULL, 見積行番号 INTEGER NOT NULL DEFAULT 0, "
              "種別 INTEGER NOT NULL DEFAULT 0, 名称 TEXT, 数量 TEXT, 数量書式 TEXT, "
              "契約金額 INTEGER NOT NULL DEFAULT 0, 前回金額 INTEGER NOT NULL DEFAULT 0, 今回金額 INTEGER NOT NULL DEFAULT 0, "
              "税区分 INTEGER NOT NULL DEFAULT 10, 請求方法 INTEGER NOT NULL DEFAULT 0, 請求率 INTEGER NOT NULL DEFAULT 0, "
              "PRIMARY KEY (請求ID, 行番号))");
    create(t, "CREATE TABLE 入金 ("
              "請求ID INTEGER NOT NULL, 入金番号 INTEGER NOT NULL, 入金日 TEXT, 金額 INTEGER NOT NULL DEFAULT 0, "
              "入金方法 INTEGER NOT NULL DEFAULT 0, 振込手数料 INTEGER NOT NULL DEFAULT 0, 備考 TEXT, "
              "PRIMARY KEY (請求ID, 入金番号))");
    // The last number given in each year: one row per year, updated inside the saving
    // transaction, so numbers are never shared nor skipped and no table is locked for it.
    create(t, "CREATE TABLE 請求採番 (年 INTEGER NOT NULL PRIMARY KEY, 最終番号 INTEGER NOT NULL DEFAULT 0)");
    create(t, "CREATE INDEX 請求書_見積 ON 請求書 (MSTID)");
}

void AddInvoiceObjects(SchemaObjects &o)
{
    using K = DataFileKind;
    o.tables << TableShape{QStringLiteral("請求設定"), K::Master,
                          {key("ID", 1), text("登録番号"), text("銀行名"), text("支店名"), text("口座種別"), text("口座番号"),
                           text("口座名義"), integer("支払月", "1"), integer("支払日", "31"), integer("端数処理"), integer("版")}};
    o.tables << TableShape{QStringLiteral("請求書"), K::Estimate,
                          {key("請求ID", 1), integer("MSTID"), integer("状態"), text("請求日"), text("支払期限"), text("宛名"),
                           text("件名"), text("現場名称"), text("備考"), integer("訂正元ID"), text("取消理由"), text("取消日"),
                           text("発行日"), integer("端数処理"), text("登録番号"), text("振込先"), integer("税抜10"),
                           integer("消費税10"), integer("税抜8"), integer("消費税8"), integer("対象外"), integer("請求額"),
                           integer("版")}};
    o.tables << TableShape{QStringLiteral("請求明細"), K::Estimate,
                          {key("請求ID", 1), key("行番号", 2), integer("見積行番号"), integer("種別"), text("名称"), text("数量"),
                           text("数量書式"), integer("契約金額"), integer("前回金額"), integer("今回金額"), integer("税区分", "10"),
                           integer("請求方法"), integer("請求率")}};
    o.tables << TableShape{QStringLiteral("入金"), K::Estimate,
                          {key("請求ID", 1), key("入金番号", 2), text("入金日"), integer("金額"), integer("入金方法"),
                           integer("振込手数料"), text("備考")}};
    o.tables << TableShape{QStringLiteral("請求採番"), K::Estimate, {key("年", 1), integer("最終番号")}};
    o.indexes << IndexShape{QStringLiteral("請求書_見積"), QStringLiteral("請求書"), {QStringLiteral("MSTID")}, false};
}

void ReadStoredSums(const QSqlQuery &q, int first, InvoiceHeader &h)
{
    Currency *const sums[] = {&h.税抜10, &h.消費税10, &h.税抜8, &h.消費税8, &h.対象外, &h.請求額};
    for (Currency *sum : sums) *sum = Currency::fromRaw(q.value(first++).toLongLong());
}

QString PreviouslyBilledQuery()
{
    return QStringLiteral("SELECT d.見積行番号, SUM(d.今回金額) FROM 請求明細 d JOIN 請求書 h ON h.請求ID = d.請求ID "
                          "WHERE h.MSTID = ? AND h.状態 = ? AND h.請求ID <> ? AND h.請求ID <> ? GROUP BY d.見積行番号");
}

QVariantList PreviouslyBilledValues(qint32 mstid, qint32 self, qint32 corrected)
{
    return {mstid, qint16(InvoiceState::Issued), self, corrected};
}

std::map<qint16, Currency> PreviouslyBilledOf(QSqlQuery &q)
{
    std::map<qint16, Currency> billed;
    while (q.next()) billed[qint16(q.value(0).toInt())] = Currency::fromRaw(q.value(1).toLongLong());
    return billed;
}
