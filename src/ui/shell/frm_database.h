#pragma once

#include "store/server.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QWidget;
class Messenger;
class Store;

// データベースの設定: which database this user's program works on from its next start — the
// files on this PC or a server the office shares — with a connection test that says plainly what
// failed, and the move of this PC's files onto an empty server database. The running program
// keeps the database it started with. A password typed here serves the test and the move only.
class frmDatabase : public QDialog {
    Q_OBJECT
public:
    // `store` is the running program's: its data directory holds the files a move copies.
    frmDatabase(Store &store, Messenger &messenger, QWidget *parent = nullptr);

    // The server the fields name, or nothing and the reason in *problem.
    std::optional<ServerSetting> serverFromFields(QString *problem) const;

    void cmdTest_Click();     // 接続テスト
    void cmdMigrate_Click();  // SQLiteから移行
    void cmdOK_Click();       // saves the setting and closes

private:
    // The sections the dialog is built of, top to bottom (their widgets made in the order of the
    // focus chain).
    // The two choices, files or server; gives the line naming the data folder, to go under the first.
    QLabel *buildChoice();
    // The server's fields with their captions, and its buttons under them.
    void buildServerFields();
    void buildServerButtons(QGridLayout *grid);
    // The box the outcome of a test or a move is told in.
    void buildResultBox();
    // The setting the settings file holds, or what is wrong with the file.
    void showSavedSetting();
    void showSetting(const std::optional<ServerSetting> &server);
    void serverChosen(bool on);
    // The outcome of the last test or move, drawn at once (the work blocks the event loop).
    void showResult(const QString &text, bool good = true);

    Store &mStore;
    Messenger &mMessenger;
    QRadioButton *mFiles, *mServer;
    QWidget *mServerFields;
    QLineEdit *mHost, *mDatabase, *mUser, *mPassword;
    QSpinBox *mPort;
    QComboBox *mSslMode;
    QPushButton *mTest, *mMigrate;
    QLabel *mResult;
    QScrollArea *mResultBox;
    ServerLimits mLimits;
};
