#pragma once

#include "shell/invoice_rows.h"

#include <QTableWidget>
#include <vector>

class Messenger;
class QComboBox;

// The rows of an invoice: per row its contract amount, what was billed before, how much is billed
// now (全額, a percentage of the contract amount, or an amount) with its tax category, and the
// cumulative and the rest that follow. A comment of the estimate is a row of text only.
class InvoiceRowGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column { Name, Tax, Contract, Previous, Mode, Entry, Current, Cumulative, Rest, ColumnCount };

    InvoiceRowGrid(Messenger &messenger, QWidget *parent = nullptr);

    void setRows(const std::vector<InvoiceRow> &rows, bool editable);
    const std::vector<InvoiceRow> &rows() const { return mRows; }
    // The tax category and billing mode boxes of row `row` (0-based); null for a text row.
    QComboBox *taxBox(int row) const;
    QComboBox *modeBox(int row) const;
    // Types into the entry cell of `row` as a person would, then leaves it.
    void enter(int row, const QString &text);

signals:
    void rowsEdited();

private:
    void showRow(int row);
    void entryEdited(QTableWidgetItem *item);
    void setCell(int row, int column, const QString &text, bool editable = false);

    Messenger &mMessenger;
    std::vector<InvoiceRow> mRows;
    bool mEditable = false;
    bool mFilling = false;
};
