// What assistive technology sees of the window: the window as a window, the button panel as a
// panel, the buttons with their press action and one form of key binding, and the board as a
// table of 24 rows by 80 columns whose cells are named by the state the screen shows in them.
// Cell interfaces are made on demand and kept until the board goes.
//
// The grid tells this layer two things, and it passes them on only while something listens:
// the current cell moved (the focused cell of the table), and cells changed on the screen (one
// event per paint: the current cell's new name after a gesture, else the changed rows and
// columns).
#pragma once

#include <QRect>

class DrawGrid;

namespace accessible {

// Makes the interfaces above the ones Qt hands out; once is enough, more calls do nothing.
void install();

// From the grid: its current cell moved.
void currentMoved(DrawGrid* grid);
// From the grid: the screen now shows other colours in `cells` (cell coordinates); `byGesture`
// when a gesture of the user's brought it about.
void cellsShown(DrawGrid* grid, const QRect& cells, bool byGesture);

} // namespace accessible
