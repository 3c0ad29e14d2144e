// The window on Qt's Wayland platform, in a private weston (headless, pixman) with no DISPLAY:
// its size, its decoration without a GPU renderer, the start-up picture, the grid's pixels against
// the board after the commands, and the board animating, all read back from weston's screenshots.
// Weston's headless backend has no keyboard or pointer, so the commands are given in-process.
// With TOLVAR_DESKTOP=mutter, in a private headless mutter, which takes no screenshots: only the
// tests that need none (--gtest_filter). The title bar Qt draws on the window is read and clicked
// through Qt's Wayland client, as the compositor's pointer events reach it.
#include "button.h"
#include "gridimage.h"
#include "platform.h"
#include "processes.h"
#include "scaledgrid.h"
#include "session.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/wait.h>
#include <utility>

#if TOLVAR_QTWAYLAND_PRIVATE
#include <QtWaylandClient/private/qwaylandabstractdecoration_p.h>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>
#endif

using namespace unittolvar;
using namespace gridimage;

// How a failed check shows a rectangle.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

QString runtimeDir;
bool screenshots = true; // weston takes them, mutter does not

// The whole output as weston shows it now.
QImage screenshot()
{
    QDir dir(runtimeDir);
    for (const QString& old : dir.entryList({ "wayland-screenshot-*.png" }))
        dir.remove(old);
    const pid_t pid
        = spawn({ "sh", "-c", "cd \"$XDG_RUNTIME_DIR\" && exec weston-screenshooter" }, {});
    int status = -1;
    waitpid(pid, &status, 0);
    const QStringList shots = dir.entryList({ "wayland-screenshot-*.png" });
    if (shots.isEmpty())
        return {};
    return QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

// The top-left corner of the grid (its 809 x 488 widget, border included) in a screenshot, found
// by the silver lines of its first cells; (-1, -1) where it is not there.
QPoint gridCorner(const QImage& shot)
{
    const QRgb silver = DrawGrid::gridLineColour;
    for (int y = 1; y + 480 < shot.height(); ++y) {
        for (int x = 1; x + 800 < shot.width(); ++x) {
            const bool corner = pixel(shot, x + 9, y + 5) == silver
                && pixel(shot, x + 19, y + 5) == silver && pixel(shot, x + 4, y + 19) == silver
                && pixel(shot, x + 4, y + 39) == silver && pixel(shot, x + 8, y + 5) != silver
                && pixel(shot, x - 1, y + 5) != silver && pixel(shot, x + 4, y - 1) != silver;
            if (corner)
                return { x - 2, y - 2 };
        }
    }
    return { -1, -1 };
}

// The grid in a screenshot; a null image when it is not there.
QImage gridIn(const QImage& shot)
{
    const QPoint corner = gridCorner(shot);
    return corner.x() < 0 ? QImage() : shot.copy(corner.x(), corner.y(), 809, 488);
}

// Where the grid is on weston's screen, once two screenshots in a row agree on it (weston fades a
// closed window out a while, and the window shown last may still be on its way or not yet drawn);
// (-1, -1) where there is no screenshot (mutter), (-2, -2) where they never agreed on a place.
QPoint gridPlace()
{
    const QPoint nowhere(-1, -1);
    const auto now = [] { return gridCorner(screenshots ? screenshot() : QImage()); };
    QPoint last = now();
    QPoint place = last;
    const bool steady = QTest::qWaitFor(
        [&] {
            last = std::exchange(place, now());
            return place == last && (place != nowhere || !screenshots);
        },
        5000);
    return steady ? place : QPoint(-2, -2);
}

// Polls the screen for up to ten seconds until the grid shows `board`; why not, if it never did.
QString waitForBoard(const Raum& board)
{
    QString why = QStringLiteral("the grid was not on the screen");
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage grid = gridIn(screenshot());
            return !grid.isNull() && shows(grid, board, &why);
        },
        10000);
    return shown ? QString() : why;
}

// The libraries of a GPU renderer that a process has mapped: Mesa's EGL and GL, its drivers and
// the LLVM they link, and Qt's EGL integration. (QtGui itself links the dispatchers libEGL.so.1,
// libGLX.so.0 and libOpenGL.so.0, on X11 as well; they load no renderer until one is asked for.)
QStringList rendererLibraries(const QString& pid = QStringLiteral("self"))
{
    static const QRegularExpression renderer(
        QStringLiteral("mesa|_dri\\.so|libLLVM|libgbm|libglapi|libdrm|wayland-egl"));
    QFile maps("/proc/" + pid + "/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return { "(the maps of process " + pid + " cannot be read)" };
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line).section(' ', -1);
        if (renderer.match(path).hasMatch() && !found.contains(path))
            found << path;
    }
    return found;
}

