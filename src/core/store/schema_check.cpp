// The check of a database's objects against the program's list for its version, on both engines.
#include "schema.h"

#include "engine.h"
#include "transaction.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {
// What a database holds, read from either engine into one shape.
struct FoundColumn {
    // type is the engine's own spelling, compared against typeName; defaultValue is the text the
    // engine reports and goes through plainDefault first; key is the 1-based place in the primary
    // key, 0 outside it, as in ColumnShape.
    QString name, type, defaultValue;
    bool notNull = false;
    int key = 0;
    bool computed = false;  // a generated or identity column
};
struct FoundTable {
    QString name;
    // Only the SQLite reader fills this, and only tableProblems on SQLite scans it through
    // unknownClauses.
    QString sql;  // SQLite's CREATE statement; the server keeps none
    QList<FoundColumn> columns;
};
struct FoundIndex {
    // Besides indexes, this shape carries each trigger too, with only name and table filled.
    QString name, table;
    QStringList columns;
    bool unique = false;
    // A partial index that bears one of the program's index names is reported as wrongly defined,
    // whatever its columns.
    bool partial = false;  // with a condition or on expressions
};
struct FoundSchema {
    QList<FoundTable> tables;
    QList<FoundIndex> indexes;  // declared indexes, not a primary key's own
    QStringList foreign;        // views, triggers, rules and the like, already named
    QList<FoundIndex> triggers; // name and table of each trigger, to be told ours from others'
};

// On the server this table is not in any version's list of tables, so compare passes over it
// instead of calling it foreign.
const QString VersionTable = QStringLiteral("データ版");

// For example named("表", "x") gives 表「x」, the form in which every entry of SchemaCheck::foreign is
// written.
QString named(const QString &what, const QString &name) { return what + u'「' + name + u'」'; }

// Every name in this check is compared without case (here, or through toLower in the sets of
// compare), so a table written in other letters still counts as the same one.
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives the first table of that name, pointing into `s`, so the pointer holds only while `s` is
// alive and unchanged.
const FoundTable *findTable(const FoundSchema &s, const QString &name)
{
    for (const FoundTable &t : s.tables)
        if (sameName(t.name, name)) return &t;
    return nullptr;
}

// ---- reading SQLite ----

