// Runs a command in a private desktop session whose every part is up and checked first, and ends
// the session after it; the command's exit code, or 125 when the session could not be made whole.
// When the command fails, or runs out of its time limit (then it is stopped and the code is 124),
// how it ended and every part of the session as it is then are said on standard error. Under
// ctest, the time limit is 15 s short of the test's (TOLVAR_TEST_TIMEOUT, which tolvar_test
// sets), so that this is said before ctest kills the test and all it would have said.
//
// The session is the desktop --desktop names, a line of the table in desktops.txt (openbox unless
// told; none for no display at all).
//
// Where the machine lacks what the command needs (--needs=PROGRAM:PACKAGE, a program on the PATH
// or a file by its absolute path; --needs-of=DESKTOP, what a session of that desktop runs, for a
// command that makes sessions of its own; or a program of the session's parts), or the caller
// knows that
// it cannot run (--skip=REASON), nothing runs and the code is 77, which ctest takes for skipped
// (SKIP_RETURN_CODE), as it takes the command's own 77; what would let it run is said on standard
// output. With --skip-if-desktop-fails, a desktop whose own part cannot start on this machine
// (KWin on Wayland, which a container may refuse) skips the command too, saying why; the X
// display it runs on and the buses failing still fail it. With --logs=FOLDER, a command that fails
// leaves a copy of the session's folder there (the parts' logs, its home and temp folder); the
// folder is emptied first.
//   session_run [--desktop=NAME] [--screen=WxH] [--accessibility] [--assistive=off]
//               [--wine=PREFIX [--wine-template=TEMPLATE]] [--needs=PROGRAM:PACKAGE]...
//               [--needs-of=DESKTOP]... [--skip=REASON] [--skip-if-desktop-fails]
//               [--logs=FOLDER] [--time-limit=SECONDS] [--] COMMAND [ARGS...]
#include "processes.h"
#include "session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A test that cannot run here: the code automake's and meson's harnesses take for skipped, which
// no runner of ours ends with for a reason of its own.
constexpr int skipped = 77;

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int signal) { interrupted = signal; }

int usage()
{
    std::fprintf(stderr,
        "usage: session_run [--desktop=NAME] [--screen=WxH] [--accessibility] [--assistive=off] "
        "[--wine=PREFIX [--wine-template=TEMPLATE]] [--needs=PROGRAM:PACKAGE]... "
        "[--needs-of=DESKTOP]... [--skip=REASON] [--skip-if-desktop-fails] [--logs=FOLDER] "
        "[--time-limit=SECONDS] [--] "
        "COMMAND [ARGS...]\ndesktops:");
    for (const Session::Desktop& desktop : Session::desktops())
        std::fprintf(stderr, " %s", qPrintable(desktop.name));
    std::fprintf(stderr, "\n");
    return 2;
}

int skip(const QString& why)
{
    std::printf("session_run: skipped: %s\n", qPrintable(why));
    return skipped;
}

} // namespace

