#pragma once

#include "message_box_messenger.h"
#include "shell/app_state.h"
#include "store/database.h"
#include "store/instance_lock.h"

#include <memory>

class EstimateSession;
class frmBG;

// The program object of one run: owns the connections, the shared state and the messenger.
class CorvassaApplication {
public:
    explicit CorvassaApplication(const QString &dataDir);
    ~CorvassaApplication();
    // Main: start(), then the event loop; returns the exit code.
    int Main();
    // Reads which database to work on, refuses a second copy, shows the splash, then the main
    // window: 0 when the main window is up, otherwise the exit code of a start that ended.
    int start();

    static void setUpFontsAndTranslations();
    // The lock that keeps a second copy on the same data directory from starting; when it is not
    // taken, lockMessage() says why (a copy running here, or what is wrong with the folder).
    bool acquireInstanceLock();
    QString lockMessage() const { return mLock ? mLock->message() : QString(); }

    // What start() made; null before it, or when the start ended early.
    Store *store() const { return mStore.get(); }
    frmBG *mainWindow() const { return mMain.get(); }

private:
    QString mDataDir;
    std::unique_ptr<InstanceLock> mLock;
    std::unique_ptr<Store> mStore;
    AppState mState;
    MessageBoxMessenger mMessenger;
    std::unique_ptr<EstimateSession> mSession;
    std::unique_ptr<frmBG> mMain;
};
