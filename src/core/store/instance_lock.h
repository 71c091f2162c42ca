#pragma once

#include <QString>

// The single-instance lock "corvassa.lock" in the data directory: held (flock) by the running copy
// for its whole run, and naming it (program, process, host, boot) so that another start can tell a
// live copy on this machine from a lock nobody holds any more.
class InstanceLock {
public:
    enum class Outcome { Acquired, RunningHere, Failed };

    explicit InstanceLock(const QString &dataDir);
    ~InstanceLock();  // releases the lock and removes the file
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock. A lock that cannot be read, was written on another host or before the last
    // boot, or whose process is gone, is stale and taken over. RunningHere only for a live copy on
    // this machine; Failed when the folder cannot hold a lock at all.
    Outcome acquire();
    // The text for the user after RunningHere or Failed, naming the data directory and the reason.
    QString message() const { return mMessage; }

private:
    Outcome fail(const QString &reason);
    QString mDir, mPath, mMessage;
    int mFd = -1;
};
