#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A TCP relay on loopback between the program and a database server, to see what a slow or broken
// network does to it: every piece of data is held for half the round trip in each direction (an
// office reaching its server over a VPN), the relay can stop passing anything on while the
// connections stay open (a Wi-Fi link gone, where nobody closes anything), and it can let a link
// die that way at a chosen message of the program's (a laptop's Wi-Fi going as it saves). Runs on
// a thread of its own, so the program may wait for the server on its own thread meanwhile.
class DelayProxy {
public:
    // Relays new connections on a free loopback port to host:port. Throws std::runtime_error.
    DelayProxy(const std::string &host, int port, int roundTripMs = 0);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    int port() const { return mPort; }
    void setRoundTrip(int ms) { mRoundTripMs = ms; }
    // While stalled nothing is read or passed on in either direction, on any connection.
    void stall(bool on) { mStalled = on; }

    // Where a link dies at the message chosen: after the server got it (and the Sync that follows
    // it, so that it is carried out) with nothing of the answer coming back, or before it.
    enum class Cut { AfterMessage, BeforeMessage };
    // Arms the links open now (the ones opened later are left alone, as a PC that joins the
    // network again gets a new line): the first message of the program's (PostgreSQL's protocol,
    // unencrypted) that contains `marker` ends the link as `how` says; from then on nothing passes
    // either way on it and its sockets stay open. A later call replaces what was armed.
    void cutAt(const std::string &marker, Cut how);
    // The links ended so, so far.
    int cuts() const { return mCuts; }

private:
    struct Rule {
        std::string marker;
        Cut how;
    };
    void run();

    int mListen = -1;
    int mPort = 0;
    int mWake[2] = {-1, -1};
    std::string mHost;
    int mTargetPort;
    std::atomic<int> mRoundTripMs;
    std::atomic<bool> mStalled{false};
    std::atomic<bool> mStop{false};
    std::atomic<int> mCuts{0};
    std::mutex mRuleLock;
    std::optional<Rule> mNewRule;  // armed, not yet handed to the links
    std::thread mThread;
};
