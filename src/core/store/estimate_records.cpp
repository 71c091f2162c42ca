#include "estimate_records.h"
#include "database.h"
#include "input_lines.h"
#include "invoice_store.h"
#include "transaction.h"
#include "shell/app_state.h"

#include <QStringList>
#include <QVariant>
#include <limits>

namespace {
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// Half-width blanks around a stored line text go; full-width spaces are part of the text (a
// Japanese line is indented and aligned with them).
QString trimBlanks(const QString &s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin] == u' ') ++begin;
    while (end > begin && s[end - 1] == u' ') --end;
    return s.mid(begin, end - begin);
}

void writeEstimateLines(Transaction &t, const AppState &state, qint32 id)
{
    for (int i = 1; i <= 23; ++i) {
        const EstimateLine &l = state.LineTable[i];
        if (l.種別 == 0) continue;
        t.exec(QStringLiteral("INSERT INTO 見積内容 VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {id, l.行番号, l.種別, nonNull(l.名称), nonNull(l.数量), nonNull(l.数量書式), l.金額.raw()});
    }
}

QVariantList headerValues(const EstimateHeader &h)
{
    return {nonNull(h.YY), nonNull(h.MM), nonNull(h.DD), nonNull(h.日付), nonNull(h.現場名称), nonNull(h.件名),
            nonNull(h.設置者名), nonNull(h.見積番号), nonNull(h.期限), h.F_Size, h.消費税率};
}
}

void ReadEstimateHeader(Store &store, AppState &state)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("見積の読み込み"),
                         QStringLiteral("SELECT * FROM マスタ WHERE MSTID = ?"), {state.CurMSTID});
    if (!q.next()) return;
    EstimateHeader &h = state.HeaderRecord;
    h.MSTID = q.value(QStringLiteral("MSTID")).toInt();
    h.YY = q.value(QStringLiteral("YY")).toString();
    h.MM = q.value(QStringLiteral("MM")).toString();
    h.DD = q.value(QStringLiteral("DD")).toString();
    h.日付 = q.value(QStringLiteral("日付")).toString();
    auto text = [&](const char *col, QString &field) {
        const QVariant v = q.value(QString::fromUtf8(col));
        if (!v.isNull()) field = v.toString();
    };
    text("現場名称", h.現場名称);
    text("件名", h.件名);
    text("設置者名", h.設置者名);
    text("見積番号", h.見積番号);
    text("期限", h.期限);
    h.F_Size = qint16(q.value(QStringLiteral("F_Size")).toInt());
    h.版 = q.value(QStringLiteral("版")).toLongLong();
    h.消費税率 = qint16(q.value(QStringLiteral("消費税率")).toInt());
}

void ReadEstimateLines(Store &store, AppState &state)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("見積の読み込み"),
                         QStringLiteral("SELECT * FROM 見積内容 WHERE MSTID = ?"), {state.CurMSTID});
    while (q.next()) {
        const QVariant number = q.value(QStringLiteral("行番号"));
        // A whole number only (the server's driver gives non-negative ones as unsigned).
        if (number.typeId() != QMetaType::LongLong && number.typeId() != QMetaType::ULongLong) continue;
        const qint64 n = number.toLongLong();
        if (n < 1 || n > 23) continue;
        EstimateLine l;
        l.行番号 = qint16(n);
        l.種別 = qint16(q.value(QStringLiteral("種別")).toInt());
        l.名称 = trimBlanks(q.value(QStringLiteral("名称")).toString());
        l.数量 = trimBlanks(q.value(QStringLiteral("数量")).toString());
        l.数量書式 = trimBlanks(q.value(QStringLiteral("数量書式")).toString());
        l.金額 = Currency::fromRaw(q.value(QStringLiteral("金額")).toLongLong());
        state.LineTable[l.行番号] = l;
    }
}

std::vector<StrayEstimateLine> StrayEstimateLines(Store &store, qint32 mstid)
{
    QSqlQuery q = Select(store.EstimateDb(), QStringLiteral("見積の読み込み"),
                         QStringLiteral("SELECT 行番号, 名称 FROM 見積内容 WHERE MSTID = ? AND NOT (") +
                             SheetRowCondition(store.engine()) + QStringLiteral(") ORDER BY ") + StoredOrder(store.engine()),
                         {mstid});
    std::vector<StrayEstimateLine> out;
    while (q.next()) out.push_back({q.value(0).toString(), trimBlanks(q.value(1).toString())});
    return out;
}

