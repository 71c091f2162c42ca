#include "server_guards.h"

#include "engine.h"
#include "store_error.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// The fields the seal covers, each as text, read from `row` (a record, or the append's variable).
// 内容 is covered through SHA256, which the server computes itself.
QString sealedFields(const QString &row)
{
    QStringList fields;
    for (const char *f : {"記録ID::text", "種類", "元ID::text", "番号", "取引日", "取引先", "金額::text", "作成日時", "端末", "方法",
                          "送付先", "ファイル名", "取消対象::text", "理由", "SHA256", "前ハッシュ", "担当者"})
        fields << row + u'.' + QString::fromUtf8(f);
    return QStringLiteral("ARRAY[%1]").arg(fields.join(QStringLiteral(", ")));
}

// Any number that names the archive's lock among the program's advisory locks; the same as the
// appends of the files' time took, so that a PC of the version before, still running during the
// upgrade, waits for it too.
constexpr qint64 ArchiveLockKey = 0x436f7276'48616b6bLL;

ColumnShape column(const char *name, ColumnKind kind, bool notNull, const char *defaultValue = "", int key = 0)
{
    return {QString::fromUtf8(name), kind, notNull, QString::fromUtf8(defaultValue), key};
}

// The seal's key, in a table of the owner's alone.
void makeSealKey(Transaction &t)
{
    // The key: 256 bits from the server's strong random source, kept with the HMAC's inner and
    // outer pads already applied, in a table no PC may read.
    t.execPlain(StatementFor(t.engine(), QStringLiteral("CREATE TABLE 発行書類鍵 (ID INTEGER NOT NULL PRIMARY KEY, 内鍵 BLOB NOT NULL, "
                                                        "外鍵 BLOB NOT NULL, 封印開始 INTEGER NOT NULL DEFAULT 1)")));
    t.execPlain(QStringLiteral("REVOKE ALL ON 発行書類鍵 FROM PUBLIC"));
    t.execPlain(QStringLiteral(
        "DO $$DECLARE "
        "k bytea := decode(replace(gen_random_uuid()::text, '-', '') || replace(gen_random_uuid()::text, '-', '') || repeat('00', 32), 'hex'); "
        "i bytea := k; o bytea := k; "
        "BEGIN "
        "FOR n IN 0..63 LOOP i := set_byte(i, n, get_byte(k, n) # 54); o := set_byte(o, n, get_byte(k, n) # 92); END LOOP; "
        "INSERT INTO 発行書類鍵 (ID, 内鍵, 外鍵, 封印開始) VALUES (1, i, o, (SELECT COALESCE(MAX(記録ID), 0) + 1 FROM 発行書類)); "
        "END$$"));
}

