#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for the database server's password when ~/.pgpass does not give it. What is typed is
// handed to the store for this run only: never written anywhere, never shown again.
class frmPassword : public QDialog {
    Q_OBJECT
public:
    // `reason` is the server's answer in the user's words ("ユーザー … のパスワードが違います。").
    explicit frmPassword(const QString &reason, QWidget *parent = nullptr);
    QString password() const;

private:
    QLabel *mReason;
    QLineEdit *mPassword;
};

// Runs the dialog; the password typed, or empty when the user gave up.
QString AskServerPassword(const QString &reason, QWidget *parent);
