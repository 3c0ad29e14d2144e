#include "drawgrid.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A cell-wide run has a width the compiler knows, so it becomes a few wide stores.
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
    if (!evenScale || !direct || p.hasClipping())
        return;
    pixels = reinterpret_cast<QRgb*>(target->bits());
    stride = target->bytesPerLine() / qsizetype(sizeof(QRgb));
    scale = t.m11();
    origin = QPointF(t.dx(), t.dy());
    lineWidth = std::max(1, int(std::lround(scale)));
    bounds = toDevice(area).intersected(target->rect());
}

int Filler::deviceX(int x) const { return int(std::lround(origin.x() + (x + offset.x()) * scale)); }
int Filler::deviceY(int y) const { return int(std::lround(origin.y() + (y + offset.y()) * scale)); }

QRect Filler::toDevice(const QRect& r) const
{
    if (scale == 1.0)
        return r.translated(offset + origin.toPoint());
    return QRect(QPoint(deviceX(r.left()), deviceY(r.top())),
        QPoint(deviceX(r.left() + r.width()) - 1, deviceY(r.top() + r.height()) - 1));
}

void Filler::translate(QPoint by)
{
    painter.translate(by);
    offset += by;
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
    if (rect.width() == 1)
        d.setLeft(d.right() + 1 - lineWidth);
    if (rect.height() == 1)
        d.setTop(d.bottom() + 1 - lineWidth);
    fillDevice(d, colour);
}

void Filler::fillDevice(const QRect& device, QRgb colour)
{
    const QRect r = device.intersected(bounds);
    if (r.isEmpty())
        return;
    QRgb* row = pixels + r.top() * stride + r.left();
    if (r.width() == DrawGrid::cellWidth)
        fillRows<DrawGrid::cellWidth>(row, stride, r.height(), colour);
    else
        fillRows(row, stride, r.width(), r.height(), colour);
}

Canvas::Canvas(Filler& f, const QRect& cellClip, QRgb* shownColour)
    : filler(f)
    , clip(cellClip)
    , shown(shownColour)
{
}

void Canvas::fillRect(const QRect& rect)
{
    const QRect r = rect & clip;
    if (r.isEmpty())
        return;
    const bool wholeCell = r == clip;
    if (wholeCell && !wrote && shown != nullptr && *shown == brush.color)
        return;
    filler.fill(r, brush.color);
    wrote = true;
    whole = wholeCell ? brush.color : 0;
}

DrawGrid::DrawGrid(QWidget* parent)
    : QFrame(parent)
{
    // The frame style gives the 2-pixel margins around the cells; drawSunkenFrame paints it.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::TabFocus); // a left press takes the focus itself, other buttons do not
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize DrawGrid::sizeHint() const
{
    return { columns * cellWidth + 2 * frameWidth(), rows * cellHeight + 2 * frameWidth() };
}

QRect DrawGrid::cellRect(int column, int row)
{
    return { column * cellWidth, row * cellHeight, cellWidth, cellHeight };
}

QPoint DrawGrid::clamped(QPoint cell) const
{
    return { std::clamp(cell.x(), 0, columns - 1), std::clamp(cell.y(), 0, rows - 1) };
}

QPoint DrawGrid::cellAt(QPoint widgetPos) const
{
    const QPoint p = widgetPos - contentsRect().topLeft();
    // Floor division, so that points left of or above the cells land on the edge cell too.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return clamped({ floorDiv(p.x(), cellWidth), floorDiv(p.y(), cellHeight) });
}

void DrawGrid::createHandle()
{
    if (handleCreated)
        return;
    handleCreated = true;
    select(current);
}

void DrawGrid::select(QPoint cell)
{
    bool canSelect = true;
    emit selectCell(cell.x(), cell.y(), canSelect);
    if (!canSelect || cell == current)
        return;
    updateCell(current);
    current = cell;
    updateCell(current);
}

void DrawGrid::selectTwice(QPoint cell)
{
    select(cell);
    select(cell);
}

void DrawGrid::updateCell(QPoint cell)
{
    update(cellRect(cell.x(), cell.y()).translated(contentsRect().topLeft()));
}

void DrawGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Filler filler(painter, rect());
    // Only paints into the backing store can skip what it already shows.
    const bool tracking = filler.direct();
    if (tracking && filler.target() != shownTarget) {
        forgetShown();
        shownTarget = filler.target();
    }

    if (!contentsRect().contains(event->rect()) && !(tracking && shownFrame)) {
        drawSunkenFrame(filler);
        shownFrame = tracking;
    }

    const QPoint origin = contentsRect().topLeft();
    const QRect dirty = (event->rect() & contentsRect()).translated(-origin);
    if (dirty.isEmpty())
        return;
    filler.translate(origin);

    const QRgb window = palette().color(QPalette::Base).rgb();
    const QRgb windowText = palette().color(QPalette::Text).rgb();
    const QRect cells(0, 0, columns * cellWidth, rows * cellHeight);
    const QRect painted = dirty & cells;

    if (!painted.isEmpty()) {
        const int c0 = painted.left() / cellWidth;
        const int c1 = painted.right() / cellWidth;
        const int r0 = painted.top() / cellHeight;
        const int r1 = painted.bottom() / cellHeight;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const QRect cell = cellRect(c, r);
                QRgb* shown
                    = tracking ? &shownCells[std::size_t(r) * columns + std::size_t(c)] : nullptr;
                Canvas canvas(filler, cell, shown);
                canvas.brush.color = window;
                canvas.font.color = windowText;
                const bool isCurrent = QPoint(c, r) == current;
                if (onDrawCell)
                    onDrawCell(canvas, c, r, cell, { isCurrent, isCurrent });
                if (shown != nullptr && *shown != 0 && !canvas.wroteAnything())
                    continue; // the cell, lines and all, is on the screen already
                // The cell's last pixel column and last pixel row, while its pixels are hot.
                filler.fillLine({ cell.right(), cell.top(), 1, cellHeight }, gridLineColour);
                filler.fillLine({ cell.left(), cell.bottom(), cellWidth, 1 }, gridLineColour);
                if (shown != nullptr && canvas.wroteAnything())
                    *shown = canvas.wholeColour();
            }
        }
    }

    // The strips right of and below the cells.
    const QRect client(QPoint(0, 0), contentsRect().size());
    filler.fill(QRect(QPoint(cells.right() + 1, 0), client.bottomRight()) & dirty, window);
    filler.fill(QRect(QPoint(0, cells.bottom() + 1), client.bottomRight()) & dirty, window);
}

