#include "estimate_records.h"
#include "database.h"
#include "input_lines.h"
#include "server_link.h"
#include "save_space.h"
#include "statement_batch.h"
#include "invoice_store.h"
#include "transaction.h"
#include "shell/estimate_state.h"
#include "shell/operation_error.h"

#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <limits>

namespace {
const QString Reading = QStringLiteral("見積の読み込み");
const QStringList LineColumns{QStringLiteral("MSTID"), QStringLiteral("行番号"), QStringLiteral("種別"), QStringLiteral("名称"),
                              QStringLiteral("数量"), QStringLiteral("数量書式"), QStringLiteral("金額"), QStringLiteral("税区分")};
const QStringList LineIntegers{QStringLiteral("MSTID"), QStringLiteral("行番号"), QStringLiteral("種別"), QStringLiteral("金額"),
                               QStringLiteral("税区分")};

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

// The sheet's lines as one statement of rows.
void addEstimateLines(StatementBatch &b, const EstimateState &state, qint32 id)
{
    std::vector<QVariantList> rows;
    for (int i = 1; i <= 23; ++i) {
        const EstimateLine &l = state.LineTable[i];
        if (l.種別 == 0) continue;
        rows.push_back({id, l.行番号, l.種別, nonNull(l.名称), nonNull(l.数量), nonNull(l.数量書式), l.金額.raw(), l.税区分});
    }
    b.addRows(QStringLiteral("見積内容"), LineColumns, LineIntegers, rows);
}

// The statement's days and costs of the work kinds, for the lines that have any, replacing those stored.
const QStringList CostColumns{QStringLiteral("MSTID"), QStringLiteral("行番号"), QStringLiteral("作業日数"), QStringLiteral("準備日数"),
                              QStringLiteral("安全衛生方式"), QStringLiteral("安全衛生値"), QStringLiteral("建退共方式"),
                              QStringLiteral("建退共値")};

void addWorkKindCosts(StatementBatch &b, const EstimateState &state, qint32 id)
{
    b.add(QStringLiteral("DELETE FROM 工種経費 WHERE MSTID = ?"), {id});
    std::vector<QVariantList> rows;
    for (int i = 1; i <= 23; ++i) {
        const WorkKindCostEntry &e = state.WorkKindCosts[size_t(i)];
        if (e == WorkKindCostEntry()) continue;
        rows.push_back({id, i, e.作業日数, e.準備日数, e.安全衛生方式, e.安全衛生値, e.建退共方式, e.建退共値});
    }
    b.addRows(QStringLiteral("工種経費"), CostColumns, CostColumns, rows);
}

int addWorkKindCostsRead(StatementBatch &b, qint32 id)
{
    return b.add(QStringLiteral("SELECT ") + CostColumns.mid(1).join(QStringLiteral(", ")) + QStringLiteral(" FROM 工種経費 WHERE MSTID = ?"),
                 {id});
}

QVariantList headerValues(const EstimateHeader &h)
{
    return {nonNull(h.YY), nonNull(h.MM), nonNull(h.DD), nonNull(h.日付), nonNull(h.現場名称), nonNull(h.件名),
            nonNull(h.設置者名), nonNull(h.見積番号), nonNull(h.期限), h.F_Size, h.消費税率,
            h.材料費等設定.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(h.材料費等設定), nonNull(h.敬称),
            h.都道府県, h.取引先コード};
}

// A statement's rows read by column name.
struct Rows {
    const StatementBatch &b;
    int statement;
    QVariant value(size_t row, const char *column) const
    {
        const int c = b.column(statement, QString::fromUtf8(column));
        return c < 0 ? QVariant() : b.rows(statement)[row][c];
    }
    size_t size() const { return b.rows(statement).size(); }
};

void fillHeader(const Rows &r, EstimateHeader &h)
{
    if (r.size() == 0) return;
    h.MSTID = r.value(0, "MSTID").toInt();
    h.YY = r.value(0, "YY").toString();
    h.MM = r.value(0, "MM").toString();
    h.DD = r.value(0, "DD").toString();
    h.日付 = r.value(0, "日付").toString();
    auto text = [&](const char *col, QString &field) {
        const QVariant v = r.value(0, col);
        if (!v.isNull()) field = v.toString();
    };
    text("現場名称", h.現場名称);
    text("件名", h.件名);
    text("設置者名", h.設置者名);
    text("見積番号", h.見積番号);
    text("期限", h.期限);
    h.F_Size = qint16(r.value(0, "F_Size").toInt());
    h.版 = r.value(0, "版").toLongLong();
    h.消費税率 = qint16(r.value(0, "消費税率").toInt());
    h.識別 = r.value(0, "識別").toString();
    h.材料費等設定 = r.value(0, "材料費等設定").toString();
    h.敬称 = r.value(0, "敬称").toString();
    h.都道府県 = qint16(r.value(0, "都道府県").toInt());
    h.取引先コード = r.value(0, "取引先コード").toInt();
}

void fillLines(const Rows &r, EstimateState &state)
{
    for (size_t i = 0; i < r.size(); ++i) {
        const QVariant number = r.value(i, "行番号");
        // A whole number only (the server's driver gives non-negative ones as unsigned).
        if (number.typeId() != QMetaType::LongLong && number.typeId() != QMetaType::ULongLong) continue;
        const qint64 n = number.toLongLong();
        if (n < 1 || n > 23) continue;
        EstimateLine l;
        l.行番号 = qint16(n);
        l.種別 = qint16(r.value(i, "種別").toInt());
        l.名称 = trimBlanks(r.value(i, "名称").toString());
        l.数量 = trimBlanks(r.value(i, "数量").toString());
        l.数量書式 = trimBlanks(r.value(i, "数量書式").toString());
        l.金額 = Currency::fromRaw(r.value(i, "金額").toLongLong());
        l.税区分 = qint16(TaxCategoryOf(qint16(r.value(i, "税区分").toInt())));
        state.LineTable[l.行番号] = l;
    }
}

void fillWorkKindCosts(const Rows &r, EstimateState &state)
{
    state.WorkKindCosts.fill(WorkKindCostEntry());
    for (size_t i = 0; i < r.size(); ++i) {
        const qint64 n = r.value(i, "行番号").toLongLong();
        if (n < 1 || n > 23) continue;
        WorkKindCostEntry &e = state.WorkKindCosts[size_t(n)];
        e.作業日数 = r.value(i, "作業日数").toInt();
        e.準備日数 = r.value(i, "準備日数").toInt();
        e.安全衛生方式 = qint16(r.value(i, "安全衛生方式").toInt());
        e.安全衛生値 = r.value(i, "安全衛生値").toLongLong();
        e.建退共方式 = qint16(r.value(i, "建退共方式").toInt());
        e.建退共値 = r.value(i, "建退共値").toLongLong();
    }
}

QString strayQuery(Engine engine)
{
    return QStringLiteral("SELECT 行番号, 名称 FROM 見積内容 WHERE MSTID = ? AND NOT (") + SheetRowCondition(engine)
           + QStringLiteral(") ORDER BY ") + StoredOrder(engine);
}

std::vector<StrayEstimateLine> strayLines(const StatementBatch &b, int statement)
{
    std::vector<StrayEstimateLine> out;
    for (const QVariantList &row : b.rows(statement)) out.push_back({row[0].toString(), trimBlanks(row[1].toString())});
    return out;
}
}

