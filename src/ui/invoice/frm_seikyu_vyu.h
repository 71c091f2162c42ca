#pragma once

#include "shell/invoice_rows.h"

#include <QDialog>

class Messenger;
class PreviewPicture;
class Store;

// The invoice's page as it prints (a draft with its mark), scrolled in a window of its own.
class frmSeikyuVyu : public QDialog {
    Q_OBJECT
public:
    frmSeikyuVyu(Store &store, Messenger &messenger, const InvoiceRecord &record, QWidget *parent = nullptr);
    PreviewPicture *picture() const { return mPicture; }

private:
    PreviewPicture *mPicture;
};
