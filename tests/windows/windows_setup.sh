#!/usr/bin/env bash
# Readies the Windows tests: the zip unpacked afresh, as a person unpacks it, and a new Wine
# prefix made in a session of its own, the template of each test's prefix (session_run
# --wine-template).
#   windows_setup.sh ZIP WORK_DIR SESSION_RUN
set -euo pipefail
zip=$1
work=$2
session=$3
fail() {
    echo "windows: $*" >&2
    exit 1
}
[ -f "$zip" ] || fail "the zip $zip is missing: ./dev windows makes it"
command -v wine >/dev/null || fail "Wine is missing (Debian: wine, wine64)"
rm -rf "$work"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip") || fail "the zip did not unpack"
ls -R "$work/unpacked"
start=$SECONDS
"$session" --wine="$work/template" -- true || fail "no Wine prefix could be made"
echo "Wine prefix made in $((SECONDS - start)) s: $(du -sh "$work/template" | cut -f1)"
