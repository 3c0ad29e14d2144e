// The built program in a real window, used the way a person uses it: keys and clicks through
// xdotool, the board read back from screenshots.
#include "boards.h"
#include "everyscreen.h"
#include "person.h"
#include "processes.h"
#include "program.h"
#include "scaledgrid.h"
#include "session.h"
#include "world/unittolvar.h"

#include <QColor>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace unittolvar;
using namespace scaledgrid;
using namespace boards;

// How a failed check shows a rectangle.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

// The program under test: TOLVAR_PROGRAM, which may be the Windows build, run by Wine in the
// prefix TOLVAR_WINE_PREFIX.
QString programPath()
{
    const char* path = std::getenv("TOLVAR_PROGRAM");
    return path != nullptr ? QString::fromLocal8Bit(path) : QStringLiteral("tolvar");
}

// The desktop of the table (support/session/desktops.txt) that TOLVAR_DESKTOP names, openbox
// unless it names one.
QString desktopName() { return qEnvironmentVariable("TOLVAR_DESKTOP", QStringLiteral("openbox")); }

Session::Parts sessionParts(QSize screen = { 2560, 1440 })
{
    return { .desktop = desktopName(),
        .screen = screen,
        .winePrefix = qEnvironmentVariable("TOLVAR_WINE_PREFIX") };
}

bool underWine() { return !qEnvironmentVariableIsEmpty("TOLVAR_WINE_PREFIX"); }

// Where the window's client area lands under Wine, whose window manager frames it here: Qt
// places a Windows 10 window by its visible frame, 689, 149, and takes its rectangle 4 px wider on
// the left for the invisible resize border that Windows 10 has (Wine's DWM, which would say, is
// not implemented), with a 22 px caption above the client area. Wine draws neither, so the client
// area is 1 px left of 689 and 22 px below 149 (Qt's frame reaches 1 px less far than the client
// area on the right too), and openbox frames it in its own border.
constexpr QPoint clientUnderWine { 688, 171 };

class RealWindow : public ::testing::Test, protected Person {
protected:
    static void SetUpTestSuite()
    {
        session = std::make_unique<Session>(sessionParts());
        // A desktop beyond openbox, on which every X11 test here stands, that cannot start on
        // this machine: its tests are skipped (the exit code ctest takes for it), saying why.
        if (!session->ok() && desktopName() != "openbox") {
            std::printf("skipped: %s cannot start here: %s\n", qPrintable(desktopName()),
                qPrintable(session->failure()));
            std::fflush(stdout);
            std::_Exit(77);
        }
    }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(session->ok()) << session->failure().toStdString();
        program = std::make_unique<Program>(*session, programPath(), scale());
        ASSERT_TRUE(program->started())
            << "the window did not appear: " << program->errors().toStdString();
        window = program->clientArea().topLeft();
        grid = { QPoint(0, 0), scale() };
    }
    // Every test ends as a person ends the program, and the program must end cleanly.
    void TearDown() override
    {
        if (program->started() && !exited) {
            EXPECT_EQ(program->close(), Program::Exit::code(0)) << program->errors().toStdString();
        }
        program.reset();
    }

    void keys(const QStringList& keys) const override
    {
        session->xdotool(QStringList { "key", "--delay", "5" } + keys);
    }

    // The program's scale on the screen, 1 unless a fixture says otherwise.
    virtual double scale() const { return 1.0; }

    // A cell's centre on the screen (the grid lies at the window's top-left).
    QPoint cellCentre(int c, int r) const { return window + grid.at(inCell(c, r)); }

    void clickCell(int c, int r, int times = 1) const override
    {
        const QPoint p = cellCentre(c, r);
        session->xdotool({ "mousemove", QString::number(p.x()), QString::number(p.y()), "click",
            "--repeat", QString::number(times), "--delay", "30", "1" });
    }
    void dragCell(int fromColumn, int fromRow, int toColumn, int toRow) const override
    {
        const QPoint from = cellCentre(fromColumn, fromRow);
        const QPoint to = cellCentre(toColumn, toRow);
        session->xdotool(
            { "mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1" });
    }

    void pointerAway() const override
    {
        const QPoint away = program->frame().topLeft() - QPoint(20, 20);
        session->xdotool({ "mousemove", QString::number(away.x()), QString::number(away.y()) });
    }
    long long wakeups() const override { return contextSwitches(program->processes()); }

    QImage screenshot() const { return program->screenshot(); }
    Raum shownBoard() const override { return grid.board(screenshot()); }
    QSize windowSize() const { return program->clientArea().size(); }

    static std::unique_ptr<Session> session;
    std::unique_ptr<Program> program;
    QPoint window; // the client area's top-left on the screen
    Grid grid; // the grid in a screenshot of the client area
    bool exited = false; // the test itself saw the program end
};

