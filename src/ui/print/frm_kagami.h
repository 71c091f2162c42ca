#pragma once

#include <QDialog>

class Messenger;
class Store;
struct AppState;

// The cover text dialog (stand-in until the real window is built).
class FrmKagami : public QDialog {
    Q_OBJECT
public:
    FrmKagami(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
