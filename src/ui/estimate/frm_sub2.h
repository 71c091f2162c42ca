#pragma once

#include <QWidget>

class Messenger;
class Store;
struct AppState;
class frmSub1;

// The breakdown sheet of CurLine (stand-in until the real sheet is built).
class frmSub2 : public QWidget {
    Q_OBJECT
public:
    frmSub2(Store &store, AppState &state, Messenger &messenger, frmSub1 *sheet, QWidget *parent = nullptr);

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    frmSub1 *mSheet;
};