FoundSchema readSqlite(QSqlDatabase db, const SchemaObjects &expected, const QString &op)
{
    FoundSchema s;
    // The engine's own tables (statistics and the like) are its business, not the schema's.
    QSqlQuery m = Select(db, op, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (m.next()) {
        const QString type = m.value(0).toString(), name = m.value(1).toString();
        // The table's CREATE statement is kept for unknownClauses; its columns are filled in
        // below, for known tables only.
        if (type == QLatin1String("table")) s.tables << FoundTable{name, m.value(3).toString(), {}};
        else if (type == QLatin1String("index")) {
            // An index without a statement belongs to a key of its table's own definition.
            if (!m.value(3).isNull()) s.indexes << FoundIndex{name, m.value(2).toString(), {}, false, false};
        } else if (type == QLatin1String("view")) s.foreign << named(QStringLiteral("ビュー"), name);
        else if (type == QLatin1String("trigger")) s.triggers << FoundIndex{name, m.value(2).toString(), {}, false, false};
        else s.foreign << named(type, name);
    }
    m.finish();
    // Columns only of the tables the program knows: a foreign table may be of a kind the engine
    // cannot even describe here (a virtual table of a module not loaded).
    for (FoundTable &t : s.tables) {
        bool ours = false;
        for (const TableShape &shape : expected.tables) ours = ours || sameName(shape.name, t.name);
        if (!ours) continue;
        // table_xinfo also lists hidden columns, and a nonzero hidden marks a generated one as
        // computed; ORDER BY cid keeps the declared order, which tableProblems compares position
        // by position.
        QSqlQuery c = Select(db, op, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                                    "FROM pragma_table_xinfo(?) ORDER BY cid"), {t.name});
        while (c.next())
            t.columns << FoundColumn{c.value(0).toString(), c.value(1).toString(), c.value(3).toString(),
                                     c.value(2).toInt() != 0, c.value(4).toInt(), c.value(5).toInt() != 0};
    }
    for (FoundIndex &i : s.indexes) {
        // When the index is not listed, unique and partial both stay false.
        QSqlQuery l = Select(db, op, QStringLiteral("SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"),
                             {i.table, i.name});
        if (l.next()) {
            i.unique = l.value(0).toInt() != 0;
            i.partial = l.value(1).toInt() != 0;
        }
        l.finish();
        // A column number below 0 is an expression.
        QSqlQuery c = Select(db, op, QStringLiteral("SELECT name, cid FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
                             {i.name});
        // Only key = 1 rows are read, so the row columns that index_xinfo appends after the key
        // columns are left out of the comparison.
        while (c.next()) {
            if (c.value(1).toInt() < 0) i.partial = true;
            i.columns << c.value(0).toString();
        }
    }
    return s;
}

// The words of a table's CREATE statement other than its names, the column kinds and the few
// clauses the delivered schema uses: whatever else it says (CHECK, ON CONFLICT, COLLATE,
// REFERENCES, GENERATED, AUTOINCREMENT, WITHOUT ROWID, ...) the program did not write.
QStringList unknownClauses(const QString &sql, const TableShape &shape)
{
    // Any other word that is not the table's name or one of its columns is reported; for "CREATE
    // TABLE t (a INTEGER CHECK (a > 0))" the result is "CHECK" and ">".
    static const QSet<QString> allowed{QStringLiteral("CREATE"), QStringLiteral("TABLE"), QStringLiteral("PRIMARY"),
                                       QStringLiteral("KEY"),    QStringLiteral("NOT"),   QStringLiteral("NULL"),
                                       QStringLiteral("DEFAULT"), QStringLiteral("INTEGER"), QStringLiteral("TEXT"),
                                       QStringLiteral("REAL"),   QStringLiteral("BLOB")};
    auto known = [&](const QString &word) {
        // Keywords are matched upper-cased; names go through sameName, so the case a statement
        // uses does not matter.
        if (allowed.contains(word.toUpper()) || sameName(word, shape.name)) return true;
        for (const ColumnShape &c : shape.columns)
            if (sameName(word, c.name)) return true;
        return false;
    };
    QStringList unknown;
    const qsizetype n = sql.size();
    // Each branch moves i past what it has read: separators, comments, literals, quoted names,
    // numbers, words, or one unknown character.
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // Plus and minus are separators so that a signed default such as -1 is read as a number;
        // two minus signs start a comment running to the end of the line.
        if (c.isSpace() || c == u'(' || c == u')' || c == u',' || c == u';' || c == u'+' || c == u'-') {
            if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
                while (i < n && sql[i] != u'\n') ++i;
            } else {
                ++i;
            }
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // A block comment is skipped to its closing mark, or to the end when it has none.
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'') {  // a literal, as a default may be
            // Inside a literal a doubled quote is part of the text and skipped as a pair: in
            // 'it''s' the loop stops only at the last quote, and the text itself is never checked.
            ++i;
            while (i < n && !(sql[i] == u'\'' && (i + 1 >= n || sql[i + 1] != u'\''))) i += sql[i] == u'\'' ? 2 : 1;
            ++i;
        } else if (c == u'"' || c == u'`' || c == u'[') {  // a quoted name
            // Square brackets close with ], double quotes and backticks with the same mark; the
            // name inside must still be one the program knows.
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const QString word = sql.mid(i + 1, (end < 0 ? n : end) - i - 1);
            if (!known(word)) unknown << word;
            i = end < 0 ? n : end + 1;
        } else if (c.isDigit() || c == u'.') {
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.')) ++i;
        } else if (c.isLetterOrNumber() || c == u'_' || c.unicode() > 0x7f) {
            // Characters beyond ASCII count as word characters, so a Japanese table or column name
            // is read as one word.
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || (sql[j].unicode() > 0x7f && !sql[j].isSpace()))) ++j;
            const QString word = sql.mid(i, j - i);
            if (!known(word)) unknown << word;
            i = j;
        } else {
            // A lone sign such as = or > is itself something the program did not write.
            unknown << QString(c);
            ++i;
        }
    }
    // Each unknown word is listed once; tableProblems shows only the first five.
    unknown.removeDuplicates();
    return unknown;
}

