#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix, as a person uses it: installed quietly
# (the zip's files, the Start menu entry, the entry in the list of installed programs with its
# name, version, publisher and icon), started from its Start menu entry, installed again, replaced
# by a newer version, and removed, leaving nothing of it behind. WORK_DIR, with the prefix, goes
# once the test has passed.
#   windows_msi.sh MSI SOURCES WORK_DIR SESSION_RUN
# SOURCES holds the installer's sources beside the folder it was made of (windows/deploy.cmake),
# from which the newer version is built.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
    shift
    msi=$1
    newer=$2
    version=$3
    next=$4
    zip_files=$5
    wine_exit=$(dirname "$0")/../../support/wine/wine_exit.sh
    failures=0
    fail() {
        echo "FAIL: $*"
        failures=$((failures + 1))
    }
    # windows COMMAND [ARGUMENTS...] runs a command by wine_exit.sh (see there for the words it
    # takes), which says its exit code as Windows has it, and ends with 0 if that is 0; $ended
    # says how it ended: "exit code N", "never started: ..." or "no exit code: ...". Elsewhere
    # only what Wine's programs print counts, never how Wine's process ends.
    windows() {
        ended=$("$wine_exit" "$@" | tail -n 1)
        ended=${ended#wine_exit: }
        # Now and then (about once in 40 runs of this test) Wine cannot start a program just
        # after another one in the same prefix has ended, and cmd says it knows no such
        # command; nothing has run then, so once more, a second later.
        if [[ $ended == "never started: cmd could not run"* ]]; then
            echo "windows: $1 did not start ($ended); once more" >&2
            sleep 1
            ended=$("$wine_exit" "$@" | tail -n 1)
            ended=${ended#wine_exit: }
        fi
        [ "$ended" = "exit code 0" ]
    }
    # Windows' paths of the user's folders, and where Wine keeps them.
    unix() { winepath -u "$(wine cmd /c echo "$1" | tr -d '\r')" || true; }
    dir=$(unix '%LOCALAPPDATA%')/Programs/tolvar
    programs=$(unix '%LOCALAPPDATA%')/Programs
    shortcut=$(unix '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs/tolvar.lnk
    # The entry in the list of installed programs: Windows keeps a per-user one under HKCU,
    # Wine under HKLM; its icon is the product's, under HKCU for a per-user product.
    uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'
    entries() {
        local out
        out=$(wine reg query "HKCU\\$uninstall" /s 2>/dev/null || true)
        out+=$(wine reg query "HKLM\\$uninstall" /s 2>/dev/null || true)
        tr -d '\r' <<<"$out" | awk '/^HKEY/ { key = $0 } /DisplayName.*REG_SZ +tolvar$/ { print key }'
    }
    value() {
        wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
            awk -v n="$2" '$1 == n { $1 = $2 = ""; sub(/^ +/, ""); print }'
    }
    installed_files() { (cd "$dir" && find . -type f | sed 's|^\./||' | sort); }
    check_installed() {
        local version=$1 what=$2
        [ "$(installed_files)" = "$zip_files" ] || fail "$what: the installed files are not the zip's"
        [ -f "$shortcut" ] || fail "$what: no Start menu entry"
        local keys
        keys=$(entries)
        [ "$(wc -l <<<"$keys")" -eq 1 ] && [ -n "$keys" ] ||
            fail "$what: not one entry among the installed programs: '$keys'"
        [ "$(value "$keys" DisplayVersion)" = "$version" ] || fail "$what: the entry's version is not $version"
        [ "$(value "$keys" Publisher)" = "tolvar developers" ] || fail "$what: the entry's publisher is not 'tolvar developers'"
        local products icon
        products=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' || true)
        icon=$(awk '$1 == "ProductIcon" { $1 = $2 = ""; sub(/^ +/, ""); print }' <<<"$products")
        [ -n "$icon" ] && [ -f "$(winepath -u "$icon")" ] || fail "$what: the entry has no icon ('$icon')"
    }

    windows msiexec /i "$msi" /qn || fail "the install ended with $ended"
    check_installed "$version" "installed"

    # The installed program's visible windows (none also where xdotool gives up at an X error,
    # as when a window goes while it looks).
    shown() { xdotool search --onlyvisible --name '^tolvar$' 2>/dev/null; }
    # Looks for the installed program's window for up to 60 s, closes it as a person does, and
    # looks until it has gone, for up to 30 s; whether it has, and if not, $unclosed says why (a
    # program that shows no window is ended).
    close_window() {
        local window=
        for _ in $(seq 300); do
            window=$(shown) && break
            sleep 0.2
        done
        if [ -z "$window" ]; then
            unclosed="it showed no window"
            wine taskkill /f /im tolvar.exe >/dev/null 2>&1 || true
            return 1
        fi
        xdotool windowactivate --sync "${window%%$'\n'*}" key alt+F4
        for _ in $(seq 150); do
            shown >/dev/null || return 0
            sleep 0.2
        done
        unclosed="its window did not close"
        return 1
    }

    # Started from the Start menu entry, it opens its window. Wine's shell starts a shortcut's
    # program without a handle to it, so start /wait neither waits for it nor has its exit code:
    # that is the program's started where it is installed, below.
    wine start "$(winepath -w "$shortcut")" || true
    close_window || fail "the installed program, started from its Start menu entry: $unclosed"

    # Started where it is installed, it closes with exit code 0 (start /wait ends with the
    # program's; "" is the console title, which start takes first). How it ended comes back from
    # the background through a file.
    ended_file=$XDG_RUNTIME_DIR/installed-program.ended
    (
        windows start /wait "" "$(winepath -w "$dir/tolvar.exe")" || true
        echo "$ended" >"$ended_file"
    ) &
    started=$!
    close_window || fail "the installed program: $unclosed"
    wait "$started"
    ended=$(cat "$ended_file")
    [ "$ended" = "exit code 0" ] || fail "the installed program ended with $ended"

    windows msiexec /i "$msi" /qn || fail "installing the same version again ended with $ended"
    check_installed "$version" "installed again"
    windows msiexec /i "$newer" /qn || fail "installing the newer version ended with $ended"
    check_installed "$next" "replaced by the newer version"

    windows msiexec /x "$newer" /qn || fail "the removal ended with $ended"
    [ ! -e "$dir" ] || fail "the program's folder is left"
    [ ! -e "$programs" ] || fail "the Programs folder, empty, is left"
    [ ! -e "$shortcut" ] || fail "the Start menu entry is left"
    [ -z "$(entries)" ] || fail "the entry among the installed programs is left"
    # reg query ends with exit code 1 where the key is missing, 0 where it is there.
    windows reg query 'HKCU\Software\tolvar' 2>/dev/null || true
    case $ended in
    "exit code 1") ;;
    "exit code 0") fail "HKCU\\Software\\tolvar is left" ;;
    *) fail "whether HKCU\\Software\\tolvar is left is not known: reg query ended with $ended" ;;
    esac
    [ -z "$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' 2>/dev/null | tr -d '\r' |
        grep '^HKEY.*Products\\')" ] || fail "the product's registration is left"
    echo "$failures failed"
    [ "$failures" -eq 0 ]
    exit
fi

msi=$1
sources=$2
work=$3
session=$4
[ -f "$msi" ] || {
    echo "windows_msi: the installer $msi is missing: ./dev windows makes it" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work"
# The newer version: the same files under the next version number.
stage=$(basename "$msi" .msi) # tolvar-VERSION-windows-x86_64
version=${stage#tolvar-}
version=${version%%-*}
next=${version%.*}.$((${version##*.} + 1))
(cd "$sources" && wixl -a x64 -D Version="$next" -D Stage="$stage" -D Icon=tolvar.ico \
    -o "$work/newer.msi" tolvar.wxs files.wxs)
zip_files=$(unzip -Z1 "${msi%.msi}.zip" | grep -v '/$' | sed "s|^$stage/||" | sort)
"$session" --wine="$work/prefix" -- "$0" --inside "$msi" "$work/newer.msi" "$version" "$next" \
    "$zip_files"
rm -rf "$work"
