#include "save_space.h"

#include "data_file.h"
#include "database.h"
#include "transaction.h"
#include "shell/app_state.h"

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
    // Each row's texts, and its numbers and the engine's own bookkeeping of a row.
    const QString sum = QStringLiteral(
        "SELECT COALESCE(SUM(LENGTH(CAST(名称 AS BLOB)) + LENGTH(CAST(形状寸法 AS BLOB)) + LENGTH(CAST(数量書式 AS BLOB)) "
        "+ LENGTH(CAST(備考 AS BLOB)) + LENGTH(CAST(COALESCE(職種, '') AS BLOB)) + 96), 0) FROM %1");
    QSqlQuery q(db);
    const bool ok = mstid > 0 ? (q.prepare(sum.arg(table) + QStringLiteral(" WHERE MSTID = ?")), q.addBindValue(mstid), q.exec())
                              : q.exec(sum.arg(table));
    return ok && q.next() ? q.value(0).toLongLong() : 0;
}
}

qint64 BoundBytes(const QVariantList &values)
{
    qint64 bytes = 0;
    for (const QVariant &v : values) {
        switch (v.typeId()) {
        case QMetaType::QString: bytes += textBytes(v.toString()); break;
        case QMetaType::QByteArray: bytes += v.toByteArray().size(); break;
        default: bytes += 8;
        }
    }
    return bytes;
}

qint64 SpaceForWrite(QSqlDatabase db, qint64 bytes, int statements)
{
    if (!isFile(db)) return 0;
    const qint64 page = pageSizeOf(db);
    // Rows land on pages that splits leave half full, and every statement changes the path of
    // pages from the root of its table and of each of its indexes.
    const qint64 pages = 2 * ((bytes + page - 1) / page) + 4 * qint64(statements) + 4;
    // The journal holds each of them with its number and checksum after a header of one sector;
    // the file may grow by as many.
    const qint64 journal = pages * (page + 8) + 512;
    const qint64 growth = pages * page;
    constexpr qint64 Block = 4096;
    return (journal + growth + Block - 1) / Block * Block;
}

qint64 SpaceForEstimateSave(Store &store, const AppState &state)
{
    const QSqlDatabase db = store.EstimateDb();
    if (!isFile(db)) return 0;
    const EstimateHeader &h = state.HeaderRecord;
    qint64 bytes = 256 + textBytes(h.日付) + textBytes(h.現場名称) + textBytes(h.件名) + textBytes(h.設置者名) + textBytes(h.見積番号) +
                   textBytes(h.期限) + textBytes(h.材料費等設定) + textBytes(h.敬称);
    for (int i = 1; i <= 23; ++i) bytes += 64 + textBytes(state.LineTable[i].名称) + textBytes(state.LineTable[i].数量);
    bytes += 23 * 64;  // the work kinds' days and costs
    // Every working row is written into the estimates; in the estimate file the work table's own
    // rows are renumbered too, and an overwrite takes away the rows stored before.
    const qint64 work = workRowBytes(store.WorkDb(), QStringLiteral("入力TEMP"), 0);
    const bool workInFile = store.WorkDb().connectionName() == db.connectionName();
    bytes += work * (workInFile ? 2 : 1);
    if (state.CurMSTID > 0 && state.IsOpenedEstimate) bytes += workRowBytes(db, QStringLiteral("入力DATA"), state.CurMSTID);
    return SpaceForWrite(db, bytes, 12);
}

StoreError WithRoomNeeded(const StoreError &error, QSqlDatabase db, qint64 needed)
{
    if (error.cause() != StoreCause::DiskFull || !isFile(db)) return error;
    return StoreError(error.operation(),
                      DiskFullWords(db.databaseName(), needed) +
                          QStringLiteral("。不要なファイルを削除するなどして空きを作ってから、もう一度やり直してください。"
                                         "画面の内容はそのまま残っています。"),
                      error.technical(), error.cause());
}

QString RoomForEstimateSave(Store &store, const AppState &state)
{
    const QSqlDatabase db = store.EstimateDb();
    const qint64 needed = SpaceForEstimateSave(store, state);
    if (needed <= 0) return {};
    const qint64 free = FreeSpace(db.databaseName());
    if (free < 0 || free >= needed) return {};
    return DiskFullWords(db.databaseName(), needed) +
           QStringLiteral("。\nこのままでは見積を保存できません。見積の入力や印刷はできますが、"
                          "保存する前に、不要なファイルを削除するなどして空きを作ってください。");
}
