#pragma once

#include "master/master_document.h"

#include <QWidget>
#include <QHash>
#include <array>
#include <functional>

class ClassGrid;
class CompositionBox;
class EstimateSession;
class Messenger;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenuBar;
class QPushButton;
class Store;

// The classification editor: large, middle and small classes of the unit-price master side by
// side, and one edit frame at a time below them. All writing goes through the classification
// store operations; the lists are read again after each of them.
class frmSub3 : public QWidget {
    Q_OBJECT
public:
    explicit frmSub3(EstimateSession &session, QWidget *parent = nullptr);
    ~frmSub3() override;

    // The system beep; tests count it instead.
    void setBeeper(std::function<void()> beeper) { mBeep = std::move(beeper); }

    // What the window does every time it becomes active: frames hidden, every list from the top.
    void Form_Activate();

protected:
    bool event(QEvent *event) override;

private:
    enum Level { Large, Middle, Small };

    // The entry an edit frame was opened on: its codes (0 for a blank row, which the frame
    // adds) and its row in the frame's list.
    struct FrameEntry {
        qint16 dcode = 0, ccode = 0, scode = 0;
        int row = 0;
        qint64 version = 0;  // the entry's 版 when it was read, which 登録 checks
    };

    void buildMenus();
    void buildFrames(QWidget *content);
    // An edit frame with its two notes; its boxes go in next, then its buttons.
    QGroupBox *editFrame(QWidget *content, const QString &name, const QString &title, const QString &firstNote,
                         const QString &secondNote);
    // 登録, 削除 and ｷｬﾝｾﾙ of a frame; `level` names the first two (Cmd_Dai_Toroku ...).
    void frameButtons(QGroupBox *frame, const QString &level, void (frmSub3::*toroku)(), void (frmSub3::*del)());
    void buildSmallBoxes();
    QPushButton *frameButton(QGroupBox *frame, const QString &name, const QString &caption, int left);

    void fillList(Level level);
    void firstRow(Level level);
    void keepRow(Level level);
    void selectRow(Level level, int row);
    void hideFrames();
    void showFrame(QGroupBox *frame);
    void subWindowActivated(QMdiSubWindow *window);
    void activateOnPress();
    bool focusInOpenFrame() const;

    void grid1Pressed(int row, Qt::KeyboardModifiers modifiers);
    void grid2Pressed(int row, Qt::KeyboardModifiers modifiers);
    void grid3Clicked(int row);
    void openSmallEntry(int row);

    // Runs a 登録; when the entry was changed or deleted on another PC since it was read, says so
    // and offers to read the lists again. True when it was written.
    bool registered(Level level, const std::function<void()> &write);
    void reread(Level level);

    void Cmd_Dai_Toroku();
    void Cmd_Dai_Del();
    void Cmd_Chu_Toroku();
    void Cmd_Chu_Del();
    void Cmd_Sho_Toroku();
    void Cmd_Sho_Del();
    void SUB_3();  // 単価表の書出し
    void SUB_4();  // 単価表の読込み
    void SUB_5();  // 労務単価・材料費等の設定
    void SUB_6();  // 単価の一括変更
    void Cmd_Sho_History();
    void SUB_8();  // 元に戻す
    void SUB_9();  // やり直し
    void showUndoState();
    // An undo or redo changed classes: the lists are read again, showing the first class touched.
    void classesChanged(qint16 dcode, qint16 ccode, qint16 scode);
    // The row of `code` selected, or the first row when the list has no such code.
    void selectCode(Level level, qint16 code);

    EstimateSession &mSession;
    Store &mStore;
    Messenger &mMessenger;
    MasterDocument mMaster;
    QAction *mUndo = nullptr, *mRedo = nullptr;
    std::function<void()> mBeep;

    QMenuBar *mMenuBar = nullptr;
    std::array<ClassGrid *, 3> mGrids{};
    std::array<QLabel *, 4> mNotes{};
    QGroupBox *mFrameDai = nullptr, *mFrameChu = nullptr, *mFrameSho = nullptr;
    QLineEdit *mInDai = nullptr, *mInChu = nullptr;
    std::array<QLineEdit *, 5> mInSho{};
    QLineEdit *mInCost = nullptr;
    CompositionBox *mComposition = nullptr;

    // The selection is the window's own: the codes of the selected rows of the three lists, and
    // the entry of the open frame.
    std::array<qint16, 3> mCodes{};
    // The 版 of each listed entry by its code, as the lists were last read.
    std::array<QHash<qint16, qint64>, 3> mVersions{};
    FrameEntry mFrame;

    bool mActiveChild = false;     // the active child window of the main window's area
    bool mLostToModal = false;     // a top-level window that gave the focus to a message box
    bool mPressActivated = false;  // a press already did what the activation that follows it does
    QMetaObject::Connection mActivation;  // cut in the destructor: the area outlives this window
};