int main(int argc, char** argv)
{
    Session::Parts parts;
    std::vector<Session::Need> needs; // what the command needs
    QString skipReason;
    bool skipIfDesktopFails = false;
    QString logs;
    unsigned timeLimit = 0; // seconds, none if 0
    if (const int test = qEnvironmentVariableIntValue("TOLVAR_TEST_TIMEOUT"); test > 15)
        timeLimit = unsigned(test - 15);
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("--"))
            break;
        if (arg.starts_with("--desktop=")) {
            parts.desktop = QString::fromLocal8Bit(argv[i] + 10);
            if (Session::desktop(parts.desktop) == nullptr)
                return usage();
        } else if (arg.starts_with("--needs-of=")) {
            Session::Parts of;
            of.desktop = QString::fromLocal8Bit(argv[i] + 11);
            if (Session::desktop(of.desktop) == nullptr)
                return usage();
            const std::vector<Session::Need> ofDesktop = Session::needsOf(of);
            needs.insert(needs.end(), ofDesktop.begin(), ofDesktop.end());
        } else if (arg.starts_with("--screen=")) {
            const QStringList size = QString::fromLocal8Bit(argv[i] + 9).split('x');
            parts.screen = QSize(size.value(0).toInt(), size.value(1).toInt());
            if (parts.screen.isEmpty())
                return usage();
        } else if (arg == "--accessibility") {
            parts.accessibility = true;
        } else if (arg == "--assistive=off") {
            parts.assistive = false;
        } else if (arg.starts_with("--wine=")) {
            parts.winePrefix = QString::fromLocal8Bit(argv[i] + 7);
        } else if (arg.starts_with("--wine-template=")) {
            parts.wineTemplate = QString::fromLocal8Bit(argv[i] + 16);
        } else if (arg.starts_with("--needs=")) {
            const QString need = QString::fromLocal8Bit(argv[i] + 8);
            if (!need.contains(':'))
                return usage();
            needs.push_back({ need.section(':', 0, 0), need.section(':', 1) });
        } else if (arg == "--skip-if-desktop-fails") {
            skipIfDesktopFails = true;
        } else if (arg.starts_with("--skip=")) {
            skipReason = QString::fromLocal8Bit(argv[i] + 7);
        } else if (arg.starts_with("--logs=")) {
            logs = QString::fromLocal8Bit(argv[i] + 7);
        } else if (arg.starts_with("--time-limit=")) {
            timeLimit = QString::fromLocal8Bit(argv[i] + 13).toUInt();
            if (timeLimit == 0)
                return usage();
        } else {
            return usage();
        }
    }
    if (i >= argc || (!parts.wineTemplate.isEmpty() && parts.winePrefix.isEmpty()))
        return usage();

    if (!logs.isEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(logs.toStdString(), ignored);
    }
    if (!skipReason.isEmpty())
        return skip(skipReason);
    const std::vector<Session::Need> ofParts = Session::needsOf(parts);
    needs.insert(needs.end(), ofParts.begin(), ofParts.end());
    if (const QString lack = Session::missing(needs); !lack.isEmpty())
        return skip(lack);
    Session session(parts);
    if (!session.ok() && skipIfDesktopFails && session.desktopFailed())
        return skip(parts.desktop + " cannot start here: " + session.failure());
    if (!session.ok()) {
        std::fprintf(stderr, "session_run: %s\n", qPrintable(session.failure()));
        return 125;
    }
    QStringList command;
    for (; i < argc; ++i)
        command << QString::fromLocal8Bit(argv[i]);
    // The command keeps the caller's standard output and error.
    const pid_t child = spawn(command, session.environment(), STDOUT_FILENO, STDERR_FILENO);
    if (child < 0)
        return 125;
    const auto started = std::chrono::steady_clock::now();
    // How the command ended, and the session as it is now; and where its files are kept.
    const auto say = [&](const QString& how) {
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "session_run: %s %s after %.1f s; the session's parts:\n%s\n",
            qPrintable(command.join(' ')), qPrintable(how), seconds, qPrintable(session.state()));
        if (logs.isEmpty())
            return;
        session.keepIn(logs);
        const QString prefix = parts.wineTemplate.isEmpty()
            ? QString()
            : QStringLiteral(", its Wine prefix in ") + parts.winePrefix;
        std::fprintf(stderr, "session_run: the session's files are kept in %s%s\n",
            qPrintable(logs), qPrintable(prefix));
    };
    struct sigaction action { };
    action.sa_handler = onSignal; // no SA_RESTART: the wait below returns to look
    for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGALRM })
        sigaction(signal, &action, nullptr);
    alarm(timeLimit);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 125;
        if (interrupted == SIGALRM) {
            say(QStringLiteral("ran out of its time limit and was stopped"));
            stop(child);
            return 124;
        }
        if (interrupted != 0) {
            say(QStringLiteral("was stopped by signal %1").arg(int(interrupted)));
            stop(child);
            return 128 + interrupted;
        }
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == skipped))
        return WEXITSTATUS(status);
    if (WIFEXITED(status)) {
        say(QStringLiteral("exited with %1").arg(WEXITSTATUS(status)));
        return WEXITSTATUS(status);
    }
    say(QStringLiteral("was killed by signal %1").arg(WTERMSIG(status)));
    return 128 + WTERMSIG(status);
}
