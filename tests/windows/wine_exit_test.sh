#!/usr/bin/env bash
# wine_exit.sh tells each way a Windows command ends apart, in a session from session_run --wine.
#   wine_exit_test.sh SLOWEXIT
# SLOWEXIT is the library that, preloaded, has Wine's server kill every process of Wine's.
set -uo pipefail
slowexit=$1
wine_exit=$(dirname "$0")/../../support/wine/wine_exit.sh
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/a folder"
cp "$(winepath -u 'C:\windows\system32\cmd.exe')" "$work/a folder/"
printf 'no program\r\n' >"$work/notaprogram.exe"

# expect STATUS VERDICT COMMAND [ARGUMENTS...]: wine_exit.sh, given the command, ends with STATUS
# and says VERDICT (a pattern) last.
expect() {
    local status=$1 verdict=$2 said ended
    shift 2
    said=$("$wine_exit" "$@" 2>/dev/null | tail -n 1)
    ended=${PIPESTATUS[0]}
    # shellcheck disable=SC2053 # the verdict is a pattern
    if [[ $said == $verdict ]] && [ "$ended" = "$status" ]; then
        echo "ok: $*: $said"
    else
        echo "FAIL: $*: said '$said' and ended with $ended, not '$verdict' and $status"
        failures=$((failures + 1))
    fi
}

expect 0 'wine_exit: exit code 0' cmd /c exit 0
expect 1 'wine_exit: exit code 3' cmd /c exit 3
expect 1 'wine_exit: exit code -1 (0xFFFFFFFF)' cmd /c exit -1
expect 1 'wine_exit: exit code -2147483648 (0x80000000)' cmd /c exit -2147483648
# A program's own 9009 is its exit code, though cmd gives 9009 where it runs nothing.
expect 1 'wine_exit: exit code 9009' cmd /c exit 9009
# A program by its Unix path, in a folder whose name has a space.
expect 1 'wine_exit: exit code 7' "$work/a folder/cmd.exe" /c exit 7
expect 1 "wine_exit: never started: cmd could not run nosuch.exe (errorlevel 9009): *nosuch.exe*" \
    nosuch.exe /x
expect 1 "wine_exit: never started: there is no file $work/nosuch.exe" "$work/nosuch.exe"
expect 1 "wine_exit: never started: cmd could not run notaprogram.exe (errorlevel 9009): *" \
    "$work/notaprogram.exe"
# cmd's own exit ends cmd before it says the code, after what was written, if anything.
expect 1 "wine_exit: no exit code: cmd said none; Wine's process for cmd ended with exit status 5;\
 nothing was written" exit 5
expect 1 "wine_exit: no exit code: cmd said none; Wine's process for cmd ended with exit status 4;\
 the last line written: 'written '" echo written '&' exit 4

# What the command writes passes through, without the line in which cmd said the code.
said=$("$wine_exit" cmd /c echo through | tr -d '\r')
[ "$said" = $'through \nwine_exit: exit code 0' ] || {
    echo "FAIL: what passed through: '$said'"
    failures=$((failures + 1))
}

# Every process of Wine's killed by its server: the exit code is still the command's.
LD_PRELOAD=$slowexit wine cmd /c exit 3 2>/dev/null
ended=$?
if [ "$ended" = 137 ]; then
    LD_PRELOAD=$slowexit expect 1 'wine_exit: exit code 3' cmd /c exit 3
else
    echo "FAIL: with $slowexit, wine ended with $ended rather than killed by signal 9"
    failures=$((failures + 1))
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
