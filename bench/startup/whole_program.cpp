/*
 * Runs a program under test on an X server of its own and times it until its main window is
 * mapped. The constructor starts Xvfb on a free display number, connects to it with xcb and asks
 * the root window to report the mapping of every top-level window. start() then spawns the program
 * with a small fixed environment, reads window events until a mapped window carries the wanted
 * title, and records the elapsed seconds. It then ends the program and takes its peak resident
 * memory from wait4. start() uses the connection the constructor made, and the destructor
 * disconnects and stops Xvfb.
 */
#include "whole_program.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {
xcb_connection_t *connection(void *c) { return static_cast<xcb_connection_t *>(c); }

// The window's title as the window system has it (WM_NAME, or Qt's _NET_WM_NAME).
QString titleOf(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    // _NET_WM_NAME is asked for as UTF8_STRING first, then WM_NAME of any type, and the first
    // non-empty value wins; the length is counted in 32-bit units, so at most 1024 bytes of a
    // title are read.
    for (const auto &[atom, type] : {std::pair{netWmName, utf8}, std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_ANY}}) {
        xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, type, 0, 256), nullptr);
        if (!r) continue;
        const QString t = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        if (!t.isEmpty()) return t;
    }
    return {};
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // only_if_exists is 0, so the atom is created if the server lacks it; a failed reply gives
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}
}

ProgramOnDisplay::ProgramOnDisplay()
{
    // Another X server starting at the same moment may take the display number it chose.
    for (int attempt = 0; attempt < 3 && !mConnection; ++attempt) startServer();
}

void ProgramOnDisplay::startServer()
{
    // A server from an earlier failed attempt is stopped and reaped before a new number is chosen,
    // so retries leave no server running.
    if (mXvfb > 0) {
        ::kill(pid_t(mXvfb), SIGTERM);
        ::waitpid(pid_t(mXvfb), nullptr, 0);
        mXvfb = 0;
        mDisplay = -1;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        mWhy = QStringLiteral("Xvfb is not installed (scripts/install-deps installs xvfb)");
        return;
    }
    // A display number of our own, clear of others' X servers (their lock files say which).
    int number = 80 + int(::getpid() % 100);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) ++number;
    // Everything the child needs is made before the fork: it may only call exec then.
    const QByteArray path = QFile::encodeName(xvfb), name = ":" + QByteArray::number(number);
    // Both descriptors are close-on-exec; dup2 clears that flag on the copies made in the child,
    // so only its standard output and error reach Xvfb.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const QByteArray logPath = QFile::encodeName(QDir::temp().filePath(QStringLiteral("corvassa-bench-xvfb.log")));
    // The log is truncated on each attempt, so a failure message shows only the last attempt's
    // output.
    const int log = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If exec fails, the child leaves with _exit(127), which skips this process's exit handlers
    // and destructors.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, 1);
        ::dup2(log >= 0 ? log : null, 2);
        // -noreset: the programs measured come and go; the server stays as it is.
        ::execl(path.constData(), "Xvfb", name.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(null);
    if (log >= 0) ::close(log);
    // The pid is kept even if the connection fails below, so the next attempt or the destructor
    // still stops this server.
    mXvfb = pid;
    mDisplay = number;
    const QByteArray display = ":" + QByteArray::number(mDisplay);
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    int error = xcb_connection_has_error(c);
    // The server takes a moment to listen; one that ended (the number taken after all) is not waited for.
    for (int i = 0; error && i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        xcb_disconnect(c);
        ::usleep(100000);
        c = xcb_connect(display.constData(), nullptr);
        error = xcb_connection_has_error(c);
    }
    // mConnection stays null here, so the constructor's loop makes another attempt.
    if (error) {
        xcb_disconnect(c);
        QFile said(QFile::decodeName(logPath));
        said.open(QIODevice::ReadOnly);
        mWhy = QStringLiteral("cannot connect to Xvfb at %1 (error %2): %3")
                   .arg(QString::fromLatin1(display))
                   .arg(error)
                   .arg(QString::fromLocal8Bit(said.readAll().right(300)).simplified());
        return;
    }
    // Every top-level window's mapping is reported to us.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Substructure notification on the root reports a MapNotify for each window mapped as a child
    // of the root.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    mConnection = c;
}

ProgramOnDisplay::~ProgramOnDisplay()
{
    if (mConnection) xcb_disconnect(connection(mConnection));
    if (mXvfb > 0) {
        ::kill(pid_t(mXvfb), SIGTERM);
        ::waitpid(pid_t(mXvfb), nullptr, 0);
    }
}

ProgramOnDisplay::Run ProgramOnDisplay::start(const QString &program, const QString &dataDir, const QString &mainTitle)
{
    xcb_connection_t *c = connection(mConnection);
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME"), utf8 = atom(c, "UTF8_STRING");
    QTemporaryDir home;
    // A user's start: a home of its own (no database setting in it), its display, Japanese.
    const QList<QByteArray> env{"PATH=/usr/bin:/bin", "HOME=" + QFile::encodeName(home.path()),
                                "XDG_RUNTIME_DIR=" + QFile::encodeName(home.path()), "LANG=ja_JP.UTF-8",
                                "DISPLAY=:" + QByteArray::number(mDisplay), "QT_QPA_PLATFORM=xcb"};
    const QByteArray path = QFile::encodeName(program), dir = QFile::encodeName(dataDir);
    std::vector<char *> argv{const_cast<char *>(path.constData()), const_cast<char *>("--data-dir"),
                             const_cast<char *>(dir.constData()), nullptr};
    std::vector<char *> envp;
    for (const QByteArray &e : env) envp.push_back(const_cast<char *>(e.constData()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The timer starts before the spawn, so the time to create the process is counted.
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + program.toStdString());
    posix_spawn_file_actions_destroy(&actions);

    Run run;
    bool shown = false;
    while (!shown && t.elapsed() < 120000) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        // With no event waiting, it blocks up to 5 ms on the connection and checks whether the
        // program has ended, so an early exit is found within one round.
        if (!e) {
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&p, 1, 5);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                throw std::runtime_error("the program ended before its main window came up");
            continue;
        }
        // The high bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t *>(e)->window;
            // Windows mapped with any other title are passed over.
            if (titleOf(c, w, netWmName, utf8) == mainTitle) {
                run.seconds = double(t.nsecsElapsed()) / 1e9;
                shown = true;
            }
        }
        free(e);
    }
    ::kill(pid, shown ? SIGTERM : SIGKILL);
    // wait4 both reaps the program and fills its resource usage; SIGTERM is sent once the window
    // is shown, SIGKILL after the two-minute limit.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!shown) throw std::runtime_error("the main window did not come up in two minutes");
    // ru_maxrss is in kilobytes on Linux: 204800 becomes 200 MiB.
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}
