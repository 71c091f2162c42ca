/*
 * Holds the invoice being edited. Header and row changes to a draft are applied at once and pushed
 * as undoable steps. Save, issue, cancel, correct and payments run store operations, mostly on a
 * copy of the record, and take the result back only when they succeed. Settings are read at
 * construction and again before issuing, and previously billed figures are refreshed before a
 * draft is saved or issued. replaceRecord swaps in a whole record and drops the steps, and the
 * signals tell views which part changed.
 */
#include "invoice_document.h"

#include "shell/messages.h"
#include "shell/text_rules.h"
#include "shell/operation_error.h"
#include "invoice/invoice_operations.h"

#include <QDateTime>
#include <QStringList>

namespace {
// Amounts in the questions to the user use AmountPattern::Zero.
QString money(Currency c) { return FormatAmount(c, AmountPattern::Zero); }
}

// The header of a draft, before and after; typing on in the same field adds to the step.
class InvoiceDocument::HeaderStep : public Document::Step {
public:
    HeaderStep(InvoiceDocument &d, const InvoiceHeader &before, const InvoiceHeader &after, const QString &field)
        : Step(d, QStringLiteral("請求書の") + field), mDoc(d), mBefore(before), mAfter(after), mField(field) {}
    int id() const override { return 1; }
    // Both header steps share id 1, so the stack offers each new one here. Typing in the same
    // field keeps this step's mBefore and takes the newer mAfter, so one undo goes back to before
    // the typing began; another field starts its own step.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const HeaderStep *>(other);
        if (next->mField != mField) return false;
        mAfter = next->mAfter;
        return true;
    }

protected:
    // forward true sets the header after the change, false restores the one before; the step never
    // refuses.
    bool apply(bool forward) override
    {
        mDoc.applyHeader(forward ? mAfter : mBefore);
        return true;
    }

private:
    InvoiceDocument &mDoc;
    InvoiceHeader mBefore, mAfter;
    QString mField;
};

// What the rows bill (mode, amount, tax category), before and after.
class InvoiceDocument::RowsStep : public Document::Step {
public:
    RowsStep(InvoiceDocument &d, std::vector<InvoiceRow> before, std::vector<InvoiceRow> after)
        : Step(d, QStringLiteral("請求書の行")), mDoc(d), mBefore(std::move(before)), mAfter(std::move(after)) {}

protected:
    // forward true puts the new rows in place and false the old ones, each through applyRows so
    // rowsChanged is emitted.
    bool apply(bool forward) override
    {
        mDoc.applyRows(forward ? mAfter : mBefore);
        return true;
    }

private:
    InvoiceDocument &mDoc;
    std::vector<InvoiceRow> mBefore, mAfter;
};

InvoiceDocument::InvoiceDocument(Store &store, Messenger &messenger, InvoiceRecord record, QObject *parent)
    : Document(store, messenger, parent), mRecord(std::move(record))
{
    Attempt(mMessenger, [&] { mSettings = ReadInvoiceSettings(mStore); });
    // A draft follows what was billed since it was saved (an earlier invoice may be cancelled).
    Attempt(mMessenger, [&] { RefreshPreviouslyBilled(mStore, mRecord); });
}

// The steps hold a reference to this document, so they are dropped here while it is still whole.
InvoiceDocument::~InvoiceDocument() { mSteps.clear(); }

InvoiceTotals InvoiceDocument::totals() const { return InvoiceTotalsOf(mRecord); }

bool InvoiceDocument::setHeader(const InvoiceHeader &header, const QString &field)
{
    // A record that is not a draft, or an unchanged header, makes no step; false tells the caller
    // nothing happened.
    if (!isDraft() || header == mRecord.header) return false;
    const InvoiceHeader before = mRecord.header;
    applyHeader(header);
    push(mSteps, new HeaderStep(*this, before, header, field));
    return true;
}

bool InvoiceDocument::setRows(const std::vector<InvoiceRow> &rows)
{
    // As with the header: no step for a non-draft or for rows equal to the current ones.
    if (!isDraft() || rows == mRecord.rows) return false;
    std::vector<InvoiceRow> before = mRecord.rows;
    applyRows(rows);
    push(mSteps, new RowsStep(*this, std::move(before), rows));
    return true;
}

void InvoiceDocument::applyHeader(const InvoiceHeader &header)
{
    mRecord.header = header;
    emit headerChanged(mRecord.header);
}

