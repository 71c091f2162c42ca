#pragma once

#include "master/labour_rates.h"

#include <QDialog>
#include <array>

class EstimateSession;
class QCheckBox;
class QLineEdit;
class QTableWidget;

// 労務単価・材料費等の設定: the company's labour rate of each trade beside the published design
// rate, and the settings of the statement of costs (the insurances' employer rates, whether
// 法定福利費 is added on top, the safety rate, the daily retirement aid, the labour check's share).
// Saved to the master with OK; the caller runs it.
class frmRoumu : public QDialog {
    Q_OBJECT
public:
    explicit frmRoumu(EstimateSession &session, QWidget *parent = nullptr);

private:
    // The tables as read (mRead) into the boxes, replacing what they held.
    void showRead();
    void addRow(const LabourRate &rate);
    void removeRow();
    void accept() override;
    // What the boxes say; the reason when something is refused.
    QString readBoxes(std::vector<LabourRate> &rates, CostSettings &settings) const;

    EstimateSession &mSession;
    CostTables mRead;  // what the tables held when shown: saving refuses another PC's change since
    QTableWidget *mGrid = nullptr;
    std::array<QLineEdit *, InsuranceCount> mInsurance{};
    QCheckBox *mOnTop = nullptr;
    QLineEdit *mSafety = nullptr, *mKentaikyo = nullptr, *mShare = nullptr;
};
