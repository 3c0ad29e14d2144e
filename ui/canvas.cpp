/*
 * Writes solid rectangles straight into the painter's image where it can, and through the painter
 * elsewhere. The constructor decides: `pixels` stays null unless the target is a 32-bit image at
 * one even scale without clipping, and the fills test it first. Direct fills are turned into
 * device pixels by toDevice() and cut to `bounds` by fillDevice(); fillUsualCells() instead checks
 * its whole run beforehand and writes uncut. Canvas::fillPart() limits a fill to its cell and
 * notes whether it covered it.
 */
#include "canvas.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int cellPixels = Filler::usualCell.width();

// A run whose width the compiler knows becomes a few wide stores.
template <int width> void fillRows(QRgb* row, qsizetype stride, int height, QRgb colour)
{
    for (int y = 0; y < height; ++y, row += stride)
        std::fill_n(row, width, colour);
}

void fillRows(QRgb* row, qsizetype stride, int width, int height, QRgb colour)
{
    for (int y = 0; y < height; ++y, row += stride)
        std::fill_n(row, width, colour);
}

// Usual cells at scale 1 in a few vector stores a row: on every row but the last, eight pixels
// of colour in one run, then the ninth and the line's pixel; the last row is all line. Written
// with std::fill_n, a random board animating took 1.94% of a core on X11 and 4.64%
// under mutter, against 1.61% and 3.88%.
void fillUsualRun(
    QRgb* row, qsizetype stride, const QRgb* colours, int count, QRgb lineColour, const QRgb* shown)
{
    // Eight pixels in one run, in as few stores as the target's vectors allow.
    using Eight = QRgb __attribute__((vector_size(8 * sizeof(QRgb))));
    const Eight line = Eight {} + lineColour;
    for (int k = 0; k < count; ++k, row += Filler::usualCell.width()) {
        // The cell already shows this colour; the loop still moves `row` on to the next one.
        if (shown != nullptr && shown[k] == colours[k])
            continue;
        const Eight run = Eight {} + colours[k];
        const QRgb end[2] = { colours[k], lineColour };
        QRgb* at = row;
        constexpr int bodyRows = Filler::usualCell.height() - 1;
#pragma GCC unroll 19
        for (int y = 0; y < bodyRows; ++y, at += stride) {
            // memcpy, because a cell may start at an address not aligned for the vector type.
            std::memcpy(at, &run, sizeof run);
            std::memcpy(at + 8, end, sizeof end);
        }
        std::memcpy(at, &line, sizeof line);
        std::memcpy(at + 8, &line, 2 * sizeof(QRgb));
    }
}

} // namespace

Filler::Filler(QPainter& p, const QRect& area)
    : painter(p)
{
    auto* device = p.paintEngine() != nullptr ? p.paintEngine()->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return;
    auto* target = static_cast<QImage*>(device);
    const QTransform t = p.deviceTransform();
    const bool evenScale = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m11() == t.m22();
    const QImage::Format f = target->format();
    const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
        || f == QImage::Format_ARGB32_Premultiplied;
    // Direct writes would ignore the painter's clip, and toDevice() knows no rotation or uneven
    // scale.
    if (!evenScale || !direct || p.hasClipping())
        return;
    pixels = reinterpret_cast<QRgb*>(target->bits());
    // Image lines may be padded, so the step comes from the bytes per line, not from the width.
    stride = target->bytesPerLine() / qsizetype(sizeof(QRgb));
    scale = t.m11();
    origin = QPointF(t.dx(), t.dy());
    lineWidth = std::max(1, int(std::lround(scale)));
    unscaled = scale == 1.0;
    shift = origin.toPoint();
    // Comes last: toDevice() reads the scale, origin and shift set above.
    bounds = toDevice(area).intersected(target->rect());
}

int Filler::deviceX(int x) const { return int(std::lround(origin.x() + (x + offset.x()) * scale)); }
int Filler::deviceY(int y) const { return int(std::lround(origin.y() + (y + offset.y()) * scale)); }

