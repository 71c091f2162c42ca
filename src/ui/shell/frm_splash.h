#pragma once

#include "store/compaction.h"

#include <QDialog>

class QLabel;

class EstimateSession;
class Messenger;
class StartupWork;
class Store;

// The splash window: shown modally while both databases are compacted and opened.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    // With `work`, the files' part of the start runs on its thread (started already, or here) and
    // the splash shows its steps while it waits; without, it is done here between repaints.
    // The estimate's state and the program's settings are set up here once the files are open.
    explicit frmSplash(EstimateSession &session, StartupWork *work = nullptr, QWidget *parent = nullptr);
    // True when the start-up work succeeded; after a failure the program ends.
    bool succeeded() const { return mSucceeded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startUp();
    QStringList prepareFiles();
    // Shows which file or server start-up works on and draws the window at once.
    void showStep(StartupStep step, const QString &fileName);
    QLabel *mStatus = nullptr;
    EstimateSession &mSession;
    Store &mStore;
    Messenger &mMessenger;
    StartupWork *mWork;
    bool mStarted = false;
    bool mSucceeded = false;
};
