// The board as a test that drives the real program sees it: read off the screen at every look,
// and looked at again and again until it shows what the test waits for, or until it holds still.
// A test fixture says how to read it.
#pragma once

#include "boards.h"
#include "processes.h"
#include "world/unittolvar.h"

#include <chrono>
#include <functional>

class ScreenBoard {
public:
    virtual ~ScreenBoard() = default;

    // The board on the screen now; a cell in a colour that is none of the three holds 0xff.
    virtual unittolvar::Raum shownBoard() const = 0;

    // Looks until `wanted` holds, for up to ten seconds; the last board seen.
    unittolvar::Raum waitFor(const std::function<bool(const unittolvar::Raum&)>& wanted) const
    {
        unittolvar::Raum board;
        within(10, [&] { return wanted(board = shownBoard()); });
        return board;
    }
    unittolvar::Raum waitForBoard(const unittolvar::Raum& expected) const
    {
        return waitFor([&](const unittolvar::Raum& b) { return boards::same(b, expected); });
    }
    // Looks until the screen has shown one board for 300 ms, seven ticks of the step timer, for
    // up to ten seconds: the board a stop leaves. The last board seen, if none held.
    unittolvar::Raum stillBoard() const
    {
        unittolvar::Raum board = shownBoard();
        auto since = std::chrono::steady_clock::now();
        within(10, [&] {
            const unittolvar::Raum now = shownBoard();
            if (!boards::same(now, board)) {
                board = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
        });
        return board;
    }
};
