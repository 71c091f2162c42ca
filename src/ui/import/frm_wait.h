#pragma once

#include "import/workbook_import.h"

#include <QDialog>

class Messenger;
class QLabel;
class QProgressBar;
class QPushButton;
class Store;
struct AppState;

// The import window: asks to confirm that the drainage breakdown will be replaced, then reads
// the marked properties' workbooks with a progress text and bar, and fills the breakdown.
class frmWait : public QDialog {
    Q_OBJECT
public:
    frmWait(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

    // Shows breakdown row k of the sheet being filled (CurRow and CurInputLine are set).
    void setShowRow(std::function<void(int row)> showRow) { mShowRow = std::move(showRow); }

    // True once an import has replaced BreakdownTable.
    bool imported() const { return mImported; }
    const ImportOutcome &outcome() const { return mOutcome; }
    // For tests: a replacement for our .xls reader.
    void setWorkbookFactory(WorkbookImport::WorkbookFactory factory) { mFactory = std::move(factory); }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Cmd_Toroku_Click();
    void letRepaint();

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    std::function<void(int)> mShowRow;
    QLabel *mLabel1;
    QLabel *mLabel2;
    QPushButton *mToroku;
    QPushButton *mRet;
    QProgressBar *mProgress;
    WorkbookImport::WorkbookFactory mFactory;
    bool mBusy = false;
    bool mImported = false;
    ImportOutcome mOutcome;
};
