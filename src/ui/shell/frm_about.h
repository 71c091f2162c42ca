#pragma once

#include <QDialog>

class QIcon;

// The version dialog.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
};

// The program's own icon, in every size drawn for the desktop.
QIcon ProgramIcon();
