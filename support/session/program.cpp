// The program under test in a desktop session: started, its window found, and watched.
#include "program.h"

#include "processes.h"
#include "scaledgrid.h"

#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int openLog(const QString& path)
{
    return open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

} // namespace

Program::Program(const Session& s, const QString& path, double scale)
    : session(s)
    , onWayland(s.desktop().program == "wayland")
    , scale(scale)
{
    QStringList environment = s.environment();
    // A Windows build runs under Wine, where the scale is the display's, in dots per inch in the
    // prefix's desktop settings, as a person sets it on Windows (96 is 100%); elsewhere Qt's own
    // factor.
    const bool wine = path.endsWith(".exe");
    if (scale != 1.0 && wine) {
        setPrefixDotsPerInch(qRound(96 * scale));
        scaledInPrefix = true;
    } else if (scale != 1.0) {
        environment << "QT_SCALE_FACTOR=" + QString::number(scale);
    }
    const QString logs
        = s.runtimeDir() + QStringLiteral("/program-%1").arg(reinterpret_cast<quintptr>(this));
    errorLog = logs + ".log";
    const int log = openLog(errorLog);
    QStringList command { path };
    int said = -1;
    if (wine) {
        // Under Wine, by cmd, which says the exit code as Windows has it, however Wine's process
        // for the program ends (see wine_exit.sh); the windows are those of the processes that
        // cmd starts, in the process group of the one started here.
        command = QStringList { TOLVAR_WINE_EXIT, path };
        exitLog = logs + ".exit";
        said = openLog(exitLog);
    }
    pid = spawn(command, environment, said, log);
    for (const int fd : { log, said }) {
        if (fd >= 0)
            ::close(fd);
    }
    if (pid < 0) {
        exited = Exit { Exit::How::neverStarted, 0, QStringLiteral("it could not be spawned") };
        return;
    }
    within(30, [&] {
        if (onWayland)
            found = onScreen().has_value();
        else
            window = ownWindows({ "--onlyvisible", "--name", "^tolvar$" }).value(0).toULong();
        return started() || waitForExit(0).how != Exit::How::timedOut;
    });
    if (onWayland && found) {
        // Where the compositor has placed it, and keeps it: the same in two looks apart.
        within(10, [&] {
            const auto first = onScreen();
            sleepMs(200);
            return first && first == onScreen();
        });
        return; // shown, and given the focus by the compositor
    }
    if (window == 0) {
        // Say what there is instead, for the failure's message.
        std::ostringstream ended;
        if (exited)
            ended << "the program ended, " << *exited;
        else
            ended << "the program runs; its windows, visible or not: "
                  << ownWindows({}).join(' ').toStdString();
        diagnosis = QStringLiteral("%1; top-level tree:\n%2\nthe session:\n%3")
                        .arg(QString::fromStdString(ended.str()),
                            s.run({ "xwininfo", "-root", "-children" }), s.state());
        return;
    }
    // Until the window manager has framed and focused it.
    within(10, [&] {
        return s.run({ "xdotool", "getwindowfocus" }).trimmed().toULong() == window
            && frame().isValid();
    });
}

Program::~Program()
{
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        stop(pid);
    if (scaledInPrefix)
        setPrefixDotsPerInch(96);
}

void Program::setPrefixDotsPerInch(int dotsPerInch) const
{
    session.run({ "wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
        "REG_DWORD", "/d", QString::number(dotsPerInch), "/f" });
}

std::vector<pid_t> Program::processes() const
{
    std::vector<pid_t> group;
    if (pid <= 0)
        return group;
    for (const QString& process :
        session.run({ "pgrep", "-g", QString::number(pid) }).split('\n', Qt::SkipEmptyParts))
        group.push_back(pid_t(process.toInt()));
    return group;
}

bool Program::inMapState(const char* state) const
{
    return session.run({ "xwininfo", "-id", QString::number(window) })
        .contains(QLatin1String("Map State: ") + QLatin1String(state));
}

