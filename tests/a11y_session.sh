#!/usr/bin/env bash
# Runs a command in a desktop session that assistive technology can use: a private Xvfb with
# openbox, a D-Bus session bus, the AT-SPI bus, and the bus's IsEnabled set as Orca sets it
# (left off with TOLVAR_ASSISTIVE=off).
#   a11y_session.sh COMMAND [ARGS...]
set -euo pipefail

runtime=$(mktemp -d /tmp/tolvar-a11y-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 2560x1440x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r number <&3
export DISPLAY=":$number" XDG_RUNTIME_DIR=$runtime HOME=$runtime QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.05
done
if [ "${TOLVAR_ASSISTIVE:-on}" = on ]; then
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null
fi
# openbox takes a moment after announcing itself before it manages windows.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
sleep 0.5

"$@"
