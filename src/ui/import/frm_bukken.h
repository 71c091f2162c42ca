#pragma once

#include <QDialog>

class Messenger;
class QLabel;
class QPushButton;
class QTableWidget;
struct AppState;

// The property list: the user marks by double click the properties whose workbooks are to be
// imported. BukkenResult is 1 after OK and 99 after any other way of closing.
class frmBukken : public QDialog {
    Q_OBJECT
public:
    frmBukken(AppState &state, Messenger &messenger, QWidget *parent = nullptr);

    static inline const QColor MarkedColor{0, 128, 0};

public slots:
    void reject() override;

private:
    void fillGrid();
    void toggle(int row);
    void Cmd_Ok_Click();
    void Cmd_Can_Click();

    AppState &mState;
    Messenger &mMessenger;
    QLabel *mLabel1;
    QTableWidget *mGrid1;
};