void ReadEstimateHeader(Store &store, EstimateState &state)
{
    StatementBatch b(store.EstimateDb(), Reading, StatementBatch::Read);
    const int header = b.add(QStringLiteral("SELECT * FROM マスタ WHERE MSTID = ?"), {state.CurMSTID});
    b.send();
    fillHeader({b, header}, state.HeaderRecord);
}

void ReadEstimateLines(Store &store, EstimateState &state)
{
    StatementBatch b(store.EstimateDb(), Reading, StatementBatch::Read);
    const int lines = b.add(QStringLiteral("SELECT * FROM 見積内容 WHERE MSTID = ?"), {state.CurMSTID});
    const int costs = addWorkKindCostsRead(b, state.CurMSTID);
    b.send();
    fillLines({b, lines}, state);
    fillWorkKindCosts({b, costs}, state);
}

std::vector<StrayEstimateLine> OpenStoredEstimate(Store &store, EstimateState &state)
{
    const qint32 id = state.CurMSTID;
    const bool workApart = store.WorkDb().connectionName() != store.EstimateDb().connectionName();
    if (!workApart) ReplaceInputTempWithStored(store, state);
    // Everything of the estimate in one go: on a server, one round trip.
    StatementBatch b(store.EstimateDb(), Reading, StatementBatch::Read);
    const int header = b.add(QStringLiteral("SELECT * FROM マスタ WHERE MSTID = ?"), {id});
    const int lines = b.add(QStringLiteral("SELECT * FROM 見積内容 WHERE MSTID = ?"), {id});
    const int stray = b.add(strayQuery(store.engine()), {id});
    const int costs = addWorkKindCostsRead(b, id);
    const int rows = workApart ? b.add(QStringLiteral("SELECT ") + WorkRowColumns().join(QStringLiteral(", "))
                                           + QStringLiteral(" FROM 入力DATA WHERE MSTID = ?"),
                                       {id})
                               : -1;
    b.send();
    if (workApart) ReplaceWorkRows(store, b.rows(rows));
    state.LineTable.fill(EstimateLine());
    state.HeaderRecord = EstimateHeader();
    fillHeader({b, header}, state.HeaderRecord);
    fillLines({b, lines}, state);
    fillWorkKindCosts({b, costs}, state);
    return strayLines(b, stray);
}

