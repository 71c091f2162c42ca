/*
 * Collects statements and runs them as one unit, either on the SQLite file through QSqlQuery or on
 * the server as one pipeline. Each statement's affected count, column names and rows are kept so
 * they can be read by index afterwards. send runs what was added since the last run (mSent marks
 * the point), and commit runs the rest and ends the transaction. A Write batch begins its
 * transaction on its first run. On a failure the transaction is rolled back and the batch marked
 * finished, and the destructor rolls back one that was begun and never finished.
 */
#include "statement_batch.h"
#include "save_space.h"
#include "server_link.h"
#include "transaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// affected stays -1 until the statement has run; columns and rows are filled only for statements
// that return rows.
struct StatementBatch::Statement {
    QString sql;  // with ? for each value
    QVariantList values;
    // addRows: the rows for the file, one statement each; on the server they are already arrays
    // in `values`.
    std::vector<QVariantList> fileRows;
    // Set by addRows: such a statement yields no rows to read.
    bool rowsOnly = false;
    qint64 affected = -1;
    QStringList columns;
    std::vector<QVariantList> rows;
};

namespace {
// What rows() hands back for an index outside the batch.
const std::vector<QVariantList> NoRows;

// One column of rows as the server's array literal: {1,2,NULL} or {"a","b \"c\""}.
QVariant arrayOf(const std::vector<QVariantList> &rows, int column, bool integer, const QString &operation)
{
    QByteArray text = "{";
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) text += ',';
        const QVariant &v = rows[r][column];
        if (v.isNull()) {
            text += "NULL";
        } else if (integer) {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok) throw StoreError(operation, QStringLiteral("整数であるべき欄に「%1」があります。").arg(v.toString()));
            text += QByteArray::number(n);
        } else {
            text += '"';
            for (const char c : ServerText(v.toString())) {
                if (c == '"' || c == '\\') text += '\\';
                text += c;
            }
            text += '"';
        }
    }
    text += '}';
    return QVariant(QString::fromUtf8(text));
}
}

StatementBatch::StatementBatch(QSqlDatabase db, const QString &operation, Kind kind)
    : mDb(db), mOperation(operation), mKind(kind)
{
}

StatementBatch::~StatementBatch()
{
    // Only a begun, unfinished batch still holds an open transaction to undo.
    if (!mBegun || mFinished) return;
    if (engine() == Engine::SQLite) {
        mDb.rollback();
        return;
    }
    RollBackOnServer(mDb);
}

// The byte count sums every bound value, including each file row. The same total stands for both
// sizes SpaceForWrite is given, with the statement count.
StoreError StatementBatch::withRoom(const StoreError &error) const
{
    qint64 bytes = 0;
    for (const auto &s : mStatements) {
        bytes += BoundBytes(s->values);
        for (const QVariantList &row : s->fileRows) bytes += BoundBytes(row);
    }
    // What the statements changed is not known here: as much as they wrote, to be sure.
    return WithRoomNeeded(error, mDb, SpaceForWrite(mDb, bytes, bytes, int(mStatements.size())));
}

int StatementBatch::add(const QString &sql, const QVariantList &values)
{
    auto s = std::make_unique<Statement>();
    s->sql = sql;
    s->values = values;
    mStatements.push_back(std::move(s));
    return int(mStatements.size() - 1);
}

// On the file, columns a,b of table t give "INSERT INTO t (a, b) VALUES (?,?)", run once per row.
// On the server, with a listed in integers, they give "INSERT INTO t (a, b) SELECT * FROM
// unnest(CAST(? AS BIGINT[]), CAST(? AS TEXT[]))" with one array value per column.
int StatementBatch::addRows(const QString &table, const QStringList &columns, const QStringList &integers,
                            const std::vector<QVariantList> &rows)
{
    auto s = std::make_unique<Statement>();
    s->rowsOnly = true;
    if (engine() == Engine::SQLite) {
        s->sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QStringLiteral(", ")), QStringList(columns.size(), QStringLiteral("?")).join(u','));
        s->fileRows = rows;
    } else {
        // One statement for any number of rows, so its text stays the same and it is prepared once.
        QStringList arrays;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const bool integer = integers.contains(columns[c]);
            arrays << (integer ? QStringLiteral("CAST(? AS BIGINT[])") : QStringLiteral("CAST(? AS TEXT[])"));
            s->values << arrayOf(rows, int(c), integer, mOperation);
        }
        s->sql = QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                     .arg(table, columns.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")));
        // An empty text marks "no rows": runOnServer skips the statement and sets its affected
        // count to 0, since there is nothing to insert.
        if (rows.empty()) s->sql.clear();
    }
    mStatements.push_back(std::move(s));
    return int(mStatements.size() - 1);
}

void StatementBatch::send(const BatchProgress &progress)
{
    if (engine() == Engine::SQLite) return runOnFile(progress);
    runOnServer(progress, false);
}

void StatementBatch::commit()
{
    if (engine() == Engine::SQLite) {
        runOnFile({});
        // Commits the transaction begun by the first run; for a Read batch nothing was begun, so
        // finishFile does nothing.
        return finishFile(true);
    }
    // COMMIT is appended only for a Write batch; a Read batch opened no transaction on the server.
    runOnServer({}, mKind == Write);
}

// Unlike rows and column, an index out of range here throws std::out_of_range from at().
qint64 StatementBatch::affected(int statement) const { return mStatements.at(size_t(statement))->affected; }

