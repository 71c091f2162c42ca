#pragma once

#include "store/compaction.h"

#include <QDialog>

class QLabel;

class EstimateSession;
class Messenger;
class Store;

// The splash window: shown modally while both databases are compacted and opened and the
// session's program-wide state is set up.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(EstimateSession &session, QWidget *parent = nullptr);
    // True when the start-up work succeeded; after a failure the program ends.
    bool succeeded() const { return mSucceeded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startUp();
    // Shows which file or server start-up works on and draws the window at once.
    void showStep(StartupStep step, const QString &fileName);
    QLabel *mStatus = nullptr;
    EstimateSession &mSession;
    Store &mStore;
    Messenger &mMessenger;
    bool mStarted = false;
    bool mSucceeded = false;
};
