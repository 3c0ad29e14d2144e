// The program under test, started in a desktop session as a person starts it (a Windows build
// under Wine, by cmd), its window found and framed by the window manager, and watched until it
// exits. On a Wayland compositor that shows its output on the session's X display (KWin), the
// window is found on that display's screen by its grid, and its frame by what the compositor
// draws around it.
#pragma once

#include "session.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <iosfwd>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

class Program {
public:
    // How the program ended, or why no exit code can be told; printed as a test's failure says
    // it ("exit code 3", "timed out after 5000 ms", ...).
    struct Exit {
        enum class How {
            exitCode, // `number` is the code (under Wine as Windows has it)
            noCodeSaid, // under Wine, cmd said none; `said` says how it ended and what it wrote
            neverStarted, // `said` says why
            timedOut, // it still runs after `number` ms
            killedBySignal, // `number`
        };
        How how = How::exitCode;
        int number = 0;
        QString said;

        static Exit code(int code) { return { How::exitCode, code, {} }; }
        bool operator==(const Exit&) const = default;
    };

    Program(const Session& session, const QString& path, double scale = 1.0);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return window != 0 || found; }
    // The window's contents as they are on the screen now.
    QImage screenshot() const;
    // The X window, or 0 for a Wayland client's.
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

    // Waits up to `timeoutMs` for the program to end; how it ended (again, once it has).
    Exit waitForExit(int timeoutMs);
    // Closes the window as a person does (Alt+F4 to the window manager) and waits up to 5 s for
    // the program to end; how it ended.
    Exit close();
    // What the program wrote to its standard error, and what was found when no window came.
    QString errors() const;

private:
    const Session& session;
    pid_t pid = -1;
    std::optional<Exit> exited;
    unsigned long window = 0;
    bool onWayland = false; // a Wayland client, whose window has no X window
    bool found = false; // the Wayland client's window, on the screen
    double scale = 1.0;
    QString errorLog;
    QString exitLog; // under Wine, what wine_exit.sh wrote, how the program ended last
    QString diagnosis;
    bool scaledInPrefix = false; // a Windows program's scale, set in its Wine prefix

    // The windows of the program's processes; `which` narrows them as xdotool search's options
    // do, its pattern last.
    QStringList ownWindows(const QStringList& which) const;
    // Whether the X window's map state is `state`, as xwininfo names it ("IsViewable",
    // "IsUnMapped").
    bool inMapState(const char* state) const;
    // How the program ended, from how the process started here ended (its wait status), or
    // under Wine from what wine_exit.sh said.
    Exit exitFrom(int status) const;
    // The Wayland client's client area and frame on the screen now, when it is there.
    std::optional<std::pair<QRect, QRect>> onScreen() const;
    // Sets LogPixels, the screen's dots per inch in the Wine prefix's desktop settings.
    void setPrefixDotsPerInch(int dotsPerInch) const;
};

std::ostream& operator<<(std::ostream& out, const Program::Exit& exit);
