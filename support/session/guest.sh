#!/usr/bin/env bash
# A test run from inside a person's desktop session leaves nothing there: run as the caller with
# a session bus, a home (its config, cache and data folders set, as desktops set them) and a temp
# folder of this script's own, it leaves no name and no connection on that bus, nothing new or
# changed in that home, and the temp folder as it was. The command is a test as ctest runs it;
# its own result is given as this one's (77, skipped, too), once what it left is checked.
#   guest.sh COMMAND [ARGS...]
set -uo pipefail
. "$(dirname "$0")/../shell/testing.sh"
bus=
cleanup() { [ -z "$bus" ] || kill "$bus"; }

home=$work/home
temp=$work/t # short: Chromium's socket lies four folders below, in a path of 107 bytes at most
mkdir -p "$home/.config/someapp" "$home/.cache" "$home/.local/share" "$temp"
echo "the person's own" >"$home/.config/someapp/settings"
dbus-daemon --session --fork --address="unix:path=$work/bus" --print-address=3 --print-pid=4 \
    3>"$work/address" 4>"$work/pid" || fail "no bus for the caller"
address=$(head -n 1 "$work/address")
bus=$(cat "$work/pid")

# What is on the caller's bus: the names that connections own, and how many connections there
# are besides the one that asks.
on_bus() {
    dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames | awk '$1 == "string" { print $2 }' |
        awk '/^":/ { unique++; next } { print } END { print unique - 1 " other connections" }' | sort
}
in_home() { (cd "$home" && find . -printf '%p\t%s\t%T@\n' | sort); }

names=$(on_bus)
files=$(in_home)
before=$(ls -A "$temp")
echo "the caller's bus before: $(tr '\n' ' ' <<<"$names")"

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" TMPDIR="$temp" DBUS_SESSION_BUS_ADDRESS="$address" \
    "$@"
code=$?

after=$(on_bus)
echo "the caller's bus after: $(tr '\n' ' ' <<<"$after")"
[ "$after" = "$names" ] || fail "the test left on the caller's bus: $(comm -13 <(echo "$names") \
<(echo "$after") | tr '\n' ' ')"
new=$(comm -13 <(echo "$files") <(in_home))
[ -z "$new" ] || fail "new or changed in the caller's home: $(cut -f1 <<<"$new" | tr '\n' ' ')"
left=$(ls -A "$temp")
[ "$left" = "$before" ] || fail "left in the temp folder: $(tr '\n' ' ' <<<"$left")"

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "nothing left on the caller's bus, in their home or their temp folder; the test ended with $code"
exit "$code"
