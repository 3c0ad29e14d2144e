#include "drawgrid.h"

#include <QAccessible>
#include <QBackingStore>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The smallest box of cells that holds every cell added, the cells added row by row.
struct CellBox {
    int left = DrawGrid::columns;
    int right = -1;
    int top = -1;
    int bottom = -1;

    void add(int column, int row)
    {
        left = std::min(left, column);
        right = std::max(right, column);
        top = top < 0 ? row : top;
        bottom = row;
    }
    bool isEmpty() const { return right < 0; }
    QRect cells() const { return { QPoint(left, top), QPoint(right, bottom) }; }
};

} // namespace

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
    queueRefresh(QRect(current, QSize(1, 1)));
    current = cell;
    queueRefresh(QRect(current, QSize(1, 1)));
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent moved(this, QAccessible::Focus);
        moved.setChild(accessibleIndex(current));
        QAccessible::updateAccessibility(&moved);
    }
}

void DrawGrid::selectTwice(QPoint cell)
{
    select(cell);
    select(cell);
}

bool DrawGrid::ask(const QRect& cells, QRgb* shows, Canvas* drawing) const
{
    if (drawCells)
        return drawCells(drawing, cells, current, windowColours(), shows);
    for (int r = cells.top(); r <= cells.bottom(); ++r)
        for (int c = cells.left(); c <= cells.right(); ++c)
            shows[index(c, r)] = 0;
    return false;
}

DrawGrid::Colours DrawGrid::windowColours() const
{
    return { palette().color(QPalette::Base).rgb(), palette().color(QPalette::Text).rgb() };
}

void DrawGrid::repaint() { refresh(allCells); }

QString DrawGrid::cellName(int column, int row) const
{
    QRgb colour = shownColour(column, row);
    if (colour == 0) {
        CellColours now;
        ask(QRect(column, row, 1, 1), now.data());
        colour = now[index(column, row)];
    }
    return cellNames ? cellNames(colour) : QString();
}

void DrawGrid::refresh(const QRect& cells, bool byGesture)
{
    CellColours asked;
    const bool askedWhole = ask(cells, asked.data());

    // The box that holds every cell whose colour is to change: in each row, from the first to
    // the last that does.
    CellBox box;
    for (int r = cells.top(); r <= cells.bottom(); ++r) {
        const QRgb* now = asked.data() + index(0, r);
        const QRgb* was = shownCells.data() + index(0, r);
        if (askedWhole
            && std::equal(now + cells.left(), now + cells.right() + 1, was + cells.left()))
            continue;
        int first = cells.left();
        while (first <= cells.right() && alreadyShows(now[first], was[first]))
            ++first;
        if (first > cells.right())
            continue;
        int last = cells.right();
        while (alreadyShows(now[last], was[last]))
            --last;
        box.add(first, r);
        box.add(last, r);
    }
    if (box.isEmpty())
        return; // the screen shows it all already
    refreshing = cells;
    refreshByGesture = byGesture;
    const QRect changed = box.cells();
    const QRect area(changed.left() * cellWidth, changed.top() * cellHeight,
        changed.width() * cellWidth, changed.height() * cellHeight);
    QWidget::repaint(area.translated(contentsRect().topLeft()));
    refreshing = QRect();
    refreshByGesture = false;
}

void DrawGrid::queueRefresh(const QRect& cells)
{
    const bool queued = !queuedCells.isEmpty();
    queuedCells |= cells;
    if (queued)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QRect waiting = queuedCells;
            queuedCells = QRect();
            refresh(waiting, true);
        },
        Qt::QueuedConnection);
}

void DrawGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Filler filler(painter, rect());
    // Only a paint into the window's backing store changes what the screen shows.
    QBackingStore* store = backingStore();
    const bool toScreen = store != nullptr && painter.paintEngine() != nullptr
        && painter.paintEngine()->paintDevice() == store->paintDevice();

    if (!contentsRect().contains(event->rect()))
        drawSunkenFrame(filler);
    const QPoint origin = contentsRect().topLeft();
    const QRect dirty = (event->rect() & contentsRect()).translated(-origin);
    if (dirty.isEmpty())
        return;
    filler.translate(origin);

    const QRect cells(0, 0, columns * cellWidth, rows * cellHeight);
    const QRect painted = dirty & cells;
    if (!painted.isEmpty()) {
        const QRect area(QPoint(painted.left() / cellWidth, painted.top() / cellHeight),
            QPoint(painted.right() / cellWidth, painted.bottom() / cellHeight));
        CellColours shows;
        const bool whole = ask(area, shows.data());
        // What a paint area holds is undefined until it is painted, so every cell in it is
        // written, except in the grid's own refresh where the backing store is seen to hold the
        // pixels of the last paint: there a cell that shows already what it is to show is left
        // as it is. Seen: the first cell of each row is still in the colour last painted there,
        // which fails where a store clears the area before a paint (as Qt's Wayland one does).
        // Writing every cell, a random board animating on X11 took 1.86% of a core, against 1.61%.
        bool keeps = toScreen && refreshing.contains(area);
        for (int r = area.top(); keeps && r <= area.bottom(); ++r) {
            const QRgb was = shownCells[index(area.left(), r)];
            keeps = was != 0 && filler.holds(cellRect(area.left(), r).topLeft(), was);
        }
        for (int r = area.top(); r <= area.bottom(); ++r) {
            const std::size_t first = index(area.left(), r);
            paintCells(filler, QRect(area.left(), r, area.width(), 1), shows.data() + first, whole,
                keeps ? shownCells.data() + first : nullptr);
        }
        if (toScreen)
            record(area, shows.data());
    }

    // The strips right of and below the cells.
    const QRgb window = windowColours().window;
    const QRect client(QPoint(0, 0), contentsRect().size());
    filler.fill(QRect(QPoint(cells.right() + 1, 0), client.bottomRight()) & dirty, window);
    filler.fill(QRect(QPoint(0, cells.bottom() + 1), client.bottomRight()) & dirty, window);
}

void DrawGrid::paintCells(
    Filler& filler, const QRect& cells, const QRgb* colours, bool whole, const QRgb* shown) const
{
    const int count = cells.width();
    const QRect first = cellRect(cells.left(), cells.top());
    // Cells each in one colour go in one sweep where the filler can.
    if ((whole || std::find(colours, colours + count, QRgb(0)) == colours + count)
        && filler.fillUsualCells(first.topLeft(), colours, count, gridLineColour, shown))
        return;
    Canvas drawing(&filler);
    for (int k = 0; k < count; ++k) {
        if (shown != nullptr && alreadyShows(colours[k], shown[k]))
            continue;
        const QRect cell = first.translated(k * cellWidth, 0);
        if (colours[k] != 0) {
            filler.fillCell(cell, colours[k], gridLineColour);
            continue;
        }
        // Not one colour: the handler draws it, then the lines go on top.
        CellColours ignored;
        ask(QRect(cells.left() + k, cells.top(), 1, 1), ignored.data(), &drawing);
        filler.fillLine({ cell.right(), cell.top(), 1, cellHeight }, gridLineColour);
        filler.fillLine({ cell.left(), cell.bottom(), cellWidth, 1 }, gridLineColour);
    }
}

void DrawGrid::record(const QRect& area, const QRgb* shows)
{
    const auto rowOf = [&](auto* board, int r) { return board + index(area.left(), r); };
    if (!QAccessible::isActive()) {
        for (int r = area.top(); r <= area.bottom(); ++r)
            std::copy_n(rowOf(shows, r), area.width(), rowOf(shownCells.data(), r));
        return;
    }
    // Assistive technology is told which cells changed on the screen, as one box.
    CellBox changed;
    for (int r = area.top(); r <= area.bottom(); ++r) {
        for (int c = area.left(); c <= area.right(); ++c) {
            const std::size_t i = index(c, r);
            if (shownCells[i] == shows[i])
                continue;
            shownCells[i] = shows[i];
            changed.add(c, r);
        }
    }
    if (!changed.isEmpty())
        tellShown(changed.cells(), refreshByGesture);
}

void DrawGrid::tellShown(const QRect& cells, bool byGesture)
{
    // After a gesture on the focused grid, the current cell's new name; else which rows and
    // columns changed.
    if (byGesture && hasFocus() && cells.contains(current)) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        named.setChild(accessibleIndex(current));
        QAccessible::updateAccessibility(&named);
        return;
    }
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
    changed.setFirstRow(cells.top());
    changed.setLastRow(cells.bottom());
    changed.setFirstColumn(cells.left());
    changed.setLastColumn(cells.right());
    QAccessible::updateAccessibility(&changed);
}

void DrawGrid::forgetShown() { shownCells.fill(0); }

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
        queueRefresh(allCells);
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
