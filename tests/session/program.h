// The program under test, started in a desktop session as a person starts it (a Windows build
// under Wine, by cmd), its window found and framed by the window manager, and watched until it
// exits.
#pragma once

#include "session.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <sys/types.h>
#include <vector>

class Program {
public:
    Program(const Session& session, const QString& path, double scale = 1.0);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return window != 0; }
    // The window's contents as they are on the screen now.
    QImage screenshot() const { return session.screenshot(window); }
    unsigned long windowId() const { return window; }
    // The program's processes, which under Wine are cmd's and those it starts: the process group
    // of the one started here.
    std::vector<pid_t> processes() const;
    // The client area on the screen, and the window manager's frame around it.
    QRect clientArea() const;
    QRect frame() const;

    // Brings the window up and gives it the focus through the window manager, as a person
    // does, and looks until it is viewable and focused, asking again now and then, for up to
    // 30 s; whether it is. What X answers meanwhile about windows that come and go (a cover just
    // gone, the window manager's own) does not count against it.
    bool activate() const;
    // Minimises the window through the window manager and looks until it is unmapped, for up to
    // 30 s; whether it is.
    bool minimise() const;

    // Waits up to `timeoutMs` for the program to end; its exit code (under Wine as Windows has
    // it), or -1 if it did not end, did not exit normally or, under Wine, cmd said no code.
    int waitForExit(int timeoutMs);
    // Closes the window as a person does (Alt+F4 to the window manager); the exit code.
    int close();
    // What the program wrote to its standard error, what was found when it failed to start, and
    // the signal that ended it, if one did (under Wine, what cmd wrote if it said no exit code).
    QString errors() const;

private:
    const Session& session;
    pid_t pid = -1;
    unsigned long window = 0;
    QString errorLog;
    QString cmdLog; // under Wine, what cmd wrote, the program's exit code last
    QString diagnosis;
    bool scaledInPrefix = false; // a Windows program's scale, set in its Wine prefix

    // The windows of the program's processes; `which` narrows them as xdotool search's options
    // do, its pattern last.
    QStringList ownWindows(const QStringList& which) const;
    // The exit code from how the process started here ended (its wait status), or under Wine
    // from what cmd said.
    int exitCode(int status);
    // Sets LogPixels, the screen's dots per inch in the Wine prefix's desktop settings.
    void setPrefixDotsPerInch(int dotsPerInch) const;
};
