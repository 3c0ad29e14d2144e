// DrawGrid: a grid of fixed-size cells whose owner paints every cell and decides what selecting
// a cell does. The grid itself holds no data; it paints and reports gestures.
//
// Geometry: columns x rows cells of cellWidth x cellHeight pixels inside a 2-pixel sunken
// frame; cell (c, r) covers [c * w, c * w + w) x [r * h, r * h + h) of the client area.
//
// Painting: for each cell in the area being painted the grid hands the draw-cell handler a
// Canvas limited to the cell (brush in the window colour, font in the window-text colour, nothing
// filled) with the whole cell rectangle. Each cell's last pixel row and last pixel column show
// silver, the grid's lines: the cells' area starts silver and the handler's fills stop short of
// them (gridpicture.h), so nothing draws the lines over the fills. The client area right of and
// below the cells is in the window colour. No background erase, no focus frame, no selection
// colour.
//
// The grid shows a picture of itself (GridPicture, gridpicture.h) at device pixels. Every paint,
// whoever asks for it, has the handler draw each cell of its area into the picture, once, and
// copies the area from it; where it reaches only part of a cell, a paint of the whole cells
// follows. The picture changes only where a cell's colour did, so repaint() paints and sends to
// the display server only the cells that changed, nothing when none did. While the grid is not
// on the screen (its window minimised or hidden) repaint() draws nothing; when it is shown again,
// every cell is drawn from its owner's board. Scaled, every edge lies on a device pixel and every
// line is as wide as the others. Where the platform gives it an overlay (gridoverlay.h), the grid
// also puts its picture there.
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
// listens (QAccessible::isActive()), the grid tells it through Qt, about itself, that the current
// cell moved (a focus event for that child, while the grid has the focus) and that cells changed on
// the screen (one event per paint: the current cell's new name after a gesture, else the changed
// rows and columns).
#pragma once

#include "gridoverlay.h"
#include "gridpicture.h"
#include "world/unittolvar.h"

#include <QFrame>

#include <functional>
#include <utility>

class DrawGrid : public QFrame {
    Q_OBJECT

public:
    // A cell for each of the board's (world/unittolvar.h).
    static constexpr int columns = unittolvar::Spalten;
    static constexpr int rows = unittolvar::Zeilen;
    static constexpr int cellWidth = 10;
    static constexpr int cellHeight = 20;
    static constexpr QRgb gridLineColour = GridPicture::lineColour;

    explicit DrawGrid(QWidget* parent = nullptr);

    // Grids made from now on show their picture on `overlay` too; none (nullptr) at first.
    static void setOverlay(GridOverlay* overlay);

    void setOnDrawCell(DrawCell handler) { onDrawCell = std::move(handler); }
    // Names a cell by the colour it shows, for assistive technology.
    void setCellNames(std::function<QString(QRgb colour)> names) { cellNames = std::move(names); }
    // The name of what a cell shows (by colour 0 before it is first painted).
    QString cellName(int column, int row) const
    {
        return cellNames ? cellNames(picture.shows(column, row)) : QString();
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
    // On the occasions above, for cell (aCol, aRow). canSelect comes preset to true; a handler
    // that sets it false keeps the current cell where it is. The window's handler leaves it true.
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
    static constexpr QRect allCells { 0, 0, columns, rows };

    // The picture at the widget's size and scale, made anew when either changed.
    void preparePicture();
    // The widget's rectangle that holds `cells`.
    QRect areaOf(const QRect& cells) const;
    // Has the handler draw the cells of `cells` into the picture; the box of those that changed.
    QRect drawCells(const QRect& cells);
    // Whether the grid is on the screen: shown, in a window neither minimised nor unexposed.
    bool onScreen() const;
    void queuePaint(const QRect& cells);
    // With an overlay, the cells of the queued paints drawn and put onto it.
    void paintQueuedOnOverlay();
    // With an overlay, copies `area` (widget coordinates) of the picture onto it.
    void showOnOverlay(const QRect& area) const;
    void select(QPoint cell, int times = 1);
    // Tells assistive technology that `cells` changed on the screen.
    void announceShown(const QRect& cells, bool byGesture);
    bool eventFilter(QObject* watched, QEvent* event) override;

    GridOverlay* const overlay;
    DrawCell onDrawCell;
    std::function<QString(QRgb colour)> cellNames;
    QPoint current { 0, 0 };

    GridPicture picture;
    bool inRepaint = false; // repaint() has drawn its cells already: its paint only copies them
    bool gesturePainting = false; // a gesture of the user's has queued a paint
    bool missedWhileHidden = false; // repaint() drew nothing, the grid being off the screen
    QRect queuedCells; // with an overlay, the cells of the paints queued since the last
    bool handleCreated = false;

    // The drag that follows a single left press.
    bool dragging = false;
    bool shiftAtPress = false;
    QPoint pressedCell;
    QPoint lastMoveCell;
    QPoint lastPos;
};
