#pragma once

#include "master/labour_rates.h"

#include <QDate>
#include <QDialog>
#include <array>

class EstimateSession;
class MasterDocument;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTabWidget;

// 労務単価・材料費等の設定: the dated tables of the statement of costs, one tab each: the company's
// labour rate of each trade, the insurances' employer rates with the safety rate and the daily
// retirement aid, and the published design rates by prefecture (typed in, or read from the
// ministry's table); each by the date it takes effect, a new version made from the one shown.
// A fourth tab holds how the company works whatever the year (法定福利費 on top, the labour
// check's share, the share of labour 介護保険 is paid on, its prefecture). The top line says what
// is in force today and what the fiscal year lacks; a run of the program says the latter once
// in a message too. Saved to the master with OK; the caller runs it.
class frmRoumu : public QDialog {
    Q_OBJECT
public:
    // Saves through `master`, one undo step of it.
    frmRoumu(EstimateSession &session, MasterDocument &master, QWidget *parent = nullptr,
             const QDate &today = QDate::currentDate());

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *labourTab();
    QWidget *ratesTab();
    QWidget *designTab();
    QWidget *policyTab();

    // The version shown in a tab is taken back into mWanted before another is shown or saved;
    // false (said) when a box cannot be read, and the version stays shown.
    bool takeLabour();
    bool takeRates();
    bool takeDesign();
    void showLabour();
    void showRates();
    void showDesign();
    void fillDateBox(QComboBox *box, const QStringList &dates, const QString &current);
    // The tables as read (mRead) into every tab, replacing what was typed, today's versions first.
    void showRead();
    void addLabourVersion();
    void removeLabourVersion();
    void addRatesVersion();
    void removeRatesVersion();
    void addDesignDate();
    void importDesignRates();
    void showStatus();
    void accept() override;

    EstimateSession &mSession;
    MasterDocument &mMaster;
    QDate mToday;
    CostTables mRead;    // what the tables held when shown: saving refuses another PC's change since
    CostTables mWanted;  // what OK saves
    QString mLabourShown, mRatesShown, mDesignDateShown;
    int mDesignPrefectureShown = 0;
    QStringList mNewDesignDates;  // dates added here that hold no rate yet

    QLabel *mStatus = nullptr;
    QTabWidget *mTabs = nullptr;
    QComboBox *mLabourDate = nullptr, *mRatesDate = nullptr, *mDesignDate = nullptr, *mDesignPrefecture = nullptr;
    QDateEdit *mNewLabourDate = nullptr, *mNewRatesDate = nullptr, *mNewDesignDate = nullptr;
    QTableWidget *mGrid = nullptr, *mDesignGrid = nullptr;
    QLabel *mDesignNote = nullptr;
    std::array<QLineEdit *, InsuranceCount> mInsurance{};
    QLineEdit *mSafety = nullptr, *mKentaikyo = nullptr;
    QCheckBox *mOnTop = nullptr;
    QLineEdit *mShare = nullptr, *mCareShare = nullptr;
    QComboBox *mPrefecture = nullptr;
};
