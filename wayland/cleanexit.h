// The program ends when its window is closed, however busy the machine. Qt 6.4's Wayland client
// reads the connection in a thread of its own, for which the main thread prepares each read; on
// the way out it tells that thread to quit, and where the thread had not yet started a read the
// main thread prepared for it, it quits without cancelling the read. libwayland then waits for
// that reader before any other may read, so Qt's second reading thread (for frame callbacks)
// waits for ever in wl_display_read_events(), and the main thread for it. On a loaded machine
// one close in a few dozen hung so; with the reading thread slowed, one in three. A round trip
// on the main thread once the window is gone lets the reading thread finish the read it holds
// and leaves it none to quit with.
#pragma once

namespace cleanexit {

// Makes the round trip as the application ends, after its windows. Once the application is made.
void install();

} // namespace cleanexit
