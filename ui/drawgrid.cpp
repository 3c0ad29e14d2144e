#include "drawgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

Canvas::Canvas(QPainter& p, const QRect& cellClip)
    : painter(p)
    , clip(cellClip)
{
}

void Canvas::fillRect(const QRect& rect)
{
    const QRect r = rect & clip;
    if (!r.isEmpty())
        painter.fillRect(r, brush.color);
}

DrawGrid::DrawGrid(QWidget* parent)
    : QFrame(parent)
{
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
    drawFrame(&painter);

    const QPoint origin = contentsRect().topLeft();
    const QRect dirty = (event->rect() & contentsRect()).translated(-origin);
    if (dirty.isEmpty())
        return;
    painter.translate(origin);

    const QColor window = palette().color(QPalette::Base);
    const QColor windowText = palette().color(QPalette::Text);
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
                Canvas canvas(painter, cell);
                canvas.brush.color = window;
                canvas.font.color = windowText;
                const bool isCurrent = QPoint(c, r) == current;
                emit drawCell(canvas, c, r, cell, { isCurrent, isCurrent });
            }
        }
        // Each cell's last pixel column and last pixel row, drawn per column and per row of
        // cells at once: every cell's own drawing was limited to its cell, so this is the
        // same as drawing them cell by cell.
        const QColor silver = QColor::fromRgb(gridLineColour);
        const int top = r0 * cellHeight;
        const int height = (r1 - r0 + 1) * cellHeight;
        const int left = c0 * cellWidth;
        const int width = (c1 - c0 + 1) * cellWidth;
        for (int c = c0; c <= c1; ++c)
            painter.fillRect(c * cellWidth + cellWidth - 1, top, 1, height, silver);
        for (int r = r0; r <= r1; ++r)
            painter.fillRect(left, r * cellHeight + cellHeight - 1, width, 1, silver);
    }

    // The strips right of and below the cells.
    const QRect client(QPoint(0, 0), contentsRect().size());
    const QRect right = QRect(QPoint(cells.right() + 1, 0), client.bottomRight()) & dirty;
    const QRect below = QRect(QPoint(0, cells.bottom() + 1), client.bottomRight()) & dirty;
    if (!right.isEmpty())
        painter.fillRect(right, window);
    if (!below.isEmpty())
        painter.fillRect(below, window);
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
