#include "server_wait_window.h"
#include "wait_progress.h"

#include "store/database.h"

#include <QApplication>
#include <QProgressDialog>

ServerWaitWindow::ServerWaitWindow(Store &store, QWidget *mainWindow)
    : QObject(mainWindow), mStore(store), mMain(mainWindow)
{
    mStore.setServerWaitWatcher(this);
}

ServerWaitWindow::~ServerWaitWindow() { mStore.setServerWaitWatcher(nullptr); }

bool ServerWaitWindow::waiting(const QString &operation, const QString &doing, qint64 waitedMs)
{
    // A quick answer shows nothing, and until the window is up no event is let through: nothing
    // the user does meanwhile can start another operation in the middle of this one.
    if (waitedMs < 1000) return true;
    if (!mWindow) {
        QWidget *front = QApplication::activeModalWidget();
        if (!front) front = mMain;
        mWindow = std::make_unique<WaitProgress>(front, operation);
        mWindow->window()->show();
    }
    const QString what = doing.isEmpty() ? QStringLiteral("データベースサーバーの応答を待っています") : doing;
    return mWindow->tell(QStringLiteral("%1（%2秒）…").arg(what).arg(waitedMs / 1000));
}

void ServerWaitWindow::finished() { mWindow.reset(); }