std::vector<StrayEstimateLine> StrayEstimateLines(Store &store, qint32 mstid)
{
    StatementBatch b(store.EstimateDb(), Reading, StatementBatch::Read);
    const int stray = b.add(strayQuery(store.engine()), {mstid});
    b.send();
    return strayLines(b, stray);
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

namespace {
// A save of this estimate whose answer was lost and could not be looked up then is asked about
// first. One that went through is the estimate's stored version: the state follows it (its
// number, 版 and identity, the work rows under its number), so that this save writes over it
// rather than making a second estimate or taking its own save for another PC's. Gives whether it
// went through; throws StoreError while the server cannot say.
bool settlePendingSave(Store &store, EstimateState &state, const QString &operation)
{
    if (!state.UnconfirmedSave) return false;
    const PendingSave p = *state.UnconfirmedSave;
    const CommitOutcome outcome = AskCommitOutcome(store.EstimateDb(), operation, p.xid, p.backend);
    if (outcome == CommitOutcome::Unknown)
        throw StoreError(operation, QStringLiteral("接続が切れたときの保存が、サーバーに届いたかどうかをまだ確かめられません。"
                                                   "二重に保存しないよう、保存しませんでした。画面の内容はそのまま残っています。"
                                                   "サーバーにつながるようになってから、もう一度保存してください。"));
    state.UnconfirmedSave.reset();
    if (outcome == CommitOutcome::RolledBack) return false;
    const bool wasNew = state.CurMSTID != p.MSTID;
    state.CurMSTID = p.MSTID;
    state.HeaderRecord.MSTID = p.MSTID;
    state.HeaderRecord.版 = p.版;
    state.HeaderRecord.識別 = p.識別;
    if (wasNew && store.WorkDb().connectionName() != store.EstimateDb().connectionName()) RenumberWorkRows(store, p.MSTID);
    LeaveNote(QStringLiteral("接続が切れたときの保存は、サーバーに届いて保存されていました。今の画面の内容で上書保存しました。"));
    return true;
}

// Runs the save's commit; a commit whose outcome cannot be found out now is kept in the state
// for the next save to ask about.
void commitSave(StatementBatch &b, EstimateState &state, const PendingSave &writing)
{
    try {
        b.commit();
    } catch (const CommitUnconfirmed &e) {
        PendingSave p = writing;
        p.xid = e.xid();
        p.backend = e.backend();
        state.UnconfirmedSave = p;
        throw;
    }
}

// A save refused for a full disk says how much room the estimate needs.
template <class Save> void savingWithRoom(Store &store, EstimateState &state, Save save)
{
    try {
        save();
    } catch (const StoreError &e) {
        if (e.cause() != StoreCause::DiskFull) throw;
        throw WithRoomNeeded(e, store.EstimateDb(), SpaceForEstimateSave(store, state));
    }
}

void overwrite(Store &store, EstimateState &state);

void saveNew(Store &store, EstimateState &state)
{
    const QString op = QStringLiteral("見積の保存");
    if (settlePendingSave(store, state, op)) return overwrite(store, state);
    // On a server the number is taken on its own, before the save's transaction (in the same
    // round trip as its start): two PCs saving at once wait for each other only as long as that
    // one statement runs, and a number once taken is never given again, whether this save goes
    // through or not. A file has one writer at a time, which takes it inside its save.
    StatementBatch b(store.EstimateDb(), op, StatementBatch::Write);
    const int taken = b.addOnItsOwn(NextEstimateNumberStatement(store.engine()));
    b.send();
    const qint64 n = b.rows(taken).empty() ? 0 : b.rows(taken)[0][0].toLongLong();
    if (n < 1 || n > std::numeric_limits<qint32>::max()) throw StoreError(op, QStringLiteral("見積の番号が上限に達しました"));
    const qint32 id = qint32(n);
    const QString identity = QUuid::createUuid().toString(QUuid::Id128);

    QVariantList values{id};
    values += headerValues(state.HeaderRecord);
    values << identity;
    b.add(QStringLiteral("INSERT INTO マスタ (MSTID, YY, MM, DD, 日付, 現場名称, 件名, 設置者名, 見積番号, 期限, F_Size, 消費税率, 材料費等設定, 敬称, "
                         "都道府県, 取引先コード, 識別, 版) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
          values);
    // The work table holds the rows of this estimate only: all of them become the new one's.
    StoreWorkRows(b, store, std::nullopt, id);
    addEstimateLines(b, state, id);
    addWorkKindCosts(b, state, id);
    const bool workInFile = store.WorkDb().connectionName() == store.EstimateDb().connectionName();
    if (workInFile) b.add(QStringLiteral("UPDATE 入力TEMP SET MSTID = ?"), {id});
    commitSave(b, state, {0, 0, id, 0, identity});
    if (!workInFile) RenumberWorkRows(store, id);
    state.CurMSTID = id;
    state.HeaderRecord.MSTID = id;
    state.HeaderRecord.版 = 0;
    state.HeaderRecord.識別 = identity;
}

void overwrite(Store &store, EstimateState &state)
{
    const QString op = QStringLiteral("見積の上書保存");
    settlePendingSave(store, state, op);
    const qint32 id = state.CurMSTID;
    StatementBatch b(store.EstimateDb(), op, StatementBatch::Write);
    QVariantList values = headerValues(state.HeaderRecord);
    values << id << state.HeaderRecord.版 << state.HeaderRecord.識別;
    // The header row is written first: from here until the commit, a second PC overwriting the
    // same estimate waits for this one, then finds 版 moved on. The rest goes along in the same
    // round trip and is rolled back when the header was not the one read.
    const int header =
        b.add(QStringLiteral("UPDATE マスタ SET YY = ?, MM = ?, DD = ?, 日付 = ?, 現場名称 = ?, 件名 = ?, 設置者名 = ?, "
                             "見積番号 = ?, 期限 = ?, F_Size = ?, 消費税率 = ?, 材料費等設定 = ?, 敬称 = ?, 都道府県 = ?, 取引先コード = ?, 版 = 版 + 1 "
                             "WHERE MSTID = ? AND 版 = ? AND 識別 = ?"),
              values);
    // Gone, or its number now another estimate's: either way the one opened is not there.
    const int there = b.add(QStringLiteral("SELECT 1 FROM マスタ WHERE MSTID = ? AND 識別 = ?"), {id, state.HeaderRecord.識別});
    b.add(QStringLiteral("DELETE FROM 入力DATA WHERE MSTID = ?"), {id});
    StoreWorkRows(b, store, id, id);
    // Only the lines the sheet shows are replaced; lines it has no row for stay as stored.
    b.add(QStringLiteral("DELETE FROM 見積内容 WHERE MSTID = ? AND ") + SheetRowCondition(store.engine()), {id});
    addEstimateLines(b, state, id);
    addWorkKindCosts(b, state, id);
    b.send();
    if (b.affected(header) != 1) throw EstimateChangedElsewhere(b.rows(there).empty());
    commitSave(b, state, {0, 0, id, state.HeaderRecord.版 + 1, state.HeaderRecord.識別});
    state.HeaderRecord.版 += 1;
}
}

void SaveNewEstimate(Store &store, EstimateState &state) { savingWithRoom(store, state, [&] { saveNew(store, state); }); }

void OverwriteEstimate(Store &store, EstimateState &state) { savingWithRoom(store, state, [&] { overwrite(store, state); }); }

void DeleteEstimate(Store &store, EstimateState &state)
{
    Transaction t(store.EstimateDb(), QStringLiteral("見積の削除"));
    RefuseDeletingInvoicedEstimate(t, state.CurMSTID);
    t.exec(QStringLiteral("DELETE FROM マスタ WHERE MSTID = ?"), {state.CurMSTID});
    t.exec(QStringLiteral("DELETE FROM 入力DATA WHERE MSTID = ?"), {state.CurMSTID});
    t.exec(QStringLiteral("DELETE FROM 見積内容 WHERE MSTID = ?"), {state.CurMSTID});
    t.exec(QStringLiteral("DELETE FROM 工種経費 WHERE MSTID = ?"), {state.CurMSTID});
    t.commit();
}
