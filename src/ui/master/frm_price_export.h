#pragma once

#include "master/price_list_csv.h"

#include <QDialog>

class QRadioButton;

// 単価表の書出し: which encoding the price list is written in, asked before the file name.
// Shift_JIS is what Excel in Japan opens by a double click; UTF-8 (with a byte-order mark) keeps
// every character. exec() gives Accepted for 書出し.
class frmPriceExport : public QDialog {
    Q_OBJECT
public:
    explicit frmPriceExport(QWidget *parent = nullptr);
    TextEncoding encoding() const;

private:
    QRadioButton *mShiftJis, *mUtf8;
};
