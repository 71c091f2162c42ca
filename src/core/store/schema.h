#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Transaction;

// Versions of the data.
//
// Every database carries the version of its schema: a file in SQLite's user_version, the
// server's database in its one-row table データ版. Files made before versions existed read as
// version 0, whatever they hold; the first step takes every one of them on. A database of a
// version older than the program's is upgraded, step by step, each step a function from version N
// to N + 1; one of a newer version is refused and never written. Before a database is used or
// upgraded, every object of its schema (tables, columns with their types, keys and defaults,
// indexes, views, triggers, and on the server rules, constraints and policies) is checked against
// the program's own list for its version, and anything else is refused by name: nothing but the
// program's own schema is ever opened, restored or upgraded.
//
// Adding a version, for a new table or column:
//  1. Write the step in schema.cpp: a function for the master's tables, one for the estimates'
//     tables, or both. It runs inside the upgrade's transaction on either engine (write column
//     kinds as INTEGER, TEXT and REAL; StatementFor gives the server its words), and reads what it
//     needs of the other file through the UpgradeContext.
//  2. Describe the new version's objects: a function that changes the previous version's
//     SchemaObjects as the step changes the database (a column appended, a table or an index
//     added). After every upgrade the database is checked against this description before the
//     transaction commits, so a step and its description cannot drift apart unnoticed.
//  3. Add both as one entry at the end of UpgradeSteps in schema.cpp. The program's version is
//     the number of entries; the delivered SQL in data/ stays the first version, and new files
//     are made from it by the same steps.
//  4. Keep files of the version before (made by the program as it was) under tests/fixtures/store
//     and let the upgrade tests take them through the new step.

// The two files; the server's database holds the tables of both.
enum class DataFileKind { Master, Estimate };
using SchemaParts = QList<DataFileKind>;

// The version this program reads and writes: the number of upgrade steps.
int CurrentSchemaVersion();

// The program's own list of what a database holds at one version.
enum class ColumnKind { Integer, Text, Real, Blob };
struct ColumnShape {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    bool notNull = false;
    QString defaultValue;  // as the schema writes it ("0"); empty for none
    int key = 0;           // position in the table's primary key, 0 when not in it
    // Files of this version from before the column was added lack it; it stands at the end of
    // its table and the next step adds it.
    bool missingInOlderFiles = false;
};
struct TableShape {
    QString name;
    DataFileKind file = DataFileKind::Estimate;
    QList<ColumnShape> columns;
    bool serverOnly = false;  // made on the server only (what a file holds is its owner's anyway)
};
struct IndexShape {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
};
// A trigger of the program's own (by name; what it does is the step's business).
struct TriggerShape {
    QString name;
    QString table;
    bool serverOnly = false;
};
struct SchemaObjects {
    QList<TableShape> tables;
    QList<IndexShape> indexes;  // declared indexes; a primary key's own index is part of its table
    QList<TriggerShape> triggers;  // only those guarding a table's records; the program has no views

    // The table of that name; a step's description naming a table that is not there is a fault
    // of the program (std::logic_error).
    TableShape &table(const QString &name);
};
SchemaObjects ExpectedObjects(int version);

// What a database is, against the program's list for the version it says it is.
struct SchemaCheck {
    int version = 0;
    QStringList missingTables;  // tables of ours that are not there
    QStringList wrongTables;    // "表「見積内容」の列が違います（「数量書式」がありません）"
    QStringList foreign;        // objects not of ours, named: "トリガー「消す」"
    bool otherFile = false;     // it holds the other file's tables instead: the two were swapped
    bool newer() const;         // of a newer version than the program
    bool ok() const;
};
// Reads the version and checks the objects of `parts` (one file, or both on the server). Throws
// StoreError only when the database cannot be read.
SchemaCheck InspectSchema(QSqlDatabase db, const SchemaParts &parts, const QString &operation);
// What is wrong, in the user's words, about the database `name` ("見積情報.dat", "サーバーの
// データベース") that should hold `parts`; empty when nothing is.
QString SchemaProblems(const SchemaCheck &check, const QString &name, const SchemaParts &parts);
// The version of a database: user_version of a file, the server's データ版 (0 when it has none).
int SchemaVersionOf(QSqlDatabase db, const QString &operation);

// What a step may need beyond the database it changes.
struct UpgradeContext {
    // The company's consumption tax rate now, from the master (緒言, the row of the rate). Asked
    // only when there are estimates to give it to.
    std::function<qint16()> companyTaxRate;
    // What a step has to tell the user about this data in particular (which estimates it changed),
    // for the notice after the upgrade; shared by the copies of the context.
    std::shared_ptr<QStringList> notes = std::make_shared<QStringList>();
};
// The company's tax rate as the program reads it: 数値 of the ninth row of 緒言 in ID order.
qint16 CompanyTaxRate(QSqlDatabase master, const QString &operation);

// Points of an upgrade, for tests that stop the process there as a crash would.
enum class UpgradePoint { Begun, StepsRun, Committed };
using UpgradeHook = std::function<void(UpgradePoint, const QString &file)>;

// Makes the objects and delivered rows of the current version in an empty database: the
// delivered SQL (the first version) and then every step, inside `t`. Only up to `version` when
// one is given (tests make files of earlier versions); the first version alone for 0.
void CreateSchema(Transaction &t, const SchemaParts &parts, const QStringList &sqlResources, int version = -1);

// Runs the steps from the database's version up to the current one (or to `version`, for tests)
// inside `t` (which the caller commits), writes the new version and checks the result against the
// list. Gives the version it started from. The caller has checked the database at its own version
// first. Throws StoreError.
int RunUpgradeSteps(Transaction &t, const SchemaParts &parts, const UpgradeContext &context, int version = -1);

// Brings one file up to the current version in one transaction, so that a process stopped on the
// way leaves the old version or the new, never a mix. The file must have passed InspectSchema.
// Throws StoreError; the file is as it was then.
void UpgradeDataFile(const QString &file, DataFileKind kind, const UpgradeContext &context,
                     const UpgradeHook &hook = {});
// The context for upgrading files beside `masterFile`: the rate is read from it when needed.
UpgradeContext FileUpgradeContext(const QString &masterFile);

// Now, as the price history writes its date ("2026-05-01 09:30:00", local time): sorts as text.
QString HistoryTimestamp();

// The words of the notice that a start or a restore upgraded the data, naming where the data as
// it was has been kept (empty when nothing was kept), with what the steps noted of this data.
QString UpgradedNotice(int fromVersion, const QString &keptIn, const QStringList &notes = {});