const std::vector<QVariantList> &StatementBatch::rows(int statement) const
{
    if (statement < 0 || size_t(statement) >= mStatements.size()) return NoRows;
    return mStatements[size_t(statement)]->rows;
}

// Names are matched without regard to case; -1 when the statement or the name is not there.
int StatementBatch::column(int statement, const QString &name) const
{
    if (statement < 0 || size_t(statement) >= mStatements.size()) return -1;
    const QStringList &columns = mStatements[size_t(statement)]->columns;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void StatementBatch::finishFile(bool commit)
{
    if (!mBegun || mFinished) return;
    // Marked finished before committing, so the destructor never rolls back a second time, even
    // when the commit throws.
    mFinished = true;
    if (commit && !mDb.commit()) {
        const StoreError failed = withRoom(EngineFailure(mDb, mOperation, mDb.lastError()));
        mDb.rollback();
        throw failed;
    }
    if (!commit) mDb.rollback();
}

void StatementBatch::runOnFile(const BatchProgress &progress)
{
    // Read batches run without a transaction of their own; a Write batch opens one once, on its
    // first run.
    if (mKind == Write && !mBegun) {
        RefuseWriteIfReadOnly(mDb, mOperation);
        if (!mDb.transaction()) throw EngineFailure(mDb, mOperation, mDb.lastError());
        mBegun = true;
    }
    // The error is built from the failed query, then the transaction is rolled back before
    // throwing.
    auto fail = [&](const QSqlQuery &q) {
        const StoreError failed = withRoom(EngineFailure(mDb, mOperation, q.lastError()));
        finishFile(false);
        throw failed;
    };
    qint64 seen = 0;
    // mSent advances one statement at a time, so a later send or commit resumes after the
    // statements already run.
    for (; mSent < mStatements.size(); ++mSent) {
        Statement &s = *mStatements[mSent];
        QSqlQuery q(mDb);
        q.setForwardOnly(true);
        if (!q.prepare(s.sql)) fail(q);
        if (s.rowsOnly) {
            s.affected = 0;
            for (const QVariantList &row : s.fileRows) {
                // Values are bound by position, so each row must list them in the order of the
                // columns.
                for (qsizetype i = 0; i < row.size(); ++i) q.bindValue(int(i), row[i]);
                if (!q.exec()) fail(q);
                ++s.affected;
            }
            continue;
        }
        for (const QVariant &v : s.values) q.addBindValue(v);
        if (!q.exec()) fail(q);
        s.affected = q.numRowsAffected();
        const QSqlRecord record = q.record();
        const int width = record.count();
        for (int c = 0; c < width; ++c) s.columns << record.fieldName(c);
        while (q.next()) {
            QVariantList row;
            row.reserve(width);
            for (int c = 0; c < width; ++c) row << q.value(c);
            s.rows.push_back(std::move(row));
            // Progress is asked every 2000 rows read in this run, across its statements: at 2000,
            // 4000 and so on. A false answer rolls back and throws StoreCancelled.
            if (progress && ++seen % 2000 == 0 && !progress(seen)) {
                finishFile(false);
                throw StoreCancelled(mOperation);
            }
        }
    }
}

void StatementBatch::runOnServer(const BatchProgress &progress, bool commit)
{
    std::vector<ServerCommand> commands;
    // owners runs parallel to commands, so answer i belongs to owners[i].
    std::vector<Statement *> owners;  // the statement each command answers, null for our own
    if (mKind == Write && !mBegun) {
        commands.push_back({QByteArrayLiteral("BEGIN"), {}, false});
        owners.push_back(nullptr);
    }
    for (size_t i = mSent; i < mStatements.size(); ++i) {
        Statement &s = *mStatements[i];
        if (s.sql.isEmpty()) {  // rows of none
            s.affected = 0;
            continue;
        }
        // The third value is set only for statements not from addRows, and only when a progress
        // callback was given.
        commands.push_back({ServerPlaceholders(s.sql), s.values, !s.rowsOnly && progress});
        owners.push_back(&s);
    }
    if (commit) {
        commands.push_back({QByteArrayLiteral("COMMIT"), {}, false});
        owners.push_back(nullptr);
    }
    // Moved before sending, so no statement is sent twice even if RunOnServer throws.
    mSent = mStatements.size();
    if (commands.empty()) return;
    // Taken before mBegun changes: true only for the run that carries BEGIN.
    const bool beginning = mKind == Write && !mBegun;
    if (beginning) mBegun = true;
    std::vector<ServerAnswer> answers;
    try {
        // A read is tried once more on a connection opened again; a write only when nothing of it
        // can have reached the server yet.
        const ServerRetry retry = mKind == Read ? ServerRetry::OnceWhenLost : beginning ? ServerRetry::ReviveFirst : ServerRetry::Never;
        answers = RunOnServer(mDb, mOperation, commands, progress, retry);
    } catch (...) {
        // The server rolled the transaction back, or will once told: nothing of it stays.
        if (mBegun) RollBackOnServer(mDb);
        // Marked finished so the destructor does not roll back again.
        mFinished = true;
        throw;
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        // BEGIN and COMMIT have no owner and their answers are skipped.
        if (!owners[i]) continue;
        owners[i]->affected = answers[i].affected;
        owners[i]->columns = answers[i].columns;
        owners[i]->rows = std::move(answers[i].rows);
    }
    // Only commit ends the batch; after send its transaction stays open for more statements.
    if (commit) mFinished = true;
}
