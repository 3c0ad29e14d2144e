// A client of the Wayland wire protocol, just enough to tell that a compositor answers on its
// socket: the messages written and read as they travel, without libwayland-client.
#pragma once

#include <QString>

// A Wayland client's first round trip on the socket at `socketPath`: wl_display.sync, answered
// by wl_callback.done within five seconds; whether it was answered.
bool waylandAnswers(const QString& socketPath);
