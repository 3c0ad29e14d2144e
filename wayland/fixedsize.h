// A window of fixed size stays connected whatever state the compositor configures it in. A
// compositor may configure a window maximised of its own accord (weston does for its maximise
// key, Super+Shift+M, whatever the window's size hints), and xdg-shell then requires the window
// to take the size it was given: weston disconnects the program at the next frame where the
// window keeps its own size. Qt 6.4 acknowledges every configure it receives, and keeps the
// fixed size. The guard reads the configure events of the window's xdg_toplevel before Qt does:
// a maximised one for a window whose minimum and maximum sizes are equal it leaves unacknowledged
// and answers by asking to be unmaximised, and Qt acknowledges the compositor's next configure
// instead (xdg-shell lets a client acknowledge only the last of the configures it received). So
// the window is never maximised, keeps its place and its size, and the compositor never sees a
// frame out of step with a configure acknowledged. Fullscreen needs no guard: a fullscreen
// window may be smaller than the screen, and Qt then draws no title bar.
#pragma once

namespace QtWaylandClient {
class QWaylandWindow;
}

namespace fixedsize {

// Guards the window's xdg_toplevel, once; again for each shell surface Qt makes for it (when it
// is shown again). Nothing where the window has no xdg_toplevel.
void guard(QtWaylandClient::QWaylandWindow* window);

} // namespace fixedsize
