// Runs a command in a private desktop session whose every part is up and checked first, and ends
// the session after it; the command's exit code, or 125 when the session could not be made whole.
//   session_run [--wayland=weston|mutter] [--screen=WxH] [--no-window-manager]
//               [--accessibility] [--assistive=off] [--wine=PREFIX] [--] COMMAND [ARGS...]
#include "processes.h"
#include "session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/wait.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int signal) { interrupted = signal; }

int usage()
{
    std::fprintf(stderr,
        "usage: session_run [--wayland=weston|mutter] [--screen=WxH] [--no-window-manager] "
        "[--accessibility] [--assistive=off] [--wine=PREFIX] [--] COMMAND [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Session::Parts parts;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("--"))
            break;
        if (arg == "--wayland=weston") {
            parts.display = Session::Display::weston;
        } else if (arg == "--wayland=mutter") {
            parts.display = Session::Display::mutter;
        } else if (arg.starts_with("--screen=")) {
            const QStringList size = QString::fromLocal8Bit(argv[i] + 9).split('x');
            parts.screen = QSize(size.value(0).toInt(), size.value(1).toInt());
            if (parts.screen.isEmpty())
                return usage();
        } else if (arg == "--no-window-manager") {
            parts.windowManager = false;
        } else if (arg == "--accessibility") {
            parts.accessibility = true;
        } else if (arg == "--assistive=off") {
            parts.assistive = false;
        } else if (arg.starts_with("--wine=")) {
            parts.winePrefix = QString::fromLocal8Bit(argv[i] + 7);
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();

    Session session(parts);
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
    struct sigaction action { };
    action.sa_handler = onSignal; // no SA_RESTART: the wait below returns to look
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(signal, &action, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 125;
        if (interrupted != 0) {
            stop(child);
            return 128 + interrupted;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    std::fprintf(stderr, "session_run: the command was killed by signal %d\n", WTERMSIG(status));
    return 128 + WTERMSIG(status);
}
