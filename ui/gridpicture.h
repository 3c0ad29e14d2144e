// GridPicture: the picture a grid of cells keeps of itself at device pixels, the colour each cell
// shows in it, and the canvas through which the grid's draw-cell handler paints one cell into it.
// The grid widget shows the picture and knows nothing of how it is drawn; the picture knows
// nothing of widgets.
//
// The cells' area starts silver: the handler's fills stop short of each cell's last row and
// column, which stay silver as the grid's lines. A whole fill of a cell in the colour it shows
// already changes nothing, so drawing a cell whose colour did not change costs nothing.
#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <functional>
#include <vector>

class GridPicture;
class QPainter;

// The grid's drawing state of a cell, as the draw-cell handler is handed it: the current cell is
// selected and focused, every other cell neither. The window's handler does not read it, so the
// current cell looks like every other.
struct DrawCellState {
    bool selected = false;
    bool focused = false;
};

// What the draw-cell handler paints one cell with: a brush, a font, and a fill limited to the
// cell.
class Canvas {
public:
    struct Colour {
        QRgb colour;
    };
    Colour brush {}; // what fillRect() fills with; the window colour before each cell
    // The text colour, the window-text colour before each cell. The window's handler draws no
    // text, so nothing reads it.
    Colour font {};

    void fillRect(const QRect& rect);

    // A canvas on `picture` through `painter` for `cell` (client coordinates), which shows the
    // colour `shows` there (0: not one known colour).
    Canvas(const GridPicture& picture, QPainter& painter, const QRect& cell, QRgb shows);
    // The one colour the cell shows after the fills so far, or 0.
    QRgb shows() const { return cellShows; }
    // Whether the fills so far changed the cell's picture.
    bool drawn() const { return changed; }

private:
    const GridPicture& picture;
    QPainter& painter;
    QRect cell;
    QRgb cellShows;
    bool changed = false;
};

// handler(canvas, column, row, cell rectangle, state) paints one cell.
using DrawCell = std::function<void(Canvas&, int, int, const QRect&, DrawCellState)>;

class GridPicture {
public:
    static constexpr QRgb lineColour = 0xffc0c0c0; // silver

    // A picture of `columns` x `rows` cells of `cellSize` each, in pixels of `format`.
    GridPicture(int columns, int rows, QSize cellSize, QImage::Format format);

    // Makes the picture anew, every cell unknown, for a widget of `size` at `scale` device pixels
    // a pixel, whose cells start at `cellsOrigin` in it, with `window` around them: when the size
    // or the scale changed, or after forget(). Keeps it as it is otherwise.
    void prepare(QSize size, qreal scale, QPoint cellsOrigin, QRgb window);
    // Forgets the picture, to be made anew by the next prepare().
    void forget() { pixels = QImage(); }

    // Has `handler` draw each cell of `cells` (columns and rows), `current` being the current
    // cell, with the brush in `window` and the font in `windowText` at first; the box of the cells
    // whose picture changed.
    QRect draw(
        const QRect& cells, const DrawCell& handler, QPoint current, QRgb window, QRgb windowText);

    const QImage& image() const { return pixels; }
    qreal scale() const { return deviceScale; }
    // A rectangle of client coordinates in device pixels, each edge on the nearest.
    QRect toDevice(const QRect& client) const;
    // The width of the lines in device pixels.
    int lineWidth() const { return lines; }
    // The colour a cell shows, 0 before it is first drawn.
    QRgb shows(int column, int row) const { return shown[index(column, row)]; }

private:
    std::size_t index(int column, int row) const
    {
        return std::size_t(row) * std::size_t(columns) + std::size_t(column);
    }

    int columns;
    int rows;
    QSize cellSize;
    QImage::Format format;
    QImage pixels; // at device pixels
    QPoint origin; // of the cells in the widget
    qreal deviceScale = 0;
    int lines = 1;
    std::vector<QRgb> shown; // by index(); 0: not known
};