QStringList Program::ownWindows(const QStringList& which) const
{
    QStringList found;
    for (const pid_t process : processes()) {
        const QStringList search { "xdotool", "search", "--pid", QString::number(process) };
        found += session.run(search + which).split('\n', Qt::SkipEmptyParts);
    }
    return found;
}

std::optional<std::pair<QRect, QRect>> Program::onScreen() const
{
    const QImage shot = session.screenshot();
    const std::optional<scaledgrid::Grid> grid = scaledgrid::find(shot, scale);
    if (!grid || shot.isNull())
        return std::nullopt;
    // The frame: all that differs from the empty screen around the grid, found along the lines
    // through the grid's top-left corner; the client area inside it, its top-left at the grid's,
    // as far from the frame's right and bottom edge as from its left.
    const QRgb empty = shot.pixel(0, 0);
    const QPoint corner = grid->origin;
    const auto reach = [&](QPoint step) {
        QPoint p = corner;
        while (QRect(QPoint(0, 0), shot.size()).contains(p + step) && shot.pixel(p + step) != empty)
            p += step;
        return p;
    };
    const QRect frame(QPoint(reach({ -1, 0 }).x(), reach({ 0, -1 }).y()),
        QPoint(reach({ 1, 0 }).x(), reach({ 0, 1 }).y()));
    const int border = corner.x() - frame.left();
    const QRect client(corner, frame.bottomRight() - QPoint(border, border));
    return std::pair { client, frame };
}

QImage Program::screenshot() const
{
    if (!onWayland)
        return session.screenshot(window);
    const auto where = onScreen();
    return where ? session.screenshot().copy(where->first) : QImage();
}

QRect Program::clientArea() const
{
    if (onWayland) {
        const auto where = onScreen();
        return where ? where->first : QRect();
    }
    const QString info = session.run({ "xwininfo", "-id", QString::number(window) });
    const auto value = [&](const QString& label) {
        const int at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section('\n', 0, 0).trimmed().toInt();
    };
    return { value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
        value("Height:") };
}

QRect Program::frame() const
{
    if (onWayland) {
        const auto where = onScreen();
        return where ? where->second : QRect();
    }
    const QString extents
        = session.run({ "xprop", "-id", QString::number(window), "_NET_FRAME_EXTENTS" });
    const QStringList parts = extents.section('=', 1).split(',');
    if (parts.size() != 4)
        return {};
    const int left = parts[0].trimmed().toInt();
    const int right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt();
    const int bottom = parts[3].trimmed().toInt();
    return clientArea().adjusted(-left, -top, right, bottom);
}

bool Program::activate() const
{
    if (onWayland) // the one window, which keeps the compositor's focus
        return found && pid > 0 && ::kill(pid, 0) == 0;
    const QString id = QString::number(window);
    auto asked = std::chrono::steady_clock::time_point {};
    return within(30, [&] {
        if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(2)) {
            session.xdotool({ "windowactivate", id });
            asked = std::chrono::steady_clock::now();
        }
        return inMapState("IsViewable")
            && session.run({ "xdotool", "getwindowfocus" }).trimmed() == id;
    });
}

bool Program::minimise() const
{
    if (onWayland) // no X window to ask for it
        return false;
    const QString id = QString::number(window);
    session.xdotool({ "windowminimize", id });
    return within(30, [&] { return inMapState("IsUnMapped"); });
}