void DrawGrid::forgetShown()
{
    shownCells.fill(0);
    shownFrame = false;
}

bool DrawGrid::event(QEvent* event)
{
    // Whatever may leave the backing store other than as last painted.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
        forgetShown();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

// The 2-pixel sunken border of a classic client edge, as eight one-pixel runs: outside dark
// above and left and light below and right; inside shadow above and left and midlight below
// and right.
void DrawGrid::drawSunkenFrame(Filler& filler) const
{
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    const QRgb dark = pal.color(QPalette::Dark).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb shadow = pal.color(QPalette::Shadow).rgb();
    const QRgb midlight = pal.color(QPalette::Midlight).rgb();
    filler.fillLine({ 0, 0, w - 1, 1 }, dark);
    filler.fillLine({ 0, 1, 1, h - 2 }, dark);
    filler.fillLine({ 0, h - 1, w, 1 }, light);
    filler.fillLine({ w - 1, 0, 1, h - 1 }, light);
    filler.fillLine({ 1, 1, w - 3, 1 }, shadow);
    filler.fillLine({ 1, 2, 1, h - 4 }, shadow);
    filler.fillLine({ 1, h - 2, w - 2, 1 }, midlight);
    filler.fillLine({ w - 2, 1, 1, h - 3 }, midlight);
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    lastPos = event->position().toPoint();
    pressedCell = cellAt(lastPos);
    lastMoveCell = pressedCell;
    shiftAtPress = event->modifiers() & Qt::ShiftModifier;
    dragging = true;
    select(pressedCell);
}

void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click selects once more but starts no drag.
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    dragging = false;
    select(cellAt(event->position().toPoint()));
}

void DrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!dragging || !(event->buttons() & Qt::LeftButton) || pos == lastPos)
        return;
    lastPos = pos;
    lastMoveCell = cellAt(pos);
    select(lastMoveCell);
}

void DrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool endsDrag = dragging;
    dragging = false;
    if (event->button() == Qt::LeftButton && endsDrag && !shiftAtPress
        && lastMoveCell != pressedCell)
        select(cellAt(pos));
    if (rect().contains(pos))
        update();
}

void DrawGrid::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPoint c = current;
    QPoint target;
    switch (event->key()) {
    case Qt::Key_Left:
        target = c + QPoint(-1, 0);
        break;
    case Qt::Key_Right:
        target = c + QPoint(1, 0);
        break;
    case Qt::Key_Up:
        target = c + QPoint(0, -1);
        break;
    case Qt::Key_Down:
        target = c + QPoint(0, 1);
        break;
    case Qt::Key_Home:
        target = ctrl ? QPoint(c.x(), 0) : QPoint(0, c.y());
        break;
    case Qt::Key_End:
        target = ctrl ? QPoint(c.x(), rows - 1) : QPoint(columns - 1, c.y());
        break;
    case Qt::Key_PageUp:
        target = QPoint(c.x(), 0);
        break;
    case Qt::Key_PageDown:
        target = QPoint(c.x(), rows - 1);
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    selectTwice(clamped(target));
}

void DrawGrid::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const int step = delta < 0 ? 1 : -1; // turning towards the user moves down or right
    const QPoint move
        = event->modifiers() & Qt::ControlModifier ? QPoint(step, 0) : QPoint(0, step);
    selectTwice(clamped(current + move));
}

void DrawGrid::focusOutEvent(QFocusEvent* event)
{
    dragging = false;
    QFrame::focusOutEvent(event);
}