QString StrayEstimateLinesText(const std::vector<StrayEstimateLine> &lines)
{
    if (lines.empty()) return {};
    QStringList named;
    for (size_t i = 0; i < lines.size() && i < 5; ++i)
        named << QStringLiteral("行番号 %1「%2」").arg(lines[i].行番号, lines[i].名称);
    QString list = named.join(u'、');
    if (lines.size() > 5) list += QStringLiteral(" ほか");
    return QStringLiteral("この見積には、見積書の１～２３行目に当たらない行番号の行が%1行あります（%2）。\n"
                          "これらの行は表示されませんが、上書保存しても消さずに残します。")
        .arg(lines.size())
        .arg(list);
}

void SaveNewEstimate(Store &store, AppState &state)
{
    Transaction t(store.EstimateDb(), QStringLiteral("見積の保存"));
    LockForAllocation(t, {QStringLiteral("マスタ")});
    QSqlQuery q = t.exec(QStringLiteral("SELECT MAX(MSTID) AS ID FROM マスタ"));
    qint32 id = 1;
    if (q.next() && !q.value(0).isNull()) {
        const qint64 max = q.value(0).toLongLong();
        if (max >= std::numeric_limits<qint32>::max())
            throw StoreError(QStringLiteral("見積の保存"), QStringLiteral("見積の番号が上限に達しました"));
        id = qint32(max + 1);
    }
    q.finish();
    QVariantList values{id};
    values += headerValues(state.HeaderRecord);
    t.exec(QStringLiteral("INSERT INTO マスタ (MSTID, YY, MM, DD, 日付, 現場名称, 件名, 設置者名, 見積番号, 期限, F_Size, 消費税率, 版) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
           values);
    // The work table holds the rows of this estimate only: all of them become the new one's.
    StoreWorkRows(t, store, std::nullopt, id);
    writeEstimateLines(t, state, id);
    const bool workInFile = store.WorkDb().connectionName() == store.EstimateDb().connectionName();
    if (workInFile) t.exec(QStringLiteral("UPDATE 入力TEMP SET MSTID = ?"), {id});
    t.commit();
    if (!workInFile) RenumberWorkRows(store, id);
    state.CurMSTID = id;
    state.HeaderRecord.MSTID = id;
    state.HeaderRecord.版 = 0;
}

void OverwriteEstimate(Store &store, AppState &state)
{
    Transaction t(store.EstimateDb(), QStringLiteral("見積の上書保存"));
    QVariantList values = headerValues(state.HeaderRecord);
    values << state.CurMSTID << state.HeaderRecord.版;
    // The header row is written first: from here until the commit, a second PC overwriting the
    // same estimate waits for this one, then finds 版 moved on.
    const QSqlQuery header =
        t.exec(QStringLiteral("UPDATE マスタ SET YY = ?, MM = ?, DD = ?, 日付 = ?, 現場名称 = ?, 件名 = ?, 設置者名 = ?, "
                              "見積番号 = ?, 期限 = ?, F_Size = ?, 消費税率 = ?, 版 = 版 + 1 WHERE MSTID = ? AND 版 = ?"),
               values);
    if (header.numRowsAffected() != 1) {
        QSqlQuery there = t.exec(QStringLiteral("SELECT 1 FROM マスタ WHERE MSTID = ?"), {state.CurMSTID});
        throw EstimateChangedElsewhere(!there.next());
    }
    t.exec(QStringLiteral("DELETE FROM 入力DATA WHERE MSTID = ?"), {state.CurMSTID});
    StoreWorkRows(t, store, state.CurMSTID, state.CurMSTID);
    // Only the lines the sheet shows are replaced; lines it has no row for stay as stored.
    t.exec(QStringLiteral("DELETE FROM 見積内容 WHERE MSTID = ? AND ") + SheetRowCondition(store.engine()), {state.CurMSTID});
    writeEstimateLines(t, state, state.CurMSTID);
    t.commit();
    state.HeaderRecord.版 += 1;
}

void DeleteEstimate(Store &store, AppState &state)
{
    Transaction t(store.EstimateDb(), QStringLiteral("見積の削除"));
    RefuseDeletingInvoicedEstimate(t, state.CurMSTID);
    t.exec(QStringLiteral("DELETE FROM マスタ WHERE MSTID = ?"), {state.CurMSTID});
    t.exec(QStringLiteral("DELETE FROM 入力DATA WHERE MSTID = ?"), {state.CurMSTID});
    t.exec(QStringLiteral("DELETE FROM 見積内容 WHERE MSTID = ?"), {state.CurMSTID});
    t.commit();
}