// ---- reading the server ----

QString serverColumnList(const QString &keys, const QString &relation)
{
    // Builds a SQL expression: the key's attribute numbers are unnested in their order, turned
    // into column names of the relation, and joined with character 31, on which readServer splits
    // them again.
    return QStringLiteral("array_to_string(ARRAY(SELECT a.attname FROM unnest(%1) WITH ORDINALITY AS k(num, ord) "
                          "JOIN pg_attribute a ON a.attrelid = %2 AND a.attnum = k.num ORDER BY k.ord), chr(31))")
        .arg(keys, relation);
}

FoundSchema readServer(QSqlDatabase db, const QString &op)
{
    // Reads only the current schema's objects, into the same shapes as readSqlite.
    FoundSchema s;
    const QString inSchema = QStringLiteral("JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()");
    // One row per column; the outer joins still give a relation without columns one row, with a
    // null column name. Kinds r, p and f are taken as tables, v and m as views.
    QSqlQuery r = Select(db, op,
                         QStringLiteral("SELECT c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod), "
                                        "a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
                                        "COALESCE(a.attgenerated <> '' OR a.attidentity <> '', false) "
                                        "FROM pg_class c LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
                                        "AND NOT a.attisdropped LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
                                        "AND d.adnum = a.attnum ") +
                             inSchema + QStringLiteral(" AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname, a.attnum"));
    // Maps a table's name to its place in s.tables, so rows of the same table add to one entry.
    QHash<QString, qsizetype> tableAt;
    while (r.next()) {
        const QString name = r.value(0).toString(), kind = r.value(1).toString();
        // A view gives one row per column, so it is listed once only.
        if (kind == QLatin1String("v") || kind == QLatin1String("m")) {
            const QString view = named(QStringLiteral("ビュー"), name);
            if (!s.foreign.contains(view)) s.foreign << view;
            continue;
        }
        if (!tableAt.contains(name)) {
            tableAt.insert(name, s.tables.size());
            s.tables << FoundTable{name, QString(), {}};
        }
        // The row of a relation without columns makes its entry and adds none.
        if (r.value(2).isNull()) continue;
        // The key stays 0 here; the primary key constraint below gives each column its place.
        s.tables[tableAt.value(name)].columns
            << FoundColumn{r.value(2).toString(), r.value(3).toString(), r.value(5).toString(), r.value(4).toBool(), 0,
                           r.value(6).toBool()};
    }
    r.finish();
    const QString columnsOfConstraint = serverColumnList(QStringLiteral("con.conkey"), QStringLiteral("con.conrelid"));
    // indkey is cast to an array so that unnest can read it as the constraint's key is read.
    const QString columnsOfIndex = serverColumnList(QStringLiteral("i.indkey::int2[]"), QStringLiteral("i.indrelid"));
    // One listing of constraints, declared indexes other than the primary key's, user triggers,
    // rules and row policies, each row tagged by its first column; an index's flag is x when it
    // has a condition or expressions, else u when unique.
    QSqlQuery o = Select(
        db, op,
        QStringLiteral("SELECT 'c', con.conname::text, c.relname::text, con.contype::text, %1 FROM pg_constraint con "
                       "JOIN pg_class c ON c.oid = con.conrelid %3 "
                       "UNION ALL SELECT 'i', ic.relname::text, c.relname::text, CASE WHEN i.indpred IS NOT NULL OR "
                       "i.indexprs IS NOT NULL THEN 'x' WHEN i.indisunique THEN 'u' ELSE '' END, %2 FROM pg_index i "
                       "JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class c ON c.oid = i.indrelid %3 AND NOT i.indisprimary "
                       "UNION ALL SELECT 't', t.tgname::text, c.relname::text, '', '' FROM pg_trigger t "
                       "JOIN pg_class c ON c.oid = t.tgrelid %3 AND NOT t.tgisinternal "
                       "UNION ALL SELECT 'r', rulename::text, tablename::text, '', '' FROM pg_rules WHERE schemaname = current_schema() "
                       "UNION ALL SELECT 'p', p.polname::text, c.relname::text, '', '' FROM pg_policy p "
                       "JOIN pg_class c ON c.oid = p.polrelid %3")
            .arg(columnsOfConstraint, columnsOfIndex, inSchema));
    while (o.next()) {
        const QString what = o.value(0).toString(), name = o.value(1).toString(), table = o.value(2).toString();
        const QString flag = o.value(3).toString();
        // Triggers, rules and policies give an empty list; SkipEmptyParts keeps it empty rather
        // than one empty name.
        const QStringList columns = o.value(4).toString().split(QChar(31), Qt::SkipEmptyParts);
        if (what == QLatin1String("c") && flag == QLatin1String("p") && tableAt.contains(table)) {
            FoundTable &t = s.tables[tableAt.value(table)];
            // Each column gets its 1-based place in the key, and 0 when absent since indexOf gives
            // -1: with PRIMARY KEY (b, a), b is 1, a is 2 and any other column 0.
            for (FoundColumn &c : t.columns) c.key = int(columns.indexOf(c.name) + 1);
        } else if (what == QLatin1String("c") && flag != QLatin1String("n")) {
            // A not-null constraint (n) is passed over because attnotnull already gives it; every
            // other kind of constraint is listed by name as not the program's.
            s.foreign << named(QStringLiteral("制約"), name);
        } else if (what == QLatin1String("i")) {
            s.indexes << FoundIndex{name, table, columns, flag == QLatin1String("u"), flag == QLatin1String("x")};
        } else if (what == QLatin1String("t")) {
            s.triggers << FoundIndex{name, table, {}, false, false};
        } else if (what == QLatin1String("r")) {
            s.foreign << named(QStringLiteral("ルール"), name);
        } else if (what == QLatin1String("p")) {
            s.foreign << named(QStringLiteral("行のポリシー"), name);
        }
    }
    return s;
}

