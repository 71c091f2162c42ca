#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// A computer as a lock names it. Tests make up another one to play a second PC on a shared folder.
struct LockHost {
    QByteArray name;     // host name, as the user knows the PC
    QByteArray machine;  // /etc/machine-id: tells two PCs apart that carry the same host name
    QByteArray boot;     // changes at every boot
    qint64 bootedAt = 0; // seconds since the epoch; 0 when unknown
    static LockHost current();
};

// What a lock file says about the copy that wrote it.
struct LockHolder {
    bool named = false;  // the file could be read as a lock of this program
    qint64 pid = 0;
    QByteArray host, machine, boot, process;
    qint64 bootedAt = 0;  // when the holder's computer had booted; 0 when the lock does not say
    qint64 since = 0;     // when the lock was taken (the file's time for locks that do not say)
};

// The single-instance lock "corvassa.lock" in the data directory: held (flock) by the running copy
// for its whole run, and naming it (program, process, host, machine, boot, since when) so that
// another start can tell a live copy on this machine, a copy on another PC sharing the folder, and
// a lock nobody holds any more apart.
class InstanceLock {
public:
    enum class Outcome {
        Acquired,       // ours for this run
        RunningHere,    // a live copy on this machine uses the folder: this start ends
        HeldElsewhere,  // a copy on another PC (or one that cannot be named) may be using it: ask
        ReadOnly,       // the folder cannot be written: the program may only read the files
        Failed          // the folder cannot be used at all
    };

    // knownBoots: a file of this user's in which the boots of other PCs, as their locks told them,
    // are remembered; empty for none.
    explicit InstanceLock(const QString &dataDir, const LockHost &host = LockHost::current(),
                          const QString &knownBoots = QString());
    ~InstanceLock();  // releases the lock and removes the file
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock. A lock that cannot be read, or was written on this machine before its last
    // boot or by a process that is gone, is stale and taken over. A lock of another PC is taken
    // over only when that PC is known to have booted since it was written; otherwise HeldElsewhere,
    // and the user decides. A lock that cannot be written because the folder is read-only or full:
    // ReadOnly, or on a full disk Acquired without a name in the file.
    Outcome acquire();
    // After HeldElsewhere, when the user chose to start anyway: the other PC's lock is replaced.
    Outcome takeOver();
    // The text for the user after RunningHere, ReadOnly or Failed; after HeldElsewhere, the
    // question whether to start anyway, naming the PC and since when it holds the folder.
    QString message() const { return mMessage; }
    const LockHolder &holder() const { return mHolder; }

private:
    // What to do after one look at the file: go on to write our name, try again, or stop with an outcome.
    enum class Verdict { Proceed, Retry, Stop };
    Outcome take(bool overrideOtherPc);
    Verdict cannotOpen(int err, bool overrideOtherPc, Outcome &out);
    Verdict judge(int fd, const struct stat &st, bool &overrideOtherPc, Outcome &out);
    Outcome writeName(int fd);
    static Verdict stop(Outcome &out, Outcome outcome);
    Outcome runningHere();
    bool standsForOtherPc(const LockHolder &holder, bool overrideOtherPc) const;
    Outcome fail(const QString &reason);
    Outcome heldElsewhere(const LockHolder &holder);
    bool otherPc(const LockHolder &holder) const;
    bool knownStale(const LockHolder &holder) const;
    void remember(const LockHolder &holder) const;
    bool liveHere(const LockHolder &holder) const;
    QByteArray lockText() const;

    QString mDir, mPath, mKnownBoots, mMessage;
    LockHost mHost;
    LockHolder mHolder;
    int mFd = -1;
};

// Where the program remembers other PCs' boots: a file in the user's cache folder.
QString KnownBootsFile();
