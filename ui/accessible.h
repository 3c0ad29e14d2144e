// What assistive technology sees of the window: the window as a window, the button panel as a
// panel, the buttons with their press action and one form of key binding, the board as a canvas
// whose table of 24 rows by 80 columns holds cells named by the state the screen shows in them,
// and the board's tip as a tool tip.
// Cell interfaces are made on demand and kept until the board goes. The layer reads the widgets;
// the grid tells assistive technology what changed through Qt's events about itself
// (QAccessible::updateAccessibility), which reach whatever listens: the platform's bridge to a
// screen reader, or a listener installed in Qt's place (QAccessible::installUpdateHandler).
#pragma once

namespace accessible {

// Makes the interfaces above the ones Qt hands out; once is enough, more calls do nothing.
void install();

} // namespace accessible
