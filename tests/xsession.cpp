/*
 * Runs a throwaway X server with a window manager, starts programs on it, and drives and watches
 * them through command-line tools. Every child process goes through spawn(), which sets its
 * environment and redirects its streams; stop() ends and reaps one. The XSession constructor first
 * learns the display number from the server, then uses run() to wait for the window manager.
 * Program keeps a reference to its session and writes its log into the session's runtime
 * directory, so the session must outlive it.
 */
#include "xsession.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A negative stdoutFd sends the output to /dev/null, while a negative stderrFd leaves the child on
// the caller's standard error. The caller keeps ownership of both descriptors.
pid_t spawn(const QStringList& argv, const QStringList& environment, int stdoutFd, int stderrFd)
{
    std::vector<std::string> args;
    for (const QString& a : argv)
        args.push_back(a.toStdString());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const QString& e : environment) {
        const std::string entry = e.toStdString();
        // The key keeps its '=', so "DISPLAY=:5" replaces only entries that begin with "DISPLAY="
        // and not longer names. Entries must have the form KEY=value.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& old) { return old.rfind(key, 0) == 0; });
        env.push_back(entry);
    }
    // These pointers lead into the strings of args, and envp's into env, so neither vector may
    // change before the spawn call returns.
    std::vector<char*> argp;
    argp.reserve(args.size() + 1);
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // The duplicates lose the close-on-exec flag, so the child keeps its standard streams while
    // the O_CLOEXEC originals close at the exec.
    posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    return rc == 0 ? pid : -1;
}

void stop(pid_t pid)
{
    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may get through.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // The child gets about a second to end by itself before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

XSession::XSession(QSize screen, double scale)
    : scaleFactor(scale)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Xvfb writes the display number it took to the file descriptor given to -displayfd, which
    // must survive the exec: hand it over as the child's standard output.
    const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    server
        = spawn({ "Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-noreset" },
            {}, fds[1]);
    // With the parent's copy closed, read() meets end of file if the server dies without writing a
    // number.
    close(fds[1]);
    std::string number;
    pollfd pfd { fds[0], POLLIN, 0 };
    // Reads byte by byte up to the newline, so "99\n" gives "99". The ten seconds apply to each
    // wait, not to the whole loop.
    while (poll(&pfd, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (server < 0 || number.empty())
        return;
    // Must be set before displayName() and run() are used below.
    display = std::stoi(number);
    char dir[] = "/tmp/tolvar-xsession-XXXXXX";
    if (mkdtemp(dir) != nullptr)
        runtime = QString::fromLocal8Bit(dir);

    windowManager = spawn({ "openbox", "--sm-disable" }, { "DISPLAY=" + displayName() });
    for (int i = 0; i < 500; ++i) {
        bool ran = false;
        if (run({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }, &ran).contains("window id")) {
            // openbox announces itself before it has finished starting; a window mapped in
            // that moment can be left unmanaged and unmapped.
            sleepMs(500);
            return;
        }
        sleepMs(10);
    }
    // Makes ok() false; the process ids stay set, so the destructor still stops both children.
    display = -1; // no window manager came up
}

XSession::~XSession()
{
    // The window manager goes first, while its display still exists.
    stop(windowManager);
    stop(server);
    if (!runtime.isEmpty())
        std::filesystem::remove_all(runtime.toStdString());
}

QString XSession::run(const QStringList& command, bool* ok) const
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = spawn(command, { "DISPLAY=" + displayName() }, fds[1]);
    close(fds[1]);
    QByteArray out;
    char buffer[65536];
    // Drains the pipe before waiting for the child: one with more output than the pipe holds would
    // otherwise block and never exit. A read interrupted by a signal is repeated.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    const bool succeeded = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok != nullptr)
        *ok = succeeded;
    return QString::fromLocal8Bit(out);
}

void XSession::xdotool(const QStringList& arguments) const
{
    run(QStringList { "xdotool" } + arguments);
}

// xwd's dump of a window: a big-endian header of 25 words, the window name, a colour
// table of 12-byte entries, then the pixels, 24 or 32 bits each in the byte order the header
// names.
QImage XSession::screenshot(unsigned long window) const
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const QStringList which
        = window == 0 ? QStringList { "-root" } : QStringList { "-id", QString::number(window) };
    const pid_t pid
        = spawn(QStringList { "xwd", "-silent" } + which, { "DISPLAY=" + displayName() }, fds[1]);
    close(fds[1]);
    QByteArray dump;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        dump.append(buffer, n);
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    // 25 words of 4 bytes are the least a header can take.
    if (dump.size() < 100)
        return {};

    const auto word
        = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + std::ptrdiff_t(4) * i); };
    const quint32 headerSize = word(0);
    const quint32 width = word(4);
    const quint32 height = word(5);
    const quint32 byteOrder = word(7);
    const quint32 bitsPerPixel = word(11);
    const quint32 bytesPerLine = word(12);
    const quint32 colours = word(19);
    // The header size includes the window name. With a header of 108 bytes and 256 colours, the
    // pixels start at 108 + 3072 = 3180.
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32)
        || dump.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};

    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        // Rows are bytesPerLine apart, which can exceed width times step because of padding.
        const char* line = dump.constData() + pixels + qsizetype(bytesPerLine) * y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        const quint32 step = bitsPerPixel / 8;
        for (quint32 x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uchar*>(line + std::size_t(step) * x);
            quint32 v = 0;
            // For bytes 10 20 30 (hex), byte order 0 gives 0x302010 and the other order 0x102030.
            for (quint32 b = 0; b < step; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : step - 1 - b));
            // Drops a fourth byte, if there is one, and makes the pixel opaque.
            out[x] = 0xff000000u | (v & 0xffffffu);
        }
    }
    return image;
}

