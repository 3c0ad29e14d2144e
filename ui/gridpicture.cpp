/*
 * Keeps an image of the cell grid at device pixels together with one remembered colour per cell,
 * so that a fill which would change nothing is skipped. prepare() has to come before draw(), which
 * opens a painter on the image it makes. draw() lends the handler a Canvas per cell, seeded with
 * the remembered colour, and stores back what the cell shows afterwards.
 */
#include "gridpicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

Canvas::Canvas(const GridPicture& picture, QPainter& painter, const QRect& cell, QRgb shows)
    : picture(picture)
    , painter(painter)
    , cell(cell)
    , cellShows(shows)
{
}

void Canvas::fillRect(const QRect& rect)
{
    const bool whole = rect.contains(cell);
    // 0 marks an unknown colour, so a brush of 0 must not count as a match.
    if (whole && cellShows != 0 && brush.colour == cellShows)
        return; // the cell shows this colour already
    const QRect part = rect & cell;
    if (part.isEmpty())
        return;
    // The device pixels of the part, short of the cell's lines.
    const int line = picture.lineWidth();
    // At scale 1.5 with the origin at 0, cell (0, 0) is 15 x 30 device pixels and lines are 2
    // wide, leaving 13 x 28 to fill.
    const QRect inside = picture.toDevice(cell).adjusted(0, 0, -line, -line);
    painter.fillRect(picture.toDevice(part) & inside, QColor::fromRgb(brush.colour));
    // A partial fill may leave two colours, so the next whole fill must paint.
    cellShows = whole ? brush.colour : 0;
    changed = true;
}

GridPicture::GridPicture(int columns, int rows, QSize cellSize, QImage::Format format)
    : columns(columns)
    , rows(rows)
    , cellSize(cellSize)
    , format(format)
    , shown(std::size_t(columns) * std::size_t(rows), 0)
{
}

void GridPicture::prepare(QSize size, qreal scale, QPoint cellsOrigin, QRgb window)
{
    origin = cellsOrigin;
    const QSize device(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    // After forget() the image is null and its size differs, which forces a new one.
    if (pixels.size() == device && deviceScale == scale)
        return;
    deviceScale = scale;
    lines = std::max(1, qRound(scale));
    pixels = QImage(device, format);
    pixels.fill(window); // the strips right of and below the cells
    // Stale colours would make fills skip cells that are silver again.
    std::fill(shown.begin(), shown.end(), 0);
    const QRect cells = toDevice({ 0, 0, columns * cellSize.width(), rows * cellSize.height() });
    QPainter(&pixels).fillRect(cells, QColor::fromRgb(lineColour));
}

QRect GridPicture::toDevice(const QRect& client) const
{
    const QRect r = client.translated(origin);
    const auto device = [this](int v) { return qRound(v * deviceScale); };
    // Rounding edges, not widths, makes neighbours meet: at scale 1.25 and origin 0, columns 0 and
    // 1 span 0-12 and 13-24.
    return { QPoint(device(r.left()), device(r.top())),
        QPoint(device(r.right() + 1) - 1, device(r.bottom() + 1) - 1) };
}

QRect GridPicture::draw(
    const QRect& cells, const DrawCell& handler, QPoint current, QRgb window, QRgb windowText)
{
    QPainter painter(&pixels);
    QRect changed;
    for (int r = cells.top(); r <= cells.bottom(); ++r) {
        for (int c = cells.left(); c <= cells.right(); ++c) {
            const QRect cell(
                c * cellSize.width(), r * cellSize.height(), cellSize.width(), cellSize.height());
            QRgb& cellShows = shown[index(c, r)];
            Canvas canvas(*this, painter, cell, cellShows);
            canvas.brush.colour = window;
            canvas.font.colour = windowText;
            const bool isCurrent = QPoint(c, r) == current;
            if (handler)
                handler(canvas, c, r, cell, { isCurrent, isCurrent });
            cellShows = canvas.shows();
            if (canvas.drawn())
                changed |= QRect(c, r, 1, 1);
        }
    }
    // A bounding box: changes in (0, 0) and (5, 3) alone give 6 x 4 cells.
    return changed;
}
