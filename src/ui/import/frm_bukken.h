#pragma once

#include <QDialog>

class EstimateSession;
class Messenger;
class QLabel;
class QPushButton;
class QTableWidget;
struct PropertyList;

// The property list: the user marks by double click the properties whose workbooks are to be
// imported, in the list it is given. exec() gives Accepted after OK with a property marked.
class frmBukken : public QDialog {
    Q_OBJECT
public:
    frmBukken(EstimateSession &session, PropertyList &list, QWidget *parent = nullptr);

    static inline const QColor MarkedColor{0, 128, 0};

public slots:
    void reject() override;

private:
    void fillGrid();
    void toggle(int row);
    void Cmd_Ok_Click();
    void Cmd_Can_Click();

    EstimateSession &mSession;
    PropertyList &mList;
    Messenger &mMessenger;
    QLabel *mLabel1;
    QTableWidget *mGrid1;
};
