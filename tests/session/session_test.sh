#!/usr/bin/env bash
# The session helper itself: a part that fails is started again, and one that keeps failing
# stops the session at once with its name and its last words, without running the command; a
# desktop that cannot start skips the command when asked to (its X display failing still fails it);
# a command that fails or runs out of its time limit is said with the session's parts as they are;
# the session's bus starts none of the services the machine has installed, only those its desktop
# names in the table.
# openbox is stood in for by a script that fails as openbox does when it cannot open the display.
#   session_test.sh SESSION_RUN
set -uo pipefail
session=$1
. "$(dirname "$0")/../../support/shell/testing.sh"

mkdir "$work/bin"
real=$(command -v openbox)
# Fails the first FAILS times it is started, then is openbox.
cat >"$work/bin/openbox" <<STUB
#!/bin/sh
n=\$(cat "$work/count" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$work/count"
if [ "\$n" -lt "\$FAILS" ]; then
    echo "Failed to open the display from the DISPLAY environment variable" >&2
    exit 1
fi
exec "$real" "\$@"
STUB
chmod +x "$work/bin/openbox"

# Once: started again, and the command runs in a whole session.
rm -f "$work/count" "$work/ran"
FAILS=1 PATH="$work/bin:$PATH" "$session" -- sh -c "touch '$work/ran'; xprop -root _NET_SUPPORTING_WM_CHECK" \
    >"$work/out" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "after one failed start the session did not come up: $code, $(cat "$work/out")"
[ -f "$work/ran" ] || fail "after one failed start the command did not run"
[ "$(cat "$work/count")" = 2 ] || fail "openbox was started $(cat "$work/count") times, not twice"

# Always: no command, exit code 125, and the message names the part and gives its words.
rm -f "$work/count" "$work/ran"
FAILS=99 PATH="$work/bin:$PATH" "$session" -- touch "$work/ran" >"$work/out" 2>&1
code=$?
[ "$code" -eq 125 ] || fail "a session without its window manager ended with $code, not 125"
[ ! -f "$work/ran" ] || fail "the command ran in a session without a window manager"
grep -q "openbox" "$work/out" || fail "the message does not name openbox: $(cat "$work/out")"
grep -q "Failed to open the display" "$work/out" ||
    fail "the message does not give openbox's last words: $(cat "$work/out")"
[ "$(cat "$work/count")" = 3 ] || fail "openbox was started $(cat "$work/count") times, not 3"
echo "message: $(head -n 1 "$work/out")"

# Asked to skip where its desktop cannot start: the code of a skip, saying why, the command not
# run; the X display below the desktop failing still fails it.
rm -f "$work/count" "$work/ran"
FAILS=99 PATH="$work/bin:$PATH" "$session" --skip-if-desktop-fails -- touch "$work/ran" \
    >"$work/out" 2>&1
code=$?
[ "$code" -eq 77 ] || fail "a desktop that cannot start, asked to skip, ended with $code, not 77"
[ ! -f "$work/ran" ] || fail "the command ran in a session without its desktop"
grep -q "skipped: openbox cannot start here: " "$work/out" &&
    grep -q "Failed to open the display" "$work/out" ||
    fail "the skip does not say why: $(cat "$work/out")"
mkdir "$work/nox"
printf '#!/bin/sh\necho "no screens found" >&2\nexit 1\n' >"$work/nox/Xvfb"
chmod +x "$work/nox/Xvfb"
PATH="$work/nox:$PATH" "$session" --skip-if-desktop-fails -- touch "$work/ran" >"$work/out" 2>&1
code=$?
[ "$code" -eq 125 ] || fail "an X display that cannot start, asked to skip, gave $code, not 125"
[ ! -f "$work/ran" ] || fail "the command ran in a session without an X display"

# A command that fails: its exit code, how it ended and the parts.
"$session" -- sh -c 'exit 3' >"$work/out" 2>&1
code=$?
[ "$code" -eq 3 ] || fail "a command that exited with 3 gave $code"
grep -q "exited with 3 after" "$work/out" && grep -q "^openbox (running)" "$work/out" ||
    fail "a command that failed was not said with the session's parts: $(cat "$work/out")"

# A command that runs out of its time limit: stopped, exit code 124, and said.
"$session" --time-limit=1 -- sleep 60 >"$work/out" 2>&1
code=$?
[ "$code" -eq 124 ] || fail "a command past its time limit ended with $code, not 124"
grep -q "ran out of its time limit" "$work/out" && grep -q "^Xvfb (running)" "$work/out" ||
    fail "a command past its time limit was not said with the parts: $(cat "$work/out")"

# The bus starts no service installed where a session bus looks for them (here a folder of the
# machine's data folders, XDG_DATA_DIRS, as KDE's portal and notification daemon are installed):
# asked for it, it says there is no such service, and the service never ran.
mkdir -p "$work/share/dbus-1/services"
cat >"$work/share/dbus-1/services/org.tolvar.Installed.service" <<SERVICE
[D-BUS Service]
Name=org.tolvar.Installed
Exec=/bin/sh -c 'touch "$work/started"; sleep 5'
SERVICE
ask() {
    dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.DBus / \
        "org.freedesktop.DBus.$1" "${@:2}" 2>&1
}
export -f ask
XDG_DATA_DIRS="$work/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" "$session" \
    --desktop=none -- bash -c 'ask ListActivatableNames; ask StartServiceByName \
        string:org.tolvar.Installed uint32:0' >"$work/out" 2>&1
! grep -q '"org.tolvar.Installed"' "$work/out" && grep -q "ServiceUnknown" "$work/out" ||
    fail "the session's bus knew of an installed service: $(cat "$work/out")"
[ ! -e "$work/started" ] || fail "the session's bus started an installed service"
# None of the machine's own is known to it either, but dconf's, the store of the session's settings
# (which writes into the session's folder).
for file in /usr/share/dbus-1/services/*.service; do
    [ -e "$file" ] || continue
    name=$(sed -n 's/^Name=//p' "$file")
    [ "$name" = ca.desrt.dconf ] && continue
    grep -q "\"$name\"" "$work/out" && fail "the session's bus would start $name ($file)"
done
# A desktop's own it starts: KWin's global shortcuts on X11.
if command -v kwin_x11 >/dev/null; then
    "$session" --desktop=kwin-x11 -- bash -c 'ask ListActivatableNames' >"$work/out" 2>&1
    grep -q '"org.kde.kglobalaccel"' "$work/out" ||
        fail "a KWin session's bus does not start KWin's global shortcuts: $(cat "$work/out")"
fi

finish "session helper"
