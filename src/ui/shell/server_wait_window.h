#pragma once

#include "store/server_link.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;
class Store;
class WaitProgress;

// The window of a wait on the server: when a call has had no answer for a second, the progress
// window the list and the move show comes up over the window in front, says what is waited for
// and for how long, and offers 中止; the program's other windows are held meanwhile. It closes as
// soon as the call is over, before anything of its outcome is told. Watches the store's calls
// while it lives (a child of the main window).
class ServerWaitWindow : public QObject, public ServerWaitWatcher {
public:
    ServerWaitWindow(Store &store, QWidget *mainWindow);
    ~ServerWaitWindow() override;

    bool waiting(const QString &operation, const QString &doing, qint64 waitedMs) override;
    void finished() override;

private:
    Store &mStore;
    QPointer<QWidget> mMain;
    std::unique_ptr<WaitProgress> mWindow;
};