// ---- comparing ----

QString typeName(Engine engine, ColumnKind kind)
{
    // The found type is compared with these without case, so the server's format_type must give
    // exactly these words.
    switch (kind) {
    case ColumnKind::Integer: return engine == Engine::SQLite ? QStringLiteral("INTEGER") : QStringLiteral("bigint");
    case ColumnKind::Text: return engine == Engine::SQLite ? QStringLiteral("TEXT") : QStringLiteral("text");
    case ColumnKind::Real: return engine == Engine::SQLite ? QStringLiteral("REAL") : QStringLiteral("double precision");
    case ColumnKind::Blob: return engine == Engine::SQLite ? QStringLiteral("BLOB") : QStringLiteral("bytea");
    }
    return {};
}

// A default as written, without the server's casts and brackets: "(0)::bigint" reads "0".
QString plainDefault(QString value)
{
    // For example "(0)::bigint" loses "::bigint" and then its brackets, leaving "0"; a SQLite
    // default as written, such as 0, is left unchanged.
    value = value.trimmed();
    const qsizetype cast = value.lastIndexOf(QStringLiteral("::"));
    // The cast is removed only when no quote follows it, so "'x::y'" with no cast keeps its text.
    if (cast > 0 && !value.mid(cast).contains(u'\'')) value = value.left(cast).trimmed();
    while (value.startsWith(u'(') && value.endsWith(u')')) value = value.mid(1, value.size() - 2).trimmed();
    return value;
}

QString quotedList(const QStringList &names)
{
    // For example {"a", "b"} gives 「a」、「b」.
    QStringList q;
    for (const QString &n : names) q << u'「' + n + u'」';
    return q.join(u'、');
}

