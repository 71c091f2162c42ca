#pragma once

#include <QWidget>

class QLabel;
class QMenuBar;
class QTableWidget;
class EstimateSession;
struct AppState;
struct InputLine;

// The breakdown sheet of the estimate line CurLine: a view of the session's open breakdown, up
// to 39 priced rows and their total. Ending it (menu or close box) ends the breakdown, which
// stores the rows in the work table and makes their total the line's amount; a breakdown that
// cannot be stored keeps the window open.
class frmSub2 : public QWidget {
    Q_OBJECT
public:
    // Shows the session's open breakdown (begun by whoever opens the window).
    explicit frmSub2(EstimateSession &session, QWidget *parent = nullptr);

    // Shows CurInputLine in grid row `row` (1 to 39).
    void ShowBreakdownRow(int row);
    // Shows rows 1 to 39 of BreakdownTable.
    void ShowAllBreakdownRows();
    // BreakdownTotal and Lbl_TTL from rows 1 to 39; false (after a message) when the sum is
    // beyond the currency range.
    bool ComputeBreakdownTotal();
    // Empties all 40 slots of BreakdownTable.
    void ClearBreakdownTable();

    // Menu commands.
    void MENU_V1();  // 内訳編集終了
    void MENU_E1();  // 入力データの全消去
    void MENU_E2();  // 縦断面図からの取込
    void MENU_E3();  // 材料の編集

    QTableWidget *grid() const { return mGrid; }
    QMenuBar *menuBar() const { return mMenuBar; }

signals:
    // 材料の編集: the classification editor is wanted.
    void materialEditorRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGrid();
    void writeRow(int row, const InputLine &line);
    void showTotal();
    void onCellDoubleClicked(int row, int column);

    EstimateSession &mSession;
    AppState &mState;
    QMenuBar *mMenuBar;
    QLabel *mName;
    QLabel *mNumber;
    QTableWidget *mGrid;
    QLabel *mTotal;
};
