#pragma once

#include "archive/issued_chain.h"
#include "shell/issued_rows.h"

#include <QDialog>
#include <QPrinter>
#include <memory>
#include <optional>
#include <vector>

class Messenger;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTreeView;
class PageSink;
class RowListModel;
class SearchFolding;
class Store;

// 発行書類: every document that left the program, as it left. Searched by transaction date and
// amount (ranges, both ends included), counterparty (folded as the saved list folds it), kind,
// number and the person who issued it, all combined; a document's records stand together. 開く
// shows a record's file as archived, 取消 adds a withdrawal, 書出し writes the records found for
// an inspection, 検証 checks the whole chain, against an earlier 検証票 when one is given, and
// after a 検証 that held prints or saves a new 検証票.
class frmHakko : public QDialog {
    Q_OBJECT
public:
    frmHakko(Store &store, Messenger &messenger, QWidget *parent = nullptr);
    ~frmHakko() override;

    QTreeView *list() const { return mList; }
    // The text of column `column` of the record shown at `position` (from 0).
    QString shownText(int position, int column) const;
    const std::vector<IssuedDocument> &found() const { return mFound; }
    // The 記録ID of the record selected; 0 when none.
    qint64 selectedId() const;

    void Com_Search();    // 検索
    void Com_Open();      // 開く
    void Com_Withdraw();  // 取消
    void Com_Export();    // 書出し
    void Com_Verify();    // 検証

protected:
    // Shows a file in the system's program for it; the test keeps the path instead.
    virtual void openFile(const QString &path);
    // The printer a 検証票 goes to, and the platform's printer set-up (true when confirmed).
    virtual std::unique_ptr<PageSink> makePageSink();
    virtual bool execPrinterSetup(QPrinter &printer);

private:
    QGridLayout *buildSearch();
    bool readQuery(IssuedQuery &query);
    // An earlier 検証票, read from its file or typed from paper; nothing when the user gave up.
    std::optional<VerificationSlip> slipFromFile();
    std::optional<VerificationSlip> slipTyped();
    void printSlip(const VerificationSlip &slip);
    void saveSlip(const VerificationSlip &slip);

    Store &mStore;
    Messenger &mMessenger;
    std::unique_ptr<SearchFolding> mFolding;
    std::vector<IssuedDocument> mFound;
    QCheckBox *mPeriod;
    QDateEdit *mFrom, *mTo;
    QLineEdit *mMin, *mMax, *mWho, *mNumber, *mPerson;
    QComboBox *mKind;
    QVariant cell(int row, int column, int role) const;
    QTreeView *mList;
    RowListModel *mModel;
    QLabel *mCount;
    std::unique_ptr<QPrinter> mPrinter;  // made when a 検証票 is first printed
};
