#pragma once

#include <QWidget>

class Messenger;
class Store;
struct AppState;

// The estimate sheet (stand-in until the real sheet is built).
class frmSub1 : public QWidget {
    Q_OBJECT
public:
    frmSub1(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);
    void ShowSheetHeader() {}
    void ShowCompanyTexts() {}
    void ShowCoverTexts() {}
    void ComputeTotals() {}
    void ShowEstimateLine(int row) { Q_UNUSED(row); }

private:
    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
};
