// The random board that the benchmarks and the window probe animate. The random fill seeds from
// the clock, and now and then its board soon dies down; this seeded one keeps about 1,000 of the
// 1,920 cells changing colour on every tick.
#pragma once

#include "world/unittolvar.h"

#include <array>
#include <random>

inline void fillBusyBoard(unittolvar::Raum& board)
{
    using namespace unittolvar;
    std::mt19937 g(8);
    for (S& c : board.zellen)
        c = std::array { leer, gruen, rot }[g() % 3];
}
