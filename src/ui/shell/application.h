#pragma once

#include "message_box_messenger.h"
#include "shell/program_settings.h"
#include "store/database.h"
#include "store/instance_lock.h"
#include "store/store_error.h"

#include <memory>
#include <optional>

class EstimateSession;
class StartupWork;
class frmBG;

// The program object of one run: owns the connections, the program's settings and the messenger.
class CorvassaApplication {
public:
    explicit CorvassaApplication(const QString &dataDir);
    ~CorvassaApplication();
    // Main: start(), then the event loop; returns the exit code.
    int Main();
    // Before the application object is made, needing no display: reads which database to work on,
    // takes the lock and, on the files, starts their part of the start on a thread of its own, so
    // that it runs while the window system and the fonts come up. start() does it when not done.
    void prepare();
    // Says what prepare() found (a setting it cannot use, a copy running, another PC's lock, a
    // read-only folder), shows the splash, then the main window: 0 when the main window is up,
    // otherwise the exit code of a start that ended.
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
    void makeStore(bool readOnly);
    int ended(int code, const QString &text);

    QString mDataDir;
    bool mPrepared = false;
    std::optional<StoreError> mSettingError;
    std::optional<ServerSetting> mServer;
    std::unique_ptr<InstanceLock> mLock;
    InstanceLock::Outcome mLockOutcome = InstanceLock::Outcome::Failed;
    std::unique_ptr<Store> mStore;
    std::unique_ptr<StartupWork> mWork;
    ProgramSettings mSettings;
    MessageBoxMessenger mMessenger;
    std::unique_ptr<EstimateSession> mSession;
    std::unique_ptr<frmBG> mMain;
};
