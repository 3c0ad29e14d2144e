// In a browser, the board's cells drawn straight onto a canvas of the page's own that lies over
// the grid, beside what Qt draws: the grid's overlay (gridoverlay.h). Qt 6.4 shows a window in a
// page by drawing the whole window through WebGL on every frame; a 2D canvas takes only the cells
// that changed. The grid is never covered by another of the program's windows, and the canvas
// lets every pointer event through to Qt's.
#pragma once

#include "gridoverlay.h"

#include <emscripten/val.h>

namespace web {

class GridCanvas : public GridOverlay {
public:
    // The picture's pixels as a canvas takes them: red, green, blue and one byte unused.
    QImage::Format pictureFormat() const override { return QImage::Format_RGBX8888; }
    void show(const QWidget& grid, const QRect& area, const QImage& picture, QPoint origin,
        const QRect& changed) override;

private:
    // The canvas and its drawing context, made once and kept, and the picture as an image.
    emscripten::val canvas = emscripten::val::null();
    emscripten::val context = emscripten::val::null();
    emscripten::val image = emscripten::val::null();
};

} // namespace web
