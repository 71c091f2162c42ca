#pragma once

#include <QDialog>

class Messenger;
class Store;
struct AppState;

// The list of saved estimates (stand-in until the real list is built).
class frmSel : public QDialog {
    Q_OBJECT
public:
    frmSel(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
