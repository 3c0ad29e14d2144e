#!/usr/bin/env bash
# Measures with a screen reader listening: Orca started in the session (speech to its log only)
# and given a few seconds to settle, then a probe (the window's, or the page's in a browser on the
# display), and Orca's own share of one core meanwhile. Run it in a session with the AT-SPI bus on:
#   session_run --accessibility -- orca_probe.sh PROBE [ARGUMENTS...]
set -euo pipefail

# Orca will not start while another Orca of the same user runs anywhere on the machine ("Another
# screen reader process is already running"). Where the system lets a user make namespaces, it
# runs in a process namespace of its own, where it sees only itself, as the tests start it
# (support/screenreader/screenreader.py); where it does not, only while no other runs.
alone=(unshare --user --map-current-user --pid --fork --kill-child --mount-proc)
if ! "${alone[@]}" true 2>/dev/null; then
    alone=()
    if others=$(pgrep -u "$(id -u)" -x orca); then
        # (77: skipped, for the suite's brief run of it.)
        echo "orca_probe: skipped: the system refuses user namespaces, and Orca cannot run" \
            "beside the Orca of this user already running (process $others)"
        exit 77
    fi
fi
"${alone[@]}" orca -d speech --debug-file="$HOME/orca.log" >"$HOME/orca.out" 2>&1 &
started=$!
# The CPU time that counts is Orca's own, not unshare's: in a namespace, Orca is unshare's one
# child (made by its fork, then Orca from its exec on), seen from here under its pid outside.
orca=$started
if [ ${#alone[@]} -gt 0 ]; then
    for _ in $(seq 100); do
        child=$(pgrep -P "$started") && orca=$child && break
        sleep 0.05
    done
fi
# Ended as Orca itself: unshare, waiting for it, takes no SIGTERM, and goes with it.
trap 'kill "$orca" 2>/dev/null' EXIT
sleep 5
if [ "$(cat "/proc/$orca/comm" 2>/dev/null)" != orca ]; then
    echo "orca_probe: Orca is not running (process $orca); it printed: $(cat "$HOME/orca.out")" >&2
    exit 1
fi

# Orca's user and system time in clock ticks, from /proc.
ticks() { awk '{ print $14 + $15 }' "/proc/$orca/stat"; }
before=$(ticks)
start=$(date +%s.%N)
# (The page's probe gives Orca's share in each state too, of this Orca.)
TOLVAR_ORCA_PID=$orca "$@"
awk -v hz="$(getconf CLK_TCK)" -v a="$before" -v b="$(ticks)" -v s="$start" -v e="$(date +%s.%N)" \
    'BEGIN { printf "Orca meanwhile: %.2f%% of one core\n", (b - a) / hz / (e - s) * 100 }'
