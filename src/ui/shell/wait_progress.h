#pragma once

#include <QString>

class QProgressDialog;
class QWidget;

// A small window that appears when work on the database takes longer than a moment, says how far
// it has come and lets the user stop it with 中止. The work tells it between its steps
// (tell()), which also keeps every window of the program drawn and answering meanwhile.
class WaitProgress {
public:
    WaitProgress(QWidget *parent, const QString &title);
    ~WaitProgress();
    WaitProgress(const WaitProgress &) = delete;
    WaitProgress &operator=(const WaitProgress &) = delete;

    // Shows `text` (once the window is up); false once 中止 was pressed.
    bool tell(const QString &text);
    bool cancelled() const;
    QProgressDialog *window() const { return mDialog; }

private:
    QProgressDialog *mDialog;
};
