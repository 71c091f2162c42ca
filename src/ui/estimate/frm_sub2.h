#pragma once

#include "shell/rows.h"

#include <QWidget>

class Currency;
class QAction;
class QLabel;
class QMenuBar;
class QTableWidget;
class EstimateSession;
struct EstimateState;

// The breakdown sheet of the estimate line CurLine: a view of the session's open breakdown, up
// to 39 priced rows and their total. Ending it (menu or close box) ends the breakdown, which
// stores the rows in the work table and makes their total the line's amount; a breakdown that
// cannot be stored keeps the window open.
class frmSub2 : public QWidget {
    Q_OBJECT
public:
    // Shows the session's open breakdown (begun by whoever opens the window).
    explicit frmSub2(EstimateSession &session, QWidget *parent = nullptr);

    // Shows rows 1 to 39.
    void ShowAllBreakdownRows(const BreakdownRows &rows);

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
    // The constructor's steps.
    void buildMenus();
    void buildTotals(QWidget *page);
    void buildGrid();
    void writeRow(int row, const InputLine &line);
    void writeMargin(int row, const InputLine &line);
    void showMargins(bool shown);
    void showMarginSummary();
    int totalTop() const;  // where the total's line stands: higher with the margins' lines under it
    void showTotal(const Currency &total, bool valid);
    void onCellDoubleClicked(int row, int column);

    EstimateSession &mSession;
    const EstimateState &mState;
    QMenuBar *mMenuBar;
    QLabel *mName;
    QLabel *mNumber;
    QTableWidget *mGrid;
    QLabel *mTotal;
    QWidget *mPage = nullptr;
    QLabel *mTotalCaption = nullptr;
    QLabel *mMargin = nullptr;  // cost, 粗利 and 粗利率 of the breakdown, under its total
    QAction *mShowMargins = nullptr;
    bool mMarginsShown = false;
    QLabel *mComposition = nullptr;
};
