// Boards as the tests that read them off a screen compare them: whether two are the same, how
// many cells hold a state, and a board some generations on, stepped by the engine itself.
#pragma once

#include "rings.h"
#include "world/unittolvar.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>

namespace boards {

inline bool same(const unittolvar::Raum& a, const unittolvar::Raum& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// As same(), for an assertion: where a board read off the screen differs from the one expected.
inline ::testing::AssertionResult matches(
    const unittolvar::Raum& shown, const unittolvar::Raum& expected)
{
    if (same(shown, expected))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    int differing = 0;
    for (int x = 1; x <= unittolvar::Spalten; ++x) {
        for (int y = 1; y <= unittolvar::Zeilen; ++y) {
            if (shown[x][y] == expected[x][y])
                continue;
            if (++differing <= 5)
                failure << "cell " << x << ", " << y << " shows " << int(shown[x][y]) << " where "
                        << int(expected[x][y]) << " was expected; ";
        }
    }
    return failure << "cells differing in all: " << differing;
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
