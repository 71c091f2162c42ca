// Writing invoices: numbers, drafts, issuing, cancelling and payments.
#include "invoice_store.h"

#include "database.h"
#include "transaction.h"
#include "invoice_schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Operation names used as the Transaction label and in the StoreError messages of each write.
const QString Saving = QStringLiteral("請求書の保存");
const QString Issuing = QStringLiteral("請求書の発行");
const QString Cancelling = QStringLiteral("請求書の取消");
const QString Paying = QStringLiteral("入金の登録");
const QString Unpaying = QStringLiteral("入金の削除");

// Turns a null QString into an empty one before binding. This matches textOf, which reads NULL
// back as empty.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// A date that does not parse, including an empty 請求日, falls back to the current year, so the
// invoice is numbered in that year.
int yearOf(const QString &isoDate)
{
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return d.isValid() ? d.year() : QDate::currentDate().year();
}

// The next number of the year, taken in the caller's transaction: the year's row is created or
// moved on by one, and held by the transaction until it ends, so a second PC waits for this one
// and then takes the following number; a transaction that rolls back gives its number back.
// The first statement writes, so two SQLite connections never both hold a read lock they want
// to turn into a write.
qint32 allocateNumber(Transaction &t, int year)
{
    if (year < 1 || year > 9999) throw StoreError(t.operation(), QStringLiteral("請求日の年が正しくありません。"));
    // The first number of a year inserts 1. Each later one adds one to 最終番号 and RETURNING gives
    // the new value. For example, 41 becomes 42, and 42 is the number used.
    QSqlQuery q = t.exec(QStringLiteral("INSERT INTO 請求採番 (年, 最終番号) VALUES (?, 1) ON CONFLICT (年) "
                                        "DO UPDATE SET 最終番号 = 請求採番.最終番号 + 1 RETURNING 最終番号"),
                         {year});
    if (!q.next()) throw StoreError(t.operation(), QStringLiteral("請求書の番号を決められません。"));
    const qint64 sequence = q.value(0).toLongLong();
    q.finish();
    // The counter has already moved when this throws, but the throw leaves the transaction
    // uncommitted.
    if (sequence > 99999)
        throw StoreError(t.operation(), QStringLiteral("%1年の請求書の番号が上限（99999）に達しました。").arg(year));
    // Combines the year and the sequence into the 請求ID. InvoiceArchiveProblems reads the sequence
    // back as the remainder by 100000.
    return InvoiceIdOf(year, int(sequence));
}

// The order must match HeaderColumns and HeaderAssignments one for one: 20 values for 20 columns.
// A new header column has to be added to all three.
QVariantList headerValues(const InvoiceHeader &h)
{
    return {h.MSTID, nonNull(h.請求日), nonNull(h.支払期限), nonNull(h.宛名), nonNull(h.件名), nonNull(h.現場名称),
            nonNull(h.備考), h.訂正元ID, h.端数処理, h.税抜10.raw(), h.消費税10.raw(), h.税抜8.raw(), h.消費税8.raw(),
            h.対象外.raw(), h.請求額.raw(), nonNull(h.敬称), nonNull(h.取引期間自), nonNull(h.取引期間至), nonNull(h.完成日), h.取引先コード};
}
const QString HeaderColumns = QStringLiteral("MSTID, 請求日, 支払期限, 宛名, 件名, 現場名称, 備考, 訂正元ID, 端数処理, "
                                             "税抜10, 消費税10, 税抜8, 消費税8, 対象外, 請求額, 敬称, 取引期間自, 取引期間至, 完成日, 取引先コード");
const QString HeaderAssignments = QStringLiteral("MSTID = ?, 請求日 = ?, 支払期限 = ?, 宛名 = ?, 件名 = ?, 現場名称 = ?, 備考 = ?, "
                                                 "訂正元ID = ?, 端数処理 = ?, 税抜10 = ?, 消費税10 = ?, 税抜8 = ?, 消費税8 = ?, "
                                                 "対象外 = ?, 請求額 = ?, 敬称 = ?, 取引期間自 = ?, 取引期間至 = ?, 完成日 = ?, 取引先コード = ?");

