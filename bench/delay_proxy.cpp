#include "delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
    size_t sent = 0;
};

// One direction of one connection: what came in on `from`, waiting to go out on `to`.
struct Direction {
    int from, to;
    std::deque<Piece> waiting;
    bool closed = false;
};

struct Pair {
    Direction up, down;  // client to server, server to client
};

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int connectTo(const std::string &host, int port)
{
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Reads what is there into the direction's queue, due half a round trip from now.
void take(Direction &d, int oneWayMs)
{
    char buffer[65536];
    const ssize_t n = ::read(d.from, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        d.closed = true;
        return;
    }
    if (n > 0) d.waiting.push_back({Clock::now() + std::chrono::milliseconds(oneWayMs), std::vector<char>(buffer, buffer + n)});
}

// Passes on what is due; false when the other end is gone.
bool give(Direction &d)
{
    const auto now = Clock::now();
    while (!d.waiting.empty() && d.waiting.front().due <= now) {
        Piece &p = d.waiting.front();
        const ssize_t n = ::write(d.to, p.bytes.data() + p.sent, p.bytes.size() - p.sent);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        p.sent += size_t(n);
        if (p.sent < p.bytes.size()) return true;
        d.waiting.pop_front();
    }
    return true;
}
}

DelayProxy::DelayProxy(const std::string &host, int port, int roundTripMs)
    : mHost(host), mTargetPort(port), mRoundTripMs(roundTripMs)
{
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(mListen, 16) != 0
        || ::getsockname(mListen, reinterpret_cast<sockaddr *>(&a), &length) != 0 || ::pipe(mWake) != 0)
        throw std::runtime_error(std::string("delay proxy: ") + std::strerror(errno));
    mPort = ntohs(a.sin_port);
    nonBlocking(mListen);
    mThread = std::thread([this] { run(); });
}

DelayProxy::~DelayProxy()
{
    mStop = true;
    (void)!::write(mWake[1], "x", 1);
    mThread.join();
    ::close(mListen);
    ::close(mWake[0]);
    ::close(mWake[1]);
}

void DelayProxy::run()
{
    std::list<Pair> pairs;
    while (!mStop) {
        const bool stalled = mStalled;
        std::vector<pollfd> fds{{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        int timeout = 50;
        const auto now = Clock::now();
        for (Pair &p : pairs)
            for (Direction *d : {&p.up, &p.down}) {
                if (stalled) continue;
                fds.push_back({d->from, POLLIN, 0});
                if (!d->waiting.empty()) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(d->waiting.front().due - now).count();
                    // At least a millisecond: a write the other end cannot take yet is tried again.
                    timeout = std::max(1, std::min(timeout, int(wait)));
                }
            }
        ::poll(fds.data(), fds.size(), timeout);
        if (mStop) break;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(mListen, nullptr, nullptr);
            const int server = client >= 0 ? connectTo(mHost, mTargetPort) : -1;
            if (server < 0) {
                if (client >= 0) ::close(client);
            } else {
                const int one = 1;
                for (int fd : {client, server}) {
                    nonBlocking(fd);
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                }
                pairs.push_back({{client, server, {}}, {server, client, {}}});
            }
        }
        if (stalled) continue;
        const int oneWay = mRoundTripMs / 2;
        size_t i = 2;
        for (auto it = pairs.begin(); it != pairs.end();) {
            bool alive = true;
            for (Direction *d : {&it->up, &it->down}) {
                // A connection accepted just now has no entry yet.
                const short events = i < fds.size() ? fds[i].revents : 0;
                ++i;
                if (events & (POLLIN | POLLHUP | POLLERR)) take(*d, oneWay);
                alive = give(*d) && alive;
                if (d->closed && d->waiting.empty()) alive = false;
            }
            if (alive) {
                ++it;
                continue;
            }
            ::close(it->up.from);
            ::close(it->down.from);
            it = pairs.erase(it);
        }
    }
    for (Pair &p : pairs) {
        ::close(p.up.from);
        ::close(p.down.from);
    }
}