std::unique_ptr<Session> RealWindow::session;

} // namespace

TEST_F(RealWindow, StartsInPlaceWithTheBoardAnimatedToEmpty)
{
    if (underWine())
        EXPECT_EQ(program->clientArea().topLeft(), clientUnderWine);
    else if (session->desktop().program == "x11")
        EXPECT_EQ(program->frame().topLeft(), QPoint(689, 149));
    else // a Wayland client has no say in where it goes: its compositor places it on the screen
        EXPECT_TRUE(QRect(0, 0, 2560, 1440).contains(program->frame())) << "off the screen";
    EXPECT_EQ(program->clientArea().size(), QSize(1236, 621));

    // The lone green start cell is gone after two ticks.
    const Raum board = waitForBoard(Raum {});
    EXPECT_TRUE(matches(board, Raum {}));

    const QImage image = program->screenshot();
    ASSERT_EQ(image.size(), QSize(1236, 621));
    for (int c = 0; c < 80; ++c)
        EXPECT_EQ(image.pixel(inCell(c, 4, { 9, 18 })), silver) << c; // the column's line
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(image.pixel(inCell(9, r, { 8, 19 })), silver) << r; // the row's line
}

// The picture of the window for the README: a random board, stopped, in its frame.
TEST_F(RealWindow, Screenshot)
{
    const char* path = std::getenv("TOLVAR_SCREENSHOT");
    if (path == nullptr)
        GTEST_SKIP() << "TOLVAR_SCREENSHOT names no file";
    stoppedAndRandom();
    const QImage shot = session->screenshot().copy(program->frame());
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path))) << path;
}

namespace everyscreen {
INSTANTIATE_TYPED_TEST_SUITE_P(RealWindow, EveryScreen, RealWindow);
} // namespace everyscreen

// The screen goes on showing the board exactly after the window was covered by another and
// uncovered, minimised and restored, and while it animated minimised and under a cover: the grid
// sends only what changed, so a wrong idea of what the screen shows would leave stale cells behind.
TEST_F(RealWindow, CoveredMinimisedAndRestoredItStillShowsTheBoard)
{
    const Raum random = stoppedAndRandom();
    ASSERT_TRUE(valid(random));
    const QRect client = program->clientArea();

    // Another window over the grid, then gone.
    const auto cover = [&] {
        const QString geometry = QStringLiteral("900x540+%1+%2").arg(client.x()).arg(client.y());
        const pid_t pid = spawn({ "xlogo", "-geometry", geometry }, session->environment());
        EXPECT_TRUE(within(30, [&] {
            return !session->run({ "xdotool", "search", "--onlyvisible", "--class", "xlogo" })
                        .trimmed()
                        .isEmpty();
        })) << "no cover came";
        sleepMs(200); // covered for a while
        return pid;
    };
    stop(cover());
    ASSERT_TRUE(program->activate());
    EXPECT_TRUE(matches(waitForBoard(random), random)) << "after the window was uncovered";

    ASSERT_TRUE(program->minimise());
    sleepMs(200); // minimised for a while
    ASSERT_TRUE(program->activate());
    EXPECT_TRUE(matches(waitForBoard(random), random)) << "after the window was restored";

    // Animating minimised, then restored and stopped: the screen shows the board the program holds.
    keys({ "alt+s" });
    ASSERT_TRUE(program->minimise());
    sleepMs(300); // animating, seen by nobody
    ASSERT_TRUE(program->activate());
    keys({ "alt+p" });
    const Raum afterMinimised = stillBoard();
    ASSERT_TRUE(valid(afterMinimised));
    keys({ "alt+n", "alt+p" }); // shows the board as it is and steps it; shows the step
    const Raum stepped = generation(afterMinimised, 1);
    EXPECT_TRUE(matches(waitForBoard(stepped), stepped))
        << "after animating minimised, the screen did not show the board it held";

    // Animating under a cover, then uncovered and stopped.
    keys({ "alt+s" });
    const pid_t covering = cover();
    sleepMs(300); // animating under the cover
    stop(covering);
    ASSERT_TRUE(program->activate());
    keys({ "alt+p" });
    const Raum held = stillBoard();
    ASSERT_TRUE(valid(held));
    keys({ "alt+n" }); // shows the board as it is, and steps it
    keys({ "alt+p" }); // shows the step
    const Raum next = generation(held, 1);
    EXPECT_TRUE(matches(waitForBoard(next), next)) << "the screen did not show the board it held";
}

