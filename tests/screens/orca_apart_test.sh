#!/usr/bin/env bash
# Where the system refuses user namespaces and another Orca of the same user runs (a person's
# own, or else one in a session of this script's), the screen-reader test on the real window runs
# all it can, then is skipped (77) saying why and what would let it run; the other Orca runs on.
# unshare is stood in for, first on the PATH, by a script that fails as unshare fails there.
#   orca_apart_test.sh SESSION_RUN PROGRAM
set -uo pipefail
session=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/shell/testing.sh"
other=
cleanup() { [ -z "$other" ] || { kill "$other" && wait "$other"; }; }

# The other Orca, in a namespace of its own where the system allows one (so that it starts
# whatever other Orcas run), speaking only to its log; its pid is the one below the script.
cat >"$work/other.sh" <<'OTHER'
#!/bin/sh
echo $$ >"$1"
alone="unshare --user --map-current-user --pid --fork --kill-child --mount-proc"
$alone true 2>/dev/null || alone=
exec $alone orca -d speech --debug-file="$HOME/orca.log"
OTHER
"$session" --accessibility -- sh "$work/other.sh" "$work/started" >"$work/other.out" 2>&1 &
other=$!
orca_of() {
    local top
    top=$(cat "$work/started" 2>/dev/null) || return 1
    if [ "$(cat "/proc/$top/comm" 2>/dev/null)" = orca ]; then
        echo "$top"
    else
        pgrep -x orca -P "$top"
    fi
}
orca=
for _ in $(seq 300); do
    orca=$(orca_of) && break
    sleep 0.1
done
if [ -z "$orca" ] && grep -q "Another screen reader process is already running" "$work/other.out" &&
    orca=$(pgrep -u "$(id -u)" -x orca | head -n 1); then
    # User namespaces are refused and the person's own Orca runs: that is the other one.
    echo "the other Orca: this user's own, process $orca"
elif [ -z "$orca" ]; then
    echo "FAIL: the other Orca did not start: $(cat "$work/other.out")"
    exit 1
else
    echo "the other Orca: process $orca"
fi

mkdir "$work/bin"
cat >"$work/bin/unshare" <<'REFUSED'
#!/bin/sh
echo "unshare: unshare failed: Operation not permitted" >&2
exit 1
REFUSED
chmod +x "$work/bin/unshare"
PATH="$work/bin:$PATH" "$session" --accessibility -- /usr/bin/python3 \
    "$here/accessible_realwindow.py" "$program" >"$work/out" 2>&1
code=$?
said=$(cat "$work/out")
[ "$code" -eq 77 ] || fail "the test ended with $code, not 77 (skipped): $said"
reason=$(grep '^skipped: ' <<<"$said")
[[ $reason == *"already running (process "*"$orca"* ]] ||
    fail "the skip does not name the other Orca, process $orca: '$reason'"
[[ $reason == *"unshare failed: Operation not permitted"* ]] ||
    fail "the skip does not give unshare's words: '$reason'"
[[ $reason == *"kernel.apparmor_restrict_unprivileged_userns=0"* ]] ||
    fail "the skip does not say what would let the test run: '$reason'"
grep -q '^FAIL' <<<"$said" && fail "the checks before Orca failed: $said"
echo "$reason"
[ "$(cat "/proc/$orca/comm" 2>/dev/null)" = orca ] ||
    fail "the other Orca (process $orca) is no longer running: $(cat "$work/other.out")"

finish "orca apart"
