#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and what it depends on, has Debian's own checker
# look at it, reads its manual page against docs/using.md, then starts the program the way a
# launcher does: from the Exec line of the desktop entry it installs.
#   package_test.sh BUILD_DIR APP_ID SESSION_RUN
set -euo pipefail
fail() {
    echo "package: $*" >&2
    exit 1
}

# package_test.sh --launch ROOT COMMAND, inside the desktop session: start COMMAND from the
# unpacked package in ROOT, check its window and close it.
if [ "$1" = --launch ]; then
    root=$2
    command=$3
    PATH="$root/usr/bin:$PATH" sh -c "exec $command" 2>"$root/errors" &
    program=$!
    trap 'kill $program 2>/dev/null' EXIT
    # Each answer is read whole before it is looked at: a reader that stops early (grep -q,
    # head) can end the writer with SIGPIPE, which pipefail takes as a failure.
    windows=$(timeout 10 xdotool search --sync --onlyvisible --pid "$program" --name '^tolvar$') ||
        fail "no window from '$command': $(cat "$root/errors")"
    window=${windows%%$'\n'*}
    [[ $(xprop -id "$window" _NET_WM_ICON) == *CARDINAL* ]] || fail "the window has no icon"
    [[ $(xprop -id "$window" WM_CLASS) == *'"tolvar"'* ]] || fail "the window's class is not tolvar"
    xdotool windowactivate --sync "$window" key alt+F4
    code=0
    wait "$program" || code=$?
    trap - EXIT
    [ "$code" -eq 0 ] || fail "the program ended with $code: $(cat "$root/errors")"
    echo "started from the desktop entry ('$command') and closed with exit code 0"
    exit 0
fi

build=$1
id=$2
session=$3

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
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png" \
    usr/share/man/man1/tolvar.1.gz usr/share/doc/tolvar/copyright usr/share/doc/tolvar/changelog.gz; do
    grep -qx "./$f" <<<"$contents" || fail "$f is not in the package"
done

# Debian's checker finds no error and no warning.
checked=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $checked"
echo "lintian: no error, no warning"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# The manual page is docs/using.md made into one: it reads without a warning from groff, and holds
# that page's every heading and every term of its lists, read in UTF-8 whatever the caller's
# locale (in C, man writes "Nächster" as "Nachster").
using=$(dirname "$0")/../../docs/using.md
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l "$root/usr/share/man/man1/tolvar.1.gz" 2>"$root/man-warnings")
[ ! -s "$root/man-warnings" ] || fail "man tolvar: $(cat "$root/man-warnings")"
while IFS= read -r said; do
    grep -qF -- "$said" <<<"$page" || fail "man tolvar lacks '$said' of docs/using.md"
done < <(sed -n 's/^## //p; s/^- \*\*\([^*]*\)\*\*.*/\1/p' "$using")
echo "man tolvar: what docs/using.md says"

command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
[ -n "$command" ] || fail "the desktop entry has no Exec line"
"$session" -- "$0" --launch "$root" "$command"
