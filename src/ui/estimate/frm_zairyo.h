#pragma once

#include "estimate/cost_statement.h"

#include <QDialog>

class EstimateSession;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// 材料費等の内訳: the statement of costs of the open estimate, one row per line with an amount and
// the total, what to look at before printing (rows without a composition, labour below the
// standard), and the days and costs of the selected work kind, changed through the session as
// steps of the estimate. The caller runs it.
class frmZairyo : public QDialog {
    Q_OBJECT
public:
    explicit frmZairyo(EstimateSession &session, QWidget *parent = nullptr);

    const CostStatement &statement() const { return mStatement; }

private:
    // The constructor's step: the entry of the chosen work kind.
    QGroupBox *buildEntry();
    void refresh();
    void showSelected();
    void applyEntry();
    void carryWelfare();

    EstimateSession &mSession;
    CostStatement mStatement;
    QTableWidget *mGrid = nullptr;
    QPlainTextEdit *mNotices = nullptr;
    QLabel *mRates = nullptr;  // which rates and design table the statement is worked with
    QLabel *mSelected = nullptr;
    QSpinBox *mWorkDays = nullptr, *mPrepDays = nullptr;
    QComboBox *mSafetyKind = nullptr, *mAidKind = nullptr;
    QLineEdit *mSafety = nullptr, *mAid = nullptr;
    QPushButton *mApply = nullptr, *mWelfare = nullptr;
};