Program::Exit Program::close()
{
    if (exited)
        return *exited;
    activate();
    session.xdotool({ "key", "alt+F4" });
    Exit first = waitForExit(2500);
    if (first.how != Exit::How::timedOut)
        return first;
    // Where the key went nowhere (KWin on X11 drops the first after its start): on Wayland the
    // title bar clicked gives the window the focus, and the key is given once more.
    if (const auto where = onWayland ? onScreen() : std::nullopt) { // one screenshot
        const auto& [client, outer] = *where;
        const QRect bar(outer.topLeft(), QPoint(outer.right(), client.top() - 1));
        session.xdotool({ "mousemove", QString::number(bar.center().x()),
            QString::number(bar.center().y()), "click", "1" });
    }
    activate();
    session.xdotool({ "key", "alt+F4" });
    Exit second = waitForExit(5000);
    if (second.how == Exit::How::timedOut) {
        // What is left to tell the keys that went nowhere from a program that does not end.
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        const QString waiting
            = wchan.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(wchan.readAll()) : QString();
        const bool shown = onWayland ? onScreen().has_value() : inMapState("IsViewable");
        diagnosis += QStringLiteral("\nafter Alt+F4 twice: the window %1 shown; the process in "
                                    "state %2, waiting in %3")
                         .arg(shown ? "still" : "no longer",
                             QString::fromLatin1(processStatField(pid, 3)), waiting)
            + "\nthe session:\n" + session.state();
        // And where each of its threads waits, where gdb is there to say.
        if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
            diagnosis += "\nits threads:\n"
                + QString::fromLocal8Bit(
                    runToEnd({ "gdb", "-p", QString::number(pid), "-batch", "-iex",
                                 "set debuginfod enabled off", "-ex", "thread apply all bt" },
                        {})
                        .text);
    }
    return second;
}

QString Program::errors() const
{
    QFile log(errorLog);
    const QString written
        = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return diagnosis.isEmpty() ? written : written + '\n' + diagnosis;
}

Program::Exit Program::waitForExit(int timeoutMs)
{
    for (int waited = 0; !exited && waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exited = exitFrom(status);
        } else {
            sleepMs(10);
        }
    }
    return exited.value_or(Exit { Exit::How::timedOut, timeoutMs, {} });
}

Program::Exit Program::exitFrom(int status) const
{
    if (WIFSIGNALED(status))
        return { Exit::How::killedBySignal, WTERMSIG(status), {} };
    if (exitLog.isEmpty())
        return Exit::code(WEXITSTATUS(status));
    // Under Wine, wine_exit.sh's last line.
    QFile file(exitLog);
    const QString written = file.open(QIODevice::ReadOnly)
        ? QString::fromLocal8Bit(file.readAll()).trimmed()
        : QString();
    const QString last = written.section('\n', -1);
    const auto after = [&](const QString& label) {
        return last.startsWith(label) ? last.mid(label.size()) : QString();
    };
    bool number = false;
    const int code = after("wine_exit: exit code ").section(' ', 0, 0).toInt(&number);
    if (number)
        return Exit::code(code);
    if (const QString why = after("wine_exit: never started: "); !why.isEmpty())
        return { Exit::How::neverStarted, 0, why };
    if (const QString why = after("wine_exit: no exit code: "); !why.isEmpty())
        return { Exit::How::noCodeSaid, 0, why };
    return { Exit::How::noCodeSaid, 0,
        QStringLiteral("wine_exit.sh said nothing of it and ended with exit status %1")
            .arg(WEXITSTATUS(status)) };
}

std::ostream& operator<<(std::ostream& out, const Program::Exit& exit)
{
    using How = Program::Exit::How;
    switch (exit.how) {
    case How::exitCode:
        out << "exit code " << exit.number;
        if (exit.number < 0) // as Windows' status codes are known
            out << " (0x" << QString::number(uint(exit.number), 16).toUpper().toStdString() << ')';
        return out;
    case How::noCodeSaid:
        return out << "no exit code: " << exit.said.toStdString();
    case How::neverStarted:
        return out << "never started: " << exit.said.toStdString();
    case How::timedOut:
        return out << "timed out after " << exit.number << " ms";
    case How::killedBySignal:
        return out << "killed by signal " << exit.number;
    }
    return out;
}