// What differs between a table and its description; empty when nothing does.
QStringList tableProblems(const FoundTable &found, const TableShape &shape, Engine engine)
{
    // Trailing columns marked missingInOlderFiles are dropped while the table has fewer columns
    // than wanted: five wanted, the fifth marked, and four found leaves four to compare; five
    // found keeps all five.
    QList<ColumnShape> want = shape.columns;
    while (!want.isEmpty() && want.last().missingInOlderFiles && found.columns.size() < want.size()) want.removeLast();
    QStringList have, wanted;
    for (const FoundColumn &c : found.columns) have << c.name;
    for (const ColumnShape &c : want) wanted << c.name;
    QStringList problems;
    auto contains = [](const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); };
    // The names must agree position by position, so the same columns in another order also differ.
    bool sameNames = have.size() == wanted.size();
    for (qsizetype i = 0; sameNames && i < have.size(); ++i) sameNames = sameName(have[i], wanted[i]);
    // Only one problem is given for differing names, lacking columns before extra ones before
    // order, and the types are not compared, since positions no longer line up.
    if (!sameNames) {
        QStringList lacking, extra;
        for (const QString &c : wanted)
            if (!contains(have, c)) lacking << c;
        for (const QString &c : have)
            if (!contains(wanted, c)) extra << c;
        QString what = QStringLiteral("表「%1」の列が違います").arg(shape.name);
        if (!lacking.isEmpty()) what += QStringLiteral("（%1がありません）").arg(quotedList(lacking));
        else if (!extra.isEmpty()) what += QStringLiteral("（%1は余分です）").arg(quotedList(extra));
        else what += QStringLiteral("（列の並びが違います）");
        return {what};
    }
    QStringList wrongType, wrongTerms;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const FoundColumn &f = found.columns[i];
        const ColumnShape &w = want[i];
        // A column of the wrong type is not also checked for its other terms; a computed column
        // always counts as wrong terms.
        if (f.type.compare(typeName(engine, w.kind), Qt::CaseInsensitive) != 0) wrongType << w.name;
        else if (f.notNull != w.notNull || f.key != w.key || f.computed || plainDefault(f.defaultValue) != w.defaultValue)
            wrongTerms << w.name;
    }
    if (!wrongType.isEmpty()) problems << QStringLiteral("表「%1」の列%2の型が違います").arg(shape.name, quotedList(wrongType));
    if (!wrongTerms.isEmpty()) problems << QStringLiteral("表「%1」の列%2の指定が違います").arg(shape.name, quotedList(wrongTerms));
    // Only SQLite keeps the statement in which a clause outside the columns could be written.
    if (engine == Engine::SQLite) {
        const QStringList unknown = unknownClauses(found.sql, shape);
        if (!unknown.isEmpty())
            problems << QStringLiteral("表「%1」の定義に、このプログラムの知らない指定（%2）があります")
                            .arg(shape.name, unknown.mid(0, 5).join(u' '));
    }
    return problems;
}

// `tables` holds the lower-cased names of the tables checked; an expected index of any other table
// is not looked for.
void compareIndexes(const FoundSchema &found, const SchemaObjects &expected, const QSet<QString> &tables, SchemaCheck &check)
{
    for (const IndexShape &shape : expected.indexes) {
        if (!tables.contains(shape.table.toLower())) continue;
        const FoundIndex *have = nullptr;
        // Without a break, the last index of that name is the one compared.
        for (const FoundIndex &i : found.indexes)
            if (sameName(i.name, shape.name)) have = &i;
        bool sameColumns = have && have->columns.size() == shape.columns.size();
        for (qsizetype c = 0; sameColumns && c < shape.columns.size(); ++c) sameColumns = sameName(have->columns[c], shape.columns[c]);
        if (!have) check.wrongTables << QStringLiteral("索引「%1」がありません").arg(shape.name);
        else if (!sameColumns || !sameName(have->table, shape.table) || have->unique != shape.unique || have->partial)
            check.wrongTables << QStringLiteral("索引「%1」の定義が違います").arg(shape.name);
    }
    // A found index that is not one of the program's for these tables, including one on the other
    // file's tables, is listed as foreign.
    for (const FoundIndex &i : found.indexes) {
        bool ours = false;
        for (const IndexShape &shape : expected.indexes) ours = ours || (sameName(shape.name, i.name) && tables.contains(shape.table.toLower()));
        if (!ours) check.foreign << named(QStringLiteral("索引"), i.name);
    }
}

