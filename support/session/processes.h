// Starting and stopping the processes of the tests and benchmarks, reading what they write, and
// waiting for what they do: every child leads a process group of its own and dies with the
// thread that spawned it.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Spawns argv with extra environment entries (an entry without '=' unsets that name); the
// child dies with the thread that spawned it, and has `passed` as its file descriptors 3, 4, ...
// Returns the child's pid or -1.
pid_t spawn(const QStringList& argv, const QStringList& environment, int stdoutFd = -1,
    int stderrFd = -1, const std::vector<int>& passed = {});
// Kills a child and reaps it.
void stop(pid_t pid);
// Everything `fd` gives until its end (or an error).
QByteArray readToEnd(int fd);
// Reads one line from `fd` within `seconds`, or gives up early when `alive` says the writer has
// gone; the line without its newline, or an empty string.
std::string readLine(int fd, double seconds, const std::function<bool()>& alive);

// What a command wrote to its standard output, and whether it exited with 0.
struct CommandOutput {
    QByteArray text;
    bool succeeded = false;
};
// Runs argv (with `environment` as spawn takes it) to its end.
CommandOutput runToEnd(const QStringList& argv, const QStringList& environment);

// A field of /proc/PID/stat after the name, by its number in proc(5) (counted from 1, so from
// 3, the state); empty where there is none.
QByteArray processStatField(pid_t pid, int field);
// A number of /proc/PID/stat, by its field's number in proc(5); 0 where there is none.
long long processStat(pid_t pid, int field);
// `root` and every process below it, from /proc: its children, theirs, and so on.
std::vector<pid_t> processTree(pid_t root);
// The threads of a process, from /proc, in the order they were made.
std::vector<pid_t> processThreads(pid_t pid);
// How often the threads of the processes have woken so far, as powertop counts it: their context
// switches, voluntary and not (from /proc/PID/task/*/status), of the threads alive now.
long long contextSwitches(const std::vector<pid_t>& pids);
void sleepMs(int ms);
// Polls `done` every 20 ms until it holds or `seconds` have passed; whether it held.
bool within(double seconds, const std::function<bool()>& done);
