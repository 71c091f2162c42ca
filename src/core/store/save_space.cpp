#include "save_space.h"

#include "data_file.h"
#include "database.h"
#include "transaction.h"
#include "shell/estimate_state.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
qint64 textBytes(const QString &text) { return text.toUtf8().size(); }

// The engine's page, as the file was made with it.
qint64 pageSizeOf(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next() && q.value(0).toLongLong() > 0) return q.value(0).toLongLong();
    return 4096;
}

bool isFile(QSqlDatabase db)
{
    const QString file = db.databaseName();
    return EngineOf(db) == Engine::SQLite && !file.isEmpty() && file != QLatin1String(":memory:");
}

// The bytes of the working rows of `table` (of one estimate, or all), as the save copies them.
qint64 workRowBytes(QSqlDatabase db, const QString &table, qint32 mstid)
{
    // Each row's texts, and its numbers and the engine's own bookkeeping of a row and its index.
    const QString sum = QStringLiteral(
        "SELECT COALESCE(SUM(LENGTH(CAST(名称 AS BLOB)) + LENGTH(CAST(形状寸法 AS BLOB)) + LENGTH(CAST(数量書式 AS BLOB)) "
        "+ LENGTH(CAST(備考 AS BLOB)) + LENGTH(CAST(COALESCE(職種, '') AS BLOB)) + 40), 0) FROM %1");
    QSqlQuery q(db);
    const bool ok = mstid > 0 ? (q.prepare(sum.arg(table) + QStringLiteral(" WHERE MSTID = ?")), q.addBindValue(mstid), q.exec())
                              : q.exec(sum.arg(table));
    return ok && q.next() ? q.value(0).toLongLong() : 0;
}
}

qint64 BoundBytes(const QVariantList &values)
{
    // Counted as every statement runs, so without converting a text: three bytes a character is
    // what UTF-8 takes for Japanese, and more than it takes for the rest.
    qint64 bytes = 0;
    for (const QVariant &v : values) {
        switch (v.typeId()) {
        case QMetaType::QString: bytes += 3 * qint64(v.toString().size()); break;
        case QMetaType::QByteArray: bytes += v.toByteArray().size(); break;
        default: bytes += 8;
        }
    }
    return bytes;
}

qint64 SpaceForWrite(QSqlDatabase db, qint64 written, qint64 rewritten, int statements)
{
    if (!isFile(db)) return 0;
    const qint64 page = pageSizeOf(db);
    // Rows land on pages that splits leave partly empty.
    auto pages = [page](qint64 bytes) { return (bytes * 3 / 2 + page - 1) / page; };
    // The journal keeps the original of every page there before that changes: the pages of the
    // rows changed, a leaf and its parents for each statement, and the file's first page; each
    // with its number and checksum, after a header of one sector. The file grows by the pages of
    // the rows added.
    const qint64 journal = (pages(rewritten) + qint64(statements) + 1) * (page + 8) + 512;
    const qint64 growth = (pages(written) + 1) * page;
    constexpr qint64 Block = 4096;
    return (journal + Block - 1) / Block * Block + (growth + Block - 1) / Block * Block;
}

qint64 SpaceForEstimateSave(Store &store, const EstimateState &state)
{
    const QSqlDatabase db = store.EstimateDb();
    if (!isFile(db)) return 0;
    const EstimateHeader &h = state.HeaderRecord;
    qint64 header = 256 + textBytes(h.日付) + textBytes(h.現場名称) + textBytes(h.件名) + textBytes(h.設置者名) + textBytes(h.見積番号) +
                    textBytes(h.期限) + textBytes(h.材料費等設定) + textBytes(h.敬称);
    for (int i = 1; i <= 23; ++i) header += 64 + textBytes(state.LineTable[i].名称) + textBytes(state.LineTable[i].数量);
    header += 23 * 64;  // the work kinds' days and costs
    // Every working row is written into the estimates. A new estimate's rows are renumbered in a
    // work table of the estimate file; an overwrite takes away the rows and lines stored before.
    const qint64 work = workRowBytes(store.WorkDb(), QStringLiteral("入力TEMP"), 0);
    const bool overwrite = state.CurMSTID > 0 && state.IsOpenedEstimate;
    const bool workInFile = store.WorkDb().connectionName() == db.connectionName();
    qint64 rewritten = overwrite ? header + workRowBytes(db, QStringLiteral("入力DATA"), state.CurMSTID) : 0;
    if (!overwrite && workInFile) rewritten += work;
    // マスタ, 見積内容, 入力DATA, 工種経費, the work table, the numbers given and their indexes.
    return SpaceForWrite(db, header + work, rewritten, 8);
}

StoreError WithRoomNeeded(const StoreError &error, QSqlDatabase db, qint64 needed)
{
    if (error.cause() != StoreCause::DiskFull || !isFile(db)) return error;
    return StoreError(error.operation(), RoomNeededWords(db.databaseName(), needed), error.technical(), error.cause());
}

QString RoomNeededWords(const QString &file, qint64 needed)
{
    return DiskFullWords(file, needed) + QStringLiteral("。不要なファイルを削除するなどして空きを作ってから、もう一度やり直してください。"
                                                        "画面の内容はそのまま残っています。");
}

QString NoRoomToSaveWords(const QString &file, qint64 needed)
{
    return QStringLiteral("このままでは見積を保存できません。") + DiskFullWords(file, needed) +
           QStringLiteral("。\n見積の入力や印刷はできますが、保存する前に、不要なファイルを削除するなどして空きを作ってください。");
}

QString RoomForEstimateSave(Store &store, const EstimateState &state)
{
    const QSqlDatabase db = store.EstimateDb();
    const qint64 needed = SpaceForEstimateSave(store, state);
    if (needed <= 0) return {};
    const qint64 free = FreeSpace(db.databaseName());
    if (free < 0 || free >= needed) return {};
    return NoRoomToSaveWords(db.databaseName(), needed);
}
