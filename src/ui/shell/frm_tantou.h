#pragma once

#include <QDialog>

class Messenger;
class QLineEdit;

// 担当者名: the person this PC's new records of 発行書類 name. Shows the name set on this PC (or,
// when none is, says the login name is recorded); OK keeps what was typed, an empty box going
// back to the login name. A name that cannot be kept is told and the dialog stays open with it.
class frmTantou : public QDialog {
    Q_OBJECT
public:
    explicit frmTantou(Messenger &messenger, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return mName; }
    void cmdOK();

private:
    Messenger &mMessenger;
    QLineEdit *mName;
};
