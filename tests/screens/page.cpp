/*
 * Drives the program in a browser page and converts between three measures: the window's own
 * pixels, the page's CSS pixels and the screenshot's device pixels. Before each test the fixture
 * opens the page anew, waits for the program to run and then for a readable board in a screenshot.
 * Where the canvas and the view lie is measured once and stored; clicks, drags and board readings
 * all work from that, so it must be measured again after the page scrolls or zooms. Trouble in
 * starting travels as text in the window's `failure`, which is empty on success.
 */
#include "page.h"

#include "boards.h"
#include "layout.h"
#include "processes.h"

#include <QJsonArray>

#include <cmath>

using namespace unittolvar;

QString pageFolder() { return qEnvironmentVariable("TOLVAR_WEB_PAGE"); }

// With the canvas 618 CSS pixels wide, zoom() is 0.5. If it starts at x 100 and the view at x 40,
// the window's x 200 is reached at 100 + 100 - 40 = 160.
QPoint ProgramWindow::at(QPoint inWindow) const
{
    return (shown.topLeft() + QPointF(inWindow) * zoom() - viewport.topLeft()).toPoint();
}

scaledgrid::Grid ProgramWindow::grid() const
{
    // A view scaled by 2 on a screen with pixel ratio 1.5 has 3 device pixels to a CSS pixel; with
    // a zoom() of 0.5 the grid's scale is then 1.5. The offset is scaled before it is rounded, so
    // the rounding error is not multiplied.
    const double perCssPixel = viewportScale * pixelRatio;
    return { ((shown.topLeft() - viewport.topLeft()) * perCssPixel).toPoint(),
        zoom() * perCssPixel };
}

bool ProgramWindow::inView() const
{
    // Within half a pixel: the browser places the view on fractions of a CSS pixel.
    return viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown);
}

ProgramWindow whereIsTheWindow(Browser& browser)
{
    ProgramWindow window;
    const QJsonArray at = browser
                              .script("const r = document.getElementById('screen')"
                                      ".getBoundingClientRect();"
                                      "const v = window.visualViewport;"
                                      "return [r.left, r.top, r.width, r.height, v.offsetLeft,"
                                      " v.offsetTop, v.width, v.height, v.scale,"
                                      " devicePixelRatio];")
                              .toArray();
    // Without the canvas the script throws and yields no array, which reads here as an empty one.
    // The ten values are taken by position below, so the script's list and these indices must
    // change together.
    if (at.size() != 10) {
        window.failure = QStringLiteral("the page has no canvas: ") + browser.failure();
        return window;
    }
    const auto n = [&](int i) { return at[i].toDouble(); };
    window.shown = QRectF(n(0), n(1), n(2), n(3));
    window.viewport = QRectF(n(4), n(5), n(6), n(7));
    window.viewportScale = n(8);
    window.pixelRatio = n(9);
    return window;
}

ProgramWindow startProgram(Browser& browser, const QString& at)
{
    if (!browser.open(at)) {
        ProgramWindow window;
        window.failure = browser.failure();
        return window;
    }
    // A script that fails gives false here, so a dead browser also ends in the branch below, once
    // the 30 seconds are over.
    const bool running = within(30,
        [&] { return browser.script("return document.getElementById('status').hidden").toBool(); });
    if (!running) {
        ProgramWindow window;
        // Asked before ok(), since this very call may be the one that shows the browser has
        // failed.
        const QString said = browser.script("return document.body.innerText").toString();
        window.failure = QStringLiteral("the program did not start: ")
            + (browser.ok() ? said : browser.failure());
        return window;
    }
    ProgramWindow window = whereIsTheWindow(browser);
    // The window's first frame, whatever the board shows by then.
    const bool shown = window.failure.isEmpty() && within(10, [&] {
        // Taken afresh at each try: until the first frame is painted, some of the 1920 cells read
        // as none of the three states.
        const QImage image = browser.screenshot();
        return boards::valid(window.grid().board(image));
    });
    if (window.failure.isEmpty() && !shown)
        window.failure = QStringLiteral("no board on the screen");
    return window;
}

