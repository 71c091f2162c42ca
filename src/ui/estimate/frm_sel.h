#pragma once

#include <QDialog>

class QTreeWidget;
class EstimateSession;
class Messenger;
struct AppState;

// The list of saved estimates, newest first: choose one to open (CurMSTID, EstimateChosen 1)
// or delete one after a question naming its date and site. exec() gives Accepted when an
// estimate was chosen; chosenId() names it.
class frmSel : public QDialog {
    Q_OBJECT
public:
    explicit frmSel(EstimateSession &session, QWidget *parent = nullptr);
    QTreeWidget *list() const { return mList; }
    qint32 chosenId() const { return mChosen; }

public slots:
    void reject() override; // ｷｬﾝｾﾙ or the close box: EstimateChosen 0

private:
    void fillList();
    bool takeSelected();
    void choose();
    void deleteSelected();

    EstimateSession &mSession;
    AppState &mState;
    Messenger &mMessenger;
    QTreeWidget *mList;
    qint32 mChosen = -1;
};
