#!/usr/bin/env bash
# Cross-builds Qt for 64-bit Windows once per machine from Debian's own qtbase source, the same
# version as the host's Qt, and prints the prefix it is installed in. The build lives in the
# user's cache, outside any clone, so every clone on this machine shares it; it is built again
# only when the Qt version, the options below or the toolchain change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake

fail() {
    echo "build-qt: $*" >&2
    exit 1
}

# What Qt is left without: nothing the program uses. (Qt 6.4.2 does not link its Windows
# platform plugin without Direct2D, so that stays.)
options=(-release -shared -strip -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent
    -no-feature-jpeg -no-feature-gif -no-feature-ico
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz)

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    fail "the MinGW-w64 cross compiler is missing (Debian: g++-mingw-w64-x86-64-posix)"
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) ||
    fail "the host's Qt is missing (Debian: qt6-base-dev), and its version names the source"
upstream=${version%%+*}

key=$( (echo "$version ${options[*]}" && cat "$toolchain") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tolvar
prefix=$cache/qt-$upstream-mingw-$key
mkdir -p "$cache"

# One build at a time; a second caller waits for the first and then uses its result.
exec 9>"$cache/qt.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/qt-work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
log=$work/build.log
echo "build-qt: building Qt $upstream for Windows into $prefix (40 to 60 minutes on 2 cores; log: $log)" >&2

src=$("$here/../tools/debian-source.sh" qt6-base "$version" "$work/source" 2>>"$log") ||
    fail "Debian's source of qt6-base $version could not be fetched (see $log)"

# Qt's CMake files remember the toolchain file they were built with: a copy kept with the build,
# not the one in this clone, which may go.
mkdir -p "$work/build" "$prefix"
cp "$toolchain" "$prefix/"
(cd "$work/build" && "$src/configure" -prefix "$prefix" -qt-host-path /usr "${options[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/$(basename "$toolchain")" \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >>"$log" 2>&1 ||
    fail "Qt's configure failed (see $log)"
cmake --build "$work/build" >>"$log" 2>&1 || fail "Qt's build failed (see $log)"
cmake --install "$work/build" >>"$log" 2>&1 || fail "Qt's install failed (see $log)"

# What the zip ships beside Qt's DLLs: its licence texts and where it was built from.
mkdir -p "$prefix/licenses"
cp "$src"/LICENSES/*.txt "$prefix/licenses/"
cat >"$prefix/licenses/SOURCE.txt" <<NOTE
The Qt libraries in this folder are Qt $upstream (qtbase), built unchanged from Debian's
source package qt6-base $version (apt-get source qt6-base=$version; upstream at
https://download.qt.io/archive/qt/), cross-compiled with MinGW-w64 and these configure options:
${options[*]}
They are used under the GNU Lesser General Public License version 3 (LGPL-3.0-only.txt), and
can be replaced by any compatible build of the same version.
NOTE
cp "$log" "$prefix/build.log"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
