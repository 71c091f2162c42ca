#pragma once

#include "shell/rows.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;
class EstimateSession;
class Messenger;

// The item settings dialog: creates, changes or deletes one line of the estimate sheet, the line
// CurLine as the sheet picked it (the sheet's line holds it as it was). It works on a copy; 登録 and
// 削除 hand the line to the session, which makes it the sheet's line. exec() gives Accepted when
// the line was registered or deleted.
class frmKojiName : public QDialog {
    Q_OBJECT
public:
    explicit frmKojiName(EstimateSession &session, QWidget *parent = nullptr);

    // The line as the dialog has it (its kind follows the options at once).
    const EstimateLine &line() const { return mLine; }

private:
    // The constructor's steps.
    QGroupBox *buildKinds();
    QGridLayout *buildFields();
    void showLine();
    void chooseKind(int kind);
    void applyKind(int kind);
    void registerLine();
    void deleteLine();

    EstimateSession &mSession;
    Messenger &mMessenger;
    EstimateLine mLine;
    EstimateLine mBackup;  // the line as the sheet holds it
    QRadioButton *mOpt[4] = {};  // elements 1 to 3
    QLineEdit *mIn[5] = {};      // elements 1 to 4
    QLabel *mCaption[5] = {};    // captions of elements 1 to 4
    QLabel *mYen = nullptr;
    QComboBox *mTax = nullptr;    // 税区分 of a line with an amount
    QLabel *mTaxCaption = nullptr;
    QPushButton *mDelete = nullptr;
};
