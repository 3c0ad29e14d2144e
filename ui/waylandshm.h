// On Wayland the program's windows take their buffers from shared memory, where Qt paints them
// in software, with Qt's own decorations, and load no GPU renderer. Qt 6.4 loads its EGL
// client-buffer integration (Mesa's renderer, 56 MB resident) with the first window only to ask
// whether windows may have decorations; without an integration it answers no. The program's own
// integration answers yes and loads nothing. A client-buffer integration the user names in
// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION, or another platform in QT_QPA_PLATFORM, stays theirs.
#pragma once

namespace waylandshm {

#if TOLVAR_WAYLAND_SHM
// Makes the program's integration the one Qt's Wayland platform takes, unless the user chose
// one. Before the first window is shown.
void install();
#else
inline void install() { }
#endif

} // namespace waylandshm
