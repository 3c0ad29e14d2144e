// The grid's painting: Filler puts solid rectangles on the paint device, Canvas is what the
// owner of a grid draws one cell with.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

// Solid fills in widget coordinates. Where the painter draws into a 32-bit image (the usual
// backing store) at an even scale, the pixels are written directly, which is several times
// faster than a painter call per cell; anywhere else the painter fills. Scaled, every edge goes
// to the nearest device pixel, so neighbouring fills neither overlap nor leave gaps, and a line
// keeps one width.
class Filler {
public:
    // `area` bounds every direct fill: the widget being painted.
    Filler(QPainter& painter, const QRect& area);
    // Moves the origin of later fills.
    void translate(QPoint by);
    void fill(const QRect& rect, QRgb colour);
    // A fill one pixel wide or high: scaled, it is lineWidth device pixels at its far edge.
    void fillLine(const QRect& rect, QRgb colour);
    // A cell in one colour with a line along its last pixel column and last pixel row: the
    // same pixels as fill() followed by the two fillLine() calls.
    void fillCell(const QRect& cell, QRgb colour, QRgb lineColour)
    {
        if (cell.size() != usualCell || !fillUsualCells(cell.topLeft(), &colour, 1, lineColour))
            fillCellElsewhere(cell, colour, lineColour);
    }

    // `count` usual cells side by side from `topLeft`, each in its colour of `colours`, as
    // fillCell() writes them, or where `shown` is given just those whose colour differs from
    // theirs in it; false, having written nothing, where that cannot be done in one sweep of
    // direct writes at scale 1.
    bool fillUsualCells(QPoint topLeft, const QRgb* colours, int count, QRgb lineColour,
        const QRgb* shown = nullptr);

    // Whether the device pixel at `at` (scaled, the first of its pixels) is in `colour`; false
    // where the pixels cannot be read directly.
    bool holds(QPoint at, QRgb colour) const;

    // The size of the grid's cells, which fillCell() writes fastest at scale 1.
    static constexpr QSize usualCell { 10, 20 };

private:
    void fillCellElsewhere(const QRect& cell, QRgb colour, QRgb lineColour);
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
    bool unscaled = true; // one device pixel per widget pixel
    QPoint shift; // unscaled: from widget to device pixels
    int lineWidth = 1; // device pixels
    QRect bounds; // device pixels that may be written
};

// The drawing surface handed to a grid's owner for one cell: a brush and a fill limited to the
// cell. A canvas without a filler draws nothing and only notes what the cell would show.
class Canvas {
public:
    struct Brush {
        QRgb color;
    };
    struct Font {
        QRgb color;
    };

    explicit Canvas(Filler* filler = nullptr)
        : filler(filler)
    {
    }

    // Starts the next cell, with the grid's brush and font colours and nothing drawn.
    void begin(const QRect& cell, QRgb brushColour, QRgb fontColour)
    {
        clip = cell;
        brush.color = brushColour;
        font.color = fontColour;
        whole = 0;
    }
    // The cell being drawn, the one the canvas is limited to.
    const QRect& cell() const { return clip; }

    Brush brush {};
    Font font {};

    // Fills rect with the brush colour, limited to the cell being drawn.
    void fillRect(const QRect& rect)
    {
        if (filler == nullptr && (&rect == &clip || rect == clip)) {
            whole = brush.color; // the common case, where nothing else is to be done
            return;
        }
        fillPart(rect);
    }

    // What the cell shows: the colour of its last fill if that covered the whole cell, else 0
    // (nothing drawn, or parts of it in other colours).
    QRgb wholeColour() const { return whole; }

private:
    void fillPart(const QRect& rect);

    Filler* filler;
    QRect clip;
    QRgb whole = 0;
};
