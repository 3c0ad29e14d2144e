#!/usr/bin/env bash
# Runs the benchmarks and measures the running window and the page, each in a private session:
#   run.sh BUILD SECONDS
# BUILD is the Linux build folder, with BUILD-windows (the Windows build) and BUILD/web (the page)
# beside it, all built (./dev bench builds them first); SECONDS a state.
set -euo pipefail
build=$1
seconds=$2
here=$(dirname "$0")

"$build/bench/world_bench"
"$build/bench/grid_bench"

# Instructions per tick on a busy board, counted by callgrind in the benchmark above: only inside
# the tick's handler, summed over the benchmark's calls of it.
tick='TfrmMain::Auswerten()'
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$build/tick.callgrind" \
    --collect-atstart=no "--toggle-collect=$tick" \
    "$build/bench/grid_bench" --benchmark_filter=BM_TickBusyBoard --benchmark_min_time=0.01 \
    >/dev/null 2>&1
counted=$(callgrind_annotate --tree=caller --inclusive=yes "$build/tick.callgrind" 2>/dev/null |
    sed -n 's/^ *\([0-9,]*\) .*< .*BM_TickBusyBoard.* (\([0-9]*\)x).*/\1 \2/p' | head -n 1 | tr -d ,)
if [ -z "$counted" ] || [ "${counted%% *}" -eq 0 ]; then
    echo "bench: callgrind counted nothing in $tick called from BM_TickBusyBoard; was either renamed?" >&2
    exit 1
fi
awk '{ printf "a tick on a busy board: %d instructions (callgrind, %d ticks)\n", $1 / $2, $2 }' \
    <<<"$counted"

# The window's own figures, each in a private desktop session.
session=$build/support/session/session_run
probe=$build/bench/window_probe
# On each desktop of the sessions' table that shows a window (support/session/desktops.txt), the
# bare X display aside.
for desktop in $(awk -F'|' '/^[a-z]/ && $2 !~ /none/ && $5 !~ /x-answers/ { print $1 }' \
    "$here/../support/session/desktops.txt"); do
    echo "== $desktop"
    "$session" --desktop="$desktop" -- "$probe" "$seconds"
done
echo "== openbox with Orca listening (AT-SPI bus on, speech to its log only)"
"$session" --accessibility -- "$here/orca_probe.sh" "$probe" "$seconds"
echo "== Windows: the probe cross-built, under Wine in Xvfb and openbox"
"$session" --wine="$PWD/$build/wine/bench-prefix" -- wine "$build-windows/window_probe.exe" \
    "$seconds"
rm -rf "$build/wine/bench-prefix" # 700 MB

echo "== The page: headless Chromium, WebGL and compositing in software"
# In turns with the same page without its layer for screen readers.
bare=$build/web-without-access
rm -rf "$bare"
cp -r "$build/web" "$bare"
rm "$bare/access.js"
sed -i '/access\.js/d' "$bare/index.html"
# (The browser in a session too, with its own home, runtime folder and bus; no display.)
for round in 1 2; do
    echo "-- round $round, the page (in the first, at rest and stopped against its floor)"
    "$session" --desktop=none -- "$build/bench/web_probe" $([ "$round" = 1 ] && echo --floor) \
        "$build/web" "$seconds"
    echo "-- round $round, the page without its layer for screen readers"
    "$session" --desktop=none -- "$build/bench/web_probe" "$bare" "$seconds"
done
echo "== The page with Orca listening: Chromium in a window on Xvfb and openbox, AT-SPI bus on"
"$session" --accessibility -- "$here/orca_probe.sh" "$build/bench/web_probe" --on-display \
    "$build/web" "$seconds"
echo "== The same without Orca"
"$session" --accessibility -- "$build/bench/web_probe" --on-display "$build/web" "$seconds"
echo "== The page in each engine, each in a window on Xvfb and openbox, against floor pages in it"
for engine in chromium firefox webkit; do
    status=0
    "$session" -- "$build/bench/web_probe" --engine="$engine" "$build/web" "$seconds" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
done
