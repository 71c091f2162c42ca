#pragma once

#include "shell/invoice_rows.h"

#include <QDialog>
#include <memory>
#include <vector>

class Messenger;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTreeView;
class RowListModel;
class SearchFolding;
class Store;

// 請求一覧: every invoice, newest number first, cancelled ones included, narrowed as the user types
// (number, customer, subject, site), by the invoice date's period and by state; beside it what
// each customer still owes and how long the oldest of it is overdue. 開く shows an invoice in
// the invoice window, 入金登録 records a payment on it.
class frmSeikyuList : public QDialog {
    Q_OBJECT
public:
    frmSeikyuList(Store &store, Messenger &messenger, QWidget *parent = nullptr);
    ~frmSeikyuList() override;

    QTreeView *list() const { return mList; }
    QTreeView *balances() const { return mBalances; }
    int shownCount() const;
    // The text of column `column` of the invoice shown at `position` (from 0).
    QString shownText(int position, int column) const;
    // The 請求ID of the invoice selected; 0 when none.
    qint32 selectedId() const;

    void Com_Open();     // 開く
    void Com_Payment();  // 入金登録
    void fillList();

protected:
    // Runs the window an entry opens; exec() for a person.
    virtual int runDialog(QDialog &dialog);

private:
    // One invoice as listed.
    struct Row {
        QStringList texts;
        std::vector<qint64> values;  // by column: what a number or an amount sorts by
        QString key;                 // folded search text
        bool overdue = false, cancelled = false;
    };
    QHBoxLayout *buildSearch();
    void applyFilter();
    QVariant cell(int row, int column, int role) const;

    Store &mStore;
    Messenger &mMessenger;
    std::unique_ptr<SearchFolding> mFolding;
    std::vector<InvoiceListEntry> mEntries;
    std::vector<Row> mRows;
    std::vector<QStringList> mBalanceRows;
    std::vector<bool> mBalanceOverdue;
    QLineEdit *mFind;
    QCheckBox *mPeriod;
    QDateEdit *mFrom, *mTo;
    QComboBox *mState;
    QTreeView *mList, *mBalances;
    RowListModel *mModel, *mBalanceModel;
    QLabel *mCount;
};