// The functions that seal a record, append one sealed, and tell 検証 where the seal is broken.
void makeSealFunctions(Transaction &t)
{
    // The sealed text: each field with its length before it, so that no two records give the same.
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 発行書類_封印値(f text[]) RETURNS text LANGUAGE plpgsql STABLE SET search_path FROM CURRENT AS $$"
        "DECLARE s text := 'corvassa-sealed-1;'; v text; k 発行書類鍵; "
        "BEGIN "
        "FOREACH v IN ARRAY f LOOP v := COALESCE(v, ''); s := s || octet_length(convert_to(v, 'UTF8')) || ':' || v || ';'; END LOOP; "
        "SELECT * INTO STRICT k FROM 発行書類鍵 WHERE ID = 1; "
        "RETURN encode(sha256(k.外鍵 || sha256(k.内鍵 || convert_to(s, 'UTF8'))), 'hex'); "
        "END$$"));
    // Only the owner, and the owner's functions below, may seal: a PC that could seal any text
    // could also seal a record it made up.
    t.execPlain(QStringLiteral("REVOKE EXECUTE ON FUNCTION 発行書類_封印値(text[]) FROM PUBLIC"));

    // The one way in for the PCs: the next number, the link to the record before, the bytes'
    // SHA-256 and the seal, all made here, one append at a time.
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 発行書類_追加(a_種類 text, a_元ID bigint, a_番号 text, a_取引日 text, a_取引先 text, a_取引先検索 text, "
        "a_金額 bigint, a_作成日時 text, a_端末 text, a_方法 text, a_送付先 text, a_ファイル名 text, a_取消対象 bigint, a_理由 text, "
        "a_担当者 text, a_内容 bytea) "
        "RETURNS TABLE (o_記録ID bigint, o_前ハッシュ text, o_SHA256 text, o_記録ハッシュ text) "
        "LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$"
        "DECLARE d 発行書類; "
        "BEGIN "
        "PERFORM pg_advisory_xact_lock(%1); "
        "SELECT x.記録ID + 1, x.記録ハッシュ INTO d.記録ID, d.前ハッシュ FROM 発行書類 x ORDER BY x.記録ID DESC LIMIT 1; "
        "IF NOT FOUND THEN d.記録ID := 1; d.前ハッシュ := repeat('0', 64); END IF; "
        "d.種類 := a_種類; d.元ID := a_元ID; d.番号 := a_番号; d.取引日 := a_取引日; d.取引先 := a_取引先; d.取引先検索 := a_取引先検索; "
        "d.金額 := a_金額; d.作成日時 := a_作成日時; d.端末 := a_端末; d.方法 := a_方法; d.送付先 := a_送付先; "
        "d.ファイル名 := a_ファイル名; d.取消対象 := a_取消対象; d.理由 := a_理由; d.担当者 := a_担当者; d.内容 := a_内容; "
        "d.SHA256 := encode(sha256(COALESCE(a_内容, ''::bytea)), 'hex'); "
        "d.記録ハッシュ := 発行書類_封印値(%2); "
        "INSERT INTO 発行書類 VALUES (d.*); "
        "RETURN QUERY SELECT d.記録ID, d.前ハッシュ, d.SHA256, d.記録ハッシュ; "
        "END$$")
                    .arg(ArchiveLockKey)
                    .arg(sealedFields(QStringLiteral("d"))));
    // What 検証 asks the server: from where it sealed, and the first record since whose hash is
    // not its seal. It tells no seal, so it helps nobody make one.
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 発行書類_封印検証() RETURNS TABLE (o_封印開始 bigint, o_破れ bigint) "
        "LANGUAGE sql STABLE SECURITY DEFINER SET search_path FROM CURRENT AS $$"
        "SELECT k.封印開始, COALESCE((SELECT MIN(d.記録ID) FROM 発行書類 d WHERE d.記録ID >= k.封印開始 "
        "AND d.記録ハッシュ IS DISTINCT FROM 発行書類_封印値(%1)), 0) FROM 発行書類鍵 k WHERE k.ID = 1"
        "$$")
                    .arg(sealedFields(QStringLiteral("d"))));
}

// Issued invoices and their lines: changed only by 取消.
void guardIssuedInvoices(Transaction &t)
{
    // An issued invoice is a record of what was billed: it changes only by being withdrawn (取消,
    // which the program also uses to hold the row while it records a payment), and never goes.
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 請求書_発行後() RETURNS trigger LANGUAGE plpgsql AS $$"
        "BEGIN "
        "IF OLD.状態 = 0 THEN IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END IF; "
        "IF TG_OP = 'UPDATE' AND to_jsonb(NEW) - '状態' - '取消理由' - '取消日' - '版' = to_jsonb(OLD) - '状態' - '取消理由' - '取消日' - '版' "
        "AND ((NEW.状態 = OLD.状態 AND NEW.版 = OLD.版 AND NEW.取消理由 IS NOT DISTINCT FROM OLD.取消理由 "
        "AND NEW.取消日 IS NOT DISTINCT FROM OLD.取消日) OR (OLD.状態 = 1 AND NEW.状態 = 2 AND NEW.版 = OLD.版 + 1)) THEN RETURN NEW; END IF; "
        "RAISE EXCEPTION '発行した請求書（請求ID %）は、取消のほかに変更も削除もできません', OLD.請求ID; "
        "END$$"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 請求書_発行後変更禁止 BEFORE UPDATE OR DELETE ON 請求書 "
                               "FOR EACH ROW EXECUTE FUNCTION 請求書_発行後()"));
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 請求明細_発行後() RETURNS trigger LANGUAGE plpgsql AS $$"
        "DECLARE ids bigint[] := CASE TG_OP WHEN 'INSERT' THEN ARRAY[NEW.請求ID] WHEN 'DELETE' THEN ARRAY[OLD.請求ID] "
        "ELSE ARRAY[OLD.請求ID, NEW.請求ID] END; "
        "BEGIN "
        "IF EXISTS (SELECT 1 FROM 請求書 WHERE 請求ID = ANY (ids) AND 状態 <> 0) THEN "
        "RAISE EXCEPTION '発行した請求書の明細は変更できません（請求ID %）', ids[1]; END IF; "
        "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; "
        "END$$"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 請求明細_発行後変更禁止 BEFORE INSERT OR UPDATE OR DELETE ON 請求明細 "
                               "FOR EACH ROW EXECUTE FUNCTION 請求明細_発行後()"));
}

