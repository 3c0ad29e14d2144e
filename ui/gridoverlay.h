// GridOverlay: a surface of the platform's own, laid over a grid's cells, that shows the grid's
// picture beside the window Qt draws. A platform gives the grid one (DrawGrid::setOverlay) where
// drawing the whole window for a changed cell costs far more than drawing the cell: in a browser,
// Qt 6.4 draws the whole window through WebGL on every frame in which anything changed, while a
// 2D canvas of the page takes only the cells that did (web/gridcanvas.h).
//
// With an overlay the grid's own repaints, and the paints its gestures queue, go onto the overlay
// alone; a paint that Qt asks for (the first, an exposure) goes to both. The overlay lets every
// pointer event through to the grid beneath.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

class GridOverlay {
public:
    GridOverlay() = default;
    virtual ~GridOverlay() = default;
    GridOverlay(const GridOverlay&) = delete;
    GridOverlay& operator=(const GridOverlay&) = delete;

    // The format of the grid's picture: its pixels' bytes in the order the overlay takes them.
    virtual QImage::Format pictureFormat() const = 0;
    // Lays the overlay over `area` of `grid` (widget coordinates) and copies onto it the part
    // `changed` of `picture`, which holds the area at device pixels with its top-left at `origin`.
    virtual void show(const QWidget& grid, const QRect& area, const QImage& picture, QPoint origin,
        const QRect& changed)
        = 0;
};
