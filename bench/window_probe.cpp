// Measures the running window as a person meets it: time from process start to a visible
// window, the rhythm of the step timer while animating, and in each state (the board come to rest
// after the start and after leer, one changing cell, a random board shown and minimised, stopped)
// the CPU it takes, how often it wakes and how many ticks and grid paints it runs; resident
// memory; and for scale what a plain window on the same timer costs. Run it on a real display:
// ./dev bench runs it on a private X11 display, on private Wayland compositors, and cross-built
// for Windows under Wine.
//   window_probe [SECONDS [grid]]: SECONDS a state (20); with grid, only the animating states.
#include "busyboard.h"
#include "button.h"
#include "platform.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>
#ifdef _WIN32
#include <windows.h>
// psapi.h wants windows.h before it
#include <psapi.h>
#else
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Counts the paints that reach a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

#ifdef _WIN32
double seconds(FILETIME t) // FILETIME counts 100 ns
{
    return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double msSinceProcessStart()
{
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    return (seconds(now) - seconds(created)) * 1e3;
}

double cpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return seconds(kernel) + seconds(user);
}

// The working set, now and at its peak, in kB.
long residentKb(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return long((peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) / 1024);
}
#else
// Milliseconds since this process started, from the kernel's record of its start.
double msSinceProcessStart()
{
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The resident memory, now and at its peak, in kB.
long residentKb(bool peak)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = peak ? "VmHWM:" : "VmRSS:";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}
#endif

#ifdef _WIN32
// Under Wine the process is a Linux process as well, whose /proc is seen through Wine's drive Z:.
// But Wine's server opens files for its processes, so /proc/self there is the server: this process
// is the one with this program's name (as far as Linux keeps it, 15 characters) in this Wine
// prefix. Its threads' folder, or nothing outside Wine.
QString ownThreads()
{
    const QByteArray prefix = "WINEPREFIX=" + qgetenv("WINEPREFIX");
    const QByteArray name
        = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15).toUtf8();
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const QString& pid : QDir(QStringLiteral("Z:/proc")).entryList(QDir::Dirs)) {
        const QString process = QStringLiteral("Z:/proc/") + pid;
        if (pid.front().isDigit() && read(process + QStringLiteral("/comm")).trimmed() == name
            && read(process + QStringLiteral("/environ")).split('\0').contains(prefix))
            return process + QStringLiteral("/task");
    }
    return {};
}
#else
QString ownThreads() { return QStringLiteral("/proc/self/task"); }
#endif

