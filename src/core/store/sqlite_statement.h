#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One statement run directly on the SQLite connection under a QSqlDatabase, for the loops that
// bind and step a few hundred times in a row: there the Qt layer's bookkeeping for every bound
// value costs more than the engine's work. Values are bound, never spliced. Failures throw
// StoreError naming the operation, with the engine's own words.
class SqliteStatement {
public:
    SqliteStatement(QSqlDatabase db, const QString &operation, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters are 1-based, as the engine counts them.
    void bind(int index, qint64 value);
    void bind(int index, double value);
    // Runs the statement on: true when a row is there, false when it is done.
    bool step();
    // Ready to run again with new values.
    void reset();

    // Columns of the current row, 0-based.
    qint64 int64(int column) const;
    bool isNull(int column) const;
    double real(int column) const;
    QString text(int column) const;

private:
    [[noreturn]] void fail() const;

    QString mOperation;
    sqlite3 *mDb = nullptr;
    sqlite3_stmt *mStmt = nullptr;
};
