#pragma once

#include "shell/customer_rows.h"

#include <QDialog>
#include <vector>

class Messenger;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The form of one customer (追加 or 変更 in 取引先): every field, checked with the customer's own
// rules before the dialog is accepted; a mistake is told and the form stays as typed.
class frmTorihikisakiEdit : public QDialog {
    Q_OBJECT
public:
    // `customer` as stored (a new one: code 0); `others` the stored customers, whose names it may
    // not take.
    frmTorihikisakiEdit(const Customer &customer, std::vector<Customer> others, Messenger &messenger, QWidget *parent = nullptr);
    // The customer as typed (with the code and 版 it was opened with).
    Customer customer() const;

private:
    void cmdOK();
    void showTermText();

    Customer mCustomer;
    std::vector<Customer> mOthers;
    Messenger &mMessenger;
    QLineEdit *mName, *mPostal, *mAddress, *mPerson, *mMail, *mPhone;
    QComboBox *mHonorific, *mClosing, *mTerm, *mMonths, *mPayDay, *mArriveBy;
    QSpinBox *mBillShare, *mBillDays;
    QPlainTextEdit *mNotes;
    QCheckBox *mStopped;
    class QLabel *mTermText;
};