void InvoiceDocument::applyRows(const std::vector<InvoiceRow> &rows)
{
    mRecord.rows = rows;
    emit rowsChanged(mRecord.rows);
}

// The old steps refer to the record being replaced, so they are cleared. saved true marks the new
// state clean; false leaves it as unsaved, as for a new correction.
void InvoiceDocument::replaceRecord(InvoiceRecord record, bool saved)
{
    mRecord = std::move(record);
    mSteps.clear();
    if (saved) mSteps.setClean();
    else mSteps.resetClean();
    emit recordChanged();
}

void InvoiceDocument::refreshPrevious()
{
    if (!isDraft()) return;
    // The refresh works on a copy so a failed read leaves the rows alone. Changed rows are applied
    // without a step, so undo does not bring back outdated figures.
    InvoiceRecord refreshed = mRecord;
    if (!Attempt(mMessenger, [&] { RefreshPreviouslyBilled(mStore, refreshed); })) return;
    if (refreshed.rows != mRecord.rows) applyRows(refreshed.rows);
}

bool InvoiceDocument::askBeyondContract()
{
    QStringList names;
    // Every row billed beyond its contract is named, but the question shows at most five: with
    // seven such rows, only the first five appear. With none, saving or issuing goes on without
    // asking.
    for (const InvoiceRow &r : mRecord.rows)
        if (BeyondContract(r)) names << QStringLiteral("「%1」").arg(r.名称);
    if (names.isEmpty()) return true;
    return mMessenger.questionBox(QStringLiteral("次の行は、請求累計が御契約金額を超えます（100%を超える請求）。\n%1\n\nこのまま保存しますか？")
                                      .arg(names.mid(0, 5).join(u'\n'))) == Messenger::Yes;
}

bool InvoiceDocument::save()
{
    if (!isDraft()) return false;
    refreshPrevious();
    if (!askBeyondContract()) return false;
    // SaveInvoice may alter the record it is given; mRecord takes that copy only when the save
    // succeeds.
    InvoiceRecord saving = mRecord;
    if (!Attempt(mMessenger, [&] { SaveInvoice(mStore, saving); })) return false;
    // The steps stay: the draft may still be taken back to before this save.
    mRecord = saving;
    mSteps.setClean();
    emit recordChanged();
    return true;
}

bool InvoiceDocument::issue()
{
    if (!isDraft()) return false;
    refreshPrevious();
    if (!askBeyondContract()) return false;
    // Settings are read again so the check and the issue use the current ones; if the read fails,
    // the earlier settings stay.
    Attempt(mMessenger, [&] { mSettings = ReadInvoiceSettings(mStore); });
    // Only a missing registration number asks; any other check result lets the issue go on.
    if (CheckRegistrationNumber(mSettings.登録番号).result == RegistrationNumberCheck::Empty &&
        mMessenger.questionBox(QStringLiteral("会社名の設定に登録番号がありません。登録番号のない請求書は適格請求書になりません"
                                              "（お客様は消費税を控除できません）。\nこのまま発行しますか？")) != Messenger::Yes)
        return false;
    const QString question = QStringLiteral("請求書を発行します。発行した請求書は変更できません（取消と訂正だけができます）。\n"
                                            "今回御請求額 %1 円。よろしいですか？")
                                 .arg(money(totals().total()));
    if (mMessenger.questionBox(question) != Messenger::Yes) return false;
    InvoiceRecord issuing = mRecord;
    if (!Attempt(mMessenger, [&] { IssueInvoice(mStore, issuing, mSettings, QDateTime::currentDateTime()); })) {
        // Another invoice of the estimate may have been issued meanwhile: the figures follow it.
        refreshPrevious();
        return false;
    }
    // The issued record replaces the draft and the steps go with it, so it cannot be undone back
    // into a draft.
    replaceRecord(std::move(issuing), true);
    return true;
}

