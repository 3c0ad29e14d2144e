/*
 * Turns presses, drags, keys and wheel steps into selectCell signals and queued paints, and shows
 * the picture the owner's handler draws. The input handlers end in select(), which asks the owner,
 * moves the current cell and queues the cells concerned. Drawing runs in a fixed order: prepare
 * the picture, draw cells into it, announce what changed, then copy it to the widget, the overlay
 * or both. gesturePainting links the two halves, telling the later paint that a gesture caused it.
 */
#include "drawgrid.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Each grid copies this pointer when it is made and nothing here deletes it, so an overlay must
// outlive its grids.
GridOverlay* overlayForNewGrids = nullptr;

QPoint clamped(QPoint cell)
{
    return { std::clamp(cell.x(), 0, DrawGrid::columns - 1),
        std::clamp(cell.y(), 0, DrawGrid::rows - 1) };
}

} // namespace

void DrawGrid::setOverlay(GridOverlay* overlay) { overlayForNewGrids = overlay; }

// The picture takes its format from the overlay member, so overlay must stay declared before
// picture: members are initialised in declaration order.
DrawGrid::DrawGrid(QWidget* parent)
    : QFrame(parent)
    , overlay(overlayForNewGrids)
    , picture(columns, rows, QSize(cellWidth, cellHeight),
          overlay != nullptr ? overlay->pictureFormat() : QImage::Format_RGB32)
{
    // The 2-pixel sunken border of a classic client edge, which Qt draws over the picture.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::TabFocus); // a left press takes the focus itself, other buttons do not
    // Qt erases nothing under the grid, so paintEvent() has to cover it: the picture is made for
    // the whole widget, not just the cells.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DrawGrid::preparePicture()
{
    picture.prepare(size(), devicePixelRatioF(), contentsRect().topLeft(),
        palette().color(QPalette::Base).rgb());
}

QRect DrawGrid::areaOf(const QRect& cells) const
{
    // With the 2-pixel frame, the single cell (3, 2) gives x = 3 * 10 + 2 = 32 and y = 2 * 20 + 2
    // = 42, 10 by 20 pixels.
    return QRect(cells.left() * cellWidth, cells.top() * cellHeight, cells.width() * cellWidth,
        cells.height() * cellHeight)
        .translated(contentsRect().topLeft());
}

QRect DrawGrid::drawCells(const QRect& cells)
{
    return picture.draw(cells, onDrawCell, current, palette().color(QPalette::Base).rgb(),
        palette().color(QPalette::Text).rgb());
}

void DrawGrid::paintEvent(QPaintEvent* event)
{
    preparePicture();
    // Every cell of the area, from the board as it is now, unless repaint() has just drawn them.
    const QRect client = event->rect().translated(-contentsRect().topLeft());
    // Both corners are inclusive: client pixels 15 to 34 give columns 1 to 3. The frame's -2
    // divides to 0, and the cut with allCells drops what lies right of or below the cells.
    const QRect area = QRect(QPoint(client.left() / cellWidth, client.top() / cellHeight),
                           QPoint(client.right() / cellWidth, client.bottom() / cellHeight))
        & allCells;
    if (!inRepaint && !area.isEmpty()) {
        announceShown(drawCells(area), gesturePainting);
        // The picture now holds these cells whole, the screen only where this paint reaches: a
        // paint of their whole area follows where it does not reach them all.
        const QRect cells = areaOf(area);
        // The test takes the event's region, not its rectangle, because a paint made of several
        // pieces can leave gaps between them.
        if (!(QRegion(cells) - event->region()).isEmpty())
            update(cells);
    }
    gesturePainting = false;
    QPainter painter(this);
    const QImage& image = picture.image();
    // Dividing by the scale keeps image pixels on device pixels: at scale 1.5 an image 300 pixels
    // wide is drawn 200 widget pixels wide.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size()) / picture.scale()), image);
    // The frame comes after the picture, which would otherwise cover it.
    if (!contentsRect().contains(event->rect()))
        drawFrame(&painter);
    showOnOverlay(event->rect());
}

// Runs from the event loop, once for all cells queued since the last run. The box is emptied
// first, so a paint queued while the handler draws posts a new call instead of being lost.
void DrawGrid::paintQueuedOnOverlay()
{
    const QRect cells = std::exchange(queuedCells, QRect());
    preparePicture();
    announceShown(drawCells(cells), std::exchange(gesturePainting, false));
    showOnOverlay(areaOf(cells));
}

void DrawGrid::showOnOverlay(const QRect& area) const
{
    if (overlay == nullptr)
        return;
    const QRect client(QPoint(0, 0), contentsRect().size());
    // toDevice() takes client coordinates, so the frame's offset is removed from `area` first; the
    // origin is where client point (0, 0) lies in the picture.
    overlay->show(*this, contentsRect(), picture.image(), picture.toDevice(client).topLeft(),
        picture.toDevice(area.translated(-contentsRect().topLeft())));
}

void DrawGrid::changeEvent(QEvent* event)
{
    // prepare() compares only size and scale, so without this the old window colour would stay in
    // the picture.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        picture.forget();
    QFrame::changeEvent(event);
}

void DrawGrid::repaint()
{
    if (!onScreen()) {
        // Nobody sees the grid: drawn from the board when it shows again.
        missedWhileHidden = true;
        return;
    }
    preparePicture();
    const QRect changed = drawCells(allCells);
    if (changed.isEmpty())
        return; // the screen shows it all already
    announceShown(changed, false);
    if (overlay != nullptr) {
        showOnOverlay(areaOf(changed));
        return;
    }
    // QWidget::repaint() calls paintEvent() before it returns, so the flag makes that paint copy
    // the cells just drawn instead of calling the handler again.
    inRepaint = true;
    QWidget::repaint(areaOf(changed));
    inRepaint = false;
}

bool DrawGrid::onScreen() const
{
    const QWindow* handle = window()->windowHandle();
    return isVisible() && !window()->isMinimized() && handle != nullptr && handle->isExposed();
}

bool DrawGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The window shows again after repaint() drew nothing: every cell from the board.
    const bool showsAgain
        = event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange;
    if (showsAgain && missedWhileHidden && onScreen()) {
        missedWhileHidden = false;
        queuePaint(allCells);
        // queuePaint() has just set this flag, but no gesture caused the paint, so it must be
        // cleared after the call.
        gesturePainting = false;
    }
    return QFrame::eventFilter(watched, event);
}

