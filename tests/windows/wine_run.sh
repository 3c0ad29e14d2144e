#!/usr/bin/env bash
# Runs a Windows program under Wine, in a session from session_run --wine, and ends with the exit
# code the program ended with as Windows gives it.
#   wine_run.sh PROGRAM.exe
# Wine's server kills a program's process that has not gone a second after its last thread
# ended: on a busy machine a program that passed can so end "killed by signal 9", its exit code
# lost. cmd, as the program's parent, reads the code from the server and says it, before it ends
# itself (and may be killed the same way).
set -uo pipefail
said=$(mktemp)
trap 'rm -f "$said"' EXIT
# (From the program's folder: Wine quotes an argument with spaces, and cmd then takes the quotes
# around the whole line away, leaving none around a path; cd needs none.)
wine cmd /v:on /c "cd /d $(winepath -w "$(dirname "$1")") & $(basename "$1") & echo wine_run: exit code !errorlevel!" |
    tee "$said"
status=${PIPESTATUS[0]}
code=$(tr -d '\r' <"$said" | sed -n 's/^wine_run: exit code \(-\{0,1\}[0-9]*\)$/\1/p' | tail -n 1)
if [ -z "$code" ]; then
    echo "wine_run: $1 gave no exit code; cmd ended with $status" >&2
    exit 1
fi
[ "$code" -eq 0 ]
