#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Messenger;
class Store;
struct AppState;

// The item settings dialog: creates, changes or deletes CurLine (one line of the estimate
// sheet). LineBackup holds the line as it was; the caller reads CurLine after exec().
class frmKojiName : public QDialog {
    Q_OBJECT
public:
    frmKojiName(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

public slots:
    void reject() override; // ｷｬﾝｾﾙ or the close box: CurLine back to LineBackup

private:
    void chooseKind(int kind);
    void applyKind(int kind);
    void registerLine();
    void deleteLine();

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    QRadioButton *mOpt[4] = {};  // elements 1 to 3
    QLineEdit *mIn[5] = {};      // elements 1 to 4
    QLabel *mCaption[5] = {};    // captions of elements 1 to 4
    QLabel *mYen = nullptr;
    QPushButton *mDelete = nullptr;
};
