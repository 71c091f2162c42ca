#pragma once

#include <QWidget>

class Messenger;
class Store;
struct AppState;

// The preview window (stand-in until the real window is built).
class frmVyu : public QWidget {
    Q_OBJECT
public:
    frmVyu(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