// Replaces every line of the invoice: the old ones are deleted and the given ones inserted with
// their own 行番号. An empty list leaves the invoice with no lines.
void writeRows(Transaction &t, qint32 id, const std::vector<InvoiceRow> &rows)
{
    t.exec(QStringLiteral("DELETE FROM 請求明細 WHERE 請求ID = ?"), {id});
    for (const InvoiceRow &r : rows)
        t.exec(QStringLiteral("INSERT INTO 請求明細 (請求ID, 行番号, 見積行番号, 種別, 名称, 数量, 数量書式, 契約金額, 前回金額, "
                              "今回金額, 税区分, 請求方法, 請求率) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, r.行番号, r.見積行番号, r.種別, nonNull(r.名称), nonNull(r.数量), nonNull(r.数量書式), r.契約金額.raw(),
                r.前回金額.raw(), r.今回金額.raw(), r.税区分, r.請求方法, r.請求率.raw()});
}

// Why a write that found no draft of the 版 read was refused: issued or cancelled, saved
// elsewhere, or gone.
[[noreturn]] void refuse(Transaction &t, const InvoiceHeader &h)
{
    // Reached after a conditional write changed no row. It tells three cases apart: the invoice is
    // gone (StoreError), it is no longer a draft (InvoiceLocked), or it is still a draft whose 版
    // moved (InvoiceChangedElsewhere).
    QSqlQuery q = t.exec(QStringLiteral("SELECT 状態 FROM 請求書 WHERE 請求ID = ?"), {h.請求ID});
    const QString number = InvoiceNumberText(h.請求ID);
    if (!q.next()) throw StoreError(t.operation(), QStringLiteral("請求書 %1 がありません。").arg(number));
    const auto state = InvoiceState(q.value(0).toInt());
    if (state != InvoiceState::Draft) throw InvoiceLocked(t.operation(), number, state);
    throw InvoiceChangedElsewhere(t.operation(), number);
}

