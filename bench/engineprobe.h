// The page in each browser engine a person's desktop or phone comes with, as a person starts it:
// the engine as a plain process in a window on the session's display (DISPLAY), with a profile of
// its own that is gone afterwards, the page's address on its command line and keys from xdotool.
// It measures the first painted window, the first visit and the visits after, what the engine
// downloaded for it, and the CPU of all the engine's processes (from /proc, over the engine's
// process tree) with the page at rest, animating a random board and stopped, in interleaved
// rounds against floor pages served beside it in the same engine.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <sys/types.h>
#include <vector>

// The engines' names, as probeEngine takes them: "chromium", "firefox", "webkit".
QStringList engineNames();

// A process's CPU time so far in clock ticks: user and system.
long long cpuTicks(pid_t pid);
// What a process of an engine does: Chromium's --type (renderer, gpu-process, ...), or its name.
std::string processKind(pid_t pid);

// What processes took of one core over `elapsed` seconds since `ticks` (each one's cpuTicks
// then): the whole, and by kind where a kind took a tenth of a point or more ("renderer 7.2,
// gpu-process 6.8").
struct CpuShare {
    double percent = 0;
    std::string parts;
    std::size_t processes = 0;
};
CpuShare cpuShare(
    const std::vector<pid_t>& pids, const std::vector<long long>& ticks, double elapsed);

// Writes the bare pages into `folder`, laid out as the page lays out the program's window:
// bare.html draws a random board every 40 ms on a 2D canvas as the grid does, layered.html the
// same over a still WebGL canvas of the window's size, as the page is; whether it could.
bool writeBarePages(const QString& folder);

// "MEDIAN (LOWEST-HIGHEST)" of `values`, to a tenth.
std::string medianRange(std::vector<double> values);

// Probes the page in FOLDER in the engine named `engine` for `rounds` rounds of `seconds` a
// state, each page measured `settle` seconds after its load; what it measured goes to standard
// output. The exit code: 0, 1 where the engine failed, 77 where it is not installed (said why).
int probeEngine(const QString& engine, const QString& folder, int seconds, int rounds, int settle);