// The triggers that keep a table append-only must be there; any other is not ours.
void compareTriggers(const FoundSchema &found, const SchemaObjects &expected, const QSet<QString> &tables, Engine engine,
                     SchemaCheck &check)
{
    for (const TriggerShape &shape : expected.triggers) {
        // A trigger marked serverOnly is expected only on the server, and only on the table it
        // names.
        if (!tables.contains(shape.table.toLower()) || (shape.serverOnly && engine != Engine::PostgreSQL)) continue;
        bool there = false;
        for (const FoundIndex &t : found.triggers) there = there || (sameName(t.name, shape.name) && sameName(t.table, shape.table));
        if (!there) check.wrongTables << QStringLiteral("トリガー「%1」がありません").arg(shape.name);
    }
    for (const FoundIndex &t : found.triggers) {
        // A trigger counts as the program's only when its name and its table both match an
        // expected one that applies here.
        bool ours = false;
        for (const TriggerShape &shape : expected.triggers)
            ours = ours || (sameName(shape.name, t.name) && sameName(shape.table, t.table) && tables.contains(shape.table.toLower()) &&
                            (!shape.serverOnly || engine == Engine::PostgreSQL));
        if (!ours) check.foreign << named(QStringLiteral("トリガー"), t.name);
    }
}

SchemaCheck compare(const FoundSchema &found, const SchemaObjects &expected, const SchemaParts &parts, Engine engine)
{
    SchemaCheck check;
    // ours holds the lower-cased names of the tables of the parts being checked, others those of
    // the remaining file; serverOnly tables count only on the server.
    QSet<QString> ours, others;
    for (const TableShape &shape : expected.tables)
        if (!shape.serverOnly || engine == Engine::PostgreSQL) (parts.contains(shape.file) ? ours : others).insert(shape.name.toLower());
    for (const TableShape &shape : expected.tables) {
        if (!parts.contains(shape.file) || (shape.serverOnly && engine != Engine::PostgreSQL)) continue;
        const FoundTable *t = findTable(found, shape.name);
        if (!t) check.missingTables << shape.name;
        else check.wrongTables << tableProblems(*t, shape, engine);
    }
    // The other file's tables where this one's should be: the two files were swapped.
    if (parts.size() == 1 && check.missingTables.size() == ours.size()) {
        // Counted as swapped only when one file is checked, none of its tables is there and every
        // table of the other file is; those tables are then not reported again as foreign.
        check.otherFile = true;
        for (const QString &name : std::as_const(others)) check.otherFile = check.otherFile && findTable(found, name);
    }
    for (const FoundTable &t : found.tables) {
        const QString lower = t.name.toLower();
        if (ours.contains(lower) || (check.otherFile && others.contains(lower))) continue;
        // Only the server keeps its version in a table; a file keeps it in user_version.
        if (engine == Engine::PostgreSQL && sameName(t.name, VersionTable)) continue;
        check.foreign << named(QStringLiteral("表"), t.name);
    }
    compareIndexes(found, expected, ours, check);
    compareTriggers(found, expected, ours, engine, check);
    // Views, rules, constraints and policies named by the readers come after the tables, indexes
    // and triggers.
    check.foreign += found.foreign;
    return check;
}
}

bool SchemaCheck::newer() const { return version > CurrentSchemaVersion(); }

bool SchemaCheck::ok() const
{
    // otherFile needs no test here: it is set only when missingTables is not empty.
    return !newer() && version >= 0 && missingTables.isEmpty() && wrongTables.isEmpty() && foreign.isEmpty();
}

