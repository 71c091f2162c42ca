#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class EstimateSession;
class Messenger;
struct AppState;

// The item settings dialog: creates, changes or deletes CurLine (one line of the estimate
// sheet). LineBackup holds the line as it was; the caller reads CurLine after exec(), which
// gives Accepted when the line was registered or deleted.
class frmKojiName : public QDialog {
    Q_OBJECT
public:
    explicit frmKojiName(EstimateSession &session, QWidget *parent = nullptr);

public slots:
    void reject() override; // ｷｬﾝｾﾙ or the close box: CurLine back to LineBackup

private:
    void chooseKind(int kind);
    void applyKind(int kind);
    void registerLine();
    void deleteLine();

    EstimateSession &mSession;
    AppState &mState;
    Messenger &mMessenger;
    QRadioButton *mOpt[4] = {};  // elements 1 to 3
    QLineEdit *mIn[5] = {};      // elements 1 to 4
    QLabel *mCaption[5] = {};    // captions of elements 1 to 4
    QLabel *mYen = nullptr;
    QPushButton *mDelete = nullptr;
};
