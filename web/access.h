// In a browser, what assistive technology sees of the window, put into the page: Qt 6.4's
// WebAssembly platform has no bridge of its own. The layer is made from the same accessible tree
// as on the desktop (ui/accessible.h) and handed to the page's script (access.js), which lays it
// into the canvas Qt draws on as the canvas's fallback content: the buttons with their names,
// descriptions and keys, and the board as a grid of 24 rows by 80 named cells, in the window's
// Tab order. The page's focus follows the program's: the focused button, or on the board the
// current cell (across the board at most ten times a second, which a drag would outrun). What a
// screen reader does there comes back as a person's input would: a button
// pressed through its press action, focus moved onto a part through its focus action.
//
// Cell names say what the screen shows. A cell that a gesture changes, and the cell the focus
// moves to, are named at once; every other cell once the board has held still for a moment, so
// that an animating board does not flood the browser or a screen reader with names that are
// gone again 40 ms later.
//
// The layer stands where a platform's bridge would: it switches Qt's accessibility on and hears
// what the window tells assistive technology as Qt's update handler.
#pragma once

namespace web::access {

// Lays the layer into the page once the first window shows, where the page's script is there;
// once.
void installOnFirstWindow();

} // namespace web::access
