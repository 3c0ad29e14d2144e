#!/usr/bin/env bash
# Fetches Debian's source package PACKAGE at VERSION and unpacks it, Debian's patches applied,
# into DIR; prints the unpacked folder. The source comes from the machine's own apt sources read
# as deb-src, through a private apt state in DIR: the system's sources and lists are left as they
# are. apt checks what it downloads against the archive's signed index. apt's output goes to
# standard error. With --binary, the binary package PACKAGE at VERSION instead, unpacked as it
# would be installed (its files under the folder printed, its control file as debian/control)
# without installing it: for files a test wants that would change the machine if installed.
#   debian-source.sh [--binary] PACKAGE VERSION DIR
set -euo pipefail
types=deb-src
if [ "${1:-}" = --binary ]; then
    types=deb
    shift
fi
package=$1
version=$2
dir=$3

fail() {
    echo "debian-source: $*" >&2
    exit 1
}
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (Debian: dpkg-dev)"

state=$dir/apt
mkdir -p "$state/lists/partial" "$state/parts" "$dir/src"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed "s/^Types:.*/Types: $types/" "$f" >"$state/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n "s/^deb[[:space:]]/$types /p" "$f" >"$state/parts/$(basename "$f")"
done
apt=(apt-get -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/parts"
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state" -o "APT::Sandbox::User=root")
"${apt[@]}" update -qq >&2 || fail "apt could not read the source index"
if [ "$types" = deb ]; then
    (cd "$dir/src" && "${apt[@]}" download -qq "$package=$version" >&2) ||
        fail "Debian's package $package $version could not be fetched"
    deb=$(find "$dir/src" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    [ -n "$deb" ] || fail "Debian's package $package $version did not download"
    mkdir -p "$dir/src/$package-$version/debian"
    dpkg-deb -x "$deb" "$dir/src/$package-$version"
    dpkg-deb -f "$deb" >"$dir/src/$package-$version/debian/control"
    rm "$deb"
else
    (cd "$dir/src" && "${apt[@]}" source -qq "$package=$version" >&2) ||
        fail "Debian's source of $package $version could not be fetched"
fi
src=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
[ -n "$src" ] || fail "the source of $package $version did not unpack"
rm -rf "$state"
echo "$src"
