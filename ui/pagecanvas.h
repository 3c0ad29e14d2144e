// In a browser, the board's cells drawn straight onto a canvas of the page's own that lies over
// the grid, beside what Qt draws. Qt 6.4 shows a window in a page by drawing the whole window
// through WebGL on every frame; a 2D canvas takes only the cells that changed. The grid is never
// covered by another of the program's windows, and the canvas lets every pointer event through
// to Qt's.
#pragma once

#include <QImage>
#include <QRect>

#ifdef __EMSCRIPTEN__
#include <emscripten/val.h>
#endif

class QWidget;

namespace pagecanvas {

#ifdef __EMSCRIPTEN__
// The format of a picture for the page: the bytes of its pixels as a canvas takes them.
constexpr QImage::Format pictureFormat = QImage::Format_RGBX8888;

// Whether the program runs in a page whose canvas Qt draws on.
bool available();
// The element Qt draws the screen on: the page's canvas, or the element that holds it;
// undefined outside such a page.
emscripten::val screenElement();
// Lays the canvas over `area` of `widget` (widget coordinates) and copies onto it the part
// `changed` of `picture`, the area at device pixels with its top-left at `origin`.
void show(const QWidget& widget, const QRect& area, const QImage& picture, QPoint origin,
    const QRect& changed);
#else
constexpr QImage::Format pictureFormat = QImage::Format_RGB32;

constexpr bool available() { return false; }
inline void show(const QWidget&, const QRect&, const QImage&, QPoint, const QRect&) { }
#endif

} // namespace pagecanvas
