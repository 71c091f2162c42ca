#pragma once

#include "shell/invoice_rows.h"

#include <QDialog>
#include <memory>

class InvoiceDocument;
class Messenger;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTreeWidget;
class Store;

// 入金登録: the payments of an issued invoice, and a new one: its date, amount, kind (振込, 現金,
// 手形, 相殺) and the transfer fee the customer deducted. The invoice's state of payment follows.
class frmNyukin : public QDialog {
    Q_OBJECT
public:
    // The payments of the invoice a window shows.
    explicit frmNyukin(InvoiceDocument &invoice, QWidget *parent = nullptr);
    // The payments of an invoice chosen in a list.
    frmNyukin(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent = nullptr);
    ~frmNyukin() override;

    const InvoiceRecord &record() const;
    QTreeWidget *list() const { return mList; }

    void Com_Add();  // 登録
    void Com_Del();  // 削除 of the payment selected

private:
    void build();
    QGridLayout *buildSummary();
    void showPayments();

    std::unique_ptr<InvoiceDocument> mOwned;
    InvoiceDocument &mInvoice;
    QDateEdit *mDate;
    QLineEdit *mAmount, *mFee, *mNote;
    QComboBox *mKind;
    QTreeWidget *mList;
    QLabel *mBilled, *mReceived, *mOpen, *mState;
};
