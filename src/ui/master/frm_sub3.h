#pragma once

#include <QWidget>
#include <array>
#include <functional>

class ClassGrid;
class Messenger;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenuBar;
class QPushButton;
class Store;
struct AppState;

// The classification editor: large, middle and small classes of the unit-price master side by
// side, and one edit frame at a time below them. All writing goes through the classification
// store operations; the lists are read again after each of them.
class frmSub3 : public QWidget {
    Q_OBJECT
public:
    frmSub3(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);
    ~frmSub3() override;

    // The system beep; tests count it instead.
    void setBeeper(std::function<void()> beeper) { mBeep = std::move(beeper); }

    // What the window does every time it becomes active: frames hidden, every list from the top.
    void Form_Activate();

protected:
    bool event(QEvent *event) override;

private:
    enum Level { Large, Middle, Small };

    void buildFrames(QWidget *content);
    QPushButton *frameButton(QGroupBox *frame, const QString &name, const QString &caption, int left);

    void fillList(Level level);
    void firstRow(Level level);
    void keepRow(Level level);
    qint16 &currentCode(Level level);
    void hideFrames();
    void subWindowActivated(QMdiSubWindow *window);

    void grid1Pressed(int row, Qt::KeyboardModifiers modifiers);
    void grid2Pressed(int row, Qt::KeyboardModifiers modifiers);
    void grid3Clicked(int row);
    void loadSmallEntry();
    void advanceAfterSave();

    void Cmd_Dai_Toroku();
    void Cmd_Dai_Del();
    void Cmd_Chu_Toroku();
    void Cmd_Chu_Del();
    void Cmd_Sho_Toroku();
    void Cmd_Sho_Del();

    // Runs a store operation; a failure is reported and leaves everything as it was.
    bool attempt(const std::function<void()> &operation);

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    std::function<void()> mBeep;

    QMenuBar *mMenuBar = nullptr;
    std::array<ClassGrid *, 3> mGrids{};
    std::array<QLabel *, 4> mNotes{};
    QGroupBox *mFrameDai = nullptr, *mFrameChu = nullptr, *mFrameSho = nullptr;
    QLineEdit *mInDai = nullptr, *mInChu = nullptr;
    std::array<QLineEdit *, 5> mInSho{};
    int mLastClickedRow = 0;
    bool mActiveChild = false;  // the active child window of the main window's area
    bool mLostToModal = false;  // a top-level window that gave the focus to a message box
    QMetaObject::Connection mActivation;  // cut in the destructor: the area outlives this window
};
