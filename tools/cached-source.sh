#!/usr/bin/env bash
# Debian's source of PACKAGE at VERSION, fetched once into the cache entry DIR (debian-source.sh)
# and kept there; prints the unpacked folder, which DIR/source names. An entry whose source names
# a folder that is missing or cannot be read (a cache copied from another user, a home moved) is
# made again, with a line saying so. One caller at a time makes an entry; the next waits for it
# and takes it. What fetching prints goes to LOG (standard error unless given). With --binary,
# Debian's binary package unpacked instead (debian-source.sh --binary).
#   cached-source.sh [--binary] PACKAGE VERSION DIR [LOG]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=()
if [ "${1:-}" = --binary ]; then
    binary=(--binary)
    shift
fi
package=$1
version=$2
dir=$3
log=${4:-}

mkdir -p "$(dirname "$dir")"
exec 8>"$dir.lock"
flock 8
if [ -f "$dir/source" ]; then
    src=$(cat "$dir/source")
    if [ -r "$src/debian/control" ]; then
        echo "$src"
        exit 0
    fi
    echo "cached-source: $dir names $src, which is missing, cannot be read or holds no" \
        "source: fetching $package $version again" >&2
fi
chmod -R u+rwX "$dir" 2>/dev/null || true # an entry of one's own made unreadable, to be removed
rm -rf "$dir"
mkdir -p "$dir"
# Standard error as it is unless told: reopened as /dev/stderr, a file of another user's that this
# one may write to but not open would refuse it.
fetch() { "$here/debian-source.sh" "${binary[@]}" "$package" "$version" "$dir" >"$dir/source.new"; }
if [ -n "$log" ]; then
    fetch 2>>"$log"
else
    fetch
fi
mv "$dir/source.new" "$dir/source"
cat "$dir/source"
