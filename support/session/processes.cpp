// Starting and stopping processes, reading what they write and waiting for them.
#include "processes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; spawn() copies the parent's environment from it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool within(double seconds, const std::function<bool()>& done)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Asked before the clock is looked at, so `done` runs at least once, even with `seconds`
        // at 0. The time it takes itself is not bounded here.
        if (done())
            return true;
        if (Clock::now() > end)
            return false;
        sleepMs(20);
    }
}

pid_t spawn(const QStringList& argv, const QStringList& environment, int stdoutFd, int stderrFd,
    const std::vector<int>& passed)
{
    std::vector<std::string> args;
    for (const QString& a : argv)
        args.push_back(a.toStdString());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const QString& e : environment) {
        const std::string entry = e.toStdString();
        // The key keeps its '=', so that an entry "LANG=C" replaces "LANG=..." but leaves
        // "LANGUAGE=..." alone. Of two entries for one name the later wins.
        const std::size_t equals = entry.find('=');
        const std::string key
            = equals == std::string::npos ? entry + '=' : entry.substr(0, equals + 1);
        std::erase_if(env, [&](const std::string& old) { return old.rfind(key, 0) == 0; });
        if (equals != std::string::npos)
            env.push_back(entry);
    }
    // These arrays point into the strings of `args` and `env`, which must not change from here
    // until the exec; each ends with the null pointer that exec needs.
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

    std::vector<int> moved(passed.size()); // made here: the child allocates nothing
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    // Only the calling thread lives on in the child, and a heap lock that another thread held
    // would stay locked, hence all the preparation before this line.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child goes when the test that started it goes, however it ends, and takes its
        // own children with it: each child leads a process group that stop() ends as one.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent gone before prctl took effect, no signal would ever come; a changed
        // parent pid shows that.
        if (getppid() != parent)
            _exit(127);
        setpgid(0, 0);
        // dup2's copies are not close-on-exec, so they outlast the exec while `devnull` itself
        // does not. Without a `stderrFd` the child shares the parent's standard error.
        dup2(devnull, STDIN_FILENO);
        dup2(stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
        if (stderrFd >= 0)
            dup2(stderrFd, STDERR_FILENO);
        // Each moved out of the way first, for one may be 3 or 4 already.
        for (std::size_t i = 0; i < passed.size(); ++i)
            moved[i] = fcntl(passed[i], F_DUPFD, 3 + int(passed.size()));
        // With `passed` as {4, 3}, the copies lie at 5 or above before 3 and 4 are overwritten;
        // copying 4 straight to 3 would have lost the second descriptor.
        for (std::size_t i = 0; i < passed.size(); ++i)
            dup2(moved[i], 3 + int(i));
        execvpe(argp[0], argp.data(), envp.data());
        // A program that cannot be started thus still gives the caller a pid, and shows only as
        // exit status 127. _exit leaves the parent's exit handlers and unwritten stdio buffers
        // alone.
        _exit(127);
    }
    if (devnull >= 0)
        ::close(devnull);
    return pid;
}

QByteArray readToEnd(int fd)
{
    QByteArray data;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return data;
    }
}

QByteArray processStatField(pid_t pid, int field)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (field < 3 || !file.open(QIODevice::ReadOnly))
        return {};
    // The name (field 2) is in parentheses and may hold spaces; the fields after it do not.
    const QByteArray line = file.readAll();
    // The last parenthesis counts, since the name may hold one too. In "12 (a b) S 1" the rest is
    // "S 1": field 3 is at index 0, and field 4, the parent, at index 1.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(field - 3);
}

long long processStat(pid_t pid, int field) { return processStatField(pid, field).toLongLong(); }

std::vector<pid_t> processTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number)
            children.emplace(pid_t(processStat(pid, 4)), pid);
    }
    std::vector<pid_t> tree { root };
    // The list grows while it is walked, so each process found is searched for children in its
    // turn; an index stays good when push_back moves the elements.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [from, to] = children.equal_range(tree[i]);
        for (auto c = from; c != to; ++c)
            tree.push_back(c->second);
    }
    return tree;
}

std::vector<pid_t> processThreads(pid_t pid)
{
    std::vector<pid_t> threads;
    for (const QString& task :
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads.push_back(pid_t(task.toInt()));
    // By number, for the directory listing is sorted as text, with 10 before 9.
    std::sort(threads.begin(), threads.end());
    return threads;
}

// A thread that ends takes its count with it, so a later sum can be smaller than an earlier one.
long long contextSwitches(const std::vector<pid_t>& pids)
{
    long long switches = 0;
    for (const pid_t pid : pids) {
        for (const pid_t thread : processThreads(pid)) {
            QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(thread));
            if (!status.open(QIODevice::ReadOnly))
                continue; // the thread has gone
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:")
                    || line.startsWith("nonvoluntary_ctxt_switches:"))
                    switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
    }
    return switches;
}

void stop(pid_t pid)
{
    // A failed spawn's -1 must not get through: kill(-1) would signal every process this user may
    // signal, and 0 the caller's own group.
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    // Also to the child alone, which may not have made its group yet.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        // Nonzero too when the child was already reaped. After 200 looks 10 ms apart, about 2
        // seconds, SIGKILL follows.
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            kill(-pid, SIGKILL); // what the group left behind
            return;
        }
        sleepMs(10);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string readLine(int fd, double seconds, const std::function<bool()>& alive)
{
    std::string line;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        pollfd pfd { fd, POLLIN, 0 };
        const int ready = poll(&pfd, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            // Asked only when nothing is waiting to be read, so the last output of a writer that
            // has gone is still returned.
            if (!alive())
                break;
            continue;
        }
        char c;
        // One byte at a time leaves whatever follows the newline in `fd` for the next call. At the
        // end of the input, an unfinished line is returned as it is.
        if (read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
    return {};
}

CommandOutput runToEnd(const QStringList& argv, const QStringList& environment)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = spawn(argv, environment, fds[1]);
    ::close(fds[1]);
    // The parent's writing end has to be closed by now, or the end would never come. Reading goes
    // before waitpid because a child that fills the pipe blocks until someone reads.
    CommandOutput output { readToEnd(fds[0]) };
    ::close(fds[0]);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    output.succeeded = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}
