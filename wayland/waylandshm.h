// On Wayland the program's windows take their buffers from shared memory, where Qt paints them
// in software, with Qt's own decorations, and load no GPU renderer. Qt 6.4 loads its EGL
// client-buffer integration (Mesa's renderer, 56 MB resident) with the first window only to ask
// whether windows may have decorations; without an integration it answers no. The program's own
// integration answers yes and loads nothing. A client-buffer integration the user names in
// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION, or another platform in QT_QPA_PLATFORM, stays theirs.
// (Qt 6.5 no longer asks, and the integration is built only for Qt before it.)
#pragma once

namespace waylandshm {

// Makes the program's integration the one Qt's Wayland platform takes, unless the user chose
// one. Before the first window is made.
void install();

} // namespace waylandshm