// Closing ends the program with exit code 0 whenever it comes: ticking on a busy board,
// right after start-up, in the middle of a drag.
TEST_F(RealWindow, ClosingWhileRunningEndsWithExitCodeZero)
{
    keys({ "alt+s" });
    keys({ "alt+z" });
    waitFor([](const Raum& b) { return count(b, gruen) > 100; });
    exited = true;
    EXPECT_EQ(program->close(), Program::Exit::code(0)) << program->errors().toStdString();
}

TEST_F(RealWindow, ClosingRightAfterStartUpEndsWithExitCodeZero)
{
    exited = true;
    EXPECT_EQ(program->close(), Program::Exit::code(0)) << program->errors().toStdString();
}

TEST_F(RealWindow, ClosingDuringADragEndsWithExitCodeZero)
{
    const QPoint from = cellCentre(10, 10);
    const QPoint to = cellCentre(14, 12);
    session->xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()),
        "mousedown", "1", "mousemove", QString::number(to.x()), QString::number(to.y()) });
    exited = true;
    EXPECT_EQ(program->close(), Program::Exit::code(0)) << program->errors().toStdString();
    session->xdotool({ "mouseup", "1" });
}

// Random clicks of every button, double and triple clicks, drags that leave the window, wheel
// turns and keys, the accelerators among them, with the timer ticking in between: the board
// stays made of the three states and the program ends cleanly. TOLVAR_FUZZ_SEED replays a run.
TEST_F(RealWindow, RandomInputLeavesAValidBoard)
{
    const char* seedText = std::getenv("TOLVAR_FUZZ_SEED");
    const unsigned seed
        = seedText != nullptr ? unsigned(std::strtoul(seedText, nullptr, 10)) : 1216u;
    std::mt19937 g(seed);
    const auto pick = [&](int n) { return int(g() % unsigned(n)); };
    const QRect client = program->clientArea();
    const auto inside = [&] {
        const QPoint p = client.topLeft() + QPoint(pick(client.width()), pick(client.height()));
        return QStringList { "mousemove", QString::number(p.x()), QString::number(p.y()) };
    };
    const QStringList keyNames { "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next",
        "ctrl+Home", "ctrl+End", "shift+Down", "alt+Up", "Tab", "shift+Tab", "Return", "space",
        "Escape", "a", "q", "alt+n", "alt+s", "alt+p", "alt+l", "alt+z", "alt+N", "alt+Z" };

    for (int batch = 0; batch < 10; ++batch) {
        QStringList actions;
        for (int i = 0; i < 30; ++i) {
            const QString button = QString::number(1 + pick(3));
            switch (pick(6)) {
            case 0:
                actions << inside() << "click"
                        << "--repeat" << QString::number(1 + pick(3)) << "--delay"
                        << "30" << button;
                break;
            case 1: {
                actions << inside() << "mousedown" << button;
                for (int m = pick(4); m >= 0; --m) // anywhere, the window's outside too
                    actions << "mousemove" << QString::number(pick(2560))
                            << QString::number(pick(1440));
                actions << "mouseup" << button;
                break;
            }
            case 2:
                actions << inside() << "click" << (pick(2) ? "4" : "5"); // the wheel
                break;
            case 3:
            case 4:
                actions << "key"
                        << "--delay"
                        << "5" << keyNames[pick(int(keyNames.size()))];
                break;
            default:
                actions << "sleep"
                        << "0.05"; // ticks
                break;
            }
        }
        session->xdotool(actions);
        ASSERT_TRUE(program->activate());
    }

    keys({ "alt+p" }); // stop, and show the board as it is
    const Raum board = stillBoard();
    EXPECT_TRUE(valid(board)) << "cells in a colour that is none of the three, seed " << seed;
}