SchemaCheck InspectSchema(QSqlDatabase db, const SchemaParts &parts, const QString &operation)
{
    const int version = SchemaVersionOf(db, operation);
    SchemaCheck check;
    // A newer or negative version is reported with nothing else filled in; ok() is false for both,
    // and SchemaProblems words each case.
    if (version > CurrentSchemaVersion() || version < 0) {
        // Not ours to judge: the objects of a later version are not known here.
        check.version = version;
        return check;
    }
    // The list is that of the version the database states, so an older file is judged by its own
    // version's objects before any upgrade.
    const SchemaObjects expected = ExpectedObjects(version);
    const Engine engine = EngineOf(db);
    // readSqlite is given the list so that it describes only known tables; the server's columns
    // all come in one query.
    const FoundSchema found = engine == Engine::SQLite ? readSqlite(db, expected, operation) : readServer(db, operation);
    check = compare(found, expected, parts, engine);
    check.version = version;
    return check;
}

QString SchemaProblems(const SchemaCheck &check, const QString &name, const SchemaParts &parts)
{
    // A file's name is set apart from the particle that follows it ("見積情報.dat は").
    const QString subject = !name.isEmpty() && name.back().unicode() < 0x80 ? name + u' ' : name;
    // The cases are tried in order: newer version, bad version, nothing wrong, then the tables,
    // the swapped-file hint and the foreign objects, added one after the other.
    if (check.newer())
        return QStringLiteral("%1は、このプログラムより新しい版のプログラムで使われたデータです（データの版 %2。"
                              "このプログラムが読めるのは版 %3 までです）。新しい版のプログラムで開いてください。"
                              "%1には何も書き込んでいません。")
            .arg(subject)
            .arg(check.version)
            .arg(CurrentSchemaVersion());
    if (check.version < 0)
        return QStringLiteral("%1のデータの版（%2）が正しくありません。").arg(subject).arg(check.version);
    if (check.ok()) return {};
    // Both parts means the server; one part is the master or the estimates file.
    const bool server = parts.size() > 1;
    const bool master = parts.size() == 1 && parts.first() == DataFileKind::Master;
    QString text;
    // Missing tables mean the database is not of this kind; the heading about differing tables is
    // used only when none is missing.
    if (!check.missingTables.isEmpty()) {
        text = server   ? QStringLiteral("%1は、このプログラムのデータベースではありません。").arg(subject)
               : master ? QStringLiteral("%1は単価マスタのファイルではありません。").arg(subject)
                        : QStringLiteral("%1は見積のファイルではありません。").arg(subject);
    } else if (!check.wrongTables.isEmpty()) {
        text = QStringLiteral("%1の表が、このプログラムのものと違います。").arg(subject);
    }
    if (!check.missingTables.isEmpty() || !check.wrongTables.isEmpty()) {
        if (!check.missingTables.isEmpty()) text += QStringLiteral("表%1がありません。").arg(quotedList(check.missingTables));
        // When every table of the version, of both files, is missing on the server, the user is
        // asked for an empty database.
        if (server && check.missingTables.size() == ExpectedObjects(check.version).tables.size())
            text += QStringLiteral("空のデータベースを指定してください。");
        for (const QString &p : check.wrongTables) text += p + u'。';
        // The hint names the file whose tables were found in place of this one's.
        if (check.otherFile)
            text += master ? QStringLiteral("見積情報.dat を写したもののようです。") : QStringLiteral("単価マスタ.dat を写したもののようです。");
    }
    if (!check.foreign.isEmpty()) {
        // At most eight objects are named and the rest counted: eleven give eight names and ほか3件.
        QStringList shown = check.foreign.mid(0, 8);
        if (check.foreign.size() > shown.size()) shown << QStringLiteral("ほか%1件").arg(check.foreign.size() - shown.size());
        text += QStringLiteral("%1に、このプログラムが作ったものではない%2があります。データを守るため、このままでは使えません。")
                    .arg(subject, shown.join(u'、'));
    }
    return text;
}
