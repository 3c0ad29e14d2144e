// What the program adds to Qt, outside its window, before the window is made: the interfaces
// that assistive technology sees of the window's parts (ui/accessible.h), and the adaptation of
// the platform it runs on, each in a folder of its own:
//   wayland/  buffers in shared memory, without a GPU renderer (waylandshm.h);
//   windows/  a sans-serif interface font where the one Windows names is missing
//             (interfacefont.h);
//   web/      in a browser, the grid's own canvas in the page and the window's layer for screen
//             readers (web.h).
// The window itself never asks which platform it is on.
#pragma once

namespace platform {

// Installs all of the above for the windows made from now on, each in the order it needs: the
// grid's picture format and the Wayland buffers before the first window, the page's layer once
// that window shows. After the application is made and before its first window; more calls do
// nothing.
void install();

} // namespace platform
