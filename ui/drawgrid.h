// DrawGrid: a grid of fixed-size cells whose owner paints every cell and decides what selecting
// a cell does. The grid itself holds no data; it paints and reports gestures.
//
// Geometry: columns x rows cells of cellWidth x cellHeight pixels inside a 2-pixel sunken
// frame; cell (c, r) covers [c * w, c * w + w) x [r * h, r * h + h) of the client area.
//
// Painting: for each cell in the area being painted the grid prepares a Canvas limited to the
// cell (brush in the window colour, nothing filled), calls the draw-cell handler with the whole
// cell rectangle, then draws a silver line along the cell's last pixel row and last pixel column.
// The client area right of and below the cells is filled with the window colour. No
// background erase, no focus frame, no selection colour.
//
// What the screen shows: the grid keeps the colour it last put on the screen in each cell. Its
// own repaints (repaint(), and the repaints it queues after a gesture) first ask the handler
// what every cell in their area shows, then paint and send to the display server only the
// smallest rectangle of cells that holds every cell that differs from that record; nothing at
// all when none differ. Where the backing store is seen to keep its pixels from one paint to
// the next, they write only the cells that differ; elsewhere every cell of the rectangle.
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
// the focus, ends a drag. Moving the current cell queues a repaint of the old and new cell;
// a release of any button over the grid queues a repaint of the whole grid.
//
// Assistive technology: the grid's accessible children are its cells, row by row. While it
// listens, the grid tells it, about itself, that the current cell moved (a focus event for that
// child, while the grid has the focus) and that cells changed on the screen (one event per
// paint: the current cell's new name after a gesture, else the changed rows and columns).
#pragma once

#include "canvas.h"

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <utility>

struct DrawCellState {
    bool selected = false;
    bool focused = false;
};

class DrawGrid : public QFrame {
    Q_OBJECT

public:
    static constexpr int columns = 80;
    static constexpr int rows = 24;
    static constexpr int cellWidth = 10;
    static constexpr int cellHeight = 20;
    static constexpr QRgb gridLineColour = 0xffc0c0c0; // silver
    // A row of cells goes to the filler's sweep of usual cells, which writes them at its pitch.
    static_assert(QSize(cellWidth, cellHeight) == Filler::usualCell);

    explicit DrawGrid(QWidget* parent = nullptr);

    // The handler paints one cell, called as handler(Canvas& canvas, int aCol, int aRow,
    // const QRect& aRect, DrawCellState aState) for every cell of every repaint: 1920 times for
    // a full one. The grid calls it from a loop made for the handler's own type, so that the
    // call can be inlined; any callable of this signature serves.
    template <class Handler> void setOnDrawCell(Handler handler);

    // Repaints the whole grid at once, before returning: every cell is drawn by the handler, and
    // what changed on the screen is sent to the display server.
    void repaint();

    QPoint currentCell() const { return current; }
    // The cell's rectangle in the grid's client coordinates.
    static constexpr QRect cellRect(int column, int row)
    {
        return { column * cellWidth, row * cellHeight, cellWidth, cellHeight };
    }
    // The cell under a point of the widget, the nearest edge cell outside the cells.
    QPoint cellAt(QPoint widgetPos) const;
    // The colour the screen shows in a cell, 0 where that is not known (not painted yet, or not
    // in one colour).
    QRgb shownColour(int column, int row) const { return shownCells[index(column, row)]; }

    // Names a cell by the colour it shows, for assistive technology.
    void setCellNames(std::function<QString(QRgb colour)> names) { cellNames = std::move(names); }
    // The name of what the screen shows in a cell: by the colour on the screen, or where that is
    // not known, by the colour a paint would show.
    QString cellName(int column, int row) const;

    // The index of a cell among the grid's accessible children.
    static constexpr int accessibleIndex(QPoint cell) { return cell.y() * columns + cell.x(); }

    // Announces that the grid's window exists: selects the current cell once.
    void createHandle();

