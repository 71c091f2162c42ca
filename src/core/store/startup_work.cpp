/*
 * Runs the files' start-up work on a thread of its own and passes its progress and outcome back
 * through one mutex and condition variable. run records each step as it comes, then the notices or
 * the exception it ended with. wait sleeps until a step change or the end, and result joins the
 * thread and returns the notices or rethrows.
 */
#include "startup_work.h"
#include "restore.h"
#include "database.h"

#include <chrono>
#include <malloc.h>

StartupWork::~StartupWork()
{
    if (mThread.joinable()) mThread.join();
}

void StartupWork::start()
{
    // While the thread is joinable, a second call starts nothing.
    if (!mThread.joinable()) mThread = std::thread([this] { run(); });
}

void StartupWork::run()
{
    QStringList notices;
    std::exception_ptr error;
    try {
        // An interrupted restore is finished only for a file store that may be written.
        if (!mStore.server() && !mStore.readOnly()) FinishInterruptedRestore(mStore.paths());
        notices = mStore.PrepareFiles({}, [this](StartupStep step, const QString &file) {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStep = step;
            mFile = file;
            mStepChanged = true;
            mChanged.notify_all();
        });
    } catch (...) {
        // The exception is kept and rethrown by result on the caller's thread, not lost with this
        // one.
        error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    mNotices = notices;
    mError = error;
    mEnded = true;
    mChanged.notify_all();
}

bool StartupWork::wait(int ms)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // mStepChanged is cleared so the next wait sleeps until a newer step. On a timeout with
    // nothing new, this returns false.
    mChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mEnded || mStepChanged; });
    mStepChanged = false;
    return mEnded;
}

std::pair<StartupStep, QString> StartupWork::step() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return {mStep, mFile};
}

QStringList StartupWork::result()
{
    // After the join, the thread no longer writes mNotices and mError, so they are read without
    // the mutex.
    if (mThread.joinable()) {
        mThread.join();
        // What the thread's copies held goes back to the system, not into the window's memory.
        malloc_trim(0);
    }
    if (mError) std::rethrow_exception(mError);
    return mNotices;
}
