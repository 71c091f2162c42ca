#pragma once

#include "invoice_rules.h"
#include "shell/invoice_rows.h"
#include "shell/document.h"

#include <QDate>
#include <optional>
#include <vector>

// One invoice being made or read: the only writer of its record. A draft's header and rows change
// through setHeader and setRows, each one undo step (a run of typing in one field is one step);
// 保存, 発行, 取消, 訂正 and the payments check and write through the store and tell what changed.
// An issued or cancelled invoice refuses every edit, and its steps are gone.
class InvoiceDocument : public Document {
    Q_OBJECT
public:
    InvoiceDocument(Store &store, Messenger &messenger, InvoiceRecord record, QObject *parent = nullptr);
    ~InvoiceDocument() override;

    const InvoiceRecord &record() const { return mRecord; }
    const InvoiceSettings &settings() const { return mSettings; }
    bool isDraft() const { return mRecord.state() == InvoiceState::Draft; }
    // The figures of the record as it stands (the one place they are worked out for it).
    InvoiceTotals totals() const;
    Currency received() const { return ReceivedOf(mRecord.payments); }

    // --- A draft's edits, one undo step each; false when the invoice is not a draft ---
    // `field` names the step ("宛名"); consecutive changes of the same field are one step.
    bool setHeader(const InvoiceHeader &header, const QString &field);
    bool setRows(const std::vector<InvoiceRow> &rows);

    // --- Operations through the store; false when nothing was done (the user was told or asked) ---
    // Before a draft is saved or issued: its 前回 follows the invoices issued meanwhile.
    void refreshPrevious();
    bool save();
    bool issue();
    // Asks for the reason.
    bool cancel();
    // Asks first; the document then holds a new draft correcting the issued invoice.
    bool correct();
    bool addPayment(const InvoicePayment &payment);
    bool deletePayment(qint16 paymentNo);
    // Before an output: a draft is issued first or marked 下書き as the user answers; an issued or
    // cancelled invoice is read again as stored. Nothing when the user stops or it cannot be read.
    std::optional<DraftMark> prepareOutput();

signals:
    // The record changed as a whole (read again, saved, issued, cancelled, corrected).
    void recordChanged();
    void headerChanged(const InvoiceHeader &header);
    void rowsChanged(const std::vector<InvoiceRow> &rows);
    void paymentsChanged();

private:
    class HeaderStep;
    class RowsStep;
    void applyHeader(const InvoiceHeader &header);
    void applyRows(const std::vector<InvoiceRow> &rows);
    // The record became another (stored, or a new correction): the steps start again.
    void replaceRecord(InvoiceRecord record, bool saved);
    bool askBeyondContract();

    InvoiceRecord mRecord;
    InvoiceSettings mSettings;
};

// 請求書作成 on the saved estimate `mstid`: its new invoice, or nothing when it cannot be read or
// nothing is left to bill (the user is told).
std::optional<InvoiceRecord> NewInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, const QDate &today);
