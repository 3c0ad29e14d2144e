// The window on Qt's Wayland platform, in a private weston (headless, pixman) with no DISPLAY:
// its size, its decoration without a GPU renderer, the start-up picture, the grid's pixels against
// the board after the commands, and the board animating, all read back from weston's screenshots.
// Weston's headless backend has no keyboard or pointer, so the commands are given in-process.
// With TOLVAR_DESKTOP=mutter, in a private headless mutter, which takes no screenshots: only the
// tests that need none (--gtest_filter).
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

using namespace unittolvar;
using namespace gridimage;

// How a failed check shows a rectangle.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

QString runtimeDir;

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

// The grid (its 809 x 488 widget, border included) found in a screenshot by the silver lines
// of its first cells; a null image when it is not there.
QImage gridIn(const QImage& shot)
{
    const QRgb silver = DrawGrid::gridLineColour;
    for (int y = 1; y + 480 < shot.height(); ++y) {
        for (int x = 1; x + 800 < shot.width(); ++x) {
            const bool corner = pixel(shot, x + 9, y + 5) == silver
                && pixel(shot, x + 19, y + 5) == silver && pixel(shot, x + 4, y + 19) == silver
                && pixel(shot, x + 4, y + 39) == silver && pixel(shot, x + 8, y + 5) != silver
                && pixel(shot, x - 1, y + 5) != silver && pixel(shot, x + 4, y - 1) != silver;
            if (corner)
                return shot.copy(x - 2, y - 2, 809, 488);
        }
    }
    return {};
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
