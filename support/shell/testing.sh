# What the tests written in shell share, sourced: a work folder of their own that goes when the
# script ends (after the script's own cleanup, where it defines one), failures said and counted,
# and the closing line with the exit code.
work=$(mktemp -d -t test.XXXXXX)
failures=0
cleanup() { :; }
trap 'cleanup; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# finish WHAT: says that all of WHAT passed, if it did, and ends with 1 if anything failed.
finish() {
    [ "$failures" -eq 0 ] && echo "$1: all passed"
    exit $((failures > 0))
}
