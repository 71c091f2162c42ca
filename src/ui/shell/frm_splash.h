#pragma once

#include "store/compaction.h"

#include <QDialog>

class QLabel;

class Messenger;
class Store;
struct AppState;

// The splash window: shown modally while both databases are compacted and opened.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    frmSplash(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);
    // True when the start-up work succeeded; after a failure the program ends.
    bool succeeded() const { return mSucceeded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startUp();
    // Shows which file or server start-up works on and draws the window at once.
    void showStep(StartupStep step, const QString &fileName);
    QLabel *mStatus = nullptr;
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    bool mStarted = false;
    bool mSucceeded = false;
};