bool InvoiceDocument::cancel()
{
    // A record never saved, or one already cancelled, cannot be cancelled.
    if (mRecord.isNew() || mRecord.state() == InvoiceState::Cancelled) return false;
    const std::optional<QString> reason =
        mMessenger.textBox(QStringLiteral("請求書の取消"),
                           QStringLiteral("請求書 %1 を取消します。番号は取消として残ります。\n取消の理由：").arg(InvoiceNumberText(mRecord.header.請求ID)));
    // No reason means the user closed the box; a reason of spaces only is refused with a message.
    if (!reason) return false;
    if (reason->trimmed().isEmpty()) {
        mMessenger.errorBox(QStringLiteral("取消の理由を入力してください。"));
        return false;
    }
    InvoiceRecord cancelling = mRecord;
    if (!Attempt(mMessenger, [&] { CancelInvoice(mStore, cancelling, *reason, QDate::currentDate()); })) return false;
    replaceRecord(std::move(cancelling), true);
    return true;
}

bool InvoiceDocument::correct()
{
    if (mRecord.state() != InvoiceState::Issued) return false;
    if (mMessenger.questionBox(QStringLiteral("請求書 %1 を訂正する新しい請求書を作ります。新しい請求書を発行すると、%1 は取消になり、"
                                              "その入金は新しい請求書に移ります。よろしいですか？")
                                   .arg(InvoiceNumberText(mRecord.header.請求ID))) != Messenger::Yes)
        return false;
    InvoiceRecord correction;
    // The correction is a new unsaved draft built with the current settings, so it is not marked
    // clean.
    if (!Attempt(mMessenger, [&] { correction = NewCorrection(mStore, mRecord, mSettings); })) return false;
    replaceRecord(std::move(correction), false);
    return true;
}

bool InvoiceDocument::addPayment(const InvoicePayment &payment)
{
    if (mRecord.state() != InvoiceState::Issued) return false;
    // The transfer fee counts with the amount. With 60000 already received, a payment of 39560
    // plus a 440 fee gives 100000, which is weighed against 請求額.
    const Currency after = received() + payment.金額 + payment.振込手数料;
    if (PaymentStateOf(mRecord.header.請求額, after) == PaymentState::Overpaid &&
        mMessenger.questionBox(QStringLiteral("入金の合計が御請求額を超えます（過入金）。このまま登録しますか？")) != Messenger::Yes)
        return false;
    // AddPayment works on mRecord itself, not on a copy.
    if (!Attempt(mMessenger, [&] { AddPayment(mStore, mRecord, payment); })) return false;
    emit paymentsChanged();
    return true;
}

bool InvoiceDocument::deletePayment(qint16 paymentNo)
{
    if (!Attempt(mMessenger, [&] { DeletePayment(mStore, mRecord, paymentNo); })) return false;
    emit paymentsChanged();
    return true;
}

std::optional<DraftMark> InvoiceDocument::prepareOutput()
{
    // The stored invoice replaces the one held only when they differ, so an unchanged record emits
    // no recordChanged.
    if (!isDraft()) {
        // An issued or cancelled invoice goes out exactly as stored.
        InvoiceRecord stored;
        if (!Attempt(mMessenger, [&] { stored = ReadInvoice(mStore, mRecord.header.請求ID); })) return std::nullopt;
        if (!(stored.header == mRecord.header && stored.rows == mRecord.rows && stored.payments == mRecord.payments))
            replaceRecord(std::move(stored), true);
        return DraftMark::Without;
    }
    // Yes to issuing returns Without only if the issue succeeds; no leads to a second question
    // about printing the draft mark.
    if (mMessenger.questionBox(QStringLiteral("この請求書はまだ発行されていません。発行してから出力しますか？")) == Messenger::Yes)
        return issue() ? std::optional(DraftMark::Without) : std::nullopt;
    if (mMessenger.questionBox(QStringLiteral("発行せずに、「（下書き）」と入れて出力しますか？")) != Messenger::Yes) return std::nullopt;
    return DraftMark::With;
}

// Returns a new invoice built from the estimate, or nullopt after a store error or when every row
// is already fully billed, in which case the user is told how to correct instead.
std::optional<InvoiceRecord> NewInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, const QDate &today)
{
    InvoiceRecord record;
    if (!Attempt(messenger, [&] { record = NewInvoiceFromEstimate(store, mstid, ReadInvoiceSettings(store), today); })) return std::nullopt;
    if (NothingLeftToBill(record.rows)) {
        messenger.information(QStringLiteral("請求書作成"),
                              QStringLiteral("この見積はすべて請求済みです（残額０円）。\n請求書を直すときは、請求一覧で元の請求書を開いて「訂正」してください。"));
        return std::nullopt;
    }
    return record;
}