// Payments: moved, never rewritten.
void guardPayments(Transaction &t)
{
    // A payment is never rewritten; it moves, as it is, to the invoice that corrects its own. (The
    // server folds the column's name to 請求id, which is how a row's JSON names it.)
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 入金_書換禁止() RETURNS trigger LANGUAGE plpgsql AS $$"
        "BEGIN "
        "IF to_jsonb(NEW) - '請求id' = to_jsonb(OLD) - '請求id' "
        "AND EXISTS (SELECT 1 FROM 請求書 WHERE 請求ID = NEW.請求ID AND 訂正元ID = OLD.請求ID) THEN RETURN NEW; END IF; "
        "RAISE EXCEPTION '入金の記録は書き換えられません（請求ID %、入金番号 %）', OLD.請求ID, OLD.入金番号; "
        "END$$"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 入金_書換禁止 BEFORE UPDATE ON 入金 FOR EACH ROW EXECUTE FUNCTION 入金_書換禁止()"));
}

// The counters 採番 and 請求採番: they only rise.
void guardNumbers(Transaction &t)
{
    // A number set back would be given twice.
    t.execPlain(QStringLiteral(
        "CREATE FUNCTION 番号_戻し禁止() RETURNS trigger LANGUAGE plpgsql AS $$"
        "BEGIN "
        "IF to_jsonb(NEW) - TG_ARGV[0] = to_jsonb(OLD) - TG_ARGV[0] "
        "AND (to_jsonb(NEW) ->> TG_ARGV[0])::bigint >= (to_jsonb(OLD) ->> TG_ARGV[0])::bigint THEN RETURN NEW; END IF; "
        "RAISE EXCEPTION '%の番号は戻せません', TG_TABLE_NAME; "
        "END$$"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 採番_戻し禁止 BEFORE UPDATE ON 採番 FOR EACH ROW EXECUTE FUNCTION 番号_戻し禁止('最終')"));
    t.execPlain(QStringLiteral("CREATE TRIGGER 請求採番_戻し禁止 BEFORE UPDATE ON 請求採番 "
                               "FOR EACH ROW EXECUTE FUNCTION 番号_戻し禁止('最終番号')"));
}
}

void SealArchiveAndGuardTaxRecords(Transaction &t, const UpgradeContext &)
{
    if (t.engine() != Engine::PostgreSQL) return;
    makeSealKey(t);
    makeSealFunctions(t);
    guardIssuedInvoices(t);
    guardPayments(t);
    guardNumbers(t);
}

void SealAndGuardObjects(SchemaObjects &o)
{
    using K = ColumnKind;
    TableShape key{QStringLiteral("発行書類鍵"), DataFileKind::Estimate,
                   {column("ID", K::Integer, true, "", 1), column("内鍵", K::Blob, true), column("外鍵", K::Blob, true),
                    column("封印開始", K::Integer, true, "1")}};
    key.serverOnly = true;
    o.tables << key;
    for (const auto &[name, table] : {std::pair{"請求書_発行後変更禁止", "請求書"}, {"請求明細_発行後変更禁止", "請求明細"},
                                      {"入金_書換禁止", "入金"}, {"採番_戻し禁止", "採番"}, {"請求採番_戻し禁止", "請求採番"}})
        o.triggers << TriggerShape{QString::fromUtf8(name), QString::fromUtf8(table), true};
}

void LimitPcRights(Transaction &t)
{
    if (t.engine() != Engine::PostgreSQL) return;
    // Every role the owner granted rights on a table of this schema to, by name; the owner keeps
    // its own.
    t.execPlain(QStringLiteral(
        "DO $$DECLARE who text; "
        "BEGIN "
        "FOR who IN SELECT DISTINCT pg_get_userbyid(a.grantee) FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
        "WHERE c.relnamespace = current_schema()::regnamespace AND a.grantee <> c.relowner AND a.grantee <> 0 LOOP "
        "EXECUTE format('REVOKE UPDATE, DELETE, TRUNCATE ON 単価履歴 FROM %I', who); "
        "EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON 発行書類, データ版 FROM %I', who); "
        "EXECUTE format('REVOKE ALL ON 発行書類鍵 FROM %I', who); "
        "EXECUTE format('REVOKE DELETE, TRUNCATE ON 採番, 請求採番 FROM %I', who); "
        "END LOOP; "
        "END$$"));
}

SealCheck CheckServerSeal(QSqlDatabase db, const QString &operation)
{
    QSqlQuery q = Select(db, operation, QStringLiteral("SELECT o_封印開始, o_破れ FROM 発行書類_封印検証()"));
    if (!q.next()) throw StoreError(operation, QStringLiteral("サーバーの発行書類の封印の鍵がありません。"));
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}
