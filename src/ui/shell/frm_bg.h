#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QMdiArea;
class QMdiSubWindow;
class EstimateSession;
class frmSub1;
class frmSub2;
class frmSub3;
class frmVyu;

// The main window: an MDI frame of one fixed size whose menus open every function. It places
// every child window (estimate sheet, breakdown sheet, classification editor, preview) through
// one function and keeps each as a typed pointer; the sheets ask it for their siblings.
class frmBG : public QMainWindow {
    Q_OBJECT
public:
    explicit frmBG(EstimateSession &session, QWidget *parent = nullptr);

    QMdiArea *mdiArea() const { return mMdi; }
    frmSub1 *estimateSheet() const;
    frmSub2 *breakdownSheet() const;
    frmSub3 *materialEditor() const;
    frmVyu *preview() const;
    // Adds a window as a child of the frame, shows it and makes it the active one.
    QMdiSubWindow *addChild(QWidget *window, bool maximized = false);

    // Menu commands, one per item.
    void MENU_F1();   // 新規作成
    void MENU_F2();   // 開く
    void MENU_F21();  // 複製して新規作成
    void MENU_cl();   // 閉じる
    void MENU_F3();   // 保存
    void MENU_F33();  // 上書保存
    void MENU_F4();   // 印刷プレビュー
    void MENU_F5();   // 請求書作成
    void MENU_F51();  // 請求一覧
    void MENU_F52();  // 発行書類
    void MENU_F6();   // 終了
    void MENU_E0();   // 工事概要
    void MENU_E21();  // 会社名の設定
    void MENU_E22();  // 鑑の文字
    void MENU_E23();  // データベースの設定
    void MENU_E24();  // 担当者名...
    void MENU_E5();   // 取引先の編集
    void MENU_E3();   // 材料の編集
    void MENU_H2();   // ﾊﾞｰｼﾞｮﾝ情報

    // The breakdown of sheet line `row`: opened, or the open one brought to the front.
    void openBreakdown(int row);
    // The estimate sheet comes back when the preview closes.
    void showEstimateSheetAgain();

signals:
    // The program ends; the application object quits its event loop.
    void quitRequested();

protected:
    // The preview of the open estimate, made when it is first shown; a test gives one whose
    // printer and printer set-up need nobody at a real printer.
    virtual frmVyu *makePreview();
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The menus, left to right; the file menu is given back for what the server changes in it.
    QMenu *buildFileMenu(QMenuBar *bar);
    void buildEditMenu(QMenuBar *bar);
    void buildViewMenu(QMenuBar *bar);
    void buildVersionMenu(QMenuBar *bar);
    enum class MenuRow { Idle, NewAccepted, Opened, Saved };
    void setMenuRow(MenuRow row);
    // 元に戻す and やり直し as the session's steps allow, naming the step.
    void showUndoState();
    QAction *action(const char *name) const;
    void bringToFront(QWidget *child);
    void openEstimateSheet();
    // The open estimate becomes a new one; with `reprice` its prices are matched to the master
    // after the user saw what would change.
    void copyOpenEstimate(bool reprice);
    void closeEstimateWindows();
    void keepFixedSize();

    EstimateSession &mSession;
    QMdiArea *mMdi;
    QPointer<frmSub1> mSheet;
    QPointer<frmSub2> mBreakdown;
    QPointer<frmSub3> mEditor;
    QPointer<frmVyu> mPreview;
    bool mFixing = false;
    bool mClosingSheet = false;  // 閉じる itself is closing the estimate sheet
};

// 12000 × 9000 twips on a 96-dpi screen.
inline constexpr int MainWindowWidth = 800;
inline constexpr int MainWindowHeight = 600;