QString windowFaults(const QImage& image, const scaledgrid::Grid& grid)
{
    const auto pixel = [&](int x, int y) { return image.pixel(grid.at(x, y)); };
    QStringList faults;
    // Being equal is not enough, as two points of an unpainted white page would be equal too.
    if (pixel(400, 530) != pixel(1000, 300) || pixel(400, 530) == scaledgrid::white)
        faults << QStringLiteral("below the grid %1, right of it %2, not the window's colour")
                      .arg(pixel(400, 530), 8, 16)
                      .arg(pixel(1000, 300), 8, 16);
    for (const QRect& inPanel : layout::buttons) {
        const QRect button = inPanel.translated(layout::panel.topLeft());
        const QString where = QStringLiteral("%1, %2").arg(button.x()).arg(button.y());
        // Checked before the button's pixels are read, because QImage::pixel() gives nothing
        // usable outside the image.
        if (!image.rect().contains(
                QRect(grid.at(button.topLeft()), grid.at(button.bottomRight())))) {
            faults << QStringLiteral("the button at ") + where + " lies outside the page's view";
            continue;
        }
        // One sample is taken for each pixel of the window, not of the image, so the thresholds
        // hold at any scale. Greys from 128 to 192 count as neither. A button of 80 by 25 has 2000
        // samples, of which more than 1000 must be light.
        int dark = 0; // the caption's and the edge's pixels, on a light face
        int light = 0;
        for (int y = button.top(); y <= button.bottom(); ++y) {
            for (int x = button.left(); x <= button.right(); ++x) {
                dark += qGray(pixel(x, y)) < 128;
                light += qGray(pixel(x, y)) > 192;
            }
        }
        if (dark <= 20)
            faults << QStringLiteral("no caption at ") + where;
        if (light <= button.width() * button.height() / 2)
            faults << QStringLiteral("no button's face at ") + where;
    }
    return faults.join(QStringLiteral("; "));
}

std::unique_ptr<Browser> Page::browser;

// A browser that failed to start is returned all the same, so that SetUp() can report why.
std::unique_ptr<Browser> Page::newBrowser(const Browser::Options& options)
{
    auto made = std::make_unique<Browser>(pageFolder(), options);
    if (made->ok())
        made->countWakeups();
    return made;
}

void Page::pointerAway() const
{
    const QPoint away = window.at(QPoint(-20, -20)); // in the page's margin
    // With the origin "viewport" the coordinates count from the view's top-left, which is what
    // at() returns.
    browser->perform({ QJsonObject { { "type", "pointer" }, { "id", "mouse" },
        { "parameters", QJsonObject { { "pointerType", "mouse" } } },
        { "actions",
            QJsonArray { QJsonObject { { "type", "pointerMove" }, { "x", away.x() },
                { "y", away.y() }, { "origin", "viewport" } } } } } });
}

void Page::SetUp()
{
    // Comes before the check of ok(), so that an option the engine cannot be given skips the test
    // and does not fail it.
    if (!browser->unsupported().isEmpty())
        GTEST_SKIP() << browser->unsupported().toStdString();
    ASSERT_TRUE(browser->ok()) << browser->failure().toStdString();
    window = startProgram(*browser, address());
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    grid = window.grid();
}

void Page::TearDown()
{
    // googletest calls TearDown() after a skip too, when the page may never have been opened.
    if (IsSkipped())
        return;
    const QStringList said = browser->console();
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

void Page::measure()
{
    // The grid is derived from the window, so the two are renewed together.
    window = whereIsTheWindow(*browser);
    grid = window.grid();
}

void Page::clickCell(int c, int r, int times) const { browser->click(cellCentre(c, r), times); }

void Page::dragCell(int fromColumn, int fromRow, int toColumn, int toRow) const
{
    browser->drag(cellCentre(fromColumn, fromRow), cellCentre(toColumn, toRow));
}

void Page::keys(const QStringList& keys) const
{
    static const std::pair<const char*, const char*> names[]
        = { { "alt", "Alt" }, { "ctrl", "Control" }, { "shift", "Shift" }, { "Left", "ArrowLeft" },
              { "Right", "ArrowRight" }, { "Up", "ArrowUp" }, { "Down", "ArrowDown" },
              { "Prior", "PageUp" }, { "Next", "PageDown" }, { "Return", "Enter" } };
    QStringList inBrowser;
    for (const QString& key : keys) {
        QStringList parts = key.split('+');
        for (QString& part : parts) {
            // Parts without an entry pass unchanged: "alt+n" becomes "Alt+n", "ctrl+Prior" becomes
            // "Control+PageUp". The loop goes on after a match, so no name on the right may also
            // stand on the left of a later pair, or it would be translated twice.
            for (const auto& [x, dom] : names) {
                if (part == QLatin1String(x))
                    part = QLatin1String(dom);
            }
        }
        inBrowser << parts.join('+');
    }
    browser->keys(inBrowser);
}

QSize Page::windowSize() const
{
    // Measured from the canvas as shown: 1236 CSS pixels at 1.25 device pixels each give 1545.
    const double perCssPixel = window.viewportScale * window.pixelRatio;
    return { int(std::lround(window.shown.width() * perCssPixel)),
        int(std::lround(window.shown.height() * perCssPixel)) };
}