class Wayland : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window->close();
        window.reset();
    }

    // Stopped, with the screen brought up to the board.
    void stopped()
    {
        window->btnStopp->click();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TfrmMain> window;
};

TEST_F(Wayland, OpensAtItsFixedSizeWithTheBoardAnimatedToEmpty)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    EXPECT_EQ(window->size(), QSize(1236, 621));
    EXPECT_EQ(window->windowHandle()->minimumSize(), QSize(1236, 621));
    EXPECT_EQ(window->windowHandle()->maximumSize(), QSize(1236, 621));
    EXPECT_TRUE(window->tmrAnimation->enabled());
    // The lone green start cell is gone from the screen after two ticks.
    const QString why = waitForBoard(Raum {});
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

// Shown and painted, the window has Qt's decoration (a title bar with its buttons) and no GPU
// renderer is loaded: the window is drawn in software into shared memory.
TEST_F(Wayland, DecoratedWithoutAGpuRenderer)
{
    window->repaint();
    EXPECT_GT(window->windowHandle()->frameMargins().top(), 20) << "the window has no title bar";
    const QStringList loaded = rendererLibraries();
    EXPECT_TRUE(loaded.isEmpty()) << "loaded: " << loaded.join(", ").toStdString();
}

#if TOLVAR_QTWAYLAND_PRIVATE
using namespace QtWaylandClient;

// What the window met: close requests (held back, so that it stays open) and state changes.
class WindowLog : public QObject {
public:
    explicit WindowLog(QWindow* window)
        : window(window)
    {
        window->installEventFilter(this);
    }
    ~WindowLog() override { window->removeEventFilter(this); }
    int closes = 0;
    Qt::WindowStates states; // every state it was in

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Close) {
            ++closes;
            event->ignore();
            return true;
        }
        if (watched == window && event->type() == QEvent::WindowStateChange)
            states |= window->windowStates();
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow* window;
};

