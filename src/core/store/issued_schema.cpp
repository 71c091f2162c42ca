#include "issued_schema.h"

#include "engine.h"
#include "transaction.h"

namespace {
ColumnShape column(const char *name, ColumnKind kind, int key = 0)
{
    const bool integer = kind == ColumnKind::Integer;
    return {QString::fromUtf8(name), kind, integer, integer && key == 0 ? QStringLiteral("0") : QString(), key};
}

void create(Transaction &t, const QString &statement) { t.execPlain(StatementFor(t.engine(), statement)); }
}

void CreateIssuedDocumentsTable(Transaction &t, const UpgradeContext &)
{
    // 内容 stands last: a search reads the other columns without touching the document's pages.
    // 取引先検索 is the counterparty folded for the search; it is derived, so not in the chain.
    create(t, QStringLiteral(
                  "CREATE TABLE 発行書類 ("
                  "記録ID INTEGER NOT NULL PRIMARY KEY, 種類 TEXT, 元ID INTEGER NOT NULL DEFAULT 0, 番号 TEXT, "
                  "取引日 TEXT, 取引先 TEXT, 取引先検索 TEXT, 金額 INTEGER NOT NULL DEFAULT 0, 作成日時 TEXT, 端末 TEXT, "
                  "方法 TEXT, 送付先 TEXT, ファイル名 TEXT, 取消対象 INTEGER NOT NULL DEFAULT 0, 理由 TEXT, "
                  "SHA256 TEXT, 前ハッシュ TEXT, 記録ハッシュ TEXT, 内容 BLOB)"));
    create(t, QStringLiteral("CREATE INDEX 発行書類_取引日 ON 発行書類 (取引日)"));
    create(t, QStringLiteral("CREATE INDEX 発行書類_金額 ON 発行書類 (金額)"));
    create(t, QStringLiteral("CREATE INDEX 発行書類_文書 ON 発行書類 (種類, 元ID)"));
    // Nothing the program does changes or removes a record; these make any slip of ours, or a
    // tool run by mistake, fail loudly instead. Someone who drops them on purpose is found by the
    // chain.
    if (t.engine() == Engine::SQLite) {
        CreateIssuedFileTriggers(t);
        return;
    }
    t.execPlain(QStringLiteral("CREATE OR REPLACE FUNCTION 発行書類_追記のみ() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN RAISE EXCEPTION '発行書類の記録は変更も削除もできません'; END$$"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 発行書類_変更禁止 BEFORE UPDATE OR DELETE ON 発行書類 "
                               "FOR EACH ROW EXECUTE FUNCTION 発行書類_追記のみ()"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 発行書類_削除禁止 BEFORE TRUNCATE ON 発行書類 "
                               "FOR EACH STATEMENT EXECUTE FUNCTION 発行書類_追記のみ()"));
}

void CreateIssuedFileTriggers(Transaction &t)
{
    t.execPlain(QStringLiteral("CREATE TRIGGER 発行書類_変更禁止 BEFORE UPDATE ON 発行書類 "
                               "BEGIN SELECT RAISE(ABORT, '発行書類の記録は変更できません'); END"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 発行書類_削除禁止 BEFORE DELETE ON 発行書類 "
                               "BEGIN SELECT RAISE(ABORT, '発行書類の記録は削除できません'); END"));
}

void AddIssuedDocumentObjects(SchemaObjects &o)
{
    using K = ColumnKind;
    const QString table = QStringLiteral("発行書類");
    o.tables << TableShape{table, DataFileKind::Estimate,
                          {column("記録ID", K::Integer, 1), column("種類", K::Text), column("元ID", K::Integer),
                           column("番号", K::Text), column("取引日", K::Text), column("取引先", K::Text),
                           column("取引先検索", K::Text), column("金額", K::Integer), column("作成日時", K::Text),
                           column("端末", K::Text), column("方法", K::Text), column("送付先", K::Text),
                           column("ファイル名", K::Text), column("取消対象", K::Integer), column("理由", K::Text),
                           column("SHA256", K::Text), column("前ハッシュ", K::Text), column("記録ハッシュ", K::Text),
                           column("内容", K::Blob)}};
    o.indexes << IndexShape{QStringLiteral("発行書類_取引日"), table, {QStringLiteral("取引日")}, false}
              << IndexShape{QStringLiteral("発行書類_金額"), table, {QStringLiteral("金額")}, false}
              << IndexShape{QStringLiteral("発行書類_文書"), table, {QStringLiteral("種類"), QStringLiteral("元ID")}, false};
    o.triggers << TriggerShape{QStringLiteral("発行書類_変更禁止"), table} << TriggerShape{QStringLiteral("発行書類_削除禁止"), table};
}

void AddIssuedPersonColumn(Transaction &t, const UpgradeContext &)
{
    // Neither statement changes a record, so the triggers refusing changes do not stand in the way.
    create(t, QStringLiteral("ALTER TABLE 発行書類 ADD COLUMN 担当者 TEXT"));
    create(t, QStringLiteral("CREATE INDEX 発行書類_担当者 ON 発行書類 (担当者)"));
}

void AddIssuedPersonObjects(SchemaObjects &o)
{
    const QString table = QStringLiteral("発行書類");
    o.table(table).columns << column("担当者", ColumnKind::Text);
    o.indexes << IndexShape{QStringLiteral("発行書類_担当者"), table, {QStringLiteral("担当者")}, false};
}
