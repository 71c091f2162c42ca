#pragma once

#include <QString>

// The real program started as a user starts it, on an X server of its own (Xvfb), measured from
// the moment its process is made to the moment its main window is mapped; then it is ended and
// its peak memory read from the kernel.
class ProgramOnDisplay {
public:
    ProgramOnDisplay();   // starts Xvfb; ok() false when it cannot
    ~ProgramOnDisplay();  // stops it
    ProgramOnDisplay(const ProgramOnDisplay &) = delete;
    ProgramOnDisplay &operator=(const ProgramOnDisplay &) = delete;
    bool ok() const { return mConnection != nullptr; }
    QString whyNot() const { return mWhy; }

    struct Run {
        double seconds = 0;      // process made → main window mapped
        double peakMiB = 0;      // the process's peak resident memory over its whole run
    };
    // Starts `program --data-dir dataDir` with a home folder of its own and waits for the window
    // titled `mainTitle`. Throws std::runtime_error when the program ends or shows nothing in time.
    Run start(const QString &program, const QString &dataDir, const QString &mainTitle);

private:
    void startServer();
    qint64 mXvfb = 0;
    int mDisplay = -1;
    void *mConnection = nullptr;  // xcb_connection_t
    QString mWhy;
};