// What a person does to the title bar that Qt draws on the window (where the compositor draws
// none), and what the window must keep through it: its client area of 1236 x 621, no state but
// the normal one, its place on the screen (where screenshots show it), and its connection (a
// compositor that disconnects the program ends it, with exit code 1). The bar shows the title
// and a close button at its right end, and no other button: a left click at every point of the
// bar requests the window's close on that button alone and changes nothing elsewhere. Then the
// bar double-clicked, its edges pressed, and the window asked to be maximised (what the
// compositor's maximise key does: it configures the window maximised). What failed, one line
// each; nothing where everything held.
QStringList titleBarFaults(QWidget& widget)
{
    QStringList faults;
    QWindow* window = widget.windowHandle();
    auto* platformWindow = static_cast<QWaylandWindow*>(window->handle());
    QWaylandAbstractDecoration* decoration = platformWindow->decoration();
    if (decoration == nullptr)
        return { "Qt draws no title bar on the window" };
    QWaylandDisplay* display = platformWindow->display();
    // The compositor's pointer, where the session has one: a press on the bar then starts a move
    // that no pointer follows.
    QWaylandInputDevice* pointer = display->defaultInputDevice();
    const QSize size(1236, 621);
    const QPoint place = gridPlace();
    // A frame drawn (which weston checks against the configure acknowledged last), and the
    // compositor's answers taken.
    const auto settle = [&] {
        widget.repaint();
        for (int k = 0; k < 3; ++k) {
            display->forceRoundTrip();
            QCoreApplication::processEvents();
        }
    };
    const auto unchanged = [&](const QString& after) {
        settle();
        if (widget.size() != size || window->size() != size)
            faults << QStringLiteral("after %1 the window is %2 x %3")
                          .arg(after)
                          .arg(window->width())
                          .arg(window->height());
        if (window->windowStates() != Qt::WindowNoState)
            faults << QStringLiteral("after %1 the window's state is %2")
                          .arg(after)
                          .arg(int(window->windowStates()));
        const QPoint now = gridPlace();
        if (now != place)
            faults << QStringLiteral("after %1 the window moved from %2,%3 to %4,%5")
                          .arg(after)
                          .arg(place.x())
                          .arg(place.y())
                          .arg(now.x())
                          .arg(now.y());
    };
    const auto mouse = [&](QPointF at, Qt::MouseButtons buttons) {
        decoration->handleMouse(pointer, at, window->mapToGlobal(at), buttons, Qt::NoModifier);
    };
    const auto click = [&](QPointF at) {
        mouse(at, Qt::LeftButton);
        mouse(at, Qt::NoButton);
    };

    if (window->size() != size)
        faults << QStringLiteral("the client area is %1 x %2")
                      .arg(window->width())
                      .arg(window->height());
    // In the decoration's coordinates the surface's: the client area starts at the margins.
    const QMargins margins = decoration->margins();
    const QRect surface(QPoint(0, 0), window->size().grownBy(margins));
    const QRect bar(
        margins.left(), 0, surface.width() - margins.left() - margins.right(), margins.top());
    if (bar.height() < 20)
        faults << QStringLiteral("the title bar is %1 px high").arg(bar.height());

    // The title: the bar's middle changes with it.
    const auto barMiddle = [&] {
        return decoration->contentImage().copy(
            bar.adjusted(bar.width() / 3, 0, -bar.width() / 3, 0));
    };
    const QString title = window->title();
    const QImage titled = barMiddle();
    window->setTitle(QString());
    const QImage untitled = barMiddle();
    window->setTitle(title);
    if (titled == untitled)
        faults << "the title bar does not show the title";

    // A click at every second point of the bar, from left to right, each on its own.
    WindowLog log(window);
    QList<int> closing;
    for (int x = bar.left(); x <= bar.right(); x += 2) {
        const int before = log.closes;
        click(QPointF(x, bar.center().y()));
        settle();
        if (log.closes > before)
            closing << x;
    }
    unchanged("a click at every point of the title bar");
    if (log.states != Qt::WindowNoState)
        faults << QStringLiteral("clicks on the title bar put the window in the state %1")
                      .arg(int(log.states));
    const bool oneButton = !closing.isEmpty() && closing.last() - closing.first() >= 10
        && closing.last() - closing.first() <= 40
        && closing.size() == (closing.last() - closing.first()) / 2 + 1
        && bar.right() - closing.last() <= 20;
    QStringList places;
    for (const int x : closing)
        places << QString::number(x);
    if (!oneButton)
        faults << QStringLiteral("the clicks that close the window are not one button at the bar's "
                                 "right end (at x = %1)")
                      .arg(places.join(", "));

    // A double-click on the title, a press on each edge.
    const QPointF middle(bar.center().x(), bar.center().y());
    click(middle);
    click(middle);
    unchanged("a double-click on the title bar");
    for (const QPointF edge :
        { QPointF(1, surface.height() / 2.0), QPointF(surface.width() - 2, surface.height() / 2.0),
            QPointF(surface.width() / 2.0, surface.height() - 2),
            QPointF(surface.width() / 2.0, 1) })
        click(edge);
    unchanged("a press on each edge of the window");
    if (log.closes != closing.size())
        faults << "a click off the close button closed the window";

    // Maximised by the compositor, as its maximise key does.
    window->setWindowStates(Qt::WindowMaximized);
    // (the state is checked below)
    static_cast<void>(
        QTest::qWaitFor([&] { return window->windowStates() == Qt::WindowNoState; }, 3000));
    unchanged("the window was asked to be maximised");
    return faults;
}

