#pragma once

#include "shell/rows.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CustomerChoice;
class EstimateSession;

// The work outline dialog: edits a copy of the open estimate's header (HeaderRecord), which its
// caller hands to the session when the dialog was accepted. It is made once per parent and then
// only hidden and shown again, refilled on every opening.
class frmKouji : public QDialog {
    Q_OBJECT
public:
    explicit frmKouji(EstimateSession &session, QWidget *parent = nullptr);

    // Fills the controls from HeaderRecord and the cover texts.
    void fill();
    // The header as the dialog has it: the picked date and size at once, the texts after OK.
    const EstimateHeader &header() const { return mHeader; }

public slots:
    void accept() override;  // Command1: takes the texts

private:
    // The constructor's steps; the date button is given back for the tab order.
    QGridLayout *buildTopFields(QPushButton *&cmdDay);
    QLabel *buildCustomer();
    QGroupBox *buildTextFrame();
    void setTabOrders(QPushButton *cmdDay, QPushButton *ok, QPushButton *cancel);
    void pickDate();
    void sizeChosen(int points);
    void applyTextSize(int points);
    // Says which texts the printed page would condense below legibility or cut.
    void showFit();

    EstimateSession &mSession;
    EstimateHeader mHeader;
    QLineEdit *mText1, *mText2, *mText3, *mText4, *mText5;
    QLabel *mDate;
    CustomerChoice *mCustomer = nullptr;  // the customer's name (mText1) chosen from 取引先 or typed
    QComboBox *mKeisho = nullptr;  // the honorific printed after the customer's name
    QLabel *mTaxRate;  // the estimate's own consumption tax rate, shown only
    QComboBox *mPrefecture = nullptr;  // the prefecture of the work: its design rates check the labour
    QLabel *mLabelM[3]; // Label_M elements 3, 4, 5
    QRadioButton *mOption[3]; // Option1 elements 10, 11, 12
    QLabel *mFit;             // what will not print well, as the user types
};

// Shows the work outline dialog modally over HeaderRecord; gives the header as accepted, nothing
// when it was cancelled.
std::optional<EstimateHeader> ShowWorkOutline(EstimateSession &session, QWidget *parent);
