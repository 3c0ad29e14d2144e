#!/usr/bin/env bash
# Runs a cross-built test program under Wine, in a session from session_run --wine, and says its
# exit code as Windows has it (wine_exit.sh); ends with 0 where that is 0, which ctest counts as a
# pass, and with 1 for any other code, or where the program never started or cmd said no code.
#   wine_run.sh PROGRAM.exe
exec "$(dirname "$0")/wine_exit.sh" "$1"
