// The window's layout as designed, in the window's own pixels: what the window tests hold it to,
// and where the tests of a screen look for its parts.
#pragma once

#include <QRect>

namespace layout {

constexpr QRect grid { 0, 0, 809, 488 };
constexpr QRect panel { 0, 569, 1236, 52 };
// The buttons, in the panel: Nächster Zeittakt, Start, Stopp, leer, Zufall.
constexpr QRect next { 8, 6, 89, 33 };
constexpr QRect start { 110, 6, 89, 33 };
constexpr QRect stop { 206, 5, 89, 33 };
constexpr QRect clear { 310, 5, 89, 33 };
constexpr QRect random { 408, 5, 89, 33 };
constexpr QRect buttons[] = { next, start, stop, clear, random };

} // namespace layout
