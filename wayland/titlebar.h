// Where the compositor draws no title bar (weston, GNOME's mutter), Qt draws one on the window's
// own surface with a decoration plugin. Qt 6.4's own (bradient) draws a maximise button whatever
// the window's size hints, which maximises the fixed window (on mutter it jumps to the screen's
// corner; weston disconnects the program, whose window keeps its size), and takes its edges for
// resizing. The program's title bar is drawn for the window it has, of fixed size: its icon, its
// title in the middle, and a close button; a left press on it moves the window (as the compositor
// moves it, a double-click does the same), a right press opens the compositor's window menu, and
// its edges do nothing. It also guards the window against a maximised configure the compositor
// sends of its own accord (fixedsize.h). A decoration the user names in QT_WAYLAND_DECORATION
// stays theirs.
#pragma once

namespace titlebar {

// Makes the program's title bar the one Qt's Wayland platform draws, unless the user chose one.
// Before the first window is made.
void install();

} // namespace titlebar
