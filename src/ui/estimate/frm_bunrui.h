#pragma once

#include "shell/rows.h"

#include <QDialog>
#include <functional>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class EstimateSession;
class Messenger;
class Store;
struct EstimateState;

// Fills or changes one breakdown row (the row being worked on): by walking the unit-price master
// down to a priced item and typing its quantity, by typing every field, or by emptying the row.
// Run with exec() by the breakdown sheet and destroyed afterwards; exec() gives Accepted when the
// row was changed. It keeps its own choice of classes and its own copy of the row being made:
// what it picks never changes what another window acts on, and the row, with a price corrected
// for the master, reaches the session only with ok.
class frmBunrui : public QDialog {
    Q_OBJECT
public:
    frmBunrui(EstimateSession &session, int row, QWidget *parent = nullptr);

    // Acts on the list entry at position (1 upwards) as a double click on it does.
    void ChooseEntry(int position);
    // Loads the chosen priced item into the row being made and shows the detail panel.
    void 項目設定();
    // The row being made: the item loaded, or the row as the manual panel started from it.
    const InputLine &row() const { return mLine; }

    void Com_Sai_Ok();   // detail panel ok
    void Com_Te_Ok();    // manual panel ok
    void Com_IN();       // 全項目編集
    void Com_Dai_Del();  // 行削除
    void Com_Can();      // ｷｬﾝｾﾙ

    QTreeWidget *list() const { return mList; }
    // Code of the entry at each list position (slot 0 unused); as long as the level.
    const std::vector<qint16> &rowCodes() const { return mRowCodes; }
    // The classes chosen so far, 0 for a level not chosen yet.
    qint16 chosenLarge() const { return mDCODE; }
    qint16 chosenMiddle() const { return mCCODE; }
    qint16 chosenSmall() const { return mSCODE; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Level { Major, Middle, Minor, Done };
    QFrame *buildListPanel();
    QGroupBox *buildDetailPanel();
    QFrame *buildManualPanel();
    QPushButton *cancelButton(QWidget *panel);
    void showPanel(QWidget *panel);
    // Only a sheet row (1 to 39) can be changed; anything else ends the form unchanged.
    bool rowInRange() const;
    // One entry of a level: the code of that level and the name shown.
    struct Entry {
        qint16 code;
        QString name;
    };
    void fillList(const std::vector<Entry> &entries);
    bool readLevel(const std::function<std::vector<Entry>()> &read);

    EstimateSession &mSession;
    Store &mStore;
    const EstimateState &mState;
    Messenger &mMessenger;
    const int mRow;  // breakdown row being edited
    InputLine mLine;
    qint16 mDCODE = 0, mCCODE = 0, mSCODE = 0;  // the classes chosen here
    Level mLevel = Level::Major;
    std::vector<qint16> mRowCodes{0};

    QFrame *mListPanel;
    QGroupBox *mDetailPanel;
    QFrame *mManualPanel;
    QTreeWidget *mList;
    QLabel *mItemName, *mItemShape, *mUnit;
    QLineEdit *mSuu[3];
    QLineEdit *mInTe[6];
    QPushButton *mDetailOk, *mManualOk;
};
