#pragma once

#include "compaction.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

class Store;

// The files' part of a start (finishing an interrupted restore, then Store::PrepareFiles) on a
// thread of its own, so that it runs while the window system and the fonts come up; the splash
// shows its steps as they come and waits for its end.
class StartupWork {
public:
    // The store must outlive the work; nothing else of it is used on the other thread.
    explicit StartupWork(const Store &store) : mStore(store) {}
    ~StartupWork();  // waits for the work to end
    StartupWork(const StartupWork &) = delete;
    StartupWork &operator=(const StartupWork &) = delete;

    void start();
    bool started() const { return mThread.joinable(); }
    // Waits until the work has ended, the step changed, or `ms` passed; true once it has ended.
    bool wait(int ms);
    // The step the work is at, and its file.
    std::pair<StartupStep, QString> step() const;
    // After the end: the notices to tell the user, or the StoreError the work ended with.
    QStringList result();

private:
    void run();

    const Store &mStore;
    std::thread mThread;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    StartupStep mStep = StartupStep::Create;
    QString mFile;
    bool mEnded = false;
    bool mStepChanged = false;
    QStringList mNotices;
    std::exception_ptr mError;
};
