#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenuBar;
class QTableWidget;
class Messenger;
class Store;
struct AppState;
struct InputLine;
class frmSub1;
class frmSub3;

// The breakdown sheet of the estimate line CurLine: up to 39 priced rows and their total.
// It owns BreakdownTable while it is open; ending it (menu or close box) stores the rows in the
// work table and makes their total the line's amount.
class frmSub2 : public QWidget {
    Q_OBJECT
public:
    frmSub2(Store &store, AppState &state, Messenger &messenger, frmSub1 *sheet, QWidget *parent = nullptr);

    // Shows CurInputLine in grid row `row` (1 to 39).
    void ShowBreakdownRow(int row);
    // Shows rows 1 to 39 of BreakdownTable.
    void ShowAllBreakdownRows();
    // BreakdownTotal and Lbl_TTL from rows 1 to 39; false (after a message) when the sum is
    // beyond the currency range.
    bool ComputeBreakdownTotal();
    // Empties all 40 slots of BreakdownTable.
    void ClearBreakdownTable();
    // Stores the rows in the work table and their total as the line's amount, as ending does,
    // but leaves the sheet open. False, after a message, when they could not be stored.
    bool finishBreakdown();

    // Menu commands.
    void MENU_V1();  // 内訳編集終了
    void MENU_E1();  // 入力データの全消去
    void MENU_E2();  // 縦断面図からの取込
    void MENU_E3();  // 材料の編集

    QTableWidget *grid() const { return mGrid; }
    QMenuBar *menuBar() const { return mMenuBar; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGrid();
    void writeRow(int row, const InputLine &line);
    void onCellDoubleClicked(int row, int column);

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    QPointer<frmSub1> mSheet;
    QMenuBar *mMenuBar;
    QLabel *mName;
    QLabel *mNumber;
    QTableWidget *mGrid;
    QLabel *mTotal;
    QPointer<frmSub3> mEditor;  // the classification editor when there is no frame to hold it
    bool mLoaded = false;       // the rows were read; only then may ending write them back
    bool mFinished = false;
};