void DrawGrid::queuePaint(const QRect& cells)
{
    gesturePainting = true;
    if (overlay != nullptr) {
        // Only the first cells queued post a call; later ones widen the box, so this test must
        // precede the union. A move from (0, 0) to (5, 5) queues the 36 cells between them as
        // well.
        if (queuedCells.isEmpty())
            QMetaObject::invokeMethod(this, &DrawGrid::paintQueuedOnOverlay, Qt::QueuedConnection);
        queuedCells |= cells;
        return;
    }
    update(areaOf(cells));
}

void DrawGrid::announceShown(const QRect& cells, bool byGesture)
{
    if (cells.isEmpty() || !QAccessible::isActive())
        return;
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

// Sends real mouse events to the cell's centre, so the owner sees what a user's click causes: one
// selectCell at the press, and none at the release, since no move came between.
void DrawGrid::click(QPoint cell)
{
    const QPointF at = QRectF(areaOf(QRect(clamped(cell), QSize(1, 1)))).center();
    const QPointF global = mapToGlobal(at);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
}

QPoint DrawGrid::cellAt(QPoint widgetPos) const
{
    const QPoint p = widgetPos - contentsRect().topLeft();
    return clamped({ p.x() / cellWidth, p.y() / cellHeight });
}

// Call this once the window has its native handle: without one no event filter is installed, and
// later calls return at once.
void DrawGrid::createHandle()
{
    if (handleCreated)
        return;
    handleCreated = true;
    if (QWindow* handle = window()->windowHandle())
        handle->installEventFilter(this); // to see it exposed again
    select(current);
}

// Emits on each pass, even for the current cell. Right at (3, 2) asks for (4, 2) and moves there,
// then asks for (4, 2) again and finds it current. A refusal in the first pass does not stop the
// second.
void DrawGrid::select(QPoint cell, int times)
{
    for (int i = 0; i < times; ++i) {
        bool canSelect = true;
        emit selectCell(cell.x(), cell.y(), canSelect);
        if (!canSelect || cell == current)
            continue;
        // The old cell must be queued before current changes, or it would keep its former look.
        queuePaint(QRect(current, QSize(1, 1)));
        current = cell;
        queuePaint(QRect(current, QSize(1, 1)));
        if (QAccessible::isActive() && hasFocus()) {
            QAccessibleEvent moved(this, QAccessible::Focus);
            moved.setChild(accessibleIndex(current));
            QAccessible::updateAccessibility(&moved);
        }
    }
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    if (tip != nullptr)
        tip->hide();
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    lastPos = event->position().toPoint();
    pressedCell = cellAt(lastPos);
    lastMoveCell = pressedCell;
    shiftAtPress = event->modifiers() & Qt::ShiftModifier;
    // The second press of a double click selects once more but starts no drag.
    dragging = event->type() == QEvent::MouseButtonPress;
    select(pressedCell);
}

// Qt sends this in place of the second press; the event keeps its own type, by which
// mousePressEvent() knows not to start a drag.
void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void DrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Positions are compared, not cells, so a move within one cell selects it again.
    if (!dragging || !(event->buttons() & Qt::LeftButton) || pos == lastPos)
        return;
    lastPos = pos;
    lastMoveCell = cellAt(pos);
    select(lastMoveCell);
}

