#!/usr/bin/env bash
# The cache of Debian's sources (tools/cached-source.sh): an entry is fetched once and then taken
# as it is; one whose source names a folder that is missing, that is not a source (emptied), or
# that cannot be read, is fetched again with one line saying so; a fetch that fails leaves no
# entry behind. Debian's fetch (debian-source.sh) is stood in for by a script beside a copy of
# the cache's, which counts its calls.
#   cache_test.sh TOOLS_DIR
set -uo pipefail
tools=$1
. "$(dirname "$0")/../../support/shell/testing.sh"
cleanup() { chmod -R u+rwx "$work"; }

mkdir "$work/tools"
cp "$tools/cached-source.sh" "$work/tools/"
cat >"$work/tools/debian-source.sh" <<'STUB'
#!/bin/sh
# debian-source.sh PACKAGE VERSION DIR, standing in: a source in DIR/src/PACKAGE-VERSION.
echo "$1" >>"$(dirname "$0")/calls"
if [ -n "${FAIL_FETCH:-}" ]; then
    echo "debian-source: Debian's source of $1 $2 could not be fetched" >&2
    exit 1
fi
mkdir -p "$3/src/$1-$2/debian"
echo "Source: $1" >"$3/src/$1-$2/debian/control"
echo "$3/src/$1-$2"
STUB
chmod +x "$work/tools/debian-source.sh"
entry=$work/cache/tolvar/qtwayland-6.4.2-1

# get: the cache's answer in $got, what it said on standard error in $said, its code in $code;
# $fetched counts the fetches so far.
get() {
    got=$("$work/tools/cached-source.sh" qt6-wayland 6.4.2-1 "$entry" 2>"$work/said")
    code=$?
    said=$(cat "$work/said")
    fetched=$(wc -l <"$work/tools/calls" 2>/dev/null || echo 0)
}
is_source() { [ -n "$1" ] && [ -r "$1/debian/control" ]; }

get
[ "$code" -eq 0 ] && is_source "$got" || fail "a new entry: code $code, folder '$got', said '$said'"
[ "$fetched" -eq 1 ] || fail "a new entry was fetched $fetched times, not once"
[ -z "$said" ] || fail "a new entry said '$said'"
first=$got

get
[ "$got" = "$first" ] && [ "$fetched" -eq 1 ] && [ -z "$said" ] ||
    fail "an entry whole was not taken as it is: '$got' (fetches: $fetched), said '$said'"

# again CASE: after CASE was done to the entry's folder, it is fetched again, saying so in one
# line that names the entry, and the answer is a source.
again() {
    local before=$fetched
    get
    is_source "$got" || fail "$1: the answer '$got' is no source (code $code)"
    [ "$fetched" -eq $((before + 1)) ] || fail "$1: fetched $((fetched - before)) times, not once"
    [ "$(wc -l <<<"$said")" -eq 1 ] && [[ $said == *"$entry"*"again"* ]] ||
        fail "$1: not one line naming the entry: '$said'"
    echo "$1: $said"
}

rm -rf "$first"
again "its folder removed"

rm -rf "$got/debian"
again "its folder emptied"

# As in a cache copied from another user: the entry names their folder, which is not here.
echo "/home/someone-else/.cache/tolvar/qtwayland-6.4.2-1/src/qt6-wayland-6.4.2" >"$entry/source"
again "naming another home's folder"

if [ "$(id -u)" -ne 0 ]; then # (root reads every folder)
    chmod 000 "$got"
    again "its folder unreadable"
fi

# A fetch that fails: said, and the next call fetches again.
rm -rf "$got"
FAIL_FETCH=1 get
[ "$code" -ne 0 ] && [ -z "$got" ] && [[ $said == *"could not be fetched"* ]] ||
    fail "a failed fetch: code $code, answer '$got', said '$said'"
before=$fetched
get
[ "$code" -eq 0 ] && is_source "$got" && [ "$fetched" -eq $((before + 1)) ] ||
    fail "after a failed fetch the entry was not made: code $code, '$got'"

finish cache
