// Reading the board off a picture of the grid: the cells' colours and their lines.
#pragma once

#include "drawgrid.h"
#include "scaledgrid.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QImage>
#include <QPoint>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace gridimage {

using unittolvar::Raum;
using unittolvar::S;

// A point of the grid widget inside cell (c, r), `within` pixels from the cell's corner.
inline QPoint at(int c, int r, QPoint within = { 4, 9 })
{
    return scaledgrid::inCell(c, r, within);
}

// What the screen shows of a widget: its part of the window's backing store.
inline QImage onScreen(QWidget* w)
{
    const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()
        ->grabWindow(w->window()->winId(), origin.x(), origin.y(), w->width(), w->height())
        .toImage();
}

inline QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xff000000; }

// The colour a grid image shows in the body of cell (c, r), and whether its whole 9 x 19 body
// has that one colour.
inline QRgb cellColour(const QImage& grid, int c, int r, bool* uniform = nullptr)
{
    const QPoint corner = at(c, r, { 0, 0 });
    const QRgb first = pixel(grid, corner.x(), corner.y());
    if (uniform != nullptr) {
        *uniform = true;
        for (int dx = 0; dx < 9; ++dx)
            for (int dy = 0; dy < 19; ++dy)
                *uniform = *uniform && pixel(grid, corner.x() + dx, corner.y() + dy) == first;
    }
    return first;
}

inline QRgb colourOf(S v)
{
    return v == unittolvar::rot  ? TfrmMain::clRed
        : v == unittolvar::gruen ? TfrmMain::clGreen
                                 : TfrmMain::clWhite;
}

// Whether a grid image shows `board` exactly: each cell's body in one colour, its colour,
// and the silver lines on its right and bottom. Says where it does not.
inline bool shows(const QImage& grid, const Raum& board, QString* why)
{
    for (int c = 0; c < 80; ++c) {
        for (int r = 0; r < 24; ++r) {
            bool uniform = false;
            const QRgb colour = cellColour(grid, c, r, &uniform);
            const QPoint corner = at(c, r, { 0, 0 });
            const bool lined
                = pixel(grid, corner.x() + 9, corner.y() + 5) == DrawGrid::gridLineColour
                && pixel(grid, corner.x() + 3, corner.y() + 19) == DrawGrid::gridLineColour
                && pixel(grid, corner.x() + 9, corner.y() + 19) == DrawGrid::gridLineColour;
            if (!uniform || colour != colourOf(board[c + 1][r + 1]) || !lined) {
                *why = QStringLiteral("cell %1,%2 shows %3 (uniform %4, lined %5), board holds %6")
                           .arg(c)
                           .arg(r)
                           .arg(colour, 8, 16)
                           .arg(uniform)
                           .arg(lined)
                           .arg(board[c + 1][r + 1]);
                return false;
            }
        }
    }
    return true;
}

} // namespace gridimage
