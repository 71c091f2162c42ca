#pragma once

#include "invoice/invoice_document.h"
#include "export/invoice_output.h"
#include "shell/invoice_rows.h"

#include <QDialog>
#include <QPrinter>
#include <memory>
#include <optional>

class CustomerChoice;
class InvoiceRowGrid;
class Messenger;
class PageSink;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class Store;

// The invoice window (請求書), a view of one invoice document: made from a saved estimate, a draft
// until it is issued. A draft's dates, texts and rows may change (元に戻す and やり直し step
// through the changes); 保存 stores it (giving it its number the first time), 発行 fixes it. An
// issued invoice is only shown: it can be cancelled with a reason, corrected by a new invoice,
// paid, printed and exported. Modal; the caller runs exec().
class frmSeikyu : public QDialog {
    Q_OBJECT
public:
    frmSeikyu(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent = nullptr);
    ~frmSeikyu() override;

    const InvoiceRecord &record() const { return mInvoice.record(); }
    const InvoiceDocument &invoice() const { return mInvoice; }
    InvoiceRowGrid *grid() const { return mGrid; }
    QPrinter &printer() { return mPrinter; }
    // The draft has changes that are not stored.
    bool changed() const { return mInvoice.isDraft() && mInvoice.isModified(); }

    // Commands, one per button.
    bool Com_Save();     // 保存
    bool Com_Issue();    // 発行
    void Com_Cancel();   // 取消
    void Com_Correct();  // 訂正: this window becomes a new draft correcting the issued invoice
    void Com_Payment();  // 入金登録
    void Com_Preview();  // 印刷プレビュー
    void Com_Print();    // 印刷
    void Com_Pdf();      // PDF出力
    void Com_Excel();    // Excel出力
    void Com_Close();    // 閉じる
    void Com_Undo();     // 元に戻す
    void Com_Redo();     // やり直し

public slots:
    void reject() override;  // the close box is 閉じる

protected:
    // The printer the invoice is sent to, and the printer dialog; tests give their own.
    virtual std::unique_ptr<PageSink> makePageSink();
    virtual bool execPrinterSetup(QPrinter &printer);
    // Runs a dialog this window opens (payments, preview); exec() for a person.
    virtual int runDialog(QDialog &dialog);

private:
    // The header's boxes (the number, the dates, the texts, 取引年月日): made, placed in a grid
    // with their captions, and connected so that each edit becomes a step of the draft.
    QGridLayout *buildHeader();
    void makeHeaderFields();
    QGridLayout *layOutHeader();
    void connectHeader();
    QGridLayout *buildTotals();
    QHBoxLayout *buildButtons();
    void showRecord();
    void showHeader();
    void showTransactionDates();
    void showTotals();
    void showUndoState();
    // The header as the boxes show it.
    InvoiceHeader headerShown() const;
    // A box of the header was changed by the user: the draft takes it as a step named `field`.
    void headerEdited(const QString &field);
    // What the boxes and the grid show that the document does not hold yet (a box filled by a
    // program rather than typed) becomes a step before the draft is saved, issued or output.
    void takeShown();
    // Before a draft leaves the program: issue it first, or mark it; nothing when the user stops.
    std::optional<DraftMark> askBeforeOutput();
    QString askFile(const QString &caption, const QString &suffix, const QString &filter);

    Store &mStore;
    Messenger &mMessenger;
    InvoiceDocument mInvoice;
    QPrinter mPrinter{QPrinter::HighResolution};
    bool mShowing = false;
    bool mTaking = false;  // a change of the boxes is going to the document: they need not be shown again
    QLabel *mNumber = nullptr, *mState = nullptr, *mCorrects = nullptr;
    QDateEdit *mDate = nullptr, *mDue = nullptr;
    QLineEdit *mAtena = nullptr, *mKenmei = nullptr, *mGenba = nullptr, *mBiko = nullptr;
    CustomerChoice *mCustomer = nullptr;  // 宛名 (mAtena) chosen from 取引先 or typed
    QComboBox *mKeisho = nullptr;
    // 取引年月日: the invoice date, a period (from, to) or the day the work was finished.
    QComboBox *mTorihiki = nullptr;
    QDateEdit *mFrom = nullptr, *mTo = nullptr, *mKansei = nullptr;
    QLabel *mFromTo = nullptr;
    InvoiceRowGrid *mGrid = nullptr;
    QLabel *mBase10 = nullptr, *mTax10 = nullptr, *mBase8 = nullptr, *mTax8 = nullptr, *mExempt = nullptr, *mTotal = nullptr;
    QLabel *mContract = nullptr, *mPrevious = nullptr, *mNet = nullptr, *mCumulative = nullptr, *mRemaining = nullptr,
           *mReceived = nullptr;
    QPushButton *mSave = nullptr, *mIssue = nullptr, *mCancel = nullptr, *mCorrect = nullptr, *mPayment = nullptr;
    QPushButton *mUndo = nullptr, *mRedo = nullptr;
};

// 請求書作成 on a saved estimate: a new invoice of it in the invoice window. Refused with a word
// when there is nothing left to bill. Gives the window's result.
int CreateInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, QWidget *parent);
