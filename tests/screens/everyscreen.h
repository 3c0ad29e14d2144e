// What a person meets on each screen that a test drives as a person does (X11, Windows under Wine,
// the page in Chromium), each a test written once and run on each of them: every such screen's
// test program instantiates these suites with its own fixture, a Person that also offers
//   QImage screenshot() const        the screen now,
//   scaledgrid::Grid grid            where the grid lies on it, at the screen's scale,
//   QSize windowSize() const         the window's size there, in the screen's pixels,
// and that ends each test as a person ends the program, checking it ended cleanly. (Wayland's
// test, wayland_test.cpp, is not one of them: the headless compositors here have no keyboard or
// pointer, so it gives the commands in-process and has a crisp-grid test of its own.)
#pragma once

#include "boards.h"
#include "person.h"
#include "processes.h"
#include "scaledgrid.h"
#include "world/unittolvar.h"

#include <QImage>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>
#include <string>

// Each screen's test program instantiates the suites in this namespace too.
namespace everyscreen {

using namespace unittolvar;
using namespace boards;

template <class Screen> class EveryScreen : public Screen {
};
TYPED_TEST_SUITE_P(EveryScreen);

// Three clicks on a cell turn it green, red and empty again; a double click is two clicks.
TYPED_TEST_P(EveryScreen, ClicksCycleACellThroughGreenAndRed)
{
    const Person& person = *this;
    person.stoppedAndEmpty();
    Raum expected {};
    for (S state : { gruen, rot, leer }) {
        person.clickCell(30, 7);
        expected[31][8] = state;
        EXPECT_TRUE(matches(person.waitForBoard(expected), expected))
            << "after a click, expected " << int(state);
    }
    person.clickCell(30, 7, 2);
    expected[31][8] = rot;
    EXPECT_TRUE(matches(person.waitForBoard(expected), expected)) << "after a double click";
}

// The screen shows the board before the step: a step's result shows at the step after it.
TYPED_TEST_P(EveryScreen, AStepShowsTheGenerationBeforeIt)
{
    const Person& person = *this;
    person.stoppedAndEmpty();
    person.clickCell(9, 4);
    person.clickCell(10, 4);
    Raum start {};
    start[10][5] = gruen;
    start[11][5] = gruen;
    ASSERT_TRUE(matches(person.waitForBoard(start), start));

    person.keys({ "alt+n" });
    sleepMs(150); // long enough for the step to show, were it to show at once
    EXPECT_TRUE(matches(person.shownBoard(), start)) << "the first step already showed its result";

    person.keys({ "alt+n" });
    const Raum first = generation(start, 1);
    EXPECT_EQ(count(first, gruen), 4);
    EXPECT_TRUE(matches(person.waitForBoard(first), first));
}

// Stopp returns the board to the last step, undoing a random fill; leer clears it.
TYPED_TEST_P(EveryScreen, StopAfterARandomFillReturnsToTheLastStepAndLeerClears)
{
    const Person& person = *this;
    person.stoppedAndEmpty();
    person.clickCell(40, 10);
    person.clickCell(41, 10);
    person.keys({ "alt+n", "alt+z" });
    const Raum random = person.waitFor(randomLooking);
    EXPECT_TRUE(randomLooking(random)) << "not a third each of empty, green and red";
    EXPECT_TRUE(valid(random));

    person.keys({ "alt+p" });
    Raum start {};
    start[41][11] = gruen;
    start[42][11] = gruen;
    const Raum last = generation(start, 1);
    EXPECT_TRUE(matches(person.waitForBoard(last), last));

    person.keys({ "alt+z" });
    person.waitFor(randomLooking);
    person.keys({ "alt+l" });
    EXPECT_TRUE(matches(person.waitForBoard(Raum {}), Raum {}));
}

// Start animates the board; Stopp holds it.
TYPED_TEST_P(EveryScreen, StartAnimatesAndStopHolds)
{
    const Person& person = *this;
    const Raum random = person.stoppedAndRandom();
    person.keys({ "alt+s" });
    const Raum moving = person.waitFor([&](const Raum& b) { return !same(b, random); });
    EXPECT_FALSE(same(moving, random)) << "the board did not move after Start";

    person.keys({ "alt+p" });
    const Raum held = person.stillBoard();
    sleepMs(200); // holding still
    EXPECT_TRUE(matches(person.shownBoard(), held)) << "the board moved after Stopp";
}

// Eight quick presses of Alt+N step eight times.
TYPED_TEST_P(EveryScreen, QuickAcceleratorPressesEachStepOnce)
{
    const Person& person = *this;
    const Raum start = person.stoppedAndRandom();
    ASSERT_TRUE(valid(start));
    const int presses = 8;
    person.keys(QStringList(presses, QStringLiteral("alt+n")));
    // The screen lags one generation behind the board.
    const Raum lagging = generation(start, presses - 1);
    EXPECT_TRUE(matches(person.waitForBoard(lagging), lagging));

    person.keys({ "alt+p" });
    const Raum latest = generation(start, presses);
    EXPECT_TRUE(matches(person.waitForBoard(latest), latest));
}

// A drag changes the pressed cell and the one it ends on.
TYPED_TEST_P(EveryScreen, DragAdvancesEveryCellItPasses)
{
    const Person& person = *this;
    person.stoppedAndEmpty();
    person.dragCell(20, 10, 25, 10);
    Raum expected {};
    expected[21][11] = gruen; // the press
    expected[26][11] = rot; // the move onto it, and the release away from the pressed cell
    EXPECT_TRUE(matches(person.waitForBoard(expected), expected));
}

// At rest (the start cell gone, or the board cleared, and nothing left to change) and stopped,
// with the pointer off the window, the program does not wake: over seconds it wakes less than
// once a second, for what its screen sends it now and then. Zufall wakes it, and the board
// animates, waking it at every tick.
TYPED_TEST_P(EveryScreen, AtRestAndStoppedItSleeps)
{
    const Person& person = *this;
    const int seconds = 3;
    // Under Wine a pointer over the window has it woken to watch for the pointer leaving, until it
    // has seen it leave.
    person.pointerAway();
    sleepMs(1000);
    const auto wakeupsOver = [&](int ms) {
        sleepMs(300); // what the last key or look brought, settled
        const long long before = person.wakeups();
        sleepMs(ms); // counting what happens meanwhile
        return person.wakeups() - before;
    };
    ASSERT_TRUE(matches(person.waitForBoard(Raum {}), Raum {}));
    EXPECT_LT(wakeupsOver(seconds * 1000), seconds) << "at rest after the start";

    person.keys({ "alt+z" });
    const Raum random = person.waitFor(randomLooking);
    const Raum moved = person.waitFor([&](const Raum& b) { return !same(b, random); });
    EXPECT_FALSE(same(moved, random)) << "the board did not move after Zufall at rest";
    EXPECT_GE(wakeupsOver(1000), 10) << "animating: the count does not see the ticks";

    person.keys({ "alt+l" });
    EXPECT_TRUE(matches(person.waitForBoard(Raum {}), Raum {}));
    EXPECT_LT(wakeupsOver(seconds * 1000), seconds) << "at rest after leer";

    person.keys({ "alt+p" });
    EXPECT_LT(wakeupsOver(seconds * 1000), seconds) << "stopped";
}

REGISTER_TYPED_TEST_SUITE_P(EveryScreen, ClicksCycleACellThroughGreenAndRed,
    AStepShowsTheGenerationBeforeIt, StopAfterARandomFillReturnsToTheLastStepAndLeerClears,
    StartAnimatesAndStopHolds, QuickAcceleratorPressesEachStepOnce, DragAdvancesEveryCellItPasses,
    AtRestAndStoppedItSleeps);

// The same screens at a scale above 1 (more pixels to the inch): fixtures with a `percent`, their
// tests named by it.
template <class Screen> class ScaledScreen : public Screen {
};
TYPED_TEST_SUITE_P(ScaledScreen);
struct ScaleNames {
    template <class Screen> static std::string GetName(int)
    {
        return "percent" + std::to_string(Screen::percent);
    }
};

// Scaled, the window keeps its size and the grid stays crisp: inside the cells only the four
// colours of the board and its lines, every line as wide as the others, and the lines a steady
// pitch apart. Stepping, it shows every generation exactly, where the cells that change are
// written among those that stay.
TYPED_TEST_P(ScaledScreen, GridStaysCrisp)
{
    const scaledgrid::Grid& grid = this->grid;
    EXPECT_EQ(grid.scale, TypeParam::percent / 100.0) << "the screen is not at the scale asked for";
    EXPECT_EQ(this->windowSize(), QSize(grid.device(1236), grid.device(621)));

    // Stopped with a random board on the screen.
    this->keys({ "alt+p", "alt+z" });
    QImage image;
    const bool random = within(10, [&] {
        image = this->screenshot();
        const Raum board = grid.board(image);
        return randomLooking(board) && valid(board);
    });
    ASSERT_TRUE(random) << "no random board on the screen";
    const QString faults = grid.faults(image);
    EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();

    // The screen lags one generation behind the board: three steps show the second generation.
    const Raum expected = generation(grid.board(image), 2);
    this->keys(QStringList(3, QStringLiteral("alt+n")));
    const bool stepped = within(10, [&] { return same(grid.board(this->screenshot()), expected); });
    EXPECT_TRUE(stepped) << "the screen does not show the second generation";
}

REGISTER_TYPED_TEST_SUITE_P(ScaledScreen, GridStaysCrisp);

} // namespace everyscreen