    QSize sizeHint() const override;

signals:
    void selectCell(int aCol, int aRow, bool& canSelect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr QRect allCells { 0, 0, columns, rows };
    // A colour for every cell, indexed as the board.
    using CellColours = std::array<QRgb, std::size_t(columns) * rows>;
    static std::size_t index(int column, int row)
    {
        return std::size_t(row) * columns + std::size_t(column);
    }

    // The brush and font colours each cell starts with.
    struct Colours {
        QRgb window;
        QRgb windowText;
    };
    Colours windowColours() const;

    // Asks the handler for the cells of `cells` and repaints those whose colour differs from
    // what the screen shows; `byGesture` when a gesture of the user's asks for it.
    void refresh(const QRect& cells, bool byGesture = false);
    void queueRefresh(const QRect& cells);
    // Has the handler draw the cells of `cells`, one after the other, on `drawing`, or where that
    // is null only asks it, and notes in `shows` (indexed as the board) what each shows, as one
    // colour (0: not one colour). True when every cell shows one colour.
    using DrawCells = std::function<bool(
        Canvas* drawing, const QRect& cells, QPoint current, Colours colours, QRgb* shows)>;
    bool ask(const QRect& cells, QRgb* shows, Canvas* drawing = nullptr) const;
    template <class Handler>
    [[gnu::always_inline]] static inline bool drawEach(Handler& handler, Canvas& canvas,
        const QRect& cells, QPoint current, Colours colours, QRgb* shows);
    // Paints cells of one row, each as `colours` says (0: the handler draws it), `whole` where
    // none is 0; where `shown` is given, just those that do not show their colour already.
    void paintCells(Filler& filler, const QRect& cells, const QRgb* colours, bool whole,
        const QRgb* shown) const;
    // Whether a cell that is to show `now` shows it already, having been painted with `was`.
    static bool alreadyShows(QRgb now, QRgb was) { return now != 0 && now == was; }
    void drawSunkenFrame(Filler& filler) const;
    void select(QPoint cell);
    void selectTwice(QPoint cell);
    QPoint clamped(QPoint cell) const;
    // Takes the colours just painted in `area` as what the screen shows.
    void record(const QRect& area, const QRgb* shows);
    // Tells assistive technology that `cells` changed on the screen.
    void tellShown(const QRect& cells, bool byGesture);
    void forgetShown();

    DrawCells drawCells;
    std::function<QString(QRgb colour)> cellNames;
    QPoint current { 0, 0 };

    // The record of what the screen shows: the colour each cell was last painted with in the
    // window's backing store, 0 where that is not known.
    CellColours shownCells {};
    QRect refreshing; // the cells of the refresh being painted
    bool refreshByGesture = false; // a gesture of the user's asked for it
    QRect queuedCells; // a refresh waiting in the event queue
    bool handleCreated = false;

    // The drag that follows a single left press.
    bool dragging = false;
    bool shiftAtPress = false;
    QPoint pressedCell;
    QPoint lastMoveCell;
    QPoint lastPos;
};

template <class Handler>
inline bool DrawGrid::drawEach(Handler& handler, Canvas& canvas, const QRect& cells, QPoint current,
    Colours colours, QRgb* shows)
{
    bool allWhole = true;
    for (int r = cells.top(); r <= cells.bottom(); ++r) {
        QRect cell = cellRect(cells.left(), r);
        QRgb* out = shows + index(cells.left(), r);
        for (int c = cells.left(); c <= cells.right(); ++c, cell.translate(cellWidth, 0)) {
            canvas.begin(cell, colours.window, colours.windowText);
            const bool isCurrent = c == current.x() && r == current.y();
            // The cell rectangle handed over is the canvas's own, which it recognises.
            handler(canvas, c, r, canvas.cell(), DrawCellState { isCurrent, isCurrent });
            *out = canvas.wholeColour();
            allWhole &= *out++ != 0;
        }
    }
    return allWhole;
}

template <class Handler> void DrawGrid::setOnDrawCell(Handler handler)
{
    drawCells = [handler = std::move(handler)](Canvas* drawing, const QRect& cells, QPoint current,
                    Colours colours, QRgb* shows) mutable {
        if (drawing != nullptr)
            return drawEach(handler, *drawing, cells, current, colours, shows);
        // Only asking: a canvas of the loop's own, which never leaves it, costs next to nothing.
        Canvas asking;
        return drawEach(handler, asking, cells, current, colours, shows);
    };
}
