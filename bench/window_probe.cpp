// Measures the running window as a person meets it: time from process start to a visible
// window, the rhythm of the step timer while animating, CPU use animating an empty board, one
// changing cell and a random board (shown and minimised), and stopped, and resident memory, and for
// scale what a plain window on the same timer costs. Run it on a real display: ./dev bench runs it
// on a private X11 display, on private Wayland compositors, and cross-built for Windows under Wine.
//   window_probe [SECONDS [grid]]: SECONDS a state (20); with grid, only the animating states.
#include "busyboard.h"
#include "button.h"
#include "platform.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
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
    runFor(1000); // shown and painted, the step timer running
    const long residentShown = residentKb(false);

    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        window.tmrAnimation, &QTimer::timeout, [&] { stamps.push_back(clock.nsecsElapsed()); });

    // The share of one core the process takes over `seconds`, after a moment to settle.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    PaintCounter frames;
    window.Spielfeld->installEventFilter(&frames);
    const auto cpuOver = [&] {
        runFor(500);
        stamps.clear();
        frames.paints = 0;
        const double cpu0 = cpuSeconds();
        clock.restart();
        runFor(seconds * 1000);
        return (cpuSeconds() - cpu0) / (double(clock.nsecsElapsed()) / 1e9);
    };

    window.btnLeer->click();
    const double empty = cpuOver();
    const int emptyFrames = frames.paints;

    // One cell that the screen shows changing on every tick: what a frame costs at the least.
    // (A lone green cell dies in a step; it is set anew after every other tick.)
    int tick = 0;
    const QMetaObject::Connection blinking
        = QObject::connect(window.tmrAnimation, &QTimer::timeout, [&tick] {
              if (++tick % 2 == 0)
                  unittolvar::A[40][12] = unittolvar::gruen;
          });
    const double oneCell = cpuOver();
    const int oneCellFrames = frames.paints;
    QObject::disconnect(blinking);
    fillBusyBoard(unittolvar::A); // the same random board on every run
    const double busy = cpuOver();
    const int busyFrames = frames.paints;
    const std::size_t ticks = stamps.size();

    // The same board animating in a window nobody sees.
    window.showMinimized();
    fillBusyBoard(unittolvar::A);
    const double minimised = cpuOver();
    const int minimisedFrames = frames.paints;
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
        std::printf("CPU animating an empty board / one changing cell / a random board: "
                    "%.2f%% / %.2f%% / %.2f%% of one core\n",
            empty * 100, oneCell * 100, busy * 100);
        return 0;
    }

    window.btnStopp->click();
    const double stopped = cpuOver();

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
    const double idleWindow = cpuOver();
    square.changing = true;
    const double squareWindow = cpuOver();
    squareTimer.stop();

    std::printf("start-up to a visible window: %.0f ms\n", startup);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf(
        "ticks: %zu in %d s, interval median %.2f ms, 10%% %.2f ms, 90%% %.2f ms, max %.2f ms\n",
        ticks, seconds, at(0.5), at(0.1), at(0.9), gaps.empty() ? 0.0 : gaps.back());
    std::printf("CPU animating an empty board: %.2f%% of one core (%d grid paints)\n", empty * 100,
        emptyFrames);
    std::printf("CPU animating one changing cell: %.2f%% of one core (%d grid paints)\n",
        oneCell * 100, oneCellFrames);
    std::printf("CPU animating a random board: %.2f%% of one core (%d grid paints)\n", busy * 100,
        busyFrames);
    std::printf("CPU animating a random board, the window minimised: %.2f%% of one core (%d grid "
                "paints)\n",
        minimised * 100, minimisedFrames);
    std::printf("CPU stopped: %.3f%% of one core\n", stopped * 100);
    std::printf("for scale, a plain window on a 40 ms timer: %.2f%% of one core doing nothing, "
                "%.2f%% repainting a 10 x 10 pixel square on every tick\n",
        idleWindow * 100, squareWindow * 100);
    std::printf("resident memory: %ld kB a second after start-up, %ld kB after animating, %ld kB "
                "at the peak\n",
        residentShown, residentAnimated, residentPeak);
    window.close();
    return 0;
}
