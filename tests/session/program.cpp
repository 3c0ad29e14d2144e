// The program under test in a desktop session: started, its window found, and watched.
#include "program.h"

#include "processes.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What cmd says before the Windows program's exit code.
const QString exitCodeSaid = QStringLiteral("program: exit code ");

int openLog(const QString& path)
{
    return open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

} // namespace

Program::Program(const Session& s, const QString& path, double scale)
    : session(s)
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
        // Under Wine the exit code is what cmd says, as Windows has it: Wine's server kills a
        // program's process that has not gone a second after the program ended, and on a busy
        // machine the wine process so ends "killed by signal 9", the code lost. cmd, the
        // program's parent, reads the code from the server and says it before it ends itself
        // (as wine_run.sh does for the test programs). From the program's folder: cmd takes the
        // quotes that Wine puts around the whole line away, leaving none around a path with
        // spaces, and cd needs none.
        const QFileInfo file(path);
        const QString folder = s.run({ "winepath", "-w", file.absolutePath() }).trimmed();
        command = QStringList { "wine", "cmd", "/v:on", "/c",
            QStringLiteral("cd /d %1 & %2 & echo %3!errorlevel!")
                .arg(folder, file.fileName(), exitCodeSaid) };
        cmdLog = logs + ".cmd";
        said = openLog(cmdLog);
    }
    pid = spawn(command, environment, said, log);
    for (const int fd : { log, said }) {
        if (fd >= 0)
            ::close(fd);
    }
    if (pid < 0)
        return;
    within(30, [&] {
        window = ownWindows({ "--onlyvisible", "--name", "^tolvar$" }).value(0).toULong();
        return window != 0;
    });
    if (window == 0) {
        // Say what there is instead, for the failure's message.
        const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
        diagnosis
            = QStringLiteral("process %1; its windows, visible or not: %2; top-level tree:\n%3\n"
                             "the session:\n%4")
                  .arg(alive ? "alive" : "gone")
                  .arg(ownWindows({}).join(' '))
                  .arg(s.run({ "xwininfo", "-root", "-children" }))
                  .arg(s.state());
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

QStringList Program::ownWindows(const QStringList& which) const
{
    QStringList found;
    for (const pid_t process : processes()) {
        const QStringList search { "xdotool", "search", "--pid", QString::number(process) };
        found += session.run(search + which).split('\n', Qt::SkipEmptyParts);
    }
    return found;
}

QRect Program::clientArea() const
{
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
    const QString id = QString::number(window);
    auto asked = std::chrono::steady_clock::time_point {};
    return within(30, [&] {
        if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(2)) {
            session.xdotool({ "windowactivate", id });
            asked = std::chrono::steady_clock::now();
        }
        return session.run({ "xwininfo", "-id", id }).contains("Map State: IsViewable")
            && session.run({ "xdotool", "getwindowfocus" }).trimmed() == id;
    });
}

bool Program::minimise() const
{
    const QString id = QString::number(window);
    session.xdotool({ "windowminimize", id });
    return within(30, [&] {
        return session.run({ "xwininfo", "-id", id }).contains("Map State: IsUnMapped");
    });
}

int Program::close()
{
    if (pid < 0)
        return -1;
    activate();
    session.xdotool({ "key", "alt+F4" });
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
            pid = -1;
            return exitCode(status);
        }
        sleepMs(10);
    }
    return -1;
}

int Program::exitCode(int status)
{
    if (cmdLog.isEmpty()) {
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        diagnosis += QStringLiteral("the program was killed by signal %1\n").arg(WTERMSIG(status));
        return -1;
    }
    // Under Wine, what cmd said last, however Wine's process ended.
    QFile file(cmdLog);
    const QString said = file.open(QIODevice::ReadOnly)
        ? QString::fromLocal8Bit(file.readAll()).trimmed()
        : QString();
    const QString last = said.section('\n', -1).trimmed(); // cmd ends its lines with \r\n
    bool number = false;
    const int code = last.mid(exitCodeSaid.size()).toInt(&number);
    if (last.startsWith(exitCodeSaid) && number)
        return code;
    diagnosis
        += QStringLiteral("cmd said no exit code of the program and ended with %1; it "
                          "wrote: '%2'\n")
               .arg(WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                      : QStringLiteral("signal %1").arg(WTERMSIG(status)),
                   said);
    return -1;
}
