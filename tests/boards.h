// Boards as the tests that read them off a screen compare them: whether two are the same, how
// many cells hold a state, and a board some generations on, stepped by the engine itself.
#pragma once

#include "rings.h"
#include "world/unittolvar.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace boards {

inline bool same(const unittolvar::Raum& a, const unittolvar::Raum& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline int count(const unittolvar::Raum& board, unittolvar::S state)
{
    return int(std::count(std::begin(board.zellen), std::end(board.zellen), state));
}

// A board read off the screen holds only the three states in all its cells.
inline bool valid(const unittolvar::Raum& board)
{
    using namespace unittolvar;
    return count(board, leer) + count(board, gruen) + count(board, rot) == 1920;
}

inline unittolvar::Raum generation(unittolvar::Raum board, int n)
{
    const Rings rings;
    for (int i = 0; i < n; ++i) {
        unittolvar::Raum next;
        unittolvar::Spiel(board, next);
        board = next;
    }
    return board;
}

} // namespace boards