// Releasing any button ends the drag, but only the left one can select once more. The flag is
// copied first because select() must run with the drag already over.
void DrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool endsDrag = dragging;
    dragging = false;
    if (event->button() == Qt::LeftButton && endsDrag && !shiftAtPress
        && lastMoveCell != pressedCell)
        select(cellAt(pos));
    if (rect().contains(pos))
        queuePaint(allCells);
}

// Reads the names of the colours shown in the picture, so it describes what is on the screen, not
// a board changed since. Neighbours of one name form a run: A, A, B becomes "2 A, 1 B".
QString DrawGrid::summary() const
{
    const int row = current.y();
    QStringList runs;
    for (int c = 0; c < columns;) {
        const QString name = cellName(c, row);
        int end = c + 1;
        while (end < columns && cellName(end, row) == name)
            ++end;
        runs << QStringLiteral("%1 %2").arg(end - c).arg(name);
        c = end;
    }
    QStringList names; // in the order they first come, row by row
    QList<int> counts;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString name = cellName(c, r);
            const qsizetype at = names.indexOf(name);
            if (at < 0) {
                names << name;
                counts << 1;
            } else {
                ++counts[at];
            }
        }
    }
    QStringList total;
    for (qsizetype i = 0; i < names.size(); ++i)
        total << QStringLiteral("%1 %2").arg(counts[i]).arg(names[i]);
    // The three texts go in through one arg() call, so a "%3" inside a name is not replaced in
    // turn.
    return QStringLiteral("Zeile %1: %2. %3: %4.")
        .arg(row + 1)
        .arg(runs.join(QStringLiteral(", ")), accessibleName(), total.join(QStringLiteral(", ")));
}

void DrawGrid::keyPressEvent(QKeyEvent* event)
{
    if (tip != nullptr)
        tip->hide();
    if (event->key() == Qt::Key_F1) {
        // The summary as a tip below the current cell, which the next key or press takes away.
        if (tip == nullptr)
            tip = new GridTip(this);
        const QRect cell = areaOf(QRect(current, QSize(1, 1)));
        // bottomRight() is the cell's last pixel, hence the step of one to get outside it.
        tip->showText(summary(), mapToGlobal(cell.bottomRight() + QPoint(1, 1)));
        return;
    }
    const QPoint c = current;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::pair<int, QPoint> targets[] = {
        { Qt::Key_Left, c + QPoint(-1, 0) },
        { Qt::Key_Right, c + QPoint(1, 0) },
        { Qt::Key_Up, c + QPoint(0, -1) },
        { Qt::Key_Down, c + QPoint(0, 1) },
        { Qt::Key_Home, ctrl ? QPoint(c.x(), 0) : QPoint(0, c.y()) },
        { Qt::Key_End, ctrl ? QPoint(c.x(), rows - 1) : QPoint(columns - 1, c.y()) },
        { Qt::Key_PageUp, QPoint(c.x(), 0) },
        { Qt::Key_PageDown, QPoint(c.x(), rows - 1) },
    };
    for (const auto& [key, target] : targets) {
        if (event->key() == key) {
            // At an edge the clamped target is the current cell: Left in column 0 moves nothing
            // but still emits twice.
            select(clamped(target), 2);
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

void DrawGrid::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // A purely horizontal turn counts too. Only the sign matters, so each event moves one cell
    // however large its delta.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const int step = delta < 0 ? 1 : -1; // turning towards the user moves down or right
    const QPoint move
        = event->modifiers() & Qt::ControlModifier ? QPoint(step, 0) : QPoint(0, step);
    select(clamped(current + move), 2);
}

void DrawGrid::focusOutEvent(QFocusEvent* event)
{
    if (tip != nullptr)
        tip->hide();
    // Moves and the release that follow select nothing, even if the button is still held.
    dragging = false;
    QFrame::focusOutEvent(event);
}