// Where Qt draws the title bar (weston, mutter), nothing a person does to it ends the program,
// moves the window, changes its size or maximises it.
TEST_F(Wayland, DecoratedTitleBarLeavesTheWindowAsItIs)
{
    const QStringList faults = titleBarFaults(*window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
#endif

// The program itself: with its window on the screen it has loaded no renderer and said nothing;
// a person who names Qt's EGL integration gets it.
TEST(WaylandProgram, LoadsNoRendererUnlessThePersonAsksForOne)
{
    const QString program = qEnvironmentVariable("TOLVAR_PROGRAM");
    ASSERT_FALSE(program.isEmpty()) << "TOLVAR_PROGRAM names no program";
    const QString variable = QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION");
    QTemporaryFile said;
    ASSERT_TRUE(said.open());
    const pid_t plain = spawn({ program }, { variable }, said.handle(), said.handle());
    ASSERT_GT(plain, 0);
    const bool shown = QTest::qWaitFor([] { return !gridIn(screenshot()).isNull(); }, 20000);
    const QStringList loaded = rendererLibraries(QString::number(plain));
    stop(plain);
    ASSERT_TRUE(shown) << "the program's window did not appear";
    EXPECT_TRUE(loaded.isEmpty()) << "loaded: " << loaded.join(", ").toStdString();
    said.seek(0); // the program wrote through the same file offset
    const QByteArray printed = said.readAll();
    EXPECT_TRUE(printed.isEmpty()) << "the program printed at start: " << printed.toStdString();

    const pid_t chosen = spawn({ program }, { variable + "=wayland-egl" });
    ASSERT_GT(chosen, 0);
    const bool integration = QTest::qWaitFor(
        [&] {
            return rendererLibraries(QString::number(chosen)).join(' ').contains("wayland-egl");
        },
        20000);
    stop(chosen);
    EXPECT_TRUE(integration) << "Qt's EGL integration, asked for, was not loaded";
}

TEST_F(Wayland, TheGridShowsTheBoardAfterEachCommand)
{
    stopped();
    window->btnZufall->click();
    const Raum random = A;
    QString why = waitForBoard(random);
    EXPECT_TRUE(why.isEmpty()) << "after Zufall: " << why.toStdString();

    window->btnNext->click(); // the screen lags one generation
    why = waitForBoard(random);
    EXPECT_TRUE(why.isEmpty()) << "after a step: " << why.toStdString();
    window->btnNext->click();
    const Raum second = A;
    window->btnStopp->click();
    why = waitForBoard(second);
    EXPECT_TRUE(why.isEmpty()) << "after Stopp: " << why.toStdString();

    window->btnLeer->click();
    why = waitForBoard(Raum {});
    EXPECT_TRUE(why.isEmpty()) << "after leer: " << why.toStdString();
}

TEST_F(Wayland, TheBoardAnimatesOnTheScreen)
{
    stopped();
    window->btnZufall->click();
    const Raum random = A;
    ASSERT_TRUE(waitForBoard(random).isEmpty());
    window->btnStart->click();
    const bool moved = QTest::qWaitFor(
        [&] {
            const QImage moving = gridIn(screenshot());
            QString why;
            return !moving.isNull() && !shows(moving, random, &why);
        },
        10000);
    EXPECT_TRUE(moved) << "the board did not move on the screen";
    stopped();
    const QString why = waitForBoard(A);
    EXPECT_TRUE(why.isEmpty()) << "after stopping: " << why.toStdString();
}

// At the scale QT_SCALE_FACTOR sets (the scaled runs of this test set it), the grid stays crisp:
// inside the cells only the board's colours and lines, the lines one width and a steady pitch.
TEST_F(Wayland, ScaledTheGridStaysCrisp)
{
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    if (scale <= 0)
        GTEST_SKIP() << "runs with QT_SCALE_FACTOR set";
    stopped();
    window->btnZufall->click();
    const Raum random = A;
    QImage shot;
    std::optional<scaledgrid::Grid> grid;
    const bool shown = QTest::qWaitFor(
        [&] {
            shot = screenshot();
            grid = scaledgrid::find(shot, scale);
            const Raum board = grid ? grid->board(shot) : Raum {};
            return grid && std::memcmp(&board, &random, sizeof board) == 0;
        },
        10000);
    ASSERT_TRUE(shown) << "the random board is not on the screen at scale " << scale;
    const QString faults = grid->faults(shot);
    EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
}

// The rectangles of the paints a widget receives.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

// Qt's Wayland store paints into a fresh buffer while the compositor holds the last one; what
// the screen shows stays known all the same, so one changed cell is one cell painted.
TEST_F(Wayland, AChangedCellRepaintsThatCellAlone)
{
    stopped();
    const PaintLog log(window->Spielfeld);
    for (int k = 0; k < 8; ++k) {
        const QPoint cell(3 + 7 * k, 2 + 2 * k);
        A[cell.x() + 1][cell.y() + 1] = k % 2 == 0 ? gruen : rot;
        const qsizetype before = log.rects.size();
        window->Spielfeld->repaint();
        ASSERT_EQ(log.rects.size(), before + 1) << "change " << k;
        EXPECT_EQ(log.rects.last(), DrawGrid::cellRect(cell.x(), cell.y()).translated(2, 2))
            << "change " << k;
        QTest::qWait(30); // the frame goes to the compositor, which holds its buffer a while
    }
    const QString why = waitForBoard(A);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Room for the window at twice its size when QT_SCALE_FACTOR scales it.
    const QSize screen
        = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QSize(2800, 1600) : QSize(1600, 1000);
    const QString desktop = qEnvironmentVariable("TOLVAR_DESKTOP", QStringLiteral("weston"));
    const Session session({ .desktop = desktop, .screen = screen });
    if (!session.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.failure()));
        return 1;
    }
    runtimeDir = session.runtimeDir();
    screenshots = desktop != QStringLiteral("mutter"); // mutter takes none
    for (const QString& entry : session.environment()) {
        const qsizetype equals = entry.indexOf('=');
        if (equals < 0)
            qunsetenv(qPrintable(entry));
        else
            qputenv(qPrintable(entry.left(equals)), entry.mid(equals + 1).toLocal8Bit());
    }
    QApplication application(argc, argv);
    platform::install();
    return RUN_ALL_TESTS();
}
