// DrawGrid: a grid of fixed-size cells whose owner paints every cell and decides what selecting
// a cell does. The grid itself holds no data; it paints and reports gestures.
//
// Geometry: columns x rows cells of cellWidth x cellHeight pixels inside a 2-pixel sunken
// frame; cell (c, r) covers [c * w, c * w + w) x [r * h, r * h + h) of the client area.
//
// Painting: for each cell in the area being painted the grid hands the draw-cell handler a
// Canvas limited to the cell (brush in the window colour, font in the window-text colour, nothing
// filled) with the whole cell rectangle, then draws a silver line along the cell's last pixel row
// and last pixel column. The client area right of and below the cells is in the window colour.
// No background erase, no focus frame, no selection colour.
//
// The grid keeps a picture of itself at device pixels, in which each cell shows what the handler
// last drew there, and the colour of each cell that the handler last filled whole. The picture
// holds the lines from the start; the handler's fills stop short of them. Every paint, whoever
// asks for it, has the handler draw each cell of its area, once, and copies the area from the
// picture; where it reaches only part of a cell, a paint of the whole cells follows. A whole fill
// in the colour the cell shows already changes nothing, so repaint() paints and sends to the
// display server only the cells that changed, nothing when none did. Scaled, every edge lies on
// a device pixel and every line is as wide as the others.
//
// Selection: the grid has a current cell, (0, 0) at first. It emits selectCell (canSelect
// preset to true) before moving the current cell, on exactly these occasions:
//  1. once from createHandle(), for the current cell;
//  2. each left press, for the cell under the pointer (even if current); a double or triple
//     click is one press per click;
//  3. while the left button is held after a single press, each move to a new pointer position;
//  4. at the left release, if the last move was over a cell other than the pressed one and
//     Shift was not held at the press;
//  5. twice per navigation key (arrows, Home, End, Ctrl+Home, Ctrl+End, Page Up, Page Down);
//  6. twice per wheel event, moving the current cell down/up (with Ctrl: right/left).
// Positions outside the cells count as the nearest edge cell. Releasing any button, or losing
// the focus, ends a drag. Moving the current cell queues a paint of the old and new cell; a
// release of any button over the grid queues a paint of the whole grid.
//
// Assistive technology: the grid's accessible children are its cells, row by row. While it
// listens, the grid tells it, about itself, that the current cell moved (a focus event for that
// child, while the grid has the focus) and that cells changed on the screen (one event per
// paint: the current cell's new name after a gesture, else the changed rows and columns).
#pragma once

#include <QFrame>
#include <QImage>

#include <array>
#include <functional>
#include <utility>

class DrawGrid;
class QPainter;

struct DrawCellState {
    bool selected = false;
    bool focused = false;
};

// What the draw-cell handler paints one cell with: a brush, a font, and a fill limited to the
// cell.
class Canvas {
public:
    struct Colour {
        QRgb color;
    };
    Colour brush {};
    Colour font {};

    void fillRect(const QRect& rect);

private:
    friend class DrawGrid;
    Canvas() = default;

    const DrawGrid* grid = nullptr;
    QPainter* painter = nullptr; // on the grid's picture
    QRect cell;
    QRgb shows = 0; // the cell's colour in the picture, 0 if not known or not one colour
    bool drawn = false; // the fills so far changed the cell's picture
};

class DrawGrid : public QFrame {
    Q_OBJECT

public:
    static constexpr int columns = 80;
    static constexpr int rows = 24;
    static constexpr int cellWidth = 10;
    static constexpr int cellHeight = 20;
    static constexpr QRgb gridLineColour = 0xffc0c0c0; // silver

    // handler(canvas, aCol, aRow, aRect, aState) paints one cell.
    using DrawCell = std::function<void(Canvas&, int, int, const QRect&, DrawCellState)>;

    explicit DrawGrid(QWidget* parent = nullptr);

    void setOnDrawCell(DrawCell handler) { onDrawCell = std::move(handler); }
    // Names a cell by the colour it shows, for assistive technology.
    void setCellNames(std::function<QString(QRgb colour)> names) { cellNames = std::move(names); }
    // The name of what a cell shows (by colour 0 before it is first painted).
    QString cellName(int column, int row) const
    {
        return cellNames ? cellNames(shownCells[index(column, row)]) : QString();
    }

    // Repaints the whole grid at once, before returning.
    void repaint();
    // Announces that the grid's window exists: selects the current cell once.
    void createHandle();

    QPoint currentCell() const { return current; }
    // The cell's rectangle in the grid's client coordinates.
    static constexpr QRect cellRect(int column, int row)
    {
        return { column * cellWidth, row * cellHeight, cellWidth, cellHeight };
    }
    // The cell under a point of the widget, the nearest edge cell outside the cells.
    QPoint cellAt(QPoint widgetPos) const;
    // The index of a cell among the grid's accessible children.
    static constexpr int accessibleIndex(QPoint cell) { return cell.y() * columns + cell.x(); }

signals:
    void selectCell(int aCol, int aRow, bool& canSelect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class Canvas;
    static constexpr QRect allCells { 0, 0, columns, rows };
    static std::size_t index(int column, int row)
    {
        return std::size_t(row) * columns + std::size_t(column);
    }

    // The picture at the widget's size and scale, in the window colour; made anew, every cell
    // unknown, when either changed or the palette did.
    void preparePicture();
    // A rectangle of client coordinates in the picture's device pixels, each edge on the nearest.
    QRect toDevice(const QRect& rect) const;
    // The widget's rectangle that holds `cells`.
    QRect areaOf(const QRect& cells) const;
    // Has the handler draw the cells of `cells` into the picture; the box of those that changed.
    QRect drawCells(const QRect& cells);
    void queuePaint(const QRect& cells);
    // In a browser, the cells of the queued paints drawn and put onto the page's canvas.
    void paintQueuedOnPage();
    // In a browser, copies `area` (widget coordinates) of the picture onto the page's canvas
    // over the cells.
    void showOnPage(const QRect& area) const;
    void select(QPoint cell, int times = 1);
    // Tells assistive technology that `cells` changed on the screen.
    void tellShown(const QRect& cells, bool byGesture);

    DrawCell onDrawCell;
    std::function<QString(QRgb colour)> cellNames;
    QPoint current { 0, 0 };

    QImage picture; // the grid at device pixels
    QPoint origin; // of the client area in the widget
    qreal scale = 0; // device pixels per widget pixel in the picture
    int lineWidth = 1; // of the silver lines, in device pixels
    std::array<QRgb, std::size_t(columns) * rows> shownCells {}; // by index(); 0: not known
    bool repainting = false; // repaint() has drawn every cell, which its paint does not ask again
    bool gesturePainting = false; // a gesture of the user's has queued a paint
    QRect queuedCells; // in a browser, the cells of the paints queued since the last
    bool handleCreated = false;

    // The drag that follows a single left press.
    bool dragging = false;
    bool shiftAtPress = false;
    QPoint pressedCell;
    QPoint lastMoveCell;
    QPoint lastPos;
};
