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

#include <array>
#include <functional>

class QImage;
class QPainter;

// Solid fills in widget coordinates. Where the painter draws into a 32-bit image (the usual
// backing store) at an even scale, the pixels are written directly, which is several times
// faster than a painter call per cell; anywhere else the painter fills. Scaled, every edge goes
// to the nearest device pixel, so neighbouring fills neither overlap nor leave gaps, and a line
// keeps one width.
class Filler {
public:
    // Where direct fills land: two fillers with equal targets write the same pixels.
    struct Target {
        const QRgb* pixels = nullptr;
        qsizetype stride = 0;
        double scale = 1;
        QPointF origin;
        bool operator==(const Target&) const = default;
    };

    // `area` bounds every direct fill: the widget being painted.
    Filler(QPainter& painter, const QRect& area);
    // Moves the origin of later fills.
    void translate(QPoint by);
    void fill(const QRect& rect, QRgb colour);
    // A fill one pixel wide or high: scaled, it is lineWidth device pixels at its far edge.
    void fillLine(const QRect& rect, QRgb colour);

    bool direct() const { return pixels != nullptr; }
    Target target() const { return { pixels, stride, scale, origin }; }

private:
    int deviceX(int x) const;
    int deviceY(int y) const;
    QRect toDevice(const QRect& r) const;
    void fillDevice(const QRect& device, QRgb colour);

    QPainter& painter;
    QRgb* pixels = nullptr; // set when pixels can be written directly
    qsizetype stride = 0; // pixels per image line
    double scale = 1; // device pixels per widget pixel
    QPointF origin; // the device position of the painter's origin
    QPoint offset; // translation since then, in widget pixels
    int lineWidth = 1; // device pixels
    QRect bounds; // device pixels that may be written
};

// The drawing surface handed to the owner for one cell: a brush and a fill limited to the cell.
//
// `shown`, where given, is what the target already shows in the cell: the colour the whole cell
// was last filled with (then lined), or 0 when that is not known. A fill of the whole cell in
// that same colour, before anything else was drawn in it, is then already on the screen and
// writes nothing.
class Canvas {
public:
    struct Brush {
        QRgb color;
    };
    struct Font {
        QRgb color;
    };

    Canvas(Filler& filler, const QRect& clip, QRgb* shown = nullptr);

    Brush brush {};
    Font font {};

    // Fills rect with the brush colour, limited to the cell being drawn.
    void fillRect(const QRect& rect);

    // Whether anything was written to the cell, and what it shows now (0: not one colour).
    bool wroteAnything() const { return wrote; }
    QRgb wholeColour() const { return whole; }

private:
    Filler& filler;
    QRect clip;
    const QRgb* shown;
    bool wrote = false;
    QRgb whole = 0;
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

    // Paints one cell, called for every cell of every repaint (a plain callback, not a signal:
    // it runs 1920 times for a full repaint).
    using DrawCell = std::function<void(
        Canvas& canvas, int aCol, int aRow, const QRect& aRect, DrawCellState aState)>;

    explicit DrawGrid(QWidget* parent = nullptr);

    void setOnDrawCell(DrawCell handler) { onDrawCell = std::move(handler); }

    QPoint currentCell() const { return current; }
    // The cell's rectangle in the grid's client coordinates.
    static QRect cellRect(int column, int row);
    // The cell under a point of the widget, the nearest edge cell outside the cells.
    QPoint cellAt(QPoint widgetPos) const;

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

private:
    void drawSunkenFrame(Filler& filler) const;
    void select(QPoint cell);
    void selectTwice(QPoint cell);
    void updateCell(QPoint cell);
    QPoint clamped(QPoint cell) const;

    bool event(QEvent* event) override;
    void forgetShown();

    DrawCell onDrawCell;
    QPoint current { 0, 0 };

    // What the backing store shows of the grid, from the last paints into it, so that a full
    // repaint rewrites only the cells that changed.
    Filler::Target shownTarget;
    std::array<QRgb, std::size_t(columns) * rows> shownCells {}; // 0: not known
    bool shownFrame = false;
    bool handleCreated = false;

    // The drag that follows a single left press.
    bool dragging = false;
    bool shiftAtPress = false;
    QPoint pressedCell;
    QPoint lastMoveCell;
    QPoint lastPos;
};
