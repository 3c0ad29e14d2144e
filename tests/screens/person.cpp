#include "person.h"

#include "boards.h"
#include "processes.h"

#include <gtest/gtest.h>

using namespace unittolvar;
using namespace boards;

void Person::stoppedAndEmpty() const
{
    keys({ "alt+p", "alt+l" });
    waitForBoard(Raum {});
}

Raum Person::stoppedAndRandom() const
{
    keys({ "alt+p", "alt+z" });
    return waitFor(randomLooking);
}

bool randomLooking(const Raum& board)
{
    return count(board, leer) > 400 && count(board, gruen) > 400 && count(board, rot) > 400;
}

namespace behaviours {

void clicksCycleACellThroughGreenAndRed(const Person& person)
{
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

void aStepShowsTheGenerationBeforeIt(const Person& person)
{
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

void stopAfterARandomFillReturnsToTheLastStepAndLeerClears(const Person& person)
{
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

void startAnimatesAndStopHolds(const Person& person)
{
    const Raum random = person.stoppedAndRandom();
    person.keys({ "alt+s" });
    const Raum moving = person.waitFor([&](const Raum& b) { return !same(b, random); });
    EXPECT_FALSE(same(moving, random)) << "the board did not move after Start";

    person.keys({ "alt+p" });
    const Raum held = person.stillBoard();
    sleepMs(200); // holding still
    EXPECT_TRUE(matches(person.shownBoard(), held)) << "the board moved after Stopp";
}

void quickAcceleratorPressesEachStepOnce(const Person& person)
{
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

void dragAdvancesEveryCellItPasses(const Person& person)
{
    person.stoppedAndEmpty();
    person.dragCell(20, 10, 25, 10);
    Raum expected {};
    expected[21][11] = gruen; // the press
    expected[26][11] = rot; // the move onto it, and the release away from the pressed cell
    EXPECT_TRUE(matches(person.waitForBoard(expected), expected));
}

} // namespace behaviours
