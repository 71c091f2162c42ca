#pragma once

#include "import/workbook_import.h"

#include <QDialog>

class EstimateSession;
class Messenger;
class QLabel;
class QProgressBar;
class QPushButton;
class Store;
struct PropertyList;

// The import window: asks to confirm that the drainage breakdown will be replaced, then reads
// the marked properties' workbooks with a progress text and bar into the rows of a breakdown,
// which the session puts in place of the open breakdown's.
class frmWait : public QDialog {
    Q_OBJECT
public:
    // `list` names the marked properties whose workbooks are read.
    frmWait(EstimateSession &session, const PropertyList &list, QWidget *parent = nullptr);

    // True once the rows of an import replaced the breakdown's.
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

    EstimateSession &mSession;
    Store &mStore;
    const PropertyList &mList;
    Messenger &mMessenger;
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
