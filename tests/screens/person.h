// A person at the real program, wherever it runs (a window on a desktop, a page in a browser):
// the clicks, drags and keys they give it and the board they see, and the behaviours they meet
// the same everywhere (everyscreen.h). A fixture says how its screen is clicked, keyed and read.
#pragma once

#include "screenboard.h"

#include <QStringList>

class Person : public ScreenBoard {
public:
    virtual void clickCell(int column, int row, int times = 1) const = 0;
    // A press on one cell, a move to the other and the release there.
    virtual void dragCell(int fromColumn, int fromRow, int toColumn, int toRow) const = 0;
    // Presses the keys in quick succession, each named as X names it ("alt+n", "Left", "Prior").
    virtual void keys(const QStringList& keys) const = 0;
    // Moves the pointer off the window, as a person who leaves it open does.
    virtual void pointerAway() const = 0;
    // How often the program has woken so far, as its screen counts that.
    virtual long long wakeups() const = 0;

    // Stopped and cleared, with the screen showing the empty board.
    void stoppedAndEmpty() const;
    // Stopped, with a random board on the screen: a third each of empty, green and red.
    unittolvar::Raum stoppedAndRandom() const;
};

bool randomLooking(const unittolvar::Raum& board);