// How often the process's threads have woken so far, as powertop counts it: their context
// switches, voluntary and not; -1 where that cannot be read.
long long wakeups()
{
    static const QString tasks = ownThreads();
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    long long switches = 0;
    for (const QString& thread : threads) {
        QFile status(tasks + '/' + thread + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")
                || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return switches;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// For scale, what any animating Qt window costs on the same display: a plain window of the same
// size that repaints a 10 x 10 pixel square on every tick of a 40 ms timer, or does nothing.
class Square : public QWidget {
public:
    bool changing = false;

    void tick()
    {
        if (!changing)
            return;
        dark = !dark;
        repaint(0, 0, 10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(0, 0, 10, 10, dark ? Qt::black : Qt::white);
    }

private:
    bool dark = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    platform::install();
    TfrmMain window;
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double startup = msSinceProcessStart();
    // The pointer off the window, as a person who leaves it open puts it: Wine watches a pointer
    // over a window for it to leave, waking the window's thread every 0.4 s.
    QCursor::setPos(window.screen()->geometry().topLeft());
    runFor(1000); // shown and painted, the step timer running
    const long residentShown = residentKb(false);

    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        window.tmrAnimation, &QTimer::timeout, [&] { stamps.push_back(clock.nsecsElapsed()); });

    // In each state, after a moment to settle, over `seconds`: the share of one core the process
    // takes, its wakeups, the step's ticks and the grid's paints, each a second.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    PaintCounter frames;
    window.Spielfeld->installEventFilter(&frames);
    struct State {
        double cpu = 0;
        double wakeups = 0;
        double ticks = 0;
        double paints = 0;
    };
    const auto measure = [&] {
        runFor(500);
        stamps.clear();
        frames.paints = 0;
        const double cpu0 = cpuSeconds();
        const long long woken0 = wakeups();
        clock.restart();
        runFor(seconds * 1000);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        const long long woken = wakeups();
        // Under Wine, reading the count wakes the process too (Wine's server opens each file):
        // what a reading costs, read once more, is taken off.
        const long long reading = wakeups() - woken;
        return State { (cpuSeconds() - cpu0) / elapsed,
            woken0 < 0 ? -1 : double(woken - woken0 - reading) / elapsed,
            double(stamps.size()) / elapsed, double(frames.paints) / elapsed };
    };
    const auto say = [](const char* state, const State& s) {
        std::printf("%s: CPU %.2f%% of one core, %.1f wakeups, %.1f ticks, %.1f grid paints a "
                    "second\n",
            state, s.cpu * 100, s.wakeups, s.ticks, s.paints);
    };
    // Cells written as a person's click on a cell writes them, which also wakes a resting timer.
    const auto click = [&](int column, int row) {
        bool canSelect = true;
        window.SpielfeldSelectCell(column, row, canSelect);
    };

    const State started = measure(); // the start cell gone, the board empty, the timer on
    window.btnLeer->click();
    const State cleared = measure();

    // One cell that the screen shows changing on every tick: what a frame costs at the least.
    // (A lone green cell dies in a step; it is clicked anew after every other tick.)
    int tick = 0;
    const QMetaObject::Connection blinking
        = QObject::connect(window.tmrAnimation, &QTimer::timeout, [&] {
              if (++tick % 2 == 0)
                  click(39, 11);
          });
    click(39, 11);
    const State oneCell = measure();
    QObject::disconnect(blinking);
    fillBusyBoard(unittolvar::A); // the same random board on every run
    click(0, 0); // and one cell more
    const State busy = measure();
    const std::size_t ticks = stamps.size();

    // The same board animating in a window nobody sees.
    window.showMinimized();
    fillBusyBoard(unittolvar::A);
    click(0, 0);
    const State minimised = measure();
    window.showNormal();
    runFor(500); // shown again

    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
    std::sort(gaps.begin(), gaps.end());
    const auto at = [&](double q) {
        return gaps.empty() ? 0.0 : gaps[std::size_t(q * double(gaps.size() - 1))];
    };

    const bool gridOnly = argc > 2 && qstrcmp(argv[2], "grid") == 0;
    if (gridOnly) {
        std::printf("CPU animating one changing cell / a random board: %.2f%% / %.2f%% of one "
                    "core\n",
            oneCell.cpu * 100, busy.cpu * 100);
        return 0;
    }

    window.btnStopp->click();
    const State stopped = measure();

    const long residentAnimated = residentKb(false);
    const long residentPeak = residentKb(true);

    window.hide();
    Square square;
    square.resize(window.size());
    square.show();
    QTimer squareTimer;
    squareTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&squareTimer, &QTimer::timeout, &square, &Square::tick);
    squareTimer.start(TfrmMain::stepInterval);
    const State idleWindow = measure();
    square.changing = true;
    const State squareWindow = measure();
    squareTimer.stop();

    std::printf("start-up to a visible window: %.0f ms\n", startup);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf(
        "ticks: %zu in %d s, interval median %.2f ms, 10%% %.2f ms, 90%% %.2f ms, max %.2f ms\n",
        ticks, seconds, at(0.5), at(0.1), at(0.9), gaps.empty() ? 0.0 : gaps.back());
    say("the board empty after the start", started);
    say("the board empty after leer", cleared);
    say("animating one changing cell", oneCell);
    say("animating a random board", busy);
    say("animating a random board, the window minimised", minimised);
    say("stopped", stopped);
    say("for scale, a plain window on a 40 ms timer doing nothing", idleWindow);
    say("for scale, the same repainting a 10 x 10 pixel square on every tick", squareWindow);
    std::printf("resident memory: %ld kB a second after start-up, %ld kB after animating, %ld kB "
                "at the peak\n",
        residentShown, residentAnimated, residentPeak);
    window.close();
    return 0;
}