// Writes the draft (new or read before) inside `t`, as `state` with the extra columns given.
// Gives its 請求ID. The lines are written while the invoice is still a draft and the state is set
// last: on a server, the lines of an issued invoice refuse any change.
qint32 writeDraft(Transaction &t, InvoiceRecord &r, InvoiceState state, const QStringList &extraColumns,
                  const QVariantList &extraValues)
{
    InvoiceHeader &h = r.header;
    qint32 id = h.請求ID;
    if (r.isNew()) {
        // The number is taken inside the same transaction, so a failed insert also leaves the
        // counter uncommitted.
        id = allocateNumber(t, yearOf(h.請求日));
        QStringList columns{QStringLiteral("請求ID"), HeaderColumns, QStringLiteral("状態"), QStringLiteral("版")};
        columns += extraColumns;
        QVariantList values{id};
        values += headerValues(h);
        // A new invoice is always inserted as a Draft with 版 0, whatever state was asked for. The
        // state follows after the lines.
        values << qint16(InvoiceState::Draft) << 0;
        values += extraValues;
        QStringList marks;
        // One placeholder per bound value: 1 ID, 20 header values, state and 版, then the extras.
        // The counts of columns and values must stay equal.
        for (qsizetype i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
        t.exec(QStringLiteral("INSERT INTO 請求書 (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
    } else {
        // The WHERE clause matches only a row that is still a Draft with the 版 that was read. 版 =
        // 版 + 1 makes any later writer holding the old 版 miss.
        QString assignments = HeaderAssignments + QStringLiteral(", 状態 = ?, 版 = 版 + 1");
        for (const QString &c : extraColumns) assignments += QStringLiteral(", %1 = ?").arg(c);
        QVariantList values = headerValues(h);
        values << qint16(InvoiceState::Draft);
        values += extraValues;
        // The SET values come first (header, state, extras), then the WHERE values in clause
        // order: 請求ID, 版, Draft.
        values << id << h.版 << qint16(InvoiceState::Draft);
        const QSqlQuery q = t.exec(QStringLiteral("UPDATE 請求書 SET %1 WHERE 請求ID = ? AND 版 = ? AND 状態 = ?").arg(assignments), values);
        // No matching row means the invoice was issued, cancelled, changed or removed. refuse
        // always throws.
        if (q.numRowsAffected() != 1) refuse(t, h);
    }
    writeRows(t, id, r.rows);
    if (state != InvoiceState::Draft) t.exec(QStringLiteral("UPDATE 請求書 SET 状態 = ? WHERE 請求ID = ?"), {qint16(state), id});
    return id;
}

// Mirrors in memory what the write did to the row: a new invoice has 版 0, an updated one the 版
// read plus one. It runs only after commit, so a failed write leaves the record as it was.
void afterWrite(InvoiceRecord &r, qint32 id, bool wasNew)
{
    r.header.請求ID = id;
    r.header.版 = wasNew ? 0 : r.header.版 + 1;
}

// Holds an issued invoice's row for the rest of the transaction (on the server against a
// cancellation from another PC); false when it is not issued.
bool holdIssued(Transaction &t, qint32 id)
{
    // Setting 状態 to itself changes nothing, but it makes this a write on the row for the rest of
    // the transaction. The row count tells whether the invoice is Issued.
    const QSqlQuery q = t.exec(QStringLiteral("UPDATE 請求書 SET 状態 = 状態 WHERE 請求ID = ? AND 状態 = ?"),
                               {id, qint16(InvoiceState::Issued)});
    return q.numRowsAffected() == 1;
}

// Writes the current state through state and returns the invoice's number text. Throws StoreError
// when the row does not exist.
QString stateOf(Transaction &t, qint32 id, InvoiceState *state)
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT 状態 FROM 請求書 WHERE 請求ID = ?"), {id});
    if (!q.next()) throw StoreError(t.operation(), QStringLiteral("請求書 %1 がありません。").arg(InvoiceNumberText(id)));
    *state = InvoiceState(q.value(0).toInt());
    return InvoiceNumberText(id);
}
}

// Every state other than Cancelled gets the issued-invoice message.
InvoiceLocked::InvoiceLocked(const QString &operation, const QString &number, InvoiceState state)
    : StoreError(operation, state == InvoiceState::Cancelled
                                ? QStringLiteral("請求書 %1 は取消されています。変更できません。").arg(number)
                                : QStringLiteral("請求書 %1 は発行済みです。発行した請求書は変更できません"
                                                 "（誤りは「訂正」で新しい請求書を作ってください）。").arg(number))
{
}

InvoicePreviousChanged::InvoicePreviousChanged(const QString &operation, const QString &number)
    : StoreError(operation, QStringLiteral("この見積のほかの請求書が、%1 を開いた後に発行または取消されました。"
                                           "前回までの御請求額を読み直しましたので、金額を確かめてからもう一度発行してください。")
                                .arg(number))
{
}

InvoiceChangedElsewhere::InvoiceChangedElsewhere(const QString &operation, const QString &number)
    : StoreError(operation, QStringLiteral("請求書 %1 は、開いた後にほかのパソコンで変更されて保存されました。"
                                           "開き直してから変更してください。").arg(number))
{
}

// Updates only when row 1 still has the 版 that was read. A changed 版 or a missing row changes
// nothing and throws. The caller moves its 版 on.
void WriteInvoiceSettings(Transaction &t, const InvoiceSettings &s)
{
    const QSqlQuery q = t.exec(QStringLiteral("UPDATE 請求設定 SET 登録番号 = ?, 銀行名 = ?, 支店名 = ?, 口座種別 = ?, 口座番号 = ?, "
                                              "口座名義 = ?, 支払月 = ?, 支払日 = ?, 端数処理 = ?, 版 = 版 + 1 WHERE ID = 1 AND 版 = ?"),
                               {nonNull(s.登録番号), nonNull(s.銀行名), nonNull(s.支店名), nonNull(s.口座種別), nonNull(s.口座番号),
                                nonNull(s.口座名義), s.支払月, s.支払日, s.端数処理, s.版});
    if (q.numRowsAffected() != 1)
        throw StoreError(t.operation(), QStringLiteral("請求書の設定は、開いた後にほかのパソコンで変更されて保存されました。"
                                                       "開き直してから変更してください。"));
}

void SaveInvoiceSettings(Store &store, InvoiceSettings &s)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("請求設定の保存"));
    WriteInvoiceSettings(t, s);
    t.commit();
    // The in-memory 版 moves only after commit, matching the 版 + 1 written.
    s.版 += 1;
}

void WriteInvoiceDraft(Store &store, InvoiceRecord &r)
{
    Transaction t(store.EstimateDb(), Saving);
    const bool wasNew = r.isNew();
    // A plain save: Draft state and no extra columns.
    const qint32 id = writeDraft(t, r, InvoiceState::Draft, {}, {});
    t.commit();
    afterWrite(r, id, wasNew);
}

