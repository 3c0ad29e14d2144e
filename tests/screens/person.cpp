/*
 * Sends keys, then polls the screen for up to ten seconds; a timeout here fails no test.
 */
#include "person.h"

#include "boards.h"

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
    // A third of 80 x 24 cells is 640; 400 leaves room for chance.
    return count(board, leer) > 400 && count(board, gruen) > 400 && count(board, rot) > 400;
}
