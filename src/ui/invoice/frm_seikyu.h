#pragma once

#include "invoice/invoice_output.h"
#include "invoice/invoice_types.h"

#include <QDialog>
#include <QPrinter>
#include <memory>
#include <optional>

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

// The invoice window (請求書): one invoice made from a saved estimate, a draft until it is
// issued. A draft's dates, texts and rows may change; 保存 stores it (giving it its number the
// first time), 発行 fixes it. An issued invoice is only shown: it can be cancelled with a reason,
// corrected by a new invoice, paid, printed and exported. Modal; the caller runs exec().
class frmSeikyu : public QDialog {
    Q_OBJECT
public:
    frmSeikyu(Store &store, Messenger &messenger, InvoiceRecord record, QWidget *parent = nullptr);
    ~frmSeikyu() override;

    const InvoiceRecord &record() const { return mRecord; }
    InvoiceRowGrid *grid() const { return mGrid; }
    QPrinter &printer() { return mPrinter; }
    // The draft has changes that are not stored.
    bool changed() const { return mChanged; }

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

public slots:
    void reject() override;  // the close box is 閉じる

protected:
    // The printer the invoice is sent to, and the printer dialog; tests give their own.
    virtual std::unique_ptr<PageSink> makePageSink();
    virtual bool execPrinterSetup(QPrinter &printer);
    // Runs a dialog this window opens (payments, preview); exec() for a person.
    virtual int runDialog(QDialog &dialog);

private:
    QGridLayout *buildHeader();
    QGridLayout *buildTotals();
    QHBoxLayout *buildButtons();
    void showRecord();
    void showTransactionDates();
    // Before a draft is saved or issued: its 前回 follows the invoices issued meanwhile.
    void refreshPrevious();
    void showTotals();
    void takeHeader();
    void edited();
    bool askBeyondContract();
    // Before a draft leaves the program: issue it first, or mark it; nothing when the user stops.
    std::optional<DraftMark> askBeforeOutput();
    // What an output shows: the draft as on the screen, an issued invoice as stored.
    std::optional<InvoiceRecord> outputRecord();
    QString askFile(const QString &caption, const QString &suffix, const QString &filter);

    Store &mStore;
    Messenger &mMessenger;
    InvoiceRecord mRecord;
    InvoiceSettings mSettings;
    QPrinter mPrinter{QPrinter::HighResolution};
    bool mChanged = false;
    bool mShowing = false;
    QLabel *mNumber = nullptr, *mState = nullptr, *mCorrects = nullptr;
    QDateEdit *mDate = nullptr, *mDue = nullptr;
    QLineEdit *mAtena = nullptr, *mKenmei = nullptr, *mGenba = nullptr, *mBiko = nullptr;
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
};

// 請求書作成 on a saved estimate: a new invoice of it in the invoice window. Refused with a word
// when there is nothing left to bill. Gives the window's result.
int CreateInvoiceOfEstimate(Store &store, Messenger &messenger, qint32 mstid, QWidget *parent);