void WriteIssuedInvoice(Store &store, InvoiceRecord &r, const QString &registrationNumber, const QString &bank,
                        const QDateTime &at)
{
    Transaction t(store.EstimateDb(), Issuing);
    const bool wasNew = r.isNew();
    // Stored as local date and time text. at.date() later dates the cancellation of a corrected
    // invoice.
    const QString issued = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The issue columns are written together with the draft fields, and the state becomes Issued
    // after the lines.
    const qint32 id = writeDraft(t, r, InvoiceState::Issued, {QStringLiteral("発行日"), QStringLiteral("登録番号"), QStringLiteral("振込先")},
                                 {issued, nonNull(registrationNumber), bank});
    // What this invoice starts from must be what the other issued invoices billed as it is issued:
    // two drafts of one estimate, or two PCs, never bill the same share twice unasked.
    QSqlQuery previous = t.exec(PreviouslyBilledQuery(), PreviouslyBilledValues(r.header.MSTID, id, r.header.訂正元ID));
    // Keyed by estimate row number (見積行番号): what the other invoices of the same estimate have
    // billed.
    std::map<qint16, Currency> billed = PreviouslyBilledOf(previous);
    previous.finish();
    for (const InvoiceRow &row : r.rows) {
        // Text rows carry no amount and are not compared.
        if (row.isText()) continue;
        const auto it = billed.find(row.見積行番号);
        // An estimate row with no entry counts as zero billed. For example, a line with 前回金額 30000
        // where 50000 is now billed throws, and nothing of this issue is committed.
        if ((it == billed.end() ? Currency() : it->second) != row.前回金額)
            throw InvoicePreviousChanged(Issuing, r.isNew() ? QStringLiteral("この請求書") : InvoiceNumberText(r.header.請求ID));
    }
    // Only an Issued original is cancelled. Its 版 moves, so holders of the old copy are refused.
    if (const qint32 original = r.header.訂正元ID) {
        // The corrected invoice stops counting; what was paid on it counts on this one.
        const QSqlQuery q = t.exec(QStringLiteral("UPDATE 請求書 SET 状態 = ?, 取消理由 = ?, 取消日 = ?, 版 = 版 + 1 "
                                                  "WHERE 請求ID = ? AND 状態 = ?"),
                                   {qint16(InvoiceState::Cancelled), QStringLiteral("訂正請求書 %1 を発行").arg(InvoiceNumberText(id)),
                                    at.date().toString(Qt::ISODate), original, qint16(InvoiceState::Issued)});
        // No row changed: the original is missing, still a draft, or already cancelled, and the
        // whole issue is abandoned.
        if (q.numRowsAffected() != 1)
            throw StoreError(Issuing, QStringLiteral("訂正する請求書 %1 が発行済みではありません（取消されたか、ありません）。")
                                          .arg(InvoiceNumberText(original)));
        // Moves every payment of the original onto the correction in the same transaction.
        t.exec(QStringLiteral("UPDATE 入金 SET 請求ID = ? WHERE 請求ID = ?"), {id, original});
    }
    t.commit();
    afterWrite(r, id, wasNew);
    // A correction now holds the payments of the invoice it corrects.
    if (r.header.訂正元ID) r.payments = ReadInvoice(store, id).payments;
    r.header.状態 = qint16(InvoiceState::Issued);
    r.header.発行日 = issued;
    r.header.登録番号 = nonNull(registrationNumber);
    r.header.振込先 = bank;
}

void CancelInvoice(Store &store, InvoiceRecord &r, const QString &reason, const QDate &date)
{
    // Both checks come before any transaction is opened.
    if (r.isNew()) throw StoreError(Cancelling, QStringLiteral("保存していない請求書は取消せません。"));
    if (reason.trimmed().isEmpty()) throw StoreError(Cancelling, QStringLiteral("取消の理由を入力してください。"));
    Transaction t(store.EstimateDb(), Cancelling);
    const qint32 id = r.header.請求ID;
    InvoiceState state;
    const QString number = stateOf(t, id, &state);
    // Only an invoice that is already cancelled is refused here. A draft or an issued invoice
    // without payments can be cancelled.
    if (state == InvoiceState::Cancelled) throw InvoiceLocked(Cancelling, number, state);
    QSqlQuery paid = t.exec(QStringLiteral("SELECT COUNT(*) FROM 入金 WHERE 請求ID = ?"), {id});
    if (paid.next() && paid.value(0).toLongLong() > 0)
        throw StoreError(Cancelling, QStringLiteral("請求書 %1 には入金が登録されています。取消すには先に入金を削除してください"
                                                    "（金額の誤りは「訂正」で直せます。入金は訂正後の請求書に移ります）。").arg(number));
    paid.finish();
    // Matching the state just read makes the update miss if another PC changed the state in
    // between. refuse then explains why.
    const QSqlQuery q = t.exec(QStringLiteral("UPDATE 請求書 SET 状態 = ?, 取消理由 = ?, 取消日 = ?, 版 = 版 + 1 WHERE 請求ID = ? AND 状態 = ?"),
                               {qint16(InvoiceState::Cancelled), reason.trimmed(), date.toString(Qt::ISODate), id, qint16(state)});
    if (q.numRowsAffected() != 1) refuse(t, r.header);
    t.commit();
    r.header.状態 = qint16(InvoiceState::Cancelled);
    r.header.取消理由 = reason.trimmed();
    r.header.取消日 = date.toString(Qt::ISODate);
    r.header.版 += 1;
}

