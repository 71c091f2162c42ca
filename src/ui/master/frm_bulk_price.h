#pragma once

#include "master/bulk_price_change.h"

#include <QDialog>
#include <optional>

class MasterDocument;
class Messenger;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class Store;

// What the classification editor offers the bulk change: the large and middle class selected in
// its lists and the items of that middle class.
struct BulkScopeChoice {
    qint16 dcode = 0, ccode = 0;
    QString majorName, middleName;
    std::vector<MinorClass> middleItems;
};

// 単価の一括変更: which items, by how much, on what, rounded how; 確認 lists every item with its
// old and new values, and 実行 writes them all in one transaction. Changing any choice after
// 確認 asks for 確認 again, so what is written is always what was shown.
class frmBulkPrice : public QDialog {
    Q_OBJECT
public:
    // Writes through `master`, one undo step of it.
    frmBulkPrice(MasterDocument &master, const BulkScopeChoice &choice, QWidget *parent = nullptr);

    void preview();  // 確認
    void apply();    // 実行
    const std::optional<BulkPlan> &plan() const { return mPlan; }

private:
    QWidget *buildChoices();
    bool readChoices(BulkScope &scope, BulkChange &change);
    void invalidate();

    MasterDocument &mMaster;
    Store &mStore;
    Messenger &mMessenger;
    BulkScopeChoice mChoice;
    QRadioButton *mScopeMajor, *mScopeMiddle, *mScopeItems;
    QTreeWidget *mItems;
    QRadioButton *mByPercent, *mByAmount, *mUp, *mDown;
    QLineEdit *mValue;
    QComboBox *mTarget, *mUnit, *mRule;
    QTreeWidget *mPreview;
    QLabel *mSummary;
    QPushButton *mApply;
    std::optional<BulkPlan> mPlan;
};