namespace {

// The window as each desktop shows it (a row of the table of desktops, support/session/
// desktops.txt, each its own session): its size, its title and icon, what it lets a person do to
// it, and every button of the title bar the desktop draws.
class Desktop : public RealWindow {
protected:
    bool kwin() const { return session->desktop().name.startsWith("kwin"); }

    // What KWin says of the program's window, from a script of ours that it runs and that
    // prints to its log: its caption, its app id (the desktop entry it names; X11 windows have
    // none there), and whether it can be maximised, resized, minimised and closed.
    QStringList kwinSays() const
    {
        static int scripts = 0;
        const QString name = QStringLiteral("tolvar-probe-%1").arg(++scripts);
        const QString script = session->runtimeDir() + '/' + name + ".js";
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(
            QStringLiteral("for (const w of workspace.clientList()) print('%1|' + w.caption + '|' "
                           "+ w.desktopFileName + '|' + w.maximizable + '|' + w.resizeable + '|' "
                           "+ w.minimizable + '|' + w.closeable);\n")
                .arg(name)
                .toUtf8());
        file.close();
        const QString id
            = session
                  ->run({ "dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                      "/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script,
                      "string:" + name })
                  .section("int32 ", 1)
                  .trimmed();
        session->run({ "dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/" + id,
            "org.kde.kwin.Script.run" });
        const QString log = session->runtimeDir() + '/'
            + session->desktop().starts.value(0).section(':', -1) + ".log";
        QStringList said;
        within(5, [&] {
            QFile kwinLog(log);
            if (!kwinLog.open(QIODevice::ReadOnly))
                return false;
            for (const QString& line : QString::fromLocal8Bit(kwinLog.readAll()).split('\n'))
                if (line.contains(name + "|tolvar|"))
                    said = line.section(name + '|', 1).split('|');
            return !said.isEmpty();
        });
        return said;
    }

    bool running() { return program->waitForExit(0).how == Program::Exit::How::timedOut; }
    bool minimised() const
    {
        return program->windowId() != 0
            ? session->run({ "xwininfo", "-id", QString::number(program->windowId()) })
                  .contains("IsUnMapped")
            : !program->clientArea().isValid();
    }
    void click(QPoint at, int times = 1) const
    {
        session->xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click",
            "--repeat", QString::number(times), "--delay", "80", "1" });
    }
    // A point in the middle of the title bar's height, `x` across the screen.
    int titleBarY() const { return (program->frame().top() + program->clientArea().top()) / 2; }
};

} // namespace