Program::Program(const XSession& s, const QString& path)
    : session(s)
{
    QStringList environment { "DISPLAY=" + s.displayName(), "QT_QPA_PLATFORM=xcb",
        "XDG_RUNTIME_DIR=" + s.runtimeDir() };
    if (s.scale() != 1.0)
        environment << "QT_SCALE_FACTOR=" + QString::number(s.scale());
    // The object's address keeps the logs of programs alive at the same time apart.
    errorLog
        = s.runtimeDir() + QStringLiteral("/program-%1.log").arg(reinterpret_cast<quintptr>(this));
    const int log
        = open(errorLog.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid = spawn({ path }, environment, -1, log);
    if (log >= 0)
        ::close(log);
    if (pid < 0)
        return;
    for (int i = 0; i < 500 && window == 0; ++i) {
        const QString found = s.run({ "xdotool", "search", "--onlyvisible", "--pid",
            QString::number(pid), "--name", "^tolvar$" });
        // Takes the first match; empty output converts to 0, which keeps the loop going.
        window = found.split('\n', Qt::SkipEmptyParts).value(0).toULong();
        if (window == 0)
            sleepMs(10);
    }
    if (window == 0) {
        // Say what there is instead, for the failure's message.
        const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
        diagnosis
            = QStringLiteral("process %1; its windows, visible or not: %2; top-level tree:\n%3")
                  .arg(alive ? "alive" : "gone")
                  .arg(s.run({ "xdotool", "search", "--pid", QString::number(pid) }).simplified())
                  .arg(s.run({ "xwininfo", "-root", "-children" }));
        return;
    }
    // Wait until the window manager has framed and focused it.
    for (int i = 0; i < 300; ++i) {
        if (s.run({ "xdotool", "getwindowfocus" }).trimmed().toULong() == window
            && frame().isValid())
            break;
        sleepMs(10);
    }
    sleepMs(100);
}

Program::~Program()
{
    // A result of 0 means still running; a child that has already exited is reaped by this very
    // call.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        stop(pid);
}

QRect Program::clientArea() const
{
    const QString info = session.run({ "xwininfo", "-id", QString::number(window) });
    // Returns the number after the label up to the line's end, or -1 if the label is missing.
    const auto value = [&](const QString& label) {
        const int at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section('\n', 0, 0).trimmed().toInt();
    };
    return { value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
        value("Height:") };
}

QRect Program::frame() const
{
    const QString extents
        = session.run({ "xprop", "-id", QString::number(window), "_NET_FRAME_EXTENTS" });
    const QStringList parts = extents.section('=', 1).split(',');
    // Without the property there are no four numbers; the invalid rectangle tells the
    // constructor's loop to keep waiting.
    if (parts.size() != 4)
        return {};
    const int left = parts[0].trimmed().toInt();
    const int right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt();
    const int bottom = parts[3].trimmed().toInt();
    // Extents 1, 1, 20, 5 around a 640x480 client area at (100, 100) give a 642x505 frame at (99,
    // 80).
    return clientArea().adjusted(-left, -top, right, bottom);
}

int Program::close()
{
    if (pid < 0)
        return -1;
    // The key press goes to whichever window has the focus, so --sync first waits until this one
    // is active.
    session.xdotool({ "windowactivate", "--sync", QString::number(window), "key", "alt+F4" });
    return waitForExit(5000);
}

QString Program::errors() const
{
    QFile log(errorLog);
    const QString written
        = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return diagnosis.isEmpty() ? written : written + '\n' + diagnosis;
}

int Program::waitForExit(int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Once reaped, the number may be reused by another process; -1 keeps the destructor
            // from signalling it.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        sleepMs(10);
    }
    return -1;
}
