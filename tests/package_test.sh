#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and what it depends on, then starts the
# program the way a launcher does: from the Exec line of the desktop entry it installs.
#   package_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
fail() {
    echo "package: $*" >&2
    exit 1
}

cd "$build"
rm -f tolvar_*.deb
cpack -G DEB >/dev/null
deb=$(ls tolvar_*.deb)
echo "built $deb"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "no dependency on $lib"
done

recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
grep -q "\bqt6-wayland\b" <<<"$recommends" || fail "it does not recommend qt6-wayland"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in usr/bin/tolvar "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png"; do
    grep -qx "./$f" <<<"$contents" || fail "$f is not in the package"
done

root=$(mktemp -d)
cleanup() {
    [ -n "${program:-}" ] && kill "$program" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
[ -n "$command" ] || fail "the desktop entry has no Exec line"

exec 3< <(exec Xvfb -displayfd 1 -screen 0 2560x1440x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 10 number <&3 || fail "Xvfb did not start"
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
sleep 0.5 # openbox announces itself before it has finished starting

XDG_RUNTIME_DIR=$root PATH="$root/usr/bin:$PATH" sh -c "exec $command" 2>"$root/errors" &
program=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$program" --name '^tolvar$' | head -n 1) ||
    fail "no window from '$command': $(cat "$root/errors")"
xprop -id "$window" _NET_WM_ICON | grep -q 'CARDINAL' || fail "the window has no icon"
xprop -id "$window" WM_CLASS | grep -q '"tolvar"' || fail "the window's class is not tolvar"
sleep 0.3
xdotool windowactivate --sync "$window" key alt+F4
code=0
wait "$program" || code=$?
program=
[ "$code" -eq 0 ] || fail "the program ended with $code: $(cat "$root/errors")"
echo "started from the desktop entry ('$command') and closed with exit code 0"