// Its client area at the size the window fixes, neither resizable nor maximisable, with its title,
// and its icon: on X11 the window's icon property, on Wayland its app id, which names the desktop
// entry that the package installs and that the desktop finds the icon by.
TEST_F(Desktop, ShowsTheFixedWindowWithItsTitleAndIcon)
{
    EXPECT_EQ(program->clientArea().size(), QSize(1236, 621));
    if (program->windowId() != 0) {
        const auto property = [&](const char* name) {
            return session->run({ "xprop", "-id", QString::number(program->windowId()), name });
        };
        const QString actions = property("_NET_WM_ALLOWED_ACTIONS");
        for (const char* refused : { "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE" })
            EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_") + refused))
                << actions.toStdString();
        for (const char* allowed : { "MINIMIZE", "CLOSE" })
            EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_") + allowed))
                << actions.toStdString();
        const QString hints = property("WM_NORMAL_HINTS");
        EXPECT_TRUE(hints.contains("program specified minimum size: 1236 by 621")
            && hints.contains("program specified maximum size: 1236 by 621"))
            << hints.toStdString();
        EXPECT_TRUE(property("_NET_WM_NAME").contains("= \"tolvar\""));
        EXPECT_TRUE(property("_NET_WM_ICON").contains("Icon (")) << "the window has no icon";
    }
    if (kwin()) {
        const QStringList said = kwinSays();
        ASSERT_EQ(said.size(), 6) << "KWin's script said: " << said.join('|').toStdString();
        EXPECT_EQ(said[0], "tolvar"); // the caption
        if (session->desktop().program == "wayland") {
            EXPECT_EQ(said[1], "org.tolvar.tolvar"); // the app id: the desktop entry's name
        }
        EXPECT_EQ(said.mid(2).join(", ").toStdString(), "false, false, true, true")
            << "maximisable, resizable, minimisable, closable";
    } else if (program->windowId() == 0) {
        GTEST_SKIP() << "no way to read the title and app id of a window on "
                     << session->desktop().name.toStdString();
    }
}

// A double click on the title bar and the desktop's key for maximising leave the window where it
// is, at its size, and running.
TEST_F(Desktop, MaximisingChangesNothing)
{
    const QRect client = program->clientArea();
    ASSERT_LT(program->frame().top(), client.top()) << "the desktop draws no title bar";
    click({ client.center().x(), titleBarY() }, 2);
    sleepMs(700); // long enough for the window to change, were it to
    EXPECT_EQ(program->clientArea(), client) << "after a double click on the title bar";
    if (const QString key = session->desktop().maximiseKey; !key.isEmpty()) {
        ASSERT_TRUE(program->activate());
        keys({ key });
        sleepMs(700);
        EXPECT_EQ(program->clientArea(), client) << "after " << key.toStdString();
    }
    EXPECT_TRUE(running());
}

// Every button the desktop draws on the title bar (the window's menu and icon on the left, the
// others on the right), each clicked: minimise minimises, close ends the program cleanly, and
// none of them moves or resizes the window or ends the program otherwise.
TEST_F(Desktop, EveryTitleBarButtonDoesWhatItSays)
{
    const QRect frame = program->frame();
    ASSERT_LT(frame.top(), program->clientArea().top()) << "the desktop draws no title bar";
    QList<int> across;
    for (int x = frame.left() + 4; x < frame.left() + 44; x += 10)
        across << x;
    for (int x = frame.right() - 100; x < frame.right() - 2; x += 10)
        across << x;
    int closed = 0;
    int minimisedTimes = 0;
    for (const int x : across) {
        // Measured with the pointer off the window: a new window that comes up under the resting
        // pointer shows the button's tooltip (KWin: "Minimize" over the window's right edge).
        pointerAway();
        sleepMs(300);
        QRect before;
        within(3, [&] {
            const QRect first = program->clientArea();
            before = program->clientArea();
            return first == before;
        });
        click({ x, titleBarY() });
        sleepMs(500); // past a double click's interval, and the window changed, were it to
        if (!running()) {
            EXPECT_EQ(program->waitForExit(0), Program::Exit::code(0)) << "clicked at " << x;
            ++closed;
        } else if (minimised()) {
            ++minimisedTimes;
        } else {
            session->xdotool({ "key", "Escape" }); // a menu the click opened
            sleepMs(100);
            EXPECT_EQ(program->clientArea(), before) << "clicked at " << x;
            continue;
        }
        // Closed or minimised: the program again, as it started.
        program = std::make_unique<Program>(*session, programPath(), scale());
        ASSERT_TRUE(program->started()) << program->errors().toStdString();
    }
    EXPECT_GT(closed, 0) << "no close button on the title bar";
    EXPECT_GT(minimisedTimes, 0) << "no minimise button on the title bar";
}

