// What the window's, the grid's and the button's tests share: a test case with a quiet window to
// test in, and the gestures a person makes at it, sent as the window system delivers them.
#pragma once

#include "platform.h"
#include "timer.h"
#include "umain.h"
#include "world/unittolvar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

// Something done to the window, for the columns of data-driven tests.
using Gesture = std::function<void(TfrmMain&)>;
Q_DECLARE_METATYPE(Gesture)

// The presses of a double click: press, release, double-click press; the button stays down.
inline void doubleClickPress(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(w, button, modifiers, pos);
    QTest::mouseRelease(w, button, modifiers, pos);
    QMouseEvent second(
        QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), button, button, modifiers);
    QApplication::sendEvent(w, &second);
}

// A double click as the window system delivers it: press, release, double-click press,
// release.
inline void doubleClick(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    doubleClickPress(w, pos, button, modifiers);
    QTest::mouseRelease(w, button, modifiers, pos);
}

inline void wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF pos(50, 50);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Sends a key press through the shortcut map first, as the window system does, optionally as
// an auto-repeat.
inline void pressKey(
    QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text, bool repeat)
{
    QTest::simulateEvent(w, true, key, modifiers, text, repeat);
}

// A test case whose tests make the window; each test's window is gone before the next begins.
class WindowCase : public QObject {
    Q_OBJECT

protected:
    WindowCase() { platform::install(); } // as the program, before its first window

    std::unique_ptr<TfrmMain> window;

    // A shown window whose timer is off and whose boards are empty.
    TfrmMain& quiet()
    {
        window.reset(); // the engine's rings belong to one window at a time
        window = std::make_unique<TfrmMain>();
        window->tmrAnimation->setEnabled(false);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was never exposed");
        unittolvar::A = unittolvar::Raum {};
        unittolvar::B = unittolvar::Raum {};
        window->Spielfeld->repaint();
        return *window;
    }

private slots:
    void cleanup() { window.reset(); }
};
