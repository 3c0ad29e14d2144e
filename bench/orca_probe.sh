#!/usr/bin/env bash
# Measures with a screen reader listening: Orca started in the session (speech to its log only)
# and given a few seconds to settle, then a probe (the window's, or the page's in a browser on the
# display), and Orca's own share of one core meanwhile. Run it in a session with the AT-SPI bus on:
#   session_run --accessibility -- orca_probe.sh PROBE [ARGUMENTS...]
set -euo pipefail

orca -d speech --debug-file="$HOME/orca.log" >/dev/null 2>&1 &
orca=$!
trap 'kill "$orca" 2>/dev/null' EXIT
sleep 5

# Orca's user and system time in clock ticks, from /proc.
ticks() { awk '{ print $14 + $15 }' "/proc/$orca/stat"; }
before=$(ticks)
start=$(date +%s.%N)
"$@"
awk -v hz="$(getconf CLK_TCK)" -v a="$before" -v b="$(ticks)" -v s="$start" -v e="$(date +%s.%N)" \
    'BEGIN { printf "Orca meanwhile: %.2f%% of one core\n", (b - a) / hz / (e - s) * 100 }'
