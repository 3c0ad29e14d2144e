// The page in a real browser, used the way a person uses it: clicks, drags and keys through
// WebDriver at the page's coordinates, the board read back from screenshots of the page, at
// whatever scale the page shows the window. The page is TOLVAR_WEB_PAGE, the folder that
// ./dev web makes.
#pragma once

#include "browser.h"
#include "person.h"
#include "scaledgrid.h"
#include "world/unittolvar.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts in a test's messages as they read.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

QString pageFolder();

// Skips the rest of a test where the engine is not Chromium, which alone has what it needs.
#define ONLY_IN_CHROMIUM(what)                                                                     \
    if (testedEngine() != Engine::chromium)                                                        \
    GTEST_SKIP() << "only Chromium has " what ", here " << engineName(testedEngine()).toStdString()

// Where the program's window is, as the page shows it now.
struct ProgramWindow {
    QRectF shown; // its canvas in the page's layout, CSS pixels, after any CSS zoom
    QRectF viewport; // the part of the page in view (the visual viewport), CSS pixels
    double viewportScale = 1; // device-independent pixels to a CSS pixel in view
    double pixelRatio = 1; // device pixels to a device-independent pixel
    QString failure;

    // How many CSS pixels of the page a pixel of the window takes.
    double zoom() const { return shown.width() / 1236; }
    // A point of the window where input reaches it: CSS pixels from the view's top-left.
    QPoint at(QPoint inWindow) const;
    // The grid in a screenshot of the page, which shows the view at device pixels.
    scaledgrid::Grid grid() const;
    // Whether the whole window lies in view.
    bool inView() const;
};

// Where the window is in the page open now, or why it cannot be told.
ProgramWindow whereIsTheWindow(Browser& browser);
// Opens the page (at `at`, or the browser's folder) and waits for the program to run and show its
// board; where its window is, or why it does not run.
ProgramWindow startProgram(Browser& browser, const QString& at = QString());

// What Qt draws shows beside the grid's own canvas: the window's colour below the grid as right
// of it, and each button with its caption in its place (the window's layout). What is missing,
// or nothing.
QString windowFaults(const QImage& image, const scaledgrid::Grid& grid);

class Page : public ::testing::Test, protected Person {
protected:
    static void SetUpTestSuite() { browser = newBrowser(); }
    // A browser for the page, which counts the page's wakeups.
    static std::unique_ptr<Browser> newBrowser(const Browser::Options& options = {});
    static void TearDownTestSuite() { browser.reset(); }

    // Each test starts the program anew, in a page opened again: at address(), by default the
    // folder the browser serves. Skipped where the engine cannot be given what the browser was
    // asked for.
    void SetUp() override;
    virtual QString address() const { return {}; }
    // The page said nothing in its console, however the test went.
    void TearDown() override;

    // The window where it is now, after the page moved or scaled it.
    void measure();

    // A cell's centre, where input reaches it.
    QPoint cellCentre(int c, int r) const { return window.at(scaledgrid::inCell(c, r)); }
    void clickCell(int c, int r, int times = 1) const override;
    void dragCell(int fromColumn, int fromRow, int toColumn, int toRow) const override;
    // X's names of keys in the browser's: "alt+n" is "alt+n", "Prior" "PageUp".
    void keys(const QStringList& keys) const override;
    void pointerAway() const override;
    long long wakeups() const override { return browser->wakeups(); }

    QImage screenshot() const { return browser->screenshot(); }
    unittolvar::Raum shownBoard() const override { return grid.board(screenshot()); }
    // The window in the screenshot's pixels.
    QSize windowSize() const;

    static std::unique_ptr<Browser> browser;
    ProgramWindow window;
    scaledgrid::Grid grid;
};
