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
#include <cstdint>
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
    bool last = false;  // the link dies once this is passed on
};

// One direction of one connection: what came in on `from`, waiting to go out on `to`.
struct Direction {
    int from, to;
    std::deque<Piece> waiting;
    bool closed = false;
};

uint32_t bigEndian(const std::string &b, size_t at)
{
    auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(b[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The program's messages to the server as they pass, told apart by PostgreSQL's framing: the
// start-up ones (a length, then a code) and then typed ones (a letter and a length). An
// encrypted line cannot be read, and is never cut.
struct Messages {
    std::string buffer;  // the start of a message not whole yet
    bool typed = false;
    bool unreadable = false;
    // Takes what came; gives the messages now whole.
    std::vector<std::string> take(const char *bytes, size_t n)
    {
        std::vector<std::string> whole;
        if (unreadable) return whole;
        buffer.append(bytes, n);
        for (;;) {
            const size_t head = typed ? 5 : 8;
            if (buffer.size() < head) break;
            if (!typed && buffer.size() >= 1 && static_cast<unsigned char>(buffer[0]) == 0x16) {  // a TLS handshake
                unreadable = true;
                buffer.clear();
                break;
            }
            const size_t length = typed ? bigEndian(buffer, 1) + 1 : bigEndian(buffer, 0);
            if (buffer.size() < length) break;
            if (!typed) {
                const uint32_t code = bigEndian(buffer, 4);
                // Asking for encryption is followed by another start-up message; anything else starts the session.
                typed = code != 80877103 && code != 80877104;
            }
            whole.push_back(buffer.substr(0, length));
            buffer.erase(0, length);
        }
        return whole;
    }
};

struct Pair {
    Direction up, down;  // client to server, server to client
    Messages messages;
    // The cut armed for it: waiting for the marker, then (AfterMessage) for the Sync after it.
    enum class Armed { No, Pending, Watching, AwaitingSync, Done } armed = Armed::No;
    std::string marker;
    DelayProxy::Cut how = DelayProxy::Cut::AfterMessage;
    bool dead = false;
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

// Reads what is there into the direction's queue, due half a round trip from now. What the
// program sends is read message by message as well, so that an armed cut falls between two.
void take(Direction &d, int oneWayMs, Pair *program)
{
    char buffer[65536];
    const ssize_t n = ::read(d.from, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        d.closed = true;
        return;
    }
    if (n <= 0) return;
    const auto due = Clock::now() + std::chrono::milliseconds(oneWayMs);
    if (!program) {
        d.waiting.push_back({due, std::vector<char>(buffer, buffer + n)});
        return;
    }
    Pair &p = *program;
    const std::vector<std::string> whole = p.messages.take(buffer, size_t(n));
    if (p.armed == Pair::Armed::No || p.armed == Pair::Armed::Pending || p.messages.unreadable) {
        d.waiting.push_back({due, std::vector<char>(buffer, buffer + n)});
        // Armed between two messages only, so that nothing is passed twice or lost.
        if (p.armed == Pair::Armed::Pending && p.messages.buffer.empty() && !p.messages.unreadable) p.armed = Pair::Armed::Watching;
        return;
    }
    std::vector<char> passed;
    bool last = false;
    for (const std::string &m : whole) {
        if (p.armed == Pair::Armed::Done) break;
        if (p.armed == Pair::Armed::Watching && m.find(p.marker) != std::string::npos) {
            if (p.how == DelayProxy::Cut::BeforeMessage) {
                p.armed = Pair::Armed::Done;
                last = true;
                break;
            }
            p.armed = Pair::Armed::AwaitingSync;
        }
        passed.insert(passed.end(), m.begin(), m.end());
        if (p.armed == Pair::Armed::AwaitingSync && m[0] == 'S') {
            p.armed = Pair::Armed::Done;
            last = true;
        }
    }
    if (!passed.empty() || last) d.waiting.push_back({due, std::move(passed), 0, last});
}

enum class Given { Ok, Gone, Dies };

// Passes on what is due.
Given give(Direction &d)
{
    const auto now = Clock::now();
    while (!d.waiting.empty() && d.waiting.front().due <= now) {
        Piece &p = d.waiting.front();
        if (p.sent < p.bytes.size()) {
            const ssize_t n = ::write(d.to, p.bytes.data() + p.sent, p.bytes.size() - p.sent);
            if (n < 0) return errno == EAGAIN || errno == EINTR ? Given::Ok : Given::Gone;
            p.sent += size_t(n);
            if (p.sent < p.bytes.size()) return Given::Ok;
        }
        const bool last = p.last;
        d.waiting.pop_front();
        if (last) return Given::Dies;
    }
    return Given::Ok;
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

void DelayProxy::cutAt(const std::string &marker, Cut how)
{
    {
        std::lock_guard<std::mutex> hold(mRuleLock);
        mNewRule = Rule{marker, how};
    }
    (void)!::write(mWake[1], "x", 1);
}

void DelayProxy::run()
{
    std::list<Pair> pairs;
    while (!mStop) {
        {
            std::lock_guard<std::mutex> hold(mRuleLock);
            if (mNewRule) {
                for (Pair &p : pairs) {
                    if (p.dead) continue;
                    p.marker = mNewRule->marker;
                    p.how = mNewRule->how;
                    p.armed = p.messages.buffer.empty() ? Pair::Armed::Watching : Pair::Armed::Pending;
                }
                mNewRule.reset();
            }
        }
        const bool stalled = mStalled;
        std::vector<pollfd> fds{{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        std::vector<Direction *> polled;
        int timeout = 50;
        const auto now = Clock::now();
        for (Pair &p : pairs)
            for (Direction *d : {&p.up, &p.down}) {
                if (stalled || p.dead) continue;
                fds.push_back({d->from, POLLIN, 0});
                polled.push_back(d);
                if (!d->waiting.empty()) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(d->waiting.front().due - now).count();
                    // At least a millisecond: a write the other end cannot take yet is tried again.
                    timeout = std::max(1, std::min(timeout, int(wait)));
                }
            }
        ::poll(fds.data(), fds.size(), timeout);
        if (mStop) break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            (void)!::read(mWake[0], drain, sizeof drain);
        }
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
                Pair p;
                p.up = {client, server, {}};
                p.down = {server, client, {}};
                pairs.push_back(std::move(p));
            }
        }
        if (stalled) continue;
        const int oneWay = mRoundTripMs / 2;
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->dead) {
                ++it;
                continue;
            }
            bool alive = true;
            for (Direction *d : {&it->up, &it->down}) {
                // A connection accepted just now has no entry yet.
                short events = 0;
                for (size_t i = 0; i < polled.size(); ++i)
                    if (polled[i] == d) events = fds[i + 2].revents;
                if (events & (POLLIN | POLLHUP | POLLERR)) take(*d, oneWay, d == &it->up ? &*it : nullptr);
                const Given given = give(*d);
                if (given == Given::Dies) {
                    // The link goes dead: nothing more either way, and nobody closes anything.
                    it->dead = true;
                    it->up.waiting.clear();
                    it->down.waiting.clear();
                    ++mCuts;
                    break;
                }
                alive = given == Given::Ok && alive;
                if (d->closed && d->waiting.empty()) alive = false;
            }
            if (it->dead || alive) {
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
