#pragma once

#include <QString>
#include <functional>

class Messenger;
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

// Runs `work` with the window up. A failure of it (what Attempt reports) is shown once the window
// has closed: a message box under the window would wait there for a click it cannot get. False
// when the work failed.
bool AttemptWithProgress(Messenger &messenger, QWidget *parent, const QString &title,
                         const std::function<void(WaitProgress &)> &work);
