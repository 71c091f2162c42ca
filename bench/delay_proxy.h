#pragma once

#include <atomic>
#include <string>
#include <thread>

// A TCP relay on loopback between the program and a database server, to see what a slow or broken
// network does to it: every piece of data is held for half the round trip in each direction (an
// office reaching its server over a VPN), and the relay can stop passing anything on while the
// connections stay open (a Wi-Fi link gone, where nobody closes anything). Runs on a thread of
// its own, so the program may wait for the server on its own thread meanwhile.
class DelayProxy {
public:
    // Relays new connections on a free loopback port to host:port. Throws std::runtime_error.
    DelayProxy(const std::string &host, int port, int roundTripMs = 0);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    int port() const { return mPort; }
    void setRoundTrip(int ms) { mRoundTripMs = ms; }
    // While stalled nothing is read or passed on in either direction.
    void stall(bool on) { mStalled = on; }

private:
    void run();

    int mListen = -1;
    int mPort = 0;
    int mWake[2] = {-1, -1};
    std::string mHost;
    int mTargetPort;
    std::atomic<int> mRoundTripMs;
    std::atomic<bool> mStalled{false};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
