/*
 * Draws the window's frame on Wayland and answers the mouse and touch events that fall on it.
 * install() puts the plugin's key in the environment; Qt looks the plugin up by that key and has
 * it create a TitleBar, which it then calls for margins, painting and input. The close button is
 * drawn and hit-tested through one rectangle, so the two cannot drift apart. Mouse presses and
 * releases are recognised by comparing an event's buttons with those stored at the event before.
 */
#include "titlebar.h"

#include "fixedsize.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QtPlugin>
#include <QtWaylandClient/private/qwaylandabstractdecoration_p.h>
#include <QtWaylandClient/private/qwaylanddecorationplugin_p.h>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

using namespace QtWaylandClient;

constexpr char key[] = "tolvar"; // as in titlebar.json

// The frame around the window's client area: the bar on top and a thin border.
constexpr int border = 3;
// In the order left, top, right, bottom: a client area of 200 x 100 makes a whole of 206 x 133.
constexpr QMargins frame(border, 30, border, border);
constexpr int iconSize = 22;
constexpr int buttonSize = 18;
constexpr int spacing = 5;

class TitleBar : public QWaylandAbstractDecoration {
protected:
    QMargins margins(MarginsType type) const override
    {
        // Called as each configure is applied, from the first on: the guard is in place before
        // the compositor could send another.
        fixedsize::guard(waylandWindow());
        // The frame has no shadow, hence empty margins when only shadows are asked for.
        return type == ShadowsOnly ? QMargins() : frame;
    }

    void paint(QPaintDevice* device) override
    {
        // Repeated for a shell surface made since; where a guard is already in place the call does
        // nothing.
        fixedsize::guard(waylandWindow());
        const QRect whole = waylandWindow()->windowContentGeometry();
        const QPalette palette;
        const bool active = waylandWindow()->isActive();
        const QColor ink
            = palette.color(active ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        QPainter painter(device);
        painter.fillRect(whole, palette.color(QPalette::Active, QPalette::Window));
        painter.setPen(palette.color(QPalette::Active, QPalette::Mid));
        // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, so
        // both are pulled in to keep it on the surface.
        painter.drawRect(whole.adjusted(0, 0, -1, -1));

        const QRect strip(whole.left(), whole.top(), whole.width(), frame.top());
        const QIcon icon = window()->icon();
        int titleLeft = strip.left() + frame.left() + spacing;
        if (!icon.isNull()) {
            icon.paint(&painter,
                QRect(
                    titleLeft, strip.top() + (strip.height() - iconSize) / 2, iconSize, iconSize));
            titleLeft += iconSize + spacing;
        }
        // The title in the middle of the bar, between the icon and the button, elided to fit.
        const QRect button = closeButton();
        // Half the title's width: the shorter way from the centre, so that the title stays
        // centred. With a whole 200 wide from x 0 and an icon, the centre is 99, the left side
        // gives 99 - 35 = 64 and the right 174 - 5 - 99 = 70; room is 64 and the title gets 128
        // pixels.
        const int room
            = qMin(strip.center().x() - titleLeft, button.left() - spacing - strip.center().x());
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        const QString title = painter.fontMetrics().elidedText(
            window()->title(), Qt::ElideRight, qMax(0, 2 * room));
        painter.setPen(ink);
        painter.drawText(QRect(strip.center().x() - room, strip.top(), 2 * room, strip.height()),
            Qt::AlignCenter | Qt::TextSingleLine, title);

        // The close button: a cross.
        QPen pen(ink, 2);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cross = QRectF(button).adjusted(5, 5, -5, -5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.bottomLeft(), cross.topRight());
    }

    bool handleMouse(QWaylandInputDevice* device, const QPointF& local, const QPointF&,
        Qt::MouseButtons buttons, Qt::KeyboardModifiers) override
    {
        const QPoint at = local.toPoint();
        if (clientArea().contains(at)) {
            // Stored here too, or a button pressed in the window and dragged onto the frame would
            // count as a new press there.
            setMouseButtons(buttons);
            return false; // the window's own
        }
#if QT_CONFIG(cursor)
        if (device != nullptr)
            waylandWindow()->restoreMouseCursor(device);
#endif
        // The close button closes at a release over it of a press that began there.
        if (closeButton().contains(at)) {
            if (isLeftClicked(buttons))
                pressedClose = true;
            else if (isLeftReleased(buttons) && pressedClose)
                QWindowSystemInterface::handleCloseEvent(window());
        } else if (bar().contains(at) && device != nullptr) {
            if (isRightClicked(buttons))
                showWindowMenu(device);
            else
                startMove(device, buttons);
        }
        // Comes after the release test above, which still needs the flag.
        if (!(buttons & Qt::LeftButton))
            pressedClose = false;
        // Stored last: the click and release tests above compare the new buttons with the stored
        // ones, and would see no change if these were stored first.
        setMouseButtons(buttons);
        return true;
    }

    bool handleTouch(QWaylandInputDevice* device, const QPointF& local, const QPointF&,
        QEventPoint::State state, Qt::KeyboardModifiers) override
    {
        const QPoint at = local.toPoint();
        // Touch acts on the press alone: the close button waits for no release here.
        if (state != QEventPoint::Pressed || clientArea().contains(at))
            return false;
        QWaylandShellSurface* shellSurface = waylandWindow()->shellSurface();
        if (closeButton().contains(at))
            QWindowSystemInterface::handleCloseEvent(window());
        else if (bar().contains(at) && device != nullptr && shellSurface != nullptr)
            shellSurface->move(device);
        return true;
    }

private:
    // In the surface's coordinates: the window's client area, the bar above it between the
    // borders, and the close button at the bar's right end.
    QRect clientArea() const { return waylandWindow()->windowContentGeometry() - frame; }
    QRect bar() const
    {
        const QRect whole = waylandWindow()->windowContentGeometry();
        // For a whole 200 wide from the origin: x 3 to 196, y 3 to 29, ending just above the
        // client area at y 30.
        return QRect(whole.left() + border, whole.top() + border, whole.width() - 2 * border,
            frame.top() - border);
    }
    QRect closeButton() const
    {
        const QRect whole = waylandWindow()->windowContentGeometry();
        // For the same whole: x = 200 - 3 - 5 - 18 = 174 and y = (30 - 18) / 2 = 6.
        return QRect(whole.right() + 1 - border - spacing - buttonSize,
            whole.top() + (frame.top() - buttonSize) / 2, buttonSize, buttonSize);
    }

    bool pressedClose = false;
};

class TitleBarPlugin : public QWaylandDecorationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QWaylandDecorationFactoryInterface_iid FILE "titlebar.json")

public:
    QWaylandAbstractDecoration* create(const QString&, const QStringList&) override
    {
        return new TitleBar;
    }
};

} // namespace

// The plugin is built into the program, not loaded from a file; without this registration Qt would
// find nothing under the key.
Q_IMPORT_PLUGIN(TitleBarPlugin)

namespace titlebar {

void install()
{
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_DECORATION"))
        qputenv("QT_WAYLAND_DECORATION", key);
}

} // namespace titlebar

#include "titlebar.moc"
