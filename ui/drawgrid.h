// DrawGrid: a grid of fixed-size cells whose owner paints every cell and decides what selecting
// a cell does. The grid itself holds no data; it paints and reports gestures.
//
// Geometry: columns x rows cells of cellWidth x cellHeight pixels inside a 2-pixel sunken
// frame; cell (c, r) covers [c * w, c * w + w) x [r * h, r * h + h) of the client area.
//
// Painting: for each cell in the area being painted the grid prepares a Canvas limited to the
// cell (brush in the window colour, nothing filled), emits drawCell with the whole cell
// rectangle, then draws a silver line along the cell's last pixel row and last pixel column.
// The client area right of and below the cells is filled with the window colour. No
// background erase, no focus frame, no selection colour.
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
#pragma once

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRect>

class QPainter;

// The drawing surface handed to the owner for one cell: a brush and a clipped fill.
class Canvas {
public:
    struct Brush {
        QColor color;
    };
    struct Font {
        QColor color;
    };

    Canvas(QPainter& painter, const QRect& clip);

    Brush brush;
    Font font;

    // Fills rect with the brush colour, limited to the cell being drawn.
    void fillRect(const QRect& rect);

private:
    QPainter& painter;
    QRect clip;
};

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

    explicit DrawGrid(QWidget* parent = nullptr);

    QPoint currentCell() const { return current; }
    // The cell's rectangle in the grid's client coordinates.
    static QRect cellRect(int column, int row);
    // The cell under a point of the widget, the nearest edge cell outside the cells.
    QPoint cellAt(QPoint widgetPos) const;

    // Announces that the grid's window exists: selects the current cell once.
    void createHandle();

    QSize sizeHint() const override;

signals:
    void drawCell(Canvas& canvas, int aCol, int aRow, const QRect& aRect, DrawCellState aState);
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

private:
    void select(QPoint cell);
    void selectTwice(QPoint cell);
    void updateCell(QPoint cell);
    QPoint clamped(QPoint cell) const;

    QPoint current { 0, 0 };
    bool handleCreated = false;

    // The drag that follows a single left press.
    bool dragging = false;
    bool shiftAtPress = false;
    QPoint pressedCell;
    QPoint lastMoveCell;
    QPoint lastPos;
};
