#pragma once

#include "shell/invoice_rows.h"

#include <QGroupBox>
#include <optional>

class Messenger;
class QComboBox;
class QLineEdit;
class Store;

// The company settings' section for invoices: the registration number (its check digit
// checked, a failing one asked about rather than refused), the bank account for transfers, the
// payment term and how the tax of an invoice is rounded. Part of 会社名の設定; stored on its Ok.
class InvoiceSettingsBox : public QGroupBox {
    Q_OBJECT
public:
    InvoiceSettingsBox(Store &store, Messenger &messenger, QWidget *parent = nullptr);

    // Checks what was typed; false (told, the box in question focused) when the dialog is to
    // stay open. A registration number whose check digit fails asks 続行 or 修正.
    bool check();
    // The settings to store with the company's texts: nothing when they are as read (or could
    // not be read). Once stored, `stored` is told what was written.
    std::optional<InvoiceSettings> changed() const;
    void stored(const InvoiceSettings &settings) { mRead = settings; }
    // The settings as the boxes show them now.
    InvoiceSettings settings() const;

private:
    Store &mStore;
    Messenger &mMessenger;
    InvoiceSettings mRead;
    bool mReadOk = false;
    QLineEdit *mNumber, *mBank, *mBranch, *mAccountNo, *mHolder;
    QComboBox *mKind, *mTerm, *mRounding;
};