QRect Filler::toDevice(const QRect& r) const
{
    if (unscaled)
        return r.translated(shift);
    // A right edge is the next rectangle's left edge less one. At scale 1.25 from origin 0, widths
    // of 10 at 0 and 10 become pixels 0 to 12 and 13 to 24.
    return QRect(QPoint(deviceX(r.left()), deviceY(r.top())),
        QPoint(deviceX(r.left() + r.width()) - 1, deviceY(r.top() + r.height()) - 1));
}

void Filler::translate(QPoint by)
{
    // The painter's fills, the scaled and the unscaled direct ones each use their own offset, so
    // all three move together.
    painter.translate(by);
    offset += by;
    shift += by;
}

void Filler::fill(const QRect& rect, QRgb colour)
{
    if (pixels == nullptr) {
        painter.fillRect(rect, QColor::fromRgb(colour));
        return;
    }
    fillDevice(toDevice(rect), colour);
}

void Filler::fillLine(const QRect& rect, QRgb colour)
{
    if (pixels == nullptr) {
        painter.fillRect(rect, QColor::fromRgb(colour));
        return;
    }
    // Scaled, a one-pixel line keeps one width everywhere, ending where its pixel ends.
    QRect d = toDevice(rect);
    // At scale 1.25 column 9 maps to pixels 11 and 12; with a lineWidth of 1 only 12 is kept.
    if (rect.width() == 1)
        d.setLeft(d.right() + 1 - lineWidth);
    if (rect.height() == 1)
        d.setTop(d.bottom() + 1 - lineWidth);
    fillDevice(d, colour);
}

bool Filler::fillUsualCells(
    QPoint topLeft, const QRgb* colours, int count, QRgb lineColour, const QRgb* shown)
{
    const QPoint d = topLeft + shift;
    if (!unscaled || pixels == nullptr || d.x() < bounds.left() || d.y() < bounds.top()
        || d.x() + count * usualCell.width() - 1 > bounds.right()
        || d.y() + usualCell.height() - 1 > bounds.bottom())
        return false;
    fillUsualRun(pixels + d.y() * stride + d.x(), stride, colours, count, lineColour, shown);
    return true;
}

bool Filler::holds(QPoint at, QRgb colour) const
{
    const QPoint d = toDevice(QRect(at, QSize(1, 1))).topLeft();
    // The order guards the read: the pixel is looked up only once `pixels` is set and the point
    // lies within `bounds`.
    return pixels != nullptr && bounds.contains(d) && pixels[d.y() * stride + d.x()] == colour;
}

void Filler::fillCellElsewhere(const QRect& cell, QRgb colour, QRgb lineColour)
{
    const QRect right(cell.right(), cell.top(), 1, cell.height());
    const QRect bottom(cell.left(), cell.bottom(), cell.width(), 1);
    if (pixels == nullptr) {
        painter.fillRect(cell, QColor::fromRgb(colour));
        fillLine(right, lineColour);
        fillLine(bottom, lineColour);
        return;
    }
    // The cell's device pixels less its lines, which end where the cell ends.
    const QRect d = toDevice(cell);
    const QRect body = d.adjusted(0, 0, -lineWidth, -lineWidth);
    fillDevice(body, colour);
    // The right line takes the full height with the corner, the bottom one stops at the body's
    // edge, so no pixel is written twice.
    fillDevice(QRect(QPoint(body.right() + 1, d.top()), d.bottomRight()), lineColour);
    fillDevice(
        QRect(QPoint(d.left(), body.bottom() + 1), QPoint(body.right(), d.bottom())), lineColour);
}

// Callers must have checked that `pixels` is set.
void Filler::fillDevice(const QRect& device, QRgb colour)
{
    const QRect r = device.intersected(bounds);
    if (r.isEmpty())
        return;
    QRgb* row = pixels + r.top() * stride + r.left();
    if (r.width() == cellPixels)
        fillRows<cellPixels>(row, stride, r.height(), colour);
    else
        fillRows(row, stride, r.width(), r.height(), colour);
}

void Canvas::fillPart(const QRect& rect)
{
    const QRect r = rect & clip;
    if (r.isEmpty())
        return;
    if (filler != nullptr)
        filler->fill(r, brush.color);
    // A later partial fill resets this to 0, and a later full one sets it again.
    whole = r == clip ? brush.color : 0;
}
