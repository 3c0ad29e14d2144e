// In a browser: what the program adds to Qt 6.4's WebAssembly platform. The grid draws onto a
// canvas of the page's own (gridcanvas.h), and what assistive technology sees of the window is
// laid into the page (access.h, access.js), which Qt 6.4 does not do.
#pragma once

#include <emscripten/val.h>

namespace web {

// In a page whose canvas Qt draws on: gives grids made from now on the page's canvas, and lays
// the window's layer for screen readers into the page once the first window shows, where the
// page has the script for it. Before the first window is made; once.
void install();

// The element Qt draws the screen on: the page's canvas, or the element that holds it;
// undefined outside such a page.
emscripten::val screenElement();

} // namespace web
