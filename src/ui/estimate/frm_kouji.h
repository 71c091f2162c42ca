#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct AppState;

// The work outline dialog: edits the header of the open estimate (HeaderRecord) in place.
// It is made once per parent and then only hidden and shown again, refilled on every opening.
class frmKouji : public QDialog {
    Q_OBJECT
public:
    explicit frmKouji(AppState &state, QWidget *parent = nullptr);

    // Fills the controls from HeaderRecord and the cover texts.
    void fill();

public slots:
    void accept() override;  // Command1: takes the texts, OutlineAccepted 1
    void reject() override;  // Command2 or the close box: OutlineAccepted 0

private:
    void pickDate();
    void sizeChosen(int points);
    void applyTextSize(int points);

    AppState &mState;
    QLineEdit *mText1, *mText2, *mText3, *mText4, *mText5;
    QLabel *mDate;
    QLabel *mTaxRate;  // the estimate's own consumption tax rate, shown only
    QLabel *mLabelM[3]; // Label_M elements 3, 4, 5
    QRadioButton *mOption[3]; // Option1 elements 10, 11, 12
};

// Shows the work outline dialog modally over HeaderRecord; sets OutlineAccepted and returns
// true when it was accepted.
bool ShowWorkOutline(AppState &state, QWidget *parent);
