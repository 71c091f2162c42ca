#pragma once

#include <QDialog>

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
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    bool mStarted = false;
    bool mSucceeded = false;
};
