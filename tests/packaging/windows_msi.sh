#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix, as a person uses it: installed quietly
# (the zip's files, the Start menu entry, the entry in the list of installed programs with its
# name, version, publisher and icon), started from its Start menu entry, installed again, replaced
# by a newer version, and removed, leaving nothing of it behind.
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
    failures=0
    fail() {
        echo "FAIL: $*"
        failures=$((failures + 1))
    }
    # Windows' paths of the user's folders, and where Wine keeps them.
    unix() { winepath -u "$(wine cmd /c echo "$1" | tr -d '\r')"; }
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
        products=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r')
        icon=$(awk '$1 == "ProductIcon" { $1 = $2 = ""; sub(/^ +/, ""); print }' <<<"$products")
        [ -n "$icon" ] && [ -f "$(winepath -u "$icon")" ] || fail "$what: the entry has no icon ('$icon')"
    }

    wine msiexec /i "$msi" /qn || fail "the install ended with $?"
    check_installed "$version" "installed"

    # Started from the Start menu entry, it opens its window, and closes with exit code 0.
    wine start /wait "$(winepath -w "$shortcut")" &
    started=$!
    if window=$(timeout 60 xdotool search --sync --onlyvisible --name '^tolvar$'); then
        xdotool windowactivate --sync "${window%%$'\n'*}" key alt+F4
    else
        fail "the installed program showed no window"
    fi
    code=0
    wait "$started" || code=$?
    [ "$code" -eq 0 ] || fail "the installed program ended with $code"

    wine msiexec /i "$msi" /qn || fail "installing the same version again ended with $?"
    check_installed "$version" "installed again"
    wine msiexec /i "$newer" /qn || fail "installing the newer version ended with $?"
    check_installed "$next" "replaced by the newer version"

    wine msiexec /x "$newer" /qn || fail "the removal ended with $?"
    [ ! -e "$dir" ] || fail "the program's folder is left"
    [ ! -e "$programs" ] || fail "the Programs folder, empty, is left"
    [ ! -e "$shortcut" ] || fail "the Start menu entry is left"
    [ -z "$(entries)" ] || fail "the entry among the installed programs is left"
    ! wine reg query 'HKCU\Software\tolvar' >/dev/null 2>&1 || fail "HKCU\\Software\\tolvar is left"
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
