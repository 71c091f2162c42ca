#pragma once

#include <QDialog>

class EstimateSession;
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
    explicit frmBukken(EstimateSession &session, QWidget *parent = nullptr);

    static inline const QColor MarkedColor{0, 128, 0};

public slots:
    void reject() override;

private:
    void fillGrid();
    void toggle(int row);
    void Cmd_Ok_Click();
    void Cmd_Can_Click();

    EstimateSession &mSession;
    const AppState &mState;
    Messenger &mMessenger;
    QLabel *mLabel1;
    QTableWidget *mGrid1;
};
