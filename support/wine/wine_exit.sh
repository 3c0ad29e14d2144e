#!/usr/bin/env bash
# Runs a Windows command under Wine, through cmd, and says how it ended as Windows has it, in the
# last line it writes on standard output, after all that the command wrote:
#   wine_exit: exit code N          the command's exit code, cmd's errorlevel: a 32-bit number,
#                                   signed as cmd says it (0xFFFFFFFF is -1); where negative, in
#                                   hexadecimal too, as Windows' status codes are known (the
#                                   loader ends a program whose DLL is missing with 0xC0000135)
#   wine_exit: never started: ...   cmd found no such command or could not start it, and why
#   wine_exit: no exit code: ...    cmd said none: how Wine's process for cmd ended, what it wrote
# It ends with 0 for exit code 0 and 1 for anything else.
#   wine_exit.sh COMMAND [ARGUMENTS...]
# COMMAND is a Unix path to a Windows program (it holds a /), run from its folder, or a command
# of cmd's: its own (start, exit, ...) or a program on Windows' PATH (msiexec, reg, ...). Each
# argument is a word of cmd's line: Wine quotes those with spaces, and none may hold a quote or
# one of & | < > ^ ! %.
#
# Why cmd: Wine's server kills a program's process that has not gone a second after its last
# thread ended, and on a busy machine the wine process so ends "killed by signal 9", the exit
# code lost for whoever waits for it. cmd, the program's parent, reads the code from the server
# and says it before it ends itself (and may be killed the same way). Wine's cmd waits for a
# program with windows as for one on the console.
#
# Never started: cmd's errorlevel is 9009 where it recognises no command of that name (Windows'
# cmd with its "... is not recognized as an internal or external command"), and under Wine also
# where it cannot start the file it found (one that is no program). A program may end with 9009
# itself, so 9009 means never started only where cmd also said so on standard error, in its line
# that names the command (in the locale's language; each names the command). A program that
# starts and lacks a DLL has an exit code: the loader's.
set -uo pipefail
if [ $# -eq 0 ]; then
    echo "usage: wine_exit.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
line=("$@")
name=$1
if [[ $1 == */* ]]; then
    if [ ! -f "$1" ]; then
        echo "wine_exit: never started: there is no file $1"
        exit 1
    fi
    # From the program's folder, so that the line does not start with a quote: cmd takes the
    # first and the last quote of such a line away, and Wine quotes a path with spaces.
    name=$(basename "$1")
    line=(cd /d "$(winepath -w "$(dirname "$1")")" '&' "$name" "${@:2}")
fi
written=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$written" "$errors"' EXIT

# Everything cmd writes passes through and is kept to read, but for the line in which cmd says
# the code (what comes before it on the line, from a program, stays).
said='wine_exit: errorlevel'
exec {out}> >(tee "$written" |
    sed -u "/$said/{ s/$said -\{0,1\}[0-9]\{1,\}"$'\r'"\{0,1\}\$//; /^\$/d; }")
writing=$!
exec {err}> >(tee "$errors" >&2)
erring=$!
wine cmd /v:on /c "${line[@]}" '&' echo $said '!errorlevel!' >&$out 2>&$err
ended=$?
exec {out}>&- {err}>&-
wait $writing $erring
code=$(tr -d '\r' <"$written" | sed -n "s/^.*$said \(-\{0,1\}[0-9]\{1,\}\)$/\1/p" | tail -n 1)
told=$(tr -d '\r' <"$errors" | grep -iF -- "$name" | tail -n 1)
[ -z "$(tail -c 1 "$written" | tr -d '\n')" ] || echo # a line of its own, after a program's

if [ "$code" = 9009 ] && [ -n "$told" ]; then
    echo "wine_exit: never started: cmd could not run $name (errorlevel 9009): $told"
    exit 1
elif [ -n "$code" ]; then
    if [ "$code" -lt 0 ]; then
        printf 'wine_exit: exit code %d (0x%08X)\n' "$code" $((code & 0xFFFFFFFF))
    else
        echo "wine_exit: exit code $code"
    fi
    [ "$code" -eq 0 ]
    exit
fi
# How Wine's process for cmd ended, as bash tells it (128 + N for signal N).
if [ "$ended" -gt 128 ] && [ "$ended" -le 192 ]; then
    how="killed by signal $((ended - 128))"
else
    how="exit status $ended"
fi
last=$(tr -d '\r' <"$written" | sed '/^$/d' | tail -n 1)
if [ -n "$last" ]; then
    last="the last line written: '$last'"
else
    last="nothing was written"
fi
echo "wine_exit: no exit code: cmd said none; Wine's process for cmd ended with $how; $last"
exit 1
