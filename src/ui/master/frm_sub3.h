#pragma once

#include <QWidget>

class Messenger;
class Store;
struct AppState;

// The classification editor (stand-in until the real window is built).
class frmSub3 : public QWidget {
    Q_OBJECT
public:
    frmSub3(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
