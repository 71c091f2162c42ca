#pragma once

#include <QDialog>

class Messenger;
class Store;
struct AppState;

// The company settings dialog (stand-in until the real window is built).
class frmShogen : public QDialog {
    Q_OBJECT
public:
    frmShogen(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
