#pragma once

#include <QDialog>

class QTreeWidget;
class Messenger;
class Store;
struct AppState;

// The list of saved estimates, newest first: choose one to open (CurMSTID, EstimateChosen 1)
// or delete one after a question naming its date and site.
class frmSel : public QDialog {
    Q_OBJECT
public:
    frmSel(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);
    QTreeWidget *list() const { return mList; }

public slots:
    void reject() override; // ｷｬﾝｾﾙ or the close box: EstimateChosen 0

private:
    void fillList();
    bool takeSelected();
    void choose();
    void deleteSelected();

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    QTreeWidget *mList;
};
