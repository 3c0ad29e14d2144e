#!/usr/bin/env bash
# Builds Qt for another platform once per machine from Debian's own qtbase source, the same
# version as the host's Qt, and prints the prefix it is installed in:
#   build-qt.sh windows   64-bit Windows, with MinGW-w64 (shared libraries)
#   build-qt.sh web       WebAssembly, with Debian's emscripten (static libraries)
# The builds live in the user's cache, outside any clone, so every clone on this machine shares
# them, and they share one unpacked source. Our own changes to Qt are patches in
# tools/qt-patches/PLATFORM/, applied in the order of their names to a copy of the source made
# for the build. Each is built again only when the Qt version, its options, its patches or its
# toolchain change. Two builds for different platforms may run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
platform=${1:-}

fail() {
    echo "build-qt: $*" >&2
    exit 1
}

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) ||
    fail "the host's Qt is missing (Debian: qt6-base-dev), and its version names the source"
upstream=${version%%+*}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tolvar
mkdir -p "$cache"

# What both builds are left without: nothing the program uses.
lean=(-no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-tabletevent
    -no-feature-jpeg -no-feature-gif -no-feature-ico
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz)
# Where the host's Qt keeps its tools (moc, rcc, uic), which the builds run.
host=(-qt-host-path /usr)
host_cmake=(-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

patches=()
if [ -d "$here/qt-patches/$platform" ]; then
    for patch in "$here/qt-patches/$platform"/*.patch; do
        [ -f "$patch" ] && patches+=("$patch")
    done
fi

case $platform in
windows)
    toolchain=$here/../windows/mingw-w64-x86_64.cmake
    command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
        fail "the MinGW-w64 cross compiler is missing (Debian: g++-mingw-w64-x86-64-posix)"
    # Shared, as the zip ships it. (Qt 6.4.2 does not link its Windows platform plugin without
    # Direct2D, so that stays.)
    options=(-release -shared -strip -nomake examples -nomake tests -no-opengl "${lean[@]}")
    key=$( (echo "$version ${options[*]}" && cat "$toolchain" /dev/null "${patches[@]}") | sha256sum |
        cut -c1-12)
    prefix=$cache/qt-$upstream-mingw-$key
    configure=("${host[@]}" "${options[@]}" -- -G Ninja
        -DCMAKE_TOOLCHAIN_FILE="$prefix/$(basename "$toolchain")"
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ "${host_cmake[@]}")
    took="40 to 60 minutes on 2 cores"
    shipped="The Qt libraries in this folder are"
    ;;
web)
    command -v emcc >/dev/null || fail "emscripten is missing (Debian: emscripten)"
    # Static, as WebAssembly links it; single-threaded. OpenGL stays: Qt's compositor in the
    # page draws through WebGL. Nothing of Qt's tests is needed: the page is tested in a browser.
    # Small, for the download: built for size, and without the widgets, dialogs and text formats
    # that the program never shows but Qt's application, style and accessibility would link in
    # (the message box and the main window stay: Qt 6.4 does not build without them).
    small=(-optimize-size -no-feature-style-stylesheet -no-feature-tooltip -no-feature-whatsthis
        -no-feature-colordialog -no-feature-filedialog -no-feature-fontdialog
        -no-feature-inputdialog -no-feature-errormessage -no-feature-progressdialog
        -no-feature-wizard -no-feature-itemviews -no-feature-textedit -no-feature-mdiarea
        -no-feature-dockwidget -no-feature-calendarwidget -no-feature-datetimeedit
        -no-feature-graphicsview -no-feature-graphicseffect -no-feature-splashscreen
        -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
        -no-feature-pdf -no-feature-movie -no-feature-jalalicalendar -no-feature-hijricalendar
        -no-feature-islamiccivilcalendar -no-feature-systemtrayicon -no-feature-sessionmanager)
    options=(-release -static -nomake examples -nomake tests "${lean[@]}" -no-feature-testlib
        -qt-freetype -no-zstd "${small[@]}")
    emcc_version=$(EMSDK_PYTHON=/usr/bin/python3 emcc --version | sed -n 1p)
    key=$( (echo "$version ${options[*]} $emcc_version" && cat /dev/null "${patches[@]}") | sha256sum |
        cut -c1-12)
    prefix=$cache/qt-$upstream-wasm-$key
    configure=(-platform wasm-emscripten "${host[@]}" "${options[@]}" -- -G Ninja
        "${host_cmake[@]}")
    took="30 to 50 minutes on 2 cores"
    shipped="The Qt libraries built into this page are"
    ;;
*)
    fail "usage: build-qt.sh windows | web"
    ;;
esac

# One build of a platform at a time; a second caller waits for the first and uses its result.
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/qt-work-$platform-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/build" "$prefix"
log=$work/build.log
echo "build-qt: building Qt $upstream for $platform into $prefix ($took; log: $log)" >&2
# Debian's source, unpacked once per version for every build.
src=$("$here/cached-source.sh" qt6-base "$version" "$cache/qtbase-$version" "$log") ||
    fail "Debian's source of qt6-base $version could not be fetched (see $log)"
if [ ${#patches[@]} -gt 0 ]; then
    # The shared source stays as Debian made it: the build's copy is of links to its files, and
    # each file a patch changes is first made a file of its own.
    cp -al "$src" "$work/source"
    src=$work/source
    for patch in "${patches[@]}"; do
        for file in $(sed -n 's#^+++ b/\([^[:space:]]*\).*#\1#p' "$patch"); do
            if [ -f "$src/$file" ]; then
                cp "$src/$file" "$src/$file.copy" && mv "$src/$file.copy" "$src/$file"
            fi
        done
        patch -d "$src" -p1 --no-backup-if-mismatch <"$patch" >>"$log" 2>&1 ||
            fail "$(basename "$patch") does not apply to Qt's source (see $log)"
    done
fi

if [ "$platform" = windows ]; then
    # Qt's CMake files remember the toolchain file they were built with: a copy kept with the
    # build, not the one in this clone, which may go.
    cp "$toolchain" "$prefix/"
else
    # Qt's configure looks for emscripten in an SDK folder (EMSDK): its settings file naming the
    # root, emcc and the CMake platform file under that root, which finds its root by a script
    # beside it. Debian installs them elsewhere; a folder of links to them, kept with the build
    # (whose CMake files name it), serves. Debian's compiler cache is prebuilt and frozen:
    # EM_CACHE must not point elsewhere. Node finds the compiler's modules only in Debian's folder.
    export EMSDK=$prefix/emsdk EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs
    unset EM_CACHE
    mkdir -p "$EMSDK/emscripten"
    echo "EMSCRIPTEN_ROOT = '/emscripten'" >"$EMSDK/.emscripten"
    ln -s /usr/bin/emcc "$EMSDK/emscripten/emcc"
    ln -s /usr/share/emscripten/emranlib.py "$EMSDK/emscripten/emranlib.py"
    ln -s /usr/share/emscripten/cmake "$EMSDK/emscripten/cmake"
fi
(cd "$work/build" && "$src/configure" -prefix "$prefix" "${configure[@]}") >>"$log" 2>&1 ||
    fail "Qt's configure failed (see $log)"
cmake --build "$work/build" >>"$log" 2>&1 || fail "Qt's build failed (see $log)"
cmake --install "$work/build" >>"$log" 2>&1 || fail "Qt's install failed (see $log)"

# What ships beside Qt's code: its licence texts and where it was built from.
mkdir -p "$prefix/licenses"
cp "$src"/LICENSES/*.txt "$prefix/licenses/"
changed="unchanged"
if [ ${#patches[@]} -gt 0 ]; then
    cp "${patches[@]}" "$prefix/licenses/"
    changed="with the changes in $(cd "$prefix/licenses" && ls -- *.patch | paste -sd ' ' -) (beside this note)"
fi
cat >"$prefix/licenses/SOURCE.txt" <<NOTE
$shipped Qt $upstream (qtbase), built $changed from Debian's source package qt6-base $version (apt-get source qt6-base=$version; upstream at
https://download.qt.io/archive/qt/), for $platform with these configure options:
${options[*]}
They are used under the GNU Lesser General Public License version 3 (LGPL-3.0-only.txt), and
can be replaced by any compatible build of the same version.
NOTE
cp "$log" "$prefix/build.log"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