namespace {

// The threads of a process whose name (as /proc gives it, cut to 15 bytes) is `name`, in the
// order they were made.
std::vector<pid_t> threadsNamed(pid_t pid, const QByteArray& name)
{
    std::vector<pid_t> named;
    for (const pid_t thread : processThreads(pid)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(thread));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            named.push_back(thread);
    }
    return named;
}

// Two threads that keep one core busy until they go.
class BusyCore {
public:
    explicit BusyCore(int cpu)
    {
        for (auto& thread : threads)
            thread = std::thread([this, cpu] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
                while (!done.load(std::memory_order_relaxed)) { }
            });
    }
    ~BusyCore()
    {
        done = true;
        for (auto& thread : threads)
            thread.join();
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    std::atomic<bool> done { false };
    std::array<std::thread, 2> threads;
};

} // namespace

// On Wayland, closing ends the program every time even where Qt's thread that reads the
// connection runs late, as on a busy machine: here it gets the least of one core that the
// program shares with two busy threads. Qt 6.4 hung on its way out by the second such close
// (cleanexit.h).
TEST_F(Desktop, OnWaylandEveryCloseEndsWhileQtsReadingThreadRunsLate)
{
    if (program->windowId() != 0)
        GTEST_SKIP() << "the program is an X11 client here";
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    int cpu = CPU_SETSIZE - 1;
    while (cpu > 0 && !CPU_ISSET(cpu, &own))
        --cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const BusyCore busy(cpu);
    for (int close = 1; close <= 12; ++close) {
        const pid_t pid = program->processes().front();
        // Qt's first reading thread is the one for the connection's main queue.
        const std::vector<pid_t> reading = threadsNamed(pid, "WaylandEventThr");
        ASSERT_FALSE(reading.empty()) << "no thread of Qt's Wayland client found";
        for (const pid_t thread : processThreads(pid))
            sched_setaffinity(thread, sizeof one, &one);
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(reading.front()), 19), 0) << std::strerror(errno);
        exited = true;
        ASSERT_EQ(program->close(), Program::Exit::code(0))
            << "close " << close << ": " << program->errors().toStdString();
        program = std::make_unique<Program>(*session, programPath(), scale());
        ASSERT_TRUE(program->started()) << program->errors().toStdString();
        exited = false;
    }
}

TEST(RealWindowPlacement, MovesTheLeastToStayOnASmallScreen)
{
    Session small(sessionParts(QSize(1280, 800)));
    ASSERT_TRUE(small.ok()) << small.failure().toStdString();
    Program program(small, programPath());
    ASSERT_TRUE(program.started()) << program.errors().toStdString();
    if (underWine()) {
        // Moved left until Qt's frame ends at the screen's edge, which leaves the client area
        // 1 px further right (see clientUnderWine); the height fits, so it stays.
        const QRect client = program.clientArea();
        EXPECT_EQ(client.right(), 1279 + 1);
        EXPECT_EQ(client.top(), clientUnderWine.y());
        return;
    }
    const QRect frame = program.frame();
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.right(), 1279); // moved left just far enough
    EXPECT_EQ(frame.top(), 149); // the height fits, so it stays
}

namespace {

// At 125, 150 and 200% (see ScaledScreen).
template <int scalePercent> class ScaledWindow : public RealWindow {
public:
    static constexpr int percent = scalePercent;

protected:
    double scale() const override { return percent / 100.0; }
};

using Scales = ::testing::Types<ScaledWindow<125>, ScaledWindow<150>, ScaledWindow<200>>;

} // namespace

namespace everyscreen {
INSTANTIATE_TYPED_TEST_SUITE_P(Scales, ScaledScreen, Scales, ScaleNames);
} // namespace everyscreen
