// A private X display for tests that use the real program as a person does: Xvfb with a window
// manager (openbox), the program started on it, input through xdotool and the screen read back
// from screenshots.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class XSession {
public:
    explicit XSession(QSize screen, double scale = 1.0);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return display >= 0; }
    QString displayName() const { return QStringLiteral(":%1").arg(display); }

    // Runs a tool (xdotool, xprop, ...) on this display; its standard output, or an empty
    // string with *ok false when it failed.
    QString run(const QStringList& command, bool* ok = nullptr) const;
    void xdotool(const QStringList& arguments) const;

    // The whole screen as it is now, or one window's contents.
    QImage screenshot(unsigned long window = 0) const;

    double scale() const { return scaleFactor; }
    // A private runtime directory for the programs started here.
    QString runtimeDir() const { return runtime; }

private:
    int display = -1;
    pid_t server = -1;
    pid_t windowManager = -1;
    double scaleFactor;
    QString runtime;
};

// The program, started on a session and watched until it exits.
class Program {
public:
    Program(const XSession& session, const QString& path);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return window != 0; }
    // The window's contents as they are on the screen now.
    QImage screenshot() const { return session.screenshot(window); }
    unsigned long windowId() const { return window; }
    // The client area on the screen, and the window manager's frame around it.
    QRect clientArea() const;
    QRect frame() const;

    // Waits up to `timeoutMs` for the program to end; its exit code, or -1 if it did not end
    // or did not exit normally.
    int waitForExit(int timeoutMs);
    // Closes the window as a person does (Alt+F4 to the window manager); the exit code.
    int close();
    // What the program wrote to its standard error, and what was found when it failed to start.
    QString errors() const;

private:
    const XSession& session;
    pid_t pid = -1;
    unsigned long window = 0;
    QString errorLog;
    QString diagnosis;
};

// Spawns argv with extra environment entries; returns the child's pid or -1.
pid_t spawn(
    const QStringList& argv, const QStringList& environment, int stdoutFd = -1, int stderrFd = -1);
// Kills a child and reaps it.
void stop(pid_t pid);
void sleepMs(int ms);