void AddPayment(Store &store, InvoiceRecord &r, InvoicePayment p)
{
    if (!QDate::fromString(p.入金日, Qt::ISODate).isValid()) throw StoreError(Paying, QStringLiteral("入金日が正しくありません。"));
    if (p.金額.isZero() && p.振込手数料.isZero()) throw StoreError(Paying, QStringLiteral("入金額を入力してください。"));
    // The method must lie between 0 and PaymentKind::Offset inclusive.
    if (p.入金方法 < 0 || p.入金方法 > qint16(PaymentKind::Offset)) throw StoreError(Paying, QStringLiteral("入金方法が正しくありません。"));
    Transaction t(store.EstimateDb(), Paying);
    const qint32 id = r.header.請求ID;
    // holdIssued both checks the state and holds the row, so the invoice cannot be cancelled by
    // another PC while the payment is added.
    if (!holdIssued(t, id)) {
        InvoiceState state;
        const QString number = stateOf(t, id, &state);
        throw StoreError(Paying, state == InvoiceState::Draft
                                     ? QStringLiteral("請求書 %1 はまだ発行されていません。入金は発行した請求書に登録します。").arg(number)
                                     : QStringLiteral("請求書 %1 は取消されています。").arg(number));
    }
    // MAX over no payments is NULL, which reads as 0, so the first number is 1. For example, with
    // payments 1 and 2 the next is 3.
    QSqlQuery q = t.exec(QStringLiteral("SELECT MAX(入金番号) FROM 入金 WHERE 請求ID = ?"), {id});
    p.入金番号 = qint16(q.next() ? q.value(0).toInt() + 1 : 1);
    q.finish();
    t.exec(QStringLiteral("INSERT INTO 入金 (請求ID, 入金番号, 入金日, 金額, 入金方法, 振込手数料, 備考) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {id, p.入金番号, p.入金日, p.金額.raw(), p.入金方法, p.振込手数料.raw(), nonNull(p.備考)});
    t.commit();
    // The in-memory record receives the payment with the number just given.
    r.payments.push_back(p);
}

void DeletePayment(Store &store, InvoiceRecord &r, qint16 paymentNo)
{
    Transaction t(store.EstimateDb(), Unpaying);
    const qint32 id = r.header.請求ID;
    if (!holdIssued(t, id))
        throw StoreError(Unpaying, QStringLiteral("請求書 %1 は発行済みではありません。").arg(InvoiceNumberText(id)));
    // A number that does not exist deletes nothing, and the transaction still commits.
    t.exec(QStringLiteral("DELETE FROM 入金 WHERE 請求ID = ? AND 入金番号 = ?"), {id, paymentNo});
    t.commit();
    // The in-memory list drops the payment the same way, keyed by its number.
    std::erase_if(r.payments, [paymentNo](const InvoicePayment &p) { return p.入金番号 == paymentNo; });
}

// Runs inside the caller's transaction. It throws when any invoice was made from the estimate,
// naming at most three of them, and returns quietly when there are none.
void RefuseDeletingInvoicedEstimate(Transaction &t, qint32 mstid)
{
    QSqlQuery q = t.exec(QStringLiteral("SELECT 請求ID FROM 請求書 WHERE MSTID = ? ORDER BY 請求ID"), {mstid});
    QStringList numbers;
    while (q.next()) numbers << InvoiceNumberText(q.value(0).toInt());
    if (numbers.isEmpty()) return;
    throw StoreError(t.operation(), QStringLiteral("この見積から作った請求書（%1）があるため、削除できません。")
                                        .arg(numbers.size() > 3 ? numbers.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral(" ほか")
                                                                : numbers.join(QStringLiteral("、"))));
}
