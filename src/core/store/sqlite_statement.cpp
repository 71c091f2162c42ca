/*
 * Wraps one sqlite3 statement prepared on the raw handle under a Qt connection. The constructor
 * prepares the statement or throws. bind and step drive it, reset readies it for the next set of
 * values, and the column readers read the row the last step stopped on. Every engine error goes
 * through fail, which throws StoreError with the operation and sqlite3_errmsg's text, so no call
 * reports failure through a return value.
 */
#include "sqlite_statement.h"

#include "data_file.h"
#include "store_error.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>
#include <cstring>
#include <sqlite3.h>

SqliteStatement::SqliteStatement(QSqlDatabase db, const QString &operation, const QString &sql)
    : mOperation(operation)
{
    // A null handle means the connection is closed, or the driver is built on another SQLite than
    // this file links; either way nothing below could run.
    mDb = SqliteHandle(db);
    if (!mDb)
        throw StoreError(mOperation, db.isOpen() ? QStringLiteral("Qt のデータベースドライバが別の SQLite ライブラリを使っています。")
                                                 : QStringLiteral("データベースが開かれていません。"));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(mDb, utf8.constData(), int(utf8.size()), &mStmt, nullptr) != SQLITE_OK) fail();
}

// sqlite3_finalize accepts a null statement, so this also holds when preparing failed.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(mStmt); }

void SqliteStatement::fail() const
{
    throw StoreError(mOperation, QString::fromUtf8(sqlite3_errmsg(mDb)));
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(mStmt, index, value) != SQLITE_OK) fail();
}

void SqliteStatement::bind(int index, double value)
{
    if (sqlite3_bind_double(mStmt, index, value) != SQLITE_OK) fail();
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail never returns, so a result code other than SQLITE_ROW or SQLITE_DONE always leaves by
    // StoreError.
    fail();
}

void SqliteStatement::reset()
{
    // The error of a failed step was reported by step(); reset only makes it ready again.
    sqlite3_reset(mStmt);
    // Without clearing, a parameter left unbound in the next run would keep this run's value
    // rather than NULL.
    sqlite3_clear_bindings(mStmt);
}

qint64 SqliteStatement::int64(int column) const { return sqlite3_column_int64(mStmt, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(mStmt, column); }

QString SqliteStatement::text(int column) const
{
    // The column is read as UTF-16 in the machine's byte order. A NULL column gives a null pointer
    // and so an empty string. Otherwise the byte count is halved into 16-bit units: 10 bytes give
    // 5 characters.
    const auto *chars = static_cast<const char16_t *>(sqlite3_column_text16(mStmt, column));
    if (!chars) return {};
    return QString::fromUtf16(chars, sqlite3_column_bytes16(mStmt, column) / 2);
}
